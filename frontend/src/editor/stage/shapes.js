// The shapes of annotations on the stage, with no page behind them: geometry vectors, the moves,
// resizes and snaps of a gesture, and the smoothing of a drawn stroke. Positions are normalised to
// the stage box ((0, 0) top left, (1, 1) bottom right); distances that a user sees are in pixels.
import { clamp01, segmentDistance } from "../../shared/math.js";

export const CANVAS_SNAPS = Object.freeze([0, 0.5, 1]);
export const SNAP_PIXELS = 8;
const STROKE_TOLERANCE_PX = 0.35;

export const dist = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);

export function inWindow(range, playhead) {
  return !!range && playhead >= range.start && playhead < range.end;
}

/** Geometry vector of a record: box [x, y, w, h], arrow [fx, fy, tx, ty], stroke its bounds, text [x, y]. */
export function geometryOf(kind, record) {
  if (!record) return null;
  if (kind === "box") return [record.rect.x, record.rect.y, record.rect.w, record.rect.h];
  if (kind === "arrow") return [...record.from, ...record.to];
  if (kind === "text") return [...record.pos];
  const pts = record.points ?? [];
  if (!pts.length) return [0, 0, 0, 0];
  const xs = pts.map((p) => p[0]);
  const ys = pts.map((p) => p[1]);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return [x, y, Math.max(...xs) - x, Math.max(...ys) - y];
}

/** The points of a stroke mapped from their own bounding box into `box`. */
export function strokePoints(points, box) {
  const [bx, by, bw, bh] = geometryOf("stroke", { points });
  const sx = bw > 0.000001 ? box[2] / bw : 1;
  const sy = bh > 0.000001 ? box[3] / bh : 1;
  return points.map(([x, y]) => [box[0] + (x - bx) * sx, box[1] + (y - by) * sy]);
}

/** Two passes of the [1, 2, 1] / 4 filter over the interior points (lists of more than two points). */
export function smoothPoints(points) {
  if (points.length <= 2) return points.map((p) => ({ ...p }));
  let pts = points;
  for (let pass = 0; pass < 2; pass++) {
    pts = pts.map((p, i) =>
      i === 0 || i === pts.length - 1 ? { ...p } : { x: (pts[i - 1].x + 2 * p.x + pts[i + 1].x) / 4, y: (pts[i - 1].y + 2 * p.y + pts[i + 1].y) / 4 },
    );
  }
  return pts;
}

/** Ramer–Douglas–Peucker on normalised points, distances in stage pixels (W × H). */
export function simplifyPoints(points, W, H, tolerance = STROKE_TOLERANCE_PX) {
  if (points.length < 3) return points.slice();
  const toPx = (p) => ({ x: p.x * W, y: p.y * H });
  const keep = new Array(points.length).fill(false);
  keep[0] = keep[points.length - 1] = true;
  const stack = [[0, points.length - 1]];
  while (stack.length) {
    const [a, b] = stack.pop();
    let far = -1;
    let farDist = 0;
    for (let i = a + 1; i < b; i++) {
      const d = segmentDistance(toPx(points[i]), toPx(points[a]), toPx(points[b]));
      if (d > farDist) {
        farDist = d;
        far = i;
      }
    }
    if (far >= 0 && farDist > tolerance) {
      keep[far] = true;
      stack.push([a, far], [far, b]);
    }
  }
  return points.filter((_, i) => keep[i]);
}

/** The snap of a moved geometry to the stage's edges and centre lines: {geom, snapX, snapY}. */
export function snapMoveGeom(kind, geom, W, H) {
  const g = geom.slice();
  let xs;
  let ys;
  if (kind === "box" || kind === "stroke") {
    xs = [g[0], g[0] + g[2] / 2, g[0] + g[2]];
    ys = [g[1], g[1] + g[3] / 2, g[1] + g[3]];
  } else if (kind === "arrow") {
    xs = [g[0], g[2], (g[0] + g[2]) / 2];
    ys = [g[1], g[3], (g[1] + g[3]) / 2];
  } else {
    xs = [g[0]];
    ys = [g[1]];
  }
  const best = (candidates, threshold) => {
    let found = null;
    for (const v of candidates) {
      for (const target of CANVAS_SNAPS) {
        const d = Math.abs(v - target);
        if (d < threshold && (found === null || d < found.d)) found = { d, shift: target - v, target };
      }
    }
    return found;
  };
  const sx = best(xs, SNAP_PIXELS / W);
  const sy = best(ys, SNAP_PIXELS / H);
  if (sx) {
    g[0] += sx.shift;
    if (kind === "arrow") g[2] += sx.shift;
  }
  if (sy) {
    g[1] += sy.shift;
    if (kind === "arrow") g[3] += sy.shift;
  }
  return { geom: g, snapX: sx?.target ?? null, snapY: sy?.target ?? null };
}

/** A geometry moved by (dx, dy) with each coordinate clamped to [0, 1]; sizes kept. */
export function movedGeom(kind, orig, dx, dy) {
  if (kind === "arrow") return [clamp01(orig[0] + dx), clamp01(orig[1] + dy), clamp01(orig[2] + dx), clamp01(orig[3] + dy)];
  const g = orig.slice();
  g[0] = clamp01(orig[0] + dx);
  g[1] = clamp01(orig[1] + dy);
  return g;
}

/** The box and stroke resize: the handle's edges follow the pointer; past the opposite edge it flips. */
export function resizedGeom(orig, handle, p) {
  let left = orig[0];
  let top = orig[1];
  let right = orig[0] + orig[2];
  let bottom = orig[1] + orig[3];
  if (handle.includes("w")) left = p.x;
  if (handle.includes("e")) right = p.x;
  if (handle.includes("n")) top = p.y;
  if (handle.includes("s")) bottom = p.y;
  return [Math.min(left, right), Math.min(top, bottom), Math.abs(right - left), Math.abs(bottom - top)];
}
