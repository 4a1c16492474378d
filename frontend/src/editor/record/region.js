// The geometry of the region selector, in page pixels of the overlay: hit test, drawing, moving and
// resizing an area, presets, and the conversion to the display's physical pixels.

export const HANDLE_GRAB_PX = 12;
export const MIN_PHYSICAL_PX = 64;
export const DISCARD_BELOW_PX = 4;
export const CONFIRM_MIN_PX = 8;
export const PRESET_WIDTH = 0.66;
export const PRESET_LIFT_PX = 40;

export const AREA_PRESETS = Object.freeze([
  { id: "full", label: "overlay.fullShort", tip: "overlay.wholeDisplay", aspect: null },
  { id: "16:9", label: "16:9", tip: "overlay.presetWide", aspect: 16 / 9 },
  { id: "9:16", label: "9:16", tip: "overlay.presetVertical", aspect: 9 / 16 },
  { id: "1:1", label: "1:1", tip: "overlay.presetSquare", aspect: 1 },
  { id: "4:5", label: "4:5", tip: "overlay.presetSquare", aspect: 4 / 5 },
  { id: "free", label: "crop.free", tip: "overlay.anySize", aspect: null },
]);

export const aspectOf = (preset) => AREA_PRESETS.find((p) => p.id === preset)?.aspect ?? null;

/** Keeps an area's size and moves it inside the page (the left and top edges win). */
export function clampToPage(a, page) {
  let x = a.x;
  let y = a.y;
  if (x + a.w > page.w) x = page.w - a.w;
  if (y + a.h > page.h) y = page.h - a.h;
  return { x: Math.max(0, x), y: Math.max(0, y), w: a.w, h: a.h };
}

/** The part of an area inside the page: what a display can record. */
export function intersectPage(a, page) {
  const x0 = Math.max(0, Math.min(page.w, a.x));
  const y0 = Math.max(0, Math.min(page.h, a.y));
  const x1 = Math.max(0, Math.min(page.w, a.x + a.w));
  const y1 = Math.max(0, Math.min(page.h, a.y + a.h));
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

const HANDLE_ROWS = [-1, 0, 1];

/** {mode: "resize", hx, hy} | {mode: "move"} | {mode: "new"} for a pointer at p over area a. */
export function hitTest(a, p) {
  if (a) {
    for (const hy of HANDLE_ROWS) {
      for (const hx of HANDLE_ROWS) {
        if (hx === 0 && hy === 0) continue;
        const cx = a.x + ((hx + 1) / 2) * a.w;
        const cy = a.y + ((hy + 1) / 2) * a.h;
        if (Math.abs(p.x - cx) <= HANDLE_GRAB_PX && Math.abs(p.y - cy) <= HANDLE_GRAB_PX) return { mode: "resize", hx, hy };
      }
    }
    if (p.x >= a.x && p.x <= a.x + a.w && p.y >= a.y && p.y <= a.y + a.h) return { mode: "move" };
  }
  return { mode: "new" };
}

export function cursorFor(hit) {
  if (hit.mode === "new") return "crosshair";
  if (hit.mode === "move") return "move";
  if (hit.hx !== 0 && hit.hy !== 0) return hit.hx === hit.hy ? "nwse-resize" : "nesw-resize";
  return hit.hx === 0 ? "ns-resize" : "ew-resize";
}

/**
 * A new area from the press point to the pointer. The pointer is held inside the page; with a fixed
 * aspect the area grows from the press point towards the pointer, so it always covers the press
 * point, and is kept short enough to fit the page.
 */
export function drawnArea(start, pointer, aspect, page) {
  const px = Math.min(page.w, Math.max(0, pointer.x));
  const py = Math.min(page.h, Math.max(0, pointer.y));
  const left = px < start.x;
  const up = py < start.y;
  let w = Math.abs(px - start.x);
  if (!aspect) {
    return { x: Math.min(start.x, px), y: Math.min(start.y, py), w, h: Math.abs(py - start.y) };
  }
  const room = up ? start.y : page.h - start.y;
  w = Math.min(w, room * aspect);
  const h = w / aspect;
  return { x: left ? start.x - w : start.x, y: up ? start.y - h : start.y, w, h };
}

export function movedArea(startArea, start, pointer, page) {
  return clampToPage({ ...startArea, x: startArea.x + pointer.x - start.x, y: startArea.y + pointer.y - start.y }, page);
}

/** Resizing by the handle (hx, hy); `scale` {sx, sy} turns the physical minimum into page pixels. */
export function resizedArea(a, hx, hy, pointer, aspect, page, scale) {
  const p = { x: Math.min(page.w, Math.max(0, pointer.x)), y: Math.min(page.h, Math.max(0, pointer.y)) };
  const minW = MIN_PHYSICAL_PX / scale.sx;
  const minH = MIN_PHYSICAL_PX / scale.sy;
  const anchorX = hx === 1 ? a.x : hx === -1 ? a.x + a.w : a.x + a.w / 2;
  const anchorY = hy === 1 ? a.y : hy === -1 ? a.y + a.h : a.y + a.h / 2;
  const place = (anchor, size, dir) => (dir === 1 ? anchor : dir === -1 ? anchor - size : anchor - size / 2);

  if (aspect) {
    let w;
    if (hx !== 0 && hy !== 0) w = Math.max(Math.abs(p.x - anchorX), Math.abs(p.y - anchorY) * aspect);
    else if (hx === 0) w = Math.abs(p.y - anchorY) * aspect;
    else w = Math.abs(p.x - anchorX);
    w = Math.max(w, minW, minH * aspect);
    const h = w / aspect;
    return clampToPage({ x: place(anchorX, w, hx), y: place(anchorY, h, hy), w, h }, page);
  }

  let { x, y, w, h } = a;
  if (hx === 1) w = Math.max(minW, p.x - a.x);
  else if (hx === -1) {
    w = Math.max(minW, a.x + a.w - p.x);
    x = a.x + a.w - w;
  }
  if (hy === 1) h = Math.max(minH, p.y - a.y);
  else if (hy === -1) {
    h = Math.max(minH, a.y + a.h - p.y);
    y = a.y + a.h - h;
  }
  return clampToPage({ x, y, w, h }, page);
}

/** The centred area a fixed-aspect preset proposes. */
export function presetArea(aspect, page) {
  const w = Math.round(page.w * PRESET_WIDTH);
  const h = Math.round(w / aspect);
  const x = Math.round((page.w - w) / 2);
  const y = Math.round(Math.max(0, (page.h - h) / 2 - PRESET_LIFT_PX));
  return clampToPage({ x, y, w, h }, page);
}

export const tooSmallToKeep = (a) => a.w < DISCARD_BELOW_PX || a.h < DISCARD_BELOW_PX;
export const bigEnoughToRecord = (a) => !!a && a.w >= CONFIRM_MIN_PX && a.h >= CONFIRM_MIN_PX;

/** An area in the display's physical pixels, held inside the display. */
export function toPhysical(a, scale, page) {
  const inside = intersectPage(a, page);
  const natural = { w: Math.round(page.w * scale.sx), h: Math.round(page.h * scale.sy) };
  const x = Math.min(natural.w, Math.round(inside.x * scale.sx));
  const y = Math.min(natural.h, Math.round(inside.y * scale.sy));
  return { x, y, w: Math.min(natural.w - x, Math.round(inside.w * scale.sx)), h: Math.min(natural.h - y, Math.round(inside.h * scale.sy)) };
}
