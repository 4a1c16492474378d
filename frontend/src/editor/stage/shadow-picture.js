// The stage's large blurred shadow as a picture. The web view blurs a box shadow anew whenever
// anything inside the box repaints, and the stage repaints with every preview picture. Blurred once
// into a picture (again when the theme changes) and laid around the stage as a border image without
// its middle, the same shadow costs a few image pieces outside the stage, and nothing for a repaint
// inside it.
import { createSignal } from "solid-js";

const LENGTH = /^-?\d*\.?\d+(px)?$/;

/** The outer shadows of a CSS box-shadow list, inset ones left out: [{x, y, blur, spread, color}]. */
export function outerShadows(text) {
  const shadows = [];
  for (const part of String(text ?? "").split(/,(?![^(]*\))/)) {
    const words = part.trim().split(/\s+(?![^(]*\))/).filter(Boolean);
    if (!words.length || words.includes("inset")) continue;
    const lengths = words.filter((w) => LENGTH.test(w)).map((w) => parseFloat(w));
    const color = words.find((w) => !LENGTH.test(w));
    if (lengths.length < 2 || !color) continue;
    const [x, y, blur = 0, spread = 0] = lengths;
    shadows.push({ x, y, blur: Math.max(0, blur), spread, color });
  }
  return shadows;
}

/**
 * Where the picture's parts lie for a box with corner radius `radius`, per side in pixels: `outside`,
 * the shadow's reach past the box, and `inside`, how far into the box the corners shape the shadow
 * along that side (a shadow moved down is shaped further from the top edge). The picture's box is
 * inside.left + inside.right + 1 wide and likewise high; its middle row and column stretch.
 */
export function shadowLayout(shadows, radius) {
  const reachOf = (s) => Math.ceil(1.5 * s.blur) + Math.max(0, s.spread);
  const side = (f) => Math.max(0, ...shadows.map(f));
  const r = Math.ceil(radius);
  return {
    outside: {
      top: side((s) => reachOf(s) - s.y),
      right: side((s) => reachOf(s) + s.x),
      bottom: side((s) => reachOf(s) + s.y),
      left: side((s) => reachOf(s) - s.x),
    },
    inside: {
      top: side((s) => reachOf(s) + s.y) + r,
      right: side((s) => reachOf(s) - s.x) + r,
      bottom: side((s) => reachOf(s) - s.y) + r,
      left: side((s) => reachOf(s) + s.x) + r,
    },
  };
}

function roundedBox(ctx, x, y, w, h, r) {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, Math.max(0, Math.min(r, w / 2, h / 2)));
}

/**
 * The border-image value that draws the shadows around a box of corner radius `radius`, and the
 * smallest box it fits ({border, minWidth, minHeight}); null when there is nothing to draw or no
 * canvas to draw it with.
 */
export function shadowBorderImage(shadows, radius, doc = globalThis.document) {
  if (!shadows.length || !doc) return null;
  const { outside: o, inside: i } = shadowLayout(shadows, radius);
  const box = { x: o.left, y: o.top, w: i.left + i.right + 1, h: i.top + i.bottom + 1 };
  const canvas = doc.createElement("canvas");
  canvas.width = o.left + box.w + o.right;
  canvas.height = o.top + box.h + o.bottom;
  const ctx = canvas.getContext?.("2d");
  if (!ctx?.roundRect) return null;
  // Each shadow is cast by a shape far to the left, so that only the shadow lands on the picture.
  const away = canvas.width + 1000;
  for (const s of shadows) {
    ctx.save();
    ctx.shadowColor = s.color;
    ctx.shadowBlur = s.blur;
    ctx.shadowOffsetX = s.x + away;
    ctx.shadowOffsetY = s.y;
    ctx.fillStyle = "#000";
    roundedBox(ctx, box.x - s.spread - away, box.y - s.spread, box.w + 2 * s.spread, box.h + 2 * s.spread, radius + s.spread);
    ctx.fill();
    ctx.restore();
  }
  // A box shadow is not drawn under its box.
  ctx.globalCompositeOperation = "destination-out";
  roundedBox(ctx, box.x, box.y, box.w, box.h, radius);
  ctx.fill();
  const slice = [o.top + i.top, o.right + i.right, o.bottom + i.bottom, o.left + i.left];
  const px = (list) => list.map((v) => `${v}px`).join(" ");
  return {
    border: `url("${canvas.toDataURL("image/png")}") ${slice.join(" ")} / ${px(slice)} / ${px([o.top, o.right, o.bottom, o.left])} stretch`,
    minWidth: i.left + i.right,
    minHeight: i.top + i.bottom,
  };
}

const [picture, setPicture] = createSignal(null);

/** The stage's shadow picture for the current theme ({border, minWidth, minHeight}), or null. */
export const stageShadowPicture = picture;

/**
 * Draws the stage's shadow (the theme's --shadow-stage around a box with the --r-md corners) and
 * draws it again whenever the theme changes. Answers the function that stops following the theme.
 */
export function followStageShadow(root = globalThis.document?.documentElement) {
  if (!root || typeof getComputedStyle !== "function") return () => {};
  const draw = () => {
    const style = getComputedStyle(root);
    const made = shadowBorderImage(outerShadows(style.getPropertyValue("--shadow-stage")), parseFloat(style.getPropertyValue("--r-md")) || 0);
    setPicture(made);
    if (made) root.style.setProperty("--stage-shadow-picture", made.border);
    else root.style.removeProperty("--stage-shadow-picture");
  };
  draw();
  if (typeof MutationObserver === "undefined") return () => {};
  const observer = new MutationObserver(draw);
  observer.observe(root, { attributes: true, attributeFilter: ["data-theme"] });
  return () => observer.disconnect();
}
