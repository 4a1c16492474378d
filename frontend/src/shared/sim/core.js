// The in-page simulation of the core: one model of a take, the answers of every command family,
// undo with tag merging and synthetic progress events. It never writes files.
import { storageKey } from "../brand.js";
import { readEntry, writeEntry } from "../storage.js";
import { hasAddressSwitch } from "../bridge.js";
import { demoTake, demoCaptions, emptyTake, SIM_SOURCE_SIZE, CLICK_TIMES, DISPLAYS, WINDOWS, MICS, CAMERAS } from "./demo.js";
import { sceneDataUrl, roomJpegBytes, synthWav } from "./media.js";

export const UNDO_LIMIT = 100;
export const MERGE_MS = 1200;
// The download size of the simulated speech model.
const SIM_MODEL_BYTES = 59707625;
const EDIT_FIELDS = ["texts", "arrows", "highlights", "strokes", "zooms", "trim", "speed", "cuts", "crop", "canvasAspect", "audio", "cursor", "camera", "captions", "captionStyle", "bgPreset", "frame", "showClicks", "clickSound", "motionBlur", "spotlight", "showKeys"];

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const byStart = (a, b) => a.start - b.start;

export class SimulatedCore {
  constructor() {
    this.take = emptyTake();
    this.playhead = 0;
    this.takeDefaults = { clicks: false, keys: false, frame: "none", denoise: false };
    this.zoomAmount = 1.8;
    this.audioChoice = { mic: false, micDevice: null, system: false };
    this.cameraChoice = { on: false, device: null };
    this.captureShow = true;
    this.captureSmooth = false;
    this.micCheck = false;
    this.cameraPreview = false;
    this.overlayPicture = null;
    this.live = false;
    this.livePaused = false;
    this.startedAt = 0;
    this.pausedAt = 0;
    this.pausedTotal = 0;
    this.modelReady = false;
    this.cancelCaptions = false;
    this.exporting = false;
    this.cancelExport = false;
    this.progress = {
      "captions-progress": new Set(),
      "export-progress": new Set(),
      "bundle-progress": new Set(),
      "recording-warning": new Set(),
      "tp://play": new Set(),
      "tp://pause": new Set(),
    };
    this.undoStack = [];
    this.redoStack = [];
    this.lastTag = "";
    this.lastChangeAt = 0;
    this.sceneVersion = 0;
    this.changeListeners = new Set();
    this.nextId = 101;
    this.apiKey = "";
    this.now = () => Date.now();
    // Test hooks, keyed by command name: a delay before answering, failures, a replacement answer.
    this.delays = new Map();
    this.failures = new Map();
    this.answers = new Map();
    this.log = [];
    this.confirmAnswers = [];
    this.saveAnswers = [];
    this.saveDialogs = [];
  }

  onProgress(name, handler) {
    this.progress[name].add(handler);
    return () => this.progress[name].delete(handler);
  }

  onChange(handler) {
    this.changeListeners.add(handler);
    return () => this.changeListeners.delete(handler);
  }

  emit(name, payload) {
    for (const h of [...this.progress[name]]) h(payload);
  }

  touched() {
    this.sceneVersion++;
    for (const h of [...this.changeListeners]) h(this.sceneVersion);
  }

  snapshot() {
    return JSON.stringify(Object.fromEntries(EDIT_FIELDS.map((k) => [k, this.take[k]])));
  }

  restore(text) {
    Object.assign(this.take, JSON.parse(text));
    this.touched();
  }

  /** Every change of the take: one undo step, unless it continues the previous tagged change. */
  change(tag, apply) {
    const now = this.now();
    const merge = tag && tag === this.lastTag && now - this.lastChangeAt < MERGE_MS;
    if (!merge) {
      this.undoStack.push(this.snapshot());
      if (this.undoStack.length > UNDO_LIMIT) this.undoStack.shift();
    }
    this.redoStack = [];
    this.lastTag = tag ?? "";
    this.lastChangeAt = now;
    const answer = apply();
    this.touched();
    return answer;
  }

  loadTake(take) {
    this.take = take;
    this.undoStack = [];
    this.redoStack = [];
    this.lastTag = "";
    this.playhead = 0;
    this.nextId = 101 + 100;
    this.touched();
    return { duration: take.duration, frames: Math.round(take.duration * 30), zooms: take.zooms.length, warning: null, warnings: [] };
  }

  requireTake() {
    if (!this.take.hasClip) throw new Error("#no-recording");
  }

  annotationLists() {
    return [this.take.texts, this.take.arrows, this.take.highlights, this.take.strokes];
  }

  findAnnotation(id) {
    for (const list of this.annotationLists()) {
      const i = list.findIndex((a) => a.id === id);
      if (i >= 0) return { list, index: i, item: list[i] };
    }
    throw new Error(`annotation ${id} not found`);
  }

  // As the core: from t for three seconds (at least half a second), fading in and out by `fade`.
  newRange(t, fade = 0.2) {
    const start = Number(t) || 0;
    return { start, end: Math.min(start + 3, Math.max(this.take.duration, start + 0.5)), fade_in: fade, fade_out: fade };
  }

  clipState() {
    const t = this.take;
    const p = t.frame.padding;
    return {
      duration: t.duration,
      trim: t.trim,
      speed_regions: t.speed,
      cuts: t.cuts,
      zooms: t.zooms,
      show_clicks: t.showClicks,
      click_sound: t.clickSound,
      show_keys: t.showKeys,
      crop: t.crop,
      frame_preset: p <= 0 ? "none" : p < 0.06 ? "subtle" : "studio",
      background_preset: t.bgPreset,
      frame: t.frame,
      audio: t.audio,
      cursor: t.cursor,
      pointer_captured: t.pointerCaptured,
      camera: t.camera,
      motion_blur: t.motionBlur,
      captions: t.captions,
      caption_style: t.captionStyle,
      source_width: SIM_SOURCE_SIZE.w,
      source_height: SIM_SOURCE_SIZE.h,
    };
  }

  recordedSeconds() {
    if (!this.live) return 0;
    const end = this.livePaused ? this.pausedAt : this.now();
    return Math.max(0, (end - this.startedAt - this.pausedTotal) / 1000);
  }

  finishRecording() {
    const seconds = this.recordedSeconds();
    this.live = false;
    this.livePaused = false;
    const duration = Math.round(Math.max(4, seconds) * 10) / 10;
    const take = { ...emptyTake(), hasClip: true, duration };
    if (this.zoomAmount > 1) {
      take.zooms = [{ start: Math.min(1.2, duration / 4), end: Math.min(3.2, duration * 0.55), amount: this.zoomAmount, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" }];
    }
    if (this.audioChoice.mic) take.audio.push({ kind: "mic", offset: 0, gain: 1, muted: false, denoise: this.takeDefaults.denoise, level: false });
    if (this.audioChoice.system) take.audio.push({ kind: "system", offset: 0, gain: 1, muted: false, denoise: false, level: false });
    take.pointerCaptured = this.captureShow || this.captureSmooth;
    take.cursor = this.captureSmooth ? { size: 1.5, smoothing: 0.05, hide_idle: false } : null;
    take.camera = this.cameraChoice.on ? { ...demoTake().camera } : null;
    take.showClicks = this.takeDefaults.clicks;
    take.showKeys = this.takeDefaults.keys;
    const presets = { none: 0, subtle: 0.04, studio: 0.08 };
    take.frame = { ...take.frame, padding: presets[this.takeDefaults.frame] ?? 0 };
    take.bgPreset = this.takeDefaults.frame === "none" ? take.bgPreset : "graphite";
    return this.loadTake(take);
  }

  async runCaptions() {
    this.requireTake();
    if (!this.take.audio.length) throw new Error("This take has no recorded sound to make captions from.");
    this.cancelCaptions = false;
    const step = async (ms, payload) => {
      await sleep(ms);
      if (this.cancelCaptions) throw new Error("cancelled");
      this.emit("captions-progress", payload);
    };
    if (!this.modelReady) {
      for (let i = 1; i <= 16; i++) await step(110, { step: "download", done: Math.round((i / 16) * SIM_MODEL_BYTES), total: SIM_MODEL_BYTES });
    }
    this.modelReady = true;
    for (let pct = 5; pct <= 100; pct += 5) await step(70, { step: "listen", done: pct, total: 100 });
    return this.change("captions", () => {
      this.take.captions = demoCaptions().filter((c) => c.range.start < this.take.duration);
      return this.take.captions;
    });
  }

  // An export of `steps` progress steps of 90 ms each, unless cancelled.
  async runExport(steps = 24) {
    this.requireTake();
    this.exporting = true;
    this.cancelExport = false;
    try {
      for (let i = 1; i <= steps; i++) {
        await sleep(90);
        if (this.cancelExport) throw new Error("export cancelled");
        this.emit("export-progress", { done: i, total: steps });
      }
    } finally {
      this.exporting = false;
    }
  }

  outputLength() {
    const t = this.take;
    const start = t.trim?.start ?? 0;
    const end = t.trim?.end ?? t.duration;
    let len = end - start;
    for (const c of t.cuts) len -= Math.max(0, Math.min(end, c.end) - Math.max(start, c.start));
    for (const s of t.speed) len -= Math.max(0, Math.min(end, s.end) - Math.max(start, s.start)) * (1 - 1 / s.factor);
    return Math.max(0, len);
  }
}

export let simulatedCore = new SimulatedCore();

/** Tests replace the model to start from a clean state. */
export function resetSimulation() {
  simulatedCore = new SimulatedCore();
  return simulatedCore;
}

/**
 * What page tests use to steer the simulation: delay(name, ms) (ms may be a promise: each call then
 * waits until it settles), fail(name, text, times),
 * answer(name, fn(args, core)) (null removes it), the call log and the model itself.
 */
export const simulationHooks = Object.freeze({
  delay: (name, ms) => (ms ? simulatedCore.delays.set(name, ms) : simulatedCore.delays.delete(name)),
  fail: (name, text, times = Infinity) => simulatedCore.failures.set(name, { text, times }),
  answer: (name, fn) => (fn ? simulatedCore.answers.set(name, fn) : simulatedCore.answers.delete(name)),
  log: () => simulatedCore.log,
  clearLog: () => (simulatedCore.log.length = 0),
  core: () => simulatedCore,
  // The answers of the next confirmation dialogs (true: the OK button); without one, true.
  confirm: (...answers) => simulatedCore.confirmAnswers.push(...answers),
  // The answers of the next save dialogs (a path, or null for a cancelled one), and the options of
  // every save dialog shown.
  save: (...answers) => simulatedCore.saveAnswers.push(...answers),
  saveDialogs: () => simulatedCore.saveDialogs,
  // Sends a core event to the page's listeners (the teleprompter's play and pause, a warning of the
  // running take, a bundle's progress).
  emit: (name, payload = null) => simulatedCore.emit(name, payload),
});

// The looks of new boxes: shape, colour, thickness, filled, fades.
const BOX_LOOKS = {
  box: ["Rect", { r: 1, g: 0.82, b: 0.1, a: 1 }, 0.005, false, 0.2],
  ellipse: ["Ellipse", { r: 1, g: 0.82, b: 0.1, a: 1 }, 0.005, false, 0.2],
  highlight: ["Rect", { r: 1, g: 0.86, b: 0.18, a: 0.35 }, 0.005, true, 0.2],
  mask: ["Mask", { r: 0.04, g: 0.04, b: 0.05, a: 1 }, 0, true, 0],
  spotlight: ["Spotlight", { r: 0, g: 0, b: 0, a: 0.6 }, 0, true, 0.3],
};

function addRect(c, look, { x, y, w, h, t }) {
  return c.change("", () => {
    const id = c.nextId++;
    const [shape, color, thickness, filled, fade] = BOX_LOOKS[look];
    c.take.highlights.push({ id, rect: { x, y, w, h }, color: { ...color }, thickness, filled, shape, mask_style: "Black", range: c.newRange(t, fade) });
    return id;
  });
}

const LIST_OF_KIND = { text: "texts", arrow: "arrows", box: "highlights", stroke: "strokes" };

function moveRecord(record, dx, dy) {
  const shift = ([x, y]) => [x + dx, y + dy];
  if (record.pos) record.pos = shift(record.pos);
  if (record.from) record.from = shift(record.from);
  if (record.to) record.to = shift(record.to);
  if (record.rect) record.rect = { ...record.rect, x: record.rect.x + dx, y: record.rect.y + dy };
  if (record.points) record.points = record.points.map(shift);
}

function planCut(core) {
  const t = core.take;
  const start = Math.min(2, t.duration / 3);
  const end = Math.min(start + 1.2, 3.2);
  const covered = t.cuts.some((c) => c.start <= start && c.end >= end);
  if (covered) return { cuts: t.cuts, added: 0 };
  return core.change("", () => {
    t.cuts = [...t.cuts, { start, end }].sort(byStart);
    return { cuts: t.cuts, added: 1 };
  });
}

function autoZooms(core, amount) {
  const d = core.take.duration;
  const pieces = [];
  for (const c of CLICK_TIMES) {
    const start = clamp(c - 0.35, 0, d);
    const end = clamp(c + 1.4, 0, d);
    if (end - start < 0.6) continue;
    const last = pieces[pieces.length - 1];
    if (last && start <= last.end) last.end = Math.max(last.end, end);
    else pieces.push({ start, end, amount, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" });
  }
  return pieces;
}

const COMMANDS = {
  // start-up
  preview_port: () => ({ port: 0, token: "mock" }),
  engine_health: () => ({ gpu: true }),
  check_recovery: (c) => (c.take.hasClip ? null : 8.4),
  recovery_storage: () => ({ bytes: 412589056, sessions: 2 }),
  clear_recovery_storage: () => 412589056,

  // preferences
  get_pref: (c, { key }) => {
    if (key === "ai-api-key") return c.apiKey;
    return readEntry(storageKey(`mock-pref-${key}`));
  },
  set_pref: (c, { key, value }) => {
    if (key === "ai-api-key") c.apiKey = String(value ?? "");
    else writeEntry(storageKey(`mock-pref-${key}`), String(value ?? ""));
    return null;
  },
  // The page's own failures: the simulated page writes them to its console instead.
  log_page_failure: () => null,

  // project
  recover_session: (c) => c.loadTake(demoTake({ captions: hasAddressSwitch("captions") })),
  open_project_bundle: (c) => c.loadTake(demoTake({ captions: hasAddressSwitch("captions") })),
  save_project_bundle: () => null,
  persist_edits: () => null,

  // playback
  seek: (c, { t, whole }) => {
    c.playhead = clamp(Number(t) || 0, 0, c.take.duration);
    c.wholeView = !!whole;
    c.touched();
    return null;
  },
  clip_state: (c) => (c.requireTake(), c.clipState()),

  // annotations
  list_annotations: (c) => ({ texts: c.take.texts, arrows: c.take.arrows, highlights: c.take.highlights, strokes: c.take.strokes }),
  add_text: (c, { text, x, y, t }) =>
    c.change("", () => {
      const id = c.nextId++;
      c.take.texts.push({ id, text: String(text ?? ""), pos: [x, y], font_size: 0.05, color: { r: 1, g: 1, b: 1, a: 1 }, bold: true, italic: false, background: false, font: "", range: c.newRange(t) });
      return id;
    }),
  add_arrow: (c, { fx, fy, tx, ty, t }) =>
    c.change("", () => {
      const id = c.nextId++;
      c.take.arrows.push({ id, from: [fx, fy], to: [tx, ty], color: { r: 0.95, g: 0.25, b: 0.25, a: 1 }, thickness: 0.006, style: "Arrow", range: c.newRange(t) });
      return id;
    }),
  add_stroke: (c, { points, color, thickness, t }) =>
    c.change("", () => {
      const id = c.nextId++;
      c.take.strokes.push({ id, points, color, thickness: clamp(thickness, 0.001, 0.05), range: c.newRange(t) });
      return id;
    }),
  add_box: (c, args) => addRect(c, "box", args),
  add_ellipse: (c, args) => addRect(c, "ellipse", args),
  add_highlighter: (c, args) => addRect(c, "highlight", args),
  add_spotlight: (c, args) => addRect(c, "spotlight", args),
  add_mask: (c, args) => addRect(c, "mask", args),
  set_annotation_style: (c, { id, thickness, filled }) =>
    c.change(`style-${id}`, () => {
      const a = c.findAnnotation(id).item;
      if (typeof thickness === "number") a.thickness = thickness;
      if (typeof filled === "boolean") a.filled = filled;
      return null;
    }),
  set_arrow_style: (c, { id, style }) =>
    c.change("", () => ((c.findAnnotation(id).item.style = { line: "Line", double: "DoubleArrow" }[style] ?? "Arrow"), null)),
  set_mask_style: (c, { id, style }) =>
    c.change("", () => ((c.findAnnotation(id).item.mask_style = { blur: "Blur", pixelate: "Pixelate" }[style] ?? "Black"), null)),
  set_highlight_shape: (c, { id, ellipse }) => c.change("", () => ((c.findAnnotation(id).item.shape = ellipse ? "Ellipse" : "Rect"), null)),
  paste_annotations: (c, { items, at }) => {
    const list = Array.isArray(items) ? items : [];
    if (!list.length) return [];
    return c.change("", () => {
      const earliest = Math.min(...list.map((i) => i.range?.start ?? 0));
      const d = c.take.duration;
      return list.map(({ kind, ...item }) => {
        const copy = structuredClone(item);
        copy.id = c.nextId++;
        const shift = Number(at) - earliest;
        copy.range = { ...copy.range, start: clamp(copy.range.start + shift, 0, d), end: clamp(copy.range.end + shift, 0, d) };
        c.take[LIST_OF_KIND[kind] ?? "highlights"].push(copy);
        return { kind, id: copy.id };
      });
    });
  },
  update_text: (c, args) => {
    const { id, x, y, fontSize, ...rest } = args;
    return c.change(`text-${id}`, () => {
      const a = c.findAnnotation(id).item;
      if (typeof x === "number" && typeof y === "number") a.pos = [clamp(x, 0, 1), clamp(y, 0, 1)];
      if (typeof fontSize === "number") a.font_size = clamp(fontSize, 0.01, 0.5);
      for (const [k, v] of Object.entries(rest)) if (v !== undefined && v !== null) a[k] = v;
      return null;
    });
  },
  update_box: (c, { id, x, y, w, h }) =>
    c.change(`move-${id}`, () => ((c.findAnnotation(id).item.rect = { x: clamp(x, 0, 1), y: clamp(y, 0, 1), w: Math.max(0, w), h: Math.max(0, h) }), null)),
  update_arrow: (c, { id, fx, fy, tx, ty }) =>
    c.change(`move-${id}`, () => (Object.assign(c.findAnnotation(id).item, { from: [fx, fy].map((v) => clamp(v, 0, 1)), to: [tx, ty].map((v) => clamp(v, 0, 1)) }), null)),
  update_stroke: (c, { id, points }) => c.change(`move-${id}`, () => ((c.findAnnotation(id).item.points = points), null)),
  update_annotation_range: (c, { id, start, end }) =>
    c.change(`range-${id}`, () => {
      const a = c.findAnnotation(id).item;
      const d = c.take.duration;
      const s = clamp(start, 0, d);
      a.range = { ...a.range, start: s, end: clamp(end, s, d) };
      return null;
    }),
  set_annotation_color: (c, { id, r, g, b }) => c.change(`color-${id}`, () => (Object.assign(c.findAnnotation(id).item.color, { r, g, b }), null)),
  set_annotation_opacity: (c, { id, a }) => c.change(`opacity-${id}`, () => ((c.findAnnotation(id).item.color.a = clamp(a, 0, 1)), null)),
  set_annotation_fades: (c, { id, fadeIn, fadeOut }) =>
    c.change(`fades-${id}`, () => {
      const item = c.findAnnotation(id).item;
      const half = (item.range.end - item.range.start) / 2;
      item.range = { ...item.range, fade_in: clamp(fadeIn, 0, half), fade_out: clamp(fadeOut, 0, half) };
      return null;
    }),
  duplicate_annotation: (c, { id }) =>
    c.change("", () => {
      const { list, item } = c.findAnnotation(id);
      const copy = structuredClone(item);
      copy.id = c.nextId++;
      moveRecord(copy, 0.03, 0.03);
      list.push(copy);
      return copy.id;
    }),
  reorder_annotation: (c, { id, dir }) =>
    c.change("", () => {
      const { list, index } = c.findAnnotation(id);
      const [item] = list.splice(index, 1);
      const to = { forward: index + 1, backward: index - 1, front: list.length, back: 0 }[dir] ?? index;
      list.splice(clamp(to, 0, list.length), 0, item);
      return null;
    }),
  delete_annotation: (c, { id, tag }) =>
    c.change(tag ?? "", () => {
      const { list, index } = c.findAnnotation(id);
      list.splice(index, 1);
      return null;
    }),

  // zoom
  add_zoom: (c, { t }) =>
    c.change("", () => {
      const d = c.take.duration;
      const start = clamp(Number(t), 0, Math.max(0, d - 0.5));
      c.take.zooms = [...c.take.zooms, { start, end: Math.min(d, start + 1.6), amount: c.zoomAmount, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" }].sort(byStart);
      return c.take.zooms;
    }),
  add_zoom_aimed: (c, { t, x, y, amount }) =>
    c.change("", () => {
      const d = c.take.duration;
      const start = clamp(Number(t), 0, Math.max(0, d - 0.5));
      const zoom = { start, end: Math.min(d, start + 2), amount: clamp(amount, 1.2, 4), mode: { Manual: { pos: [x, y] } }, edge_snap_ratio: 0.25, style: "Smooth" };
      c.take.zooms = [...c.take.zooms, zoom].sort(byStart);
      return c.take.zooms;
    }),
  update_zoom: (c, { index, start, end, amount }) =>
    c.change(`zoom-${index}`, () => {
      Object.assign(c.take.zooms[index], { start, end, amount });
      c.take.zooms.sort(byStart);
      return c.take.zooms;
    }),
  set_zoom_focus: (c, { index, x, y }) =>
    c.change(`zoom-focus-${index}`, () => {
      c.take.zooms[index].mode = typeof x === "number" && typeof y === "number" ? { Manual: { pos: [x, y] } } : "Auto";
      return c.take.zooms;
    }),
  set_zoom_style: (c, { index, style }) => c.change("", () => ((c.take.zooms[index].style = style), c.take.zooms)),
  delete_zoom: (c, { index }) => c.change("", () => (c.take.zooms.splice(index, 1), c.take.zooms)),
  plan_zoom_auto: (c, { amount }) => c.change("", () => (c.take.zooms = autoZooms(c, amount))),

  // cuts, trim and speed
  add_cut: (c, { start, end }) => c.change("", () => (c.take.cuts = [...c.take.cuts, { start, end }].sort(byStart))),
  update_cut: (c, { index, start, end }) => c.change(`cut-${index}`, () => (Object.assign(c.take.cuts[index], { start, end }), c.take.cuts.sort(byStart))),
  delete_cut: (c, { index }) => c.change("", () => (c.take.cuts.splice(index, 1), c.take.cuts)),
  add_speed: (c, { start, end, factor }) => c.change("", () => (c.take.speed = [...c.take.speed, { start, end, factor }].sort(byStart))),
  update_speed: (c, { index, start, end, factor }) =>
    c.change(`speed-${index}`, () => (Object.assign(c.take.speed[index], { start, end, factor }), c.take.speed.sort(byStart))),
  delete_speed: (c, { index }) => c.change("", () => (c.take.speed.splice(index, 1), c.take.speed)),
  clear_speed: (c) => c.change("", () => ((c.take.speed = []), null)),
  auto_speed: (c, { factor }) =>
    c.change("", () => {
      const d = c.take.duration;
      return (c.take.speed = [
        { start: 6.2, end: 9.4, factor },
        { start: 11.4, end: Math.max(11.8, d - 0.4), factor },
      ]);
    }),
  set_trim: (c, { start, end }) =>
    c.change("trim", () => {
      const d = c.take.duration;
      c.take.trim = start <= 0.01 && Math.abs(end - d) <= 0.01 ? null : { start, end };
      return null;
    }),
  set_crop: (c, { x, y, w, h }) => {
    c.requireTake();
    const given = [x, y, w, h].filter((v) => typeof v === "number").length;
    if (given !== 0 && given !== 4) throw new Error("set_crop: provide all of x, y, w, h, or none to reset");
    const whole = given === 0 || (x <= 0.001 && y <= 0.001 && w >= 0.999 && h >= 0.999);
    c.change("crop", () => (c.take.crop = whole ? null : { x, y, w, h }));
    return c.clipState();
  },
  plan_silence_cuts: (c) => planCut(c),
  plan_ai_cuts: (c) => planCut(c),
  plan_filler_cuts: (c) => planCut(c),

  // history
  undo: (c) => {
    if (!c.undoStack.length) return false;
    c.redoStack.push(c.snapshot());
    c.restore(c.undoStack.pop());
    c.lastTag = "";
    return true;
  },
  redo: (c) => {
    if (!c.redoStack.length) return false;
    c.undoStack.push(c.snapshot());
    c.restore(c.redoStack.pop());
    c.lastTag = "";
    return true;
  },

  // look
  set_show_clicks: (c, { on }) => c.change("", () => ((c.take.showClicks = !!on), null)),
  set_click_sound: (c, { on }) => c.change("", () => ((c.take.clickSound = !!on), null)),
  set_show_keys: (c, { on }) => c.change("", () => ((c.take.showKeys = !!on), null)),
  set_spotlight: (c, { on }) => c.change("", () => ((c.take.spotlight = !!on), null)),
  set_motion_blur: (c, { on }) => c.change("", () => ((c.take.motionBlur = !!on), null)),
  set_canvas_aspect: (c, { aspect }) => c.change("", () => ((c.take.canvasAspect = aspect), null)),
  set_frame_style: (c, { padding, cornerRadius, shadow, shadowBlur }) =>
    c.change("frame-style", () => {
      Object.assign(c.take.frame, {
        padding: clamp(padding, 0, 0.2),
        corner_radius: clamp(cornerRadius, 0, 0.08),
        shadow: clamp(shadow, 0, 1),
        shadow_blur: clamp(shadowBlur, 0.005, 0.1),
      });
      return null;
    }),

  set_frame_preset: (c, { preset }) =>
    c.change("", () => {
      // As the core: the preset's whole style.
      const [padding, corner_radius, shadow] = { subtle: [0.04, 0.012, 0.3], studio: [0.075, 0.02, 0.5] }[preset] ?? [0, 0, 0];
      c.take.frame = { ...c.take.frame, padding, corner_radius, shadow, shadow_blur: 0.03 };
      const black = c.take.frame.bg_from.every((v) => v === 0) && c.take.frame.bg_to.every((v) => v === 0);
      if (preset !== "none" && black && !c.take.bgPreset) c.take.bgPreset = "graphite";
      return null;
    }),
  set_background_preset: (c, { name }) => c.change("", () => ((c.take.bgPreset = String(name ?? "")), null)),
  set_background_image: (c, { path }) =>
    c.change("", () => {
      c.take.frame = { ...c.take.frame, bg_kind: "image", bg_image: path, bg_from: [0.08, 0.08, 0.09], bg_to: [0.08, 0.08, 0.09] };
      c.take.bgPreset = "";
      return null;
    }),
  set_background_custom: (c, args) =>
    c.change("backdrop", () => {
      const rgb = (col) => (Array.isArray(col) ? col.slice(0, 3) : [col.r, col.g, col.b]);
      const from = rgb(args.from);
      const to = args.to ? rgb(args.to) : from;
      c.take.frame = { ...c.take.frame, bg_kind: args.to ? "gradient" : "solid", bg_from: from, bg_to: to, bg_angle: args.to ? Number(args.angle) : 45, bg_image: null };
      c.take.bgPreset = "";
      return null;
    }),
  set_cursor_style: (c, { style }) =>
    c.change("cursor", () => {
      c.take.cursor = style ? { size: clamp(style.size, 0.5, 3), smoothing: clamp(style.smoothing, 0, 0.2), hide_idle: !!style.hide_idle } : null;
      return null;
    }),
  set_camera_overlay: (c, { overlay }) =>
    c.change("camera", () => {
      c.take.camera = { ...overlay, size: clamp(overlay.size, 0.12, 0.6), offset: c.take.camera?.offset ?? 0 };
      return null;
    }),
  set_camera_auto_place: (c, { on }) => c.change("", () => (c.take.camera && (c.take.camera.auto_place = !!on), null)),
  set_audio_track: (c, { kind, gain, muted }) =>
    c.change(`gain-${kind}`, () => {
      const track = c.take.audio.find((a) => a.kind === kind);
      if (track) Object.assign(track, { gain: clamp(gain, 0, 4), muted: !!muted });
      return null;
    }),
  set_audio_cleanup: (c, { kind, denoise, level }) =>
    c.change("", () => {
      const track = c.take.audio.find((a) => a.kind === kind);
      if (track) Object.assign(track, { denoise: !!denoise, level: !!level });
      return null;
    }),

  // captions
  captions_status: (c) => ({ supported: true, model_ready: c.modelReady, model_bytes: SIM_MODEL_BYTES }),
  // The speech-model catalogue: base is the model the simulated captions use.
  captions_models: (c) => [
    { id: "base", bytes: SIM_MODEL_BYTES, ready: c.modelReady },
    { id: "small", bytes: 190085487, ready: false },
    { id: "turbo", bytes: 574041195, ready: false },
  ],
  generate_captions: (c) => c.runCaptions(),
  cancel_captions: (c) => ((c.cancelCaptions = true), null),
  export_srt: () => null,
  add_caption: (c, { t, text }) =>
    c.change("", () => {
      const d = c.take.duration;
      const start = clamp(Number(t), 0, d);
      const next = c.take.captions.filter((x) => x.range.start > start).map((x) => x.range.start);
      const end = Math.max(start + 0.2, Math.min(start + 2, d, ...next));
      const caption = { id: c.nextId++, text: String(text ?? ""), range: { start, end, fade_in: 0, fade_out: 0 }, translation: null };
      c.take.captions = [...c.take.captions, caption].sort((a, b) => a.range.start - b.range.start);
      return caption.id;
    }),
  set_caption_text: (c, { id, text }) => c.change(`caption-${id}`, () => ((c.take.captions.find((x) => x.id === id).text = String(text)), null)),
  set_caption_range: (c, { id, start, end }) =>
    c.change(`caption-range-${id}`, () => {
      const d = c.take.duration;
      const s0 = clamp(start, 0, Math.max(0, d - 0.1));
      c.take.captions.find((x) => x.id === id).range = { start: s0, end: Math.max(end, s0 + 0.1), fade_in: 0, fade_out: 0 };
      return null;
    }),
  delete_caption: (c, { id }) => c.change("", () => ((c.take.captions = c.take.captions.filter((x) => x.id !== id)), null)),
  clear_captions: (c) => c.change("", () => ((c.take.captions = []), null)),
  set_caption_style: (c, { style }) => c.change("caption-style", () => ((c.take.captionStyle = { ...c.take.captionStyle, ...style, size: clamp(style.size ?? c.take.captionStyle.size, 0.025, 0.09) }), null)),
  translate_captions: (c) =>
    c.change("", () => {
      let n = 0;
      for (const cap of c.take.captions) {
        if (cap.translation === null || cap.translation === undefined) {
          cap.translation = `[EN] ${cap.text}`;
          n++;
        }
      }
      return n;
    }),


  // devices and capture settings
  list_displays: () => (hasAddressSwitch("onedisplay") ? DISPLAYS.slice(0, 1) : DISPLAYS),
  list_windows: () => WINDOWS,
  list_audio_devices: () => ({ inputs: MICS, has_output: true }),
  list_cameras: () => CAMERAS,
  mp4_codecs: () => ({ h264: true, hevc: false }),
  copy_export_to_clipboard: () => null,
  set_capture_audio: (c, { mic, micDevice, system }) => ((c.audioChoice = { mic: !!mic, micDevice: micDevice ?? null, system: !!system }), null),
  set_capture_camera: (c, { on, device }) => ((c.cameraChoice = { on: !!on, device: device ?? null }), null),
  set_capture_cursor: (c, { show, smooth }) => ((c.captureShow = !!show), (c.captureSmooth = !!smooth), null),
  set_capture_fps: () => null,
  open_teleprompter: () => null,
  close_teleprompter: () => null,
  set_dnd_mode: () => null,
  set_take_defaults: (c, { defaults }) => ((c.takeDefaults = { ...c.takeDefaults, ...defaults }), null),
  set_zoom_amount: (c, { amount }) => ((c.zoomAmount = clamp(Number(amount) || 1, 1, 4)), null),

  set_camera_preview: async (c, { on }) => {
    if (on) await sleep(600);
    c.cameraPreview = !!on;
    return null;
  },
  camera_preview_frame: async (c) => (c.cameraPreview ? (await roomJpegBytes(c.now() / 1000)).buffer : new ArrayBuffer(0)),
  set_mic_check: (c, { on }) => ((c.micCheck = !!on), null),
  audio_levels: (c) => {
    const t = c.now() / 1000;
    const wave = (f) => Math.abs(Math.sin(t * f)) * 0.6;
    const mic = (c.live && c.audioChoice.mic) || c.micCheck ? wave(3.1) : 0;
    const system = c.live && c.audioChoice.system ? wave(1.7) : 0;
    return { mic, system };
  },
  audio_track: async (c, { kind }) => {
    c.requireTake();
    const track = c.take.audio.find((a) => a.kind === kind);
    if (!track) throw new Error(`no ${kind} track`);
    if (track.denoise || track.level) await sleep(700);
    return synthWav(kind, c.take.duration, track);
  },
  thumbnails: (c, { count }) => {
    c.requireTake();
    const n = Math.max(0, Math.floor(Number(count) || 0));
    return Array.from({ length: n }, (_, i) => sceneDataUrl(160, 90, (c.take.duration * (i + 0.5)) / n, "image/jpeg", { take: c.take }));
  },
  screenshot: (c) => (c.requireTake(), sceneDataUrl(960, 540, c.playhead, "image/png", { take: c.take })),
  export_tutorial: () => ({ dir: "/home/demo/Videos/Tutorial", figures: 3, steps: 3 }),
  enter_overlay: (c) => (c.overlayPicture ??= sceneDataUrl(960, 540, 0)),

  // recording
  set_region: () => null,
  show_region_border: () => null,
  hide_region_border: () => null,
  enter_stopbar: () => null,
  set_panel_size: () => null,
  start_recording: (c) => {
    c.live = true;
    c.livePaused = false;
    c.startedAt = c.now();
    c.pausedTotal = 0;
    return null;
  },
  set_record_paused: (c, { paused }) => {
    if (!c.live) return null;
    if (paused && !c.livePaused) {
      c.livePaused = true;
      c.pausedAt = c.now();
    } else if (!paused && c.livePaused) {
      c.livePaused = false;
      c.pausedTotal += c.now() - c.pausedAt;
    }
    return null;
  },
  cancel_record_flow: (c) => ((c.live = false), (c.livePaused = false), null),
  finish_recording: (c) => c.finishRecording(),

  // export
  estimate_gif: (c, { fps, width, quality }) => {
    const w = width ?? 1280;
    return Math.round(w * Math.round((w * 9) / 16) * fps * c.outputLength() * (0.05 + (quality / 100) * 0.12));
  },
  export_gif: async (c, { path }) => (await c.runExport(), path),
  export_mp4: async (c, { fps, width, quality, audio, codec, bitrateMbps }) => {
    await c.runExport();
    const w = width ?? 1920;
    const rate = bitrateMbps ? bitrateMbps * 1e6 : w * ((w * 9) / 16) * fps * (0.04 + ((clamp(quality, 40, 100) - 40) / 60) * 0.16);
    return { codec: codec === "hevc" ? "hevc" : "h264", bytes: Math.round((rate / 8) * 12.4), audio: audio !== false };
  },
  cancel_export: (c) => ((c.cancelExport = true), null),
  ai_test_connection: () => {
    if (readEntry(storageKey("mock-pref-ai-model"))) return null;
    throw new Error("#ai-not-configured");
  },
};

export async function simulateCommand(name, args = {}) {
  const handler = Object.prototype.hasOwnProperty.call(COMMANDS, name) ? COMMANDS[name] : undefined;
  if (!handler) {
    console.warn(`mock: unknown command ${name}`);
    throw new Error(`mock: unknown command ${name}`);
  }
  const c = simulatedCore;
  const entry = { name, args: structuredClone(args ?? {}), start: c.now(), end: null, ok: null };
  c.log.push(entry);
  try {
    const delay = c.delays.get(name);
    if (delay) await (typeof delay === "number" ? sleep(delay) : delay);
    const failure = c.failures.get(name);
    if (failure && failure.times > 0) {
      failure.times--;
      throw new Error(failure.text);
    }
    const replaced = c.answers.get(name);
    const answer = await (replaced ? replaced(args ?? {}, c) : handler(c, args ?? {}));
    entry.ok = true;
    return answer;
  } catch (e) {
    entry.ok = false;
    throw e;
  } finally {
    entry.end = c.now();
  }
}

export const simulatedCommandNames = Object.freeze(Object.keys(COMMANDS));
