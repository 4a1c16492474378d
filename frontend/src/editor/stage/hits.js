// What lies under the pointer on the stage, with no page behind it: the annotation a press lands on
// and the handle of the selection it grabs. Positions are normalised to the stage box; reaches
// (`tol`, `reach`) are in the same units, stroke reaches in the stage's pixels.
import { segmentDistance } from "../../shared/math.js";
import { dist, inWindow, strokePoints } from "./shapes.js";

/** The corners of a box at (x, y) of size w × h: nw, ne, sw, se. */
export function cornersOf(x, y, w, h) {
  return { nw: { x, y }, ne: { x: x + w, y }, sw: { x, y: y + h }, se: { x: x + w, y: y + h } };
}

/**
 * The annotation under p as {kind, id}, or null: of those showing at `playhead`, texts first, then
 * arrows, strokes and boxes, the topmost (last listed) of each first. `scene` holds the lists
 * (`anns`), `playhead`, the reach `tol`, the stage's `width` and `height` in pixels, the live
 * geometry `geomOf(kind, id)` and a text's block `textSize(text)` as {w, h}.
 */
export function hitAt(p, scene) {
  const { anns, playhead, tol, width, height, geomOf, textSize } = scene;
  const { texts, arrows, strokes, highlights } = anns;
  const live = (r) => inWindow(r.range, playhead);
  for (let i = texts.length - 1; i >= 0; i--) {
    const t = texts[i];
    if (!live(t)) continue;
    const [x, y] = geomOf("text", t.id);
    const { w, h } = textSize(t);
    if (p.x >= x - tol && p.x <= x + w + tol && p.y >= y - tol && p.y <= y + h + tol) return { kind: "text", id: t.id };
  }
  for (let i = arrows.length - 1; i >= 0; i--) {
    const a = arrows[i];
    if (!live(a)) continue;
    const g = geomOf("arrow", a.id);
    if (segmentDistance(p, { x: g[0], y: g[1] }, { x: g[2], y: g[3] }) <= 1.5 * tol) return { kind: "arrow", id: a.id };
  }
  const pp = { x: p.x * width, y: p.y * height };
  for (let i = strokes.length - 1; i >= 0; i--) {
    const s = strokes[i];
    if (!live(s) || !s.points.length) continue;
    const pts = strokePoints(s.points, geomOf("stroke", s.id)).map(([x, y]) => ({ x: x * width, y: y * height }));
    const reach = Math.max(9, (s.thickness * height) / 2 + 5);
    const near = pts.length === 1 ? dist(pp, pts[0]) <= reach : pts.some((q, j) => j > 0 && segmentDistance(pp, pts[j - 1], q) <= reach);
    if (near) return { kind: "stroke", id: s.id };
  }
  for (let i = highlights.length - 1; i >= 0; i--) {
    const b = highlights[i];
    if (!live(b)) continue;
    const [x, y, w, h] = geomOf("box", b.id);
    if (p.x >= x - tol && p.x <= x + w + tol && p.y >= y - tol && p.y <= y + h + tol) return { kind: "box", id: b.id };
  }
  return null;
}

/**
 * The handles of a selected annotation by name: an arrow's `from` and `to`, the four corners of
 * anything else. `geom` is its live geometry; a text's block size `size` ({w, h}) comes beside it.
 */
export function handlePoints(kind, geom, size) {
  if (kind === "text") return cornersOf(geom[0], geom[1], size.w, size.h);
  if (kind === "arrow") return { from: { x: geom[0], y: geom[1] }, to: { x: geom[2], y: geom[3] } };
  return cornersOf(geom[0], geom[1], geom[2], geom[3]);
}

/** The name of the first handle within `reach` of p, or null. */
export function handleNear(p, points, reach) {
  for (const [name, q] of Object.entries(points)) if (dist(p, q) <= reach) return name;
  return null;
}
