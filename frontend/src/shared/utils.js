// Small functions shared by the editor's views: output length, zoom aiming, colour and time
// formats, update calming (latestWins, perFrame) and text measuring.
import { formatNumber, localNumber, decimalMark } from "./i18n.js";
import { reportQuietly } from "./commands.js";
import { clamp, clamp01 } from "./math.js";

export { clamp, clamp01, segmentDistance } from "./math.js";

export function toPoint(p) {
  return Array.isArray(p) ? { x: p[0], y: p[1] } : { x: p.x, y: p.y };
}

export function arrowHeads(style) {
  if (style === "Line") return { from: false, to: false };
  if (style === "DoubleArrow") return { from: true, to: true };
  return { from: false, to: true };
}

/** Length of the finished video: the kept span with speed regions applied and cuts removed. */
export function outputDuration(duration, trim, speedRegions = [], cuts = []) {
  const keepStart = trim ? trim.start : 0;
  const keepEnd = trim ? trim.end : duration;
  const pieces = [
    ...speedRegions.filter((s) => s.end > s.start && s.factor > 0).map((s) => ({ start: s.start, end: s.end, factor: s.factor })),
    ...cuts.filter((c) => c.end > c.start).map((c) => ({ start: c.start, end: c.end, factor: Infinity })),
  ].sort((a, b) => a.start - b.start);
  let cursor = keepStart;
  let out = 0;
  for (const piece of pieces) {
    const start = Math.max(piece.start, keepStart);
    const end = Math.min(piece.end, keepEnd);
    if (end <= start || start < cursor) continue;
    out += start - cursor + (end - start) / piece.factor;
    cursor = end;
  }
  return out + Math.max(0, keepEnd - cursor);
}

export function aimZoom(start, end, strength) {
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  const extent = Math.min(1, Math.max(Math.abs(dx), Math.abs(dy)));
  if (extent < 0.03) {
    const amount = clamp(strength, 1.2, 4);
    return { x: start.x, y: start.y, side: 1 / amount, amount };
  }
  const amount = clamp(1 / extent, 1.2, 4);
  const side = 1 / amount;
  const sx = dx < 0 ? -1 : 1;
  const sy = dy < 0 ? -1 : 1;
  return { x: start.x + (sx * side) / 2, y: start.y + (sy * side) / 2, side, amount };
}

export function colorToRgba(c) {
  return `rgba(${Math.round(c.r * 255)}, ${Math.round(c.g * 255)}, ${Math.round(c.b * 255)}, ${c.a ?? 1})`;
}

export function colorToHex(c) {
  const byte = (v) => Math.round(clamp01(v) * 255).toString(16).padStart(2, "0");
  return `#${byte(c.r)}${byte(c.g)}${byte(c.b)}`;
}

export function hexToColor(text) {
  const m = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(String(text).trim());
  if (!m) return null;
  return { r: parseInt(m[1], 16) / 255, g: parseInt(m[2], 16) / 255, b: parseInt(m[3], 16) / 255 };
}

export function formatTime(seconds) {
  const s = Math.max(0, Number(seconds) || 0);
  const whole = Math.floor(s);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** A range's {start, end} in seconds with two decimals in the current language, as status lines write them. */
export function spanText(range) {
  return { start: localNumber(Number(range?.start) || 0, 2), end: localNumber(Number(range?.end) || 0, 2) };
}

/** Minutes, seconds and tenths, with the current language's decimal mark (1:15.9, 1:15,9). */
export function formatTimeTenths(seconds) {
  const s = Math.max(0, Number(seconds) || 0);
  // Tenths are cut, not rounded; the small epsilon keeps 75.96 from reading as 75.95999.
  const tenths = Math.floor(s * 10 + 1e-6) % 10;
  return `${formatTime(s)}${decimalMark()}${tenths}`;
}

export function formatBytes(bytes) {
  const b = Number(bytes) || 0;
  if (b <= 0) return "-";
  if (b < 1048576) return `${Math.round(b / 1024)} KB`;
  if (b < 1073741824) return `${formatNumber(b / 1048576, 1, { grouping: false })} MB`;
  return `${formatNumber(b / 1073741824, 1, { grouping: false })} GB`;
}

/**
 * A queue with one waiting slot: push(value, send) keeps only the newest waiting value; one sender
 * run at a time awaits send(value, superseded) for each value taken.
 */
export function latestWins() {
  let waiting = null;
  let running = false;
  return {
    push(value, send) {
      if (value === null || value === undefined) return;
      waiting = value;
      if (running) return;
      running = true;
      (async () => {
        try {
          while (waiting !== null) {
            const next = waiting;
            waiting = null;
            try {
              await send(next, () => waiting !== null);
            } catch (e) {
              // the next value goes on
              reportQuietly("a sent value", e);
            }
          }
        } finally {
          running = false;
        }
      })();
    },
    get pending() {
      return waiting !== null || running;
    },
  };
}

/** Holds the pointer of a press on its target; capture is a nicety, so a refusal is ignored. */
export function capturePointer(e) {
  try {
    e.currentTarget?.setPointerCapture?.(e.pointerId);
  } catch {
    // the gesture still ends on release
  }
}

/** Calls draw at most once per display frame with the latest argument. */
export function perFrame(draw) {
  let latest;
  let has = false;
  let requested = false;
  return (arg) => {
    latest = arg;
    has = true;
    if (requested) return;
    requested = true;
    requestAnimationFrame(() => {
      requested = false;
      if (!has) return;
      has = false;
      const value = latest;
      latest = undefined;
      draw(value);
    });
  };
}

// --- text measuring --------------------------------------------------------------------------------

/** The typefaces of text labels: the id a text's `font` holds, its card label, its CSS family. */
export const TYPEFACES = Object.freeze([
  Object.freeze({ id: "", label: null, family: "Inter, sans-serif" }),
  Object.freeze({ id: "Anton", label: "Anton", family: "Anton, sans-serif" }),
  Object.freeze({ id: "Bebas Neue", label: "Bebas", family: "'Bebas Neue', sans-serif" }),
  Object.freeze({ id: "Poppins", label: "Poppins", family: "Poppins, sans-serif" }),
  Object.freeze({ id: "Permanent Marker", label: "Marker", family: "'Permanent Marker', cursive" }),
  Object.freeze({ id: "Shrikhand", label: "Shrikhand", family: "Shrikhand, serif" }),
]);
// Looked up without regard to case, as the compositor finds its faces.
const FAMILY_OF_FONT = new Map(TYPEFACES.map((face) => [face.id.toLowerCase(), face.family]));
export const MEASURE_CACHE_LIMIT = 4000;

const measureCache = new Map();
let measureContext;
if (typeof document !== "undefined" && document.fonts) {
  document.fonts.addEventListener?.("loadingdone", () => measureCache.clear());
}

export function fontFamilyOf(fontId) {
  return FAMILY_OF_FONT.get(String(fontId ?? "").toLowerCase()) ?? TYPEFACES[0].family;
}

export function cssFont({ font, bold, italic }, size) {
  return `${italic ? "italic " : ""}${bold ? 700 : 400} ${size}px ${fontFamilyOf(font)}`;
}

export function measureText(line, fields = {}) {
  const key = `${fields.font ?? ""}|${fields.bold ? 1 : 0}|${fields.italic ? 1 : 0}|${line}`;
  const hit = measureCache.get(key);
  if (hit !== undefined) return hit;
  if (measureContext === undefined) {
    measureContext = typeof document !== "undefined" ? document.createElement("canvas").getContext("2d") : null;
  }
  let perPx;
  if (!measureContext) perPx = 0.6 * line.length;
  else {
    measureContext.font = cssFont(fields, 100);
    perPx = measureContext.measureText(line).width / 100;
  }
  if (measureCache.size >= MEASURE_CACHE_LIMIT) measureCache.clear();
  measureCache.set(key, perPx);
  return perPx;
}

export function measureCacheSize() {
  return measureCache.size;
}

export function textBox(annotation, size) {
  const lines = String(annotation.text ?? "").split("\n");
  const widest = Math.max(0, ...lines.map((l) => measureText(l, annotation)));
  return { w: Math.max(widest * size, size * 0.6), h: lines.length * 1.25 * size, lines };
}

// --- stage drawing ---------------------------------------------------------------------------------

/** The head triangle for an arrow end: tip at `tip`, pointing away from `from`. */
export function arrowHeadPoints(from, tip, width = 3) {
  const length = Math.max(width * 4, 10);
  const angle = Math.atan2(tip.y - from.y, tip.x - from.x);
  const corner = (da) => ({ x: tip.x - length * Math.cos(angle + da), y: tip.y - length * Math.sin(angle + da) });
  return [tip, corner(0.5), corner(-0.5)];
}
