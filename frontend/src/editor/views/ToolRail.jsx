// The tool rail: the tools in three groups, the crop button and the collapse button.
import { For, Show, createEffect, onCleanup } from "solid-js";
import { translate, Icon, TOOLS, CROP_MODE, layoutFlags, currentLocale } from "../../shared/index.js";
import { useEditor } from "../context.js";

const RAIL_ICONS = { select: "cursor", zoom: "zoomIn", crop: "crop", text: "text", arrow: "arrow", pen: "pen", shape: "shape", highlight: "highlight", spotlight: "spotlight", mask: "eyeOff" };
const GROUPS = [["select"], ["zoom", "crop"], ["text", "arrow", "pen", "shape", "highlight", "spotlight", "mask"]];
const byId = new Map(TOOLS.map((t) => [t.id, t]));
const SMALLEST_LABEL_PX = 8;

/** Sets a label wider than its tile smaller, half a pixel at a time down to 8 px, so it stays whole. */
function fitLabel(label) {
  label.style.fontSize = "";
  if (!label.clientWidth) return;
  let size = parseFloat(getComputedStyle(label).fontSize);
  while (label.scrollWidth > label.clientWidth && size > SMALLEST_LABEL_PX) {
    size -= 0.5;
    label.style.fontSize = `${size}px`;
  }
}

function RailButton(props) {
  const { crop, playback, selection } = useEditor();
  const isCrop = () => props.id === "crop";
  const tool = () => byId.get(props.id);
  const on = () => (isCrop() ? !!selection.cropEdit() : selection.tool() === props.id && !selection.cropEdit());
  const drawing = () => !isCrop() && props.id !== "select";
  const locked = () => drawing() && selection.toolLock() && selection.tool() === props.id;
  const tip = () => {
    if (isCrop()) return translate(CROP_MODE.tip);
    if (props.id === "select") return translate("tools.tipSelect");
    return translate("tools.hintArmed", { hint: translate(tool().hint) });
  };
  return (
    <button
      type="button"
      class="rail-tool"
      classList={{ on: on(), locked: locked() }}
      aria-pressed={String(on())}
      aria-label={translate(isCrop() ? CROP_MODE.label : tool().label)}
      data-tool={props.id}
      data-tip={tip()}
      data-kbd={isCrop() ? CROP_MODE.key : tool().key}
      disabled={!playback.hasClip()}
      onClick={() => {
        if (isCrop()) {
          if (!selection.cropEdit()) crop.beginCropEdit?.();
        } else selection.pickTool(props.id);
      }}
      onDblClick={() => drawing() && selection.lockTool(props.id)}
    >
      <Icon name={RAIL_ICONS[props.id]} size={18} />
      <span class="rail-label" ref={props.labelRef}>
        {translate(isCrop() ? CROP_MODE.label : tool().label)}
      </span>
      <Show when={locked()}>
        <span class="rail-lock" aria-hidden="true" />
      </Show>
    </button>
  );
}

export function ToolRail() {
  const compact = () => layoutFlags.railCompact();
  const labels = [];
  // The labels show only in a window taller than 820 px, so they are fitted again after a resize.
  const fitAll = () => requestAnimationFrame(() => labels.forEach(fitLabel));
  createEffect(() => {
    currentLocale();
    compact();
    fitAll();
  });
  window.addEventListener("resize", fitAll);
  onCleanup(() => window.removeEventListener("resize", fitAll));
  return (
    <nav class="rail" classList={{ compact: compact() }} aria-label={translate("tools.railAria")}>
      <For each={GROUPS}>
        {(group, i) => (
          <>
            <Show when={i() > 0}>
              <div class="rail-sep" role="separator" />
            </Show>
            <For each={group}>{(id) => <RailButton id={id} labelRef={(el) => labels.push(el)} />}</For>
          </>
        )}
      </For>
      <div class="grow" />
      <button
        type="button"
        class="rail-collapse"
        aria-label={translate(compact() ? "tools.showLabels" : "tools.hideLabels")}
        data-tip={translate(compact() ? "tools.showLabels" : "tools.compactRail")}
        onClick={() => layoutFlags.railCompact.set(!compact())}
      >
        <Icon name={compact() ? "chevronRight" : "chevronLeft"} size={14} />
      </button>
    </nav>
  );
}
