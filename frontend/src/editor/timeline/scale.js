// The timeline's arithmetic: ruler ticks, the snapping grid, segment drags inside their room, items
// no cut leaves playing, film strip cells and waveform bars. Times are source seconds.
import { titleKeyOf } from "../annotations.js";
import { PEAKS_PER_SECOND, effectiveGain } from "../stores/audio.js";

export { SNAP_PX, SNAP_STICKY, SNAP_PLAYHEAD, snapGrid, clampSegDrag } from "./snapping.js";

export const NICE_STEPS = Object.freeze([0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600]);
export const TL_MAX_PPS = 200;
export const MAJOR_TICK_PX = 90;
export const MINOR_TICK_PX = 11;
export const ZOOM_STEP = 1.6;
export const CLICK_SLOP_PX = 5;
export const MOVE_THRESHOLD_S = 0.02;
export const WAVE_MAX_PX = 8192;

/** The major step: the first nice step of at least 90 px. */
export function tickStep(duration, pps) {
  const need = pps > 0 ? MAJOR_TICK_PX / pps : duration;
  return NICE_STEPS.find((s) => s >= need) ?? 3600;
}

export function minorStep(major, pps) {
  for (const div of [5, 4, 2]) if ((major / div) * pps >= MINOR_TICK_PX) return major / div;
  return major;
}

/** Ticks {t, major, mid} at every minor step from 0 to the duration; none for an empty take. */
export function tickMarks(duration, pps) {
  if (!(duration > 0)) return [];
  const major = tickStep(duration, pps);
  const minor = minorStep(major, pps);
  const count = Math.floor(duration / minor + 1e-9) + 1;
  const ticks = [];
  for (let i = 0; i < count; i++) {
    const t = i * minor;
    const q = t / major;
    const isMajor = Math.abs(q - Math.round(q)) < 1e-6;
    const into = t - Math.floor(q + 1e-9) * major;
    ticks.push({ t, major: isMajor, mid: !isMajor && Math.abs(into - major / 2) <= minor / 8 });
  }
  return ticks;
}

/**
 * A major tick's label: minutes, a colon and two-digit seconds; steps below a second add the
 * hundredths, since whole seconds alone would repeat one label over several ticks.
 */
export function tickLabel(t, major) {
  const whole = Math.floor(t + 1e-6);
  const text = `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
  return major >= 1 ? text : `${text}.${String(Math.round((t - whole) * 100)).padStart(2, "0")}`;
}



/** The room of item i of a start-ordered list: between its neighbours and inside the take. */
export function roomOf(list, i, duration) {
  return {
    lo: Math.max(0, i > 0 ? list[i - 1].end : 0),
    hi: Math.min(duration, i + 1 < list.length ? list[i + 1].start : duration),
  };
}

/** Cuts with a length, sorted and merged where they overlap or touch. */
export function mergedCuts(cuts) {
  const sorted = (cuts ?? []).filter((k) => k.end > k.start).map((k) => ({ start: k.start, end: k.end })).sort((a, b) => a.start - b.start);
  const merged = [];
  for (const k of sorted) {
    const last = merged[merged.length - 1];
    if (last && k.start <= last.end) last.end = Math.max(last.end, k.end);
    else merged.push(k);
  }
  return merged;
}

/** True when none of the range plays: it is empty, outside the kept span, or wholly cut. */
export function isSwallowed(range, trim, duration, merged) {
  const start = Math.max(range.start, trim ? trim.start : 0);
  const end = Math.min(range.end, trim ? trim.end : duration);
  if (!(range.end > range.start) || !(end > start)) return true;
  return merged.some((k) => k.start <= start && k.end >= end);
}

/** One bar per annotation, in start order, with its label or the key of its kind's name. */
export function buildAnnBars(anns, previous = []) {
  const bars = [];
  for (const t of anns.texts ?? []) bars.push({ kind: "text", id: t.id, start: t.range.start, end: t.range.end, label: t.text ?? "", labelKey: "inspector.textFallback" });
  for (const a of anns.arrows ?? []) bars.push({ kind: "arrow", id: a.id, start: a.range.start, end: a.range.end, label: "", labelKey: titleKeyOf("arrow", a) });
  for (const b of anns.highlights ?? []) bars.push({ kind: "box", id: b.id, start: b.range.start, end: b.range.end, label: "", labelKey: titleKeyOf("box", b) });
  for (const s of anns.strokes ?? []) bars.push({ kind: "stroke", id: s.id, start: s.range.start, end: s.range.end, label: "", labelKey: titleKeyOf("stroke", s) });
  const same = (a, b) => a.kind === b.kind && a.id === b.id && a.start === b.start && a.end === b.end && a.label === b.label && a.labelKey === b.labelKey;
  const known = new Map(previous.map((b) => [`${b.kind}:${b.id}`, b]));
  return bars
    .map((b) => {
      const old = known.get(`${b.kind}:${b.id}`);
      return old && same(old, b) ? old : b;
    })
    .sort((a, b) => a.start - b.start);
}

/** Film strip cells: {picture index, left %, width %} for a strip `width` px wide. */
export function filmCells(width, frameAspect, pictures) {
  if (!pictures) return [];
  const cell = 32 * Math.max(0.3, frameAspect);
  const n = Math.min(Math.max(Math.floor(width / cell), 1), pictures);
  return Array.from({ length: n }, (_, k) => ({ picture: Math.min(pictures - 1, Math.floor(((k + 0.5) / n) * pictures)), left: (k / n) * 100, width: 100 / n }));
}

/** Whether sound at source time t reaches the export: kept, not cut, not sped up. */
export function soundPlays(t, trim, cuts, speed) {
  if (trim && (t < trim.start || t > trim.end)) return false;
  if ((cuts ?? []).some((k) => k.start <= t && t < k.end)) return false;
  return !(speed ?? []).some((s) => s.factor !== 1 && s.start <= t && t < s.end);
}

/**
 * The bars of one waveform canvas: {x, y, w, h, plays} in canvas pixels. `peaks` holds one value
 * per 10 ms of the track, which starts `track.offset` seconds into the take.
 */
export function waveBars({ peaks, width, height, ratio, duration, track, trim, cuts, speed }) {
  if (!(duration > 0) || !peaks?.length) return [];
  const g = effectiveGain(track);
  const w = Math.max(2, Math.round(2 * ratio));
  const step = w + Math.max(1, Math.round(ratio));
  const amp = g === 0 ? 1 : Math.min(g, 2.5);
  const offset = track.offset ?? 0;
  const bars = [];
  for (let x = 0; x < width; x += step) {
    const t0 = (x / width) * duration;
    const t1 = ((x + step) / width) * duration;
    const from = Math.max(0, Math.floor((t0 - offset) * PEAKS_PER_SECOND));
    const to = Math.min(peaks.length, Math.ceil((t1 - offset) * PEAKS_PER_SECOND));
    let p = 0;
    for (let i = from; i < to; i++) if (peaks[i] > p) p = peaks[i];
    if (p <= 0.002) continue;
    const h = Math.max(w, Math.sqrt(Math.min(1, p * amp)) * (height - 4 * ratio));
    bars.push({ x, y: (height - h) / 2, w, h, plays: g > 0 && soundPlays((t0 + t1) / 2, trim, cuts, speed) });
  }
  return bars;
}
