import { ICON_PATHS, FILLED_BY_DEFAULT } from "./icon-paths.js";

export const ICON_NAMES = Object.freeze(Object.keys(ICON_PATHS));

/** One named outline drawing; `fill` defaults to on for the transport icons. */
export function Icon(props) {
  const size = () => props.size ?? 16;
  const filled = () => props.fill ?? FILLED_BY_DEFAULT.has(props.name);
  return (
    <svg
      class={props.class}
      width={size()}
      height={size()}
      viewBox="0 0 24 24"
      aria-hidden="true"
      data-icon={props.name}
      fill={filled() ? "currentColor" : "none"}
      stroke={filled() ? "none" : "currentColor"}
      stroke-width={props.strokeWidth ?? 1.75}
      stroke-linecap="round"
      stroke-linejoin="round"
    >
      <path d={ICON_PATHS[props.name] ?? ""} />
    </svg>
  );
}
