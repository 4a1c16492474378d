// The brand mark: two stroked segments and a red dot on the last point (the splash's glyph).
export function LogoMark(props) {
  const size = () => props.size ?? 20;
  return (
    <svg class="logo-mark" width={size()} height={size()} viewBox="0 0 32 32" aria-hidden="true">
      <path d="M6 9 L16 9 L16 25" fill="none" stroke="currentColor" stroke-width="5" stroke-linecap="round" stroke-linejoin="round" />
      <circle cx="16" cy="25" r="4.6" fill="#e5484d" />
    </svg>
  );
}
