// The crop editor's rules and its domain. While the editor is open the stage shows the
// whole recording through whole-view seek frames, so opening it changes nothing in the take: the
// frame, the annotations and the history stay as they are, and only Apply sends a crop.
//
// Members: beginCropEdit, centeredCrop, chooseCropLock, cropLock, cropTo, finishCropEdit,
//   onCropPointerDown, onCropPointerMove, onCropPointerUp, resetCropDraft, sourceAspect.
import { createSignal } from "solid-js";
import { clamp, capturePointer, translate, formatNumber } from "../../shared/index.js";
import { FULL_FRAME } from "../constants.js";

/** The smallest width and height of the rectangle while resizing, as a fraction of the stage. */
export const MIN_CROP = 0.05;

export const CROP_LOCKS = Object.freeze([
  { id: "free", label: "crop.free", ratio: null },
  { id: "16:9", label: "16:9", ratio: 16 / 9 },
  { id: "4:3", label: "4:3", ratio: 4 / 3 },
  { id: "1:1", label: "1:1", ratio: 1 },
  { id: "4:5", label: "4:5", ratio: 4 / 5 },
  { id: "9:16", label: "9:16", ratio: 9 / 16 },
]);

/** A lock's or chip's text: a ratio shows as written, the others are translated keys. */
export const lockLabel = (lock) => (lock.ratio ? lock.label : translate(lock.label));

/** The eight handles as (hx, hy): -1, 0 or 1 for the left, middle or right (top, middle, bottom). */
export const CROP_HANDLES = Object.freeze([
  [-1, -1], [0, -1], [1, -1], [-1, 0], [1, 0], [-1, 1], [0, 1], [1, 1],
]);

export function handleCursor(hx, hy) {
  if (hx === 0) return "ns-resize";
  if (hy === 0) return "ew-resize";
  return hx === hy ? "nwse-resize" : "nesw-resize";
}

/** The largest rectangle of output ratio `ratio` centred in a picture of aspect `aspect`. */
export function centeredCrop(ratio, aspect) {
  const w = aspect > ratio ? ratio / aspect : 1;
  const h = aspect > ratio ? 1 : aspect / ratio;
  return { x: (1 - w) / 2, y: (1 - h) / 2, w, h };
}

export function isFullFrame(r) {
  return r.x < 0.002 && r.y < 0.002 && r.w > 0.996 && r.h > 0.996;
}

export function sameCrop(a, b) {
  if (!a || !b) return !a && !b;
  return a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;
}

/** The rectangle at the press moved by (dx, dy), kept inside the picture at its size. */
export function moveCrop(orig, dx, dy) {
  return { x: clamp(orig.x + dx, 0, 1 - orig.w), y: clamp(orig.y + dy, 0, 1 - orig.h), w: orig.w, h: orig.h };
}

/**
 * The rectangle at the press with the handle (hx, hy) dragged by (dx, dy), under the aspect lock
 * `ratio` (null for free) on a picture of aspect `aspect`; null when a locked drag would leave the
 * picture (the move is then ignored).
 */
export function resizeCrop(orig, hx, hy, dx, dy, ratio, aspect) {
  let l = orig.x;
  let u = orig.y;
  let d = orig.x + orig.w;
  let f = orig.y + orig.h;
  if (hx === -1) l = clamp(orig.x + dx, 0, d - MIN_CROP);
  if (hx === 1) d = clamp(d + dx, l + MIN_CROP, 1);
  if (hy === -1) u = clamp(orig.y + dy, 0, f - MIN_CROP);
  if (hy === 1) f = clamp(f + dy, u + MIN_CROP, 1);
  if (ratio) {
    let n = d - l;
    let r = f - u;
    if (hx === 0) n = (r * ratio) / aspect;
    else r = (n * aspect) / ratio;
    if (hy === -1) u = f - r;
    else f = u + r;
    if (hx === -1) l = d - n;
    else d = l + n;
    if (l < 0 || u < 0 || d > 1 || f > 1) return null;
  }
  return { x: l, y: u, w: d - l, h: f - u };
}

/** The rectangle refitted to the lock `ratio`, keeping its centre. */
export function fitCropToLock(rect, ratio, aspect) {
  let w = rect.w;
  let h = (w * aspect) / ratio;
  if (h > 1) {
    h = 1;
    w = (h * ratio) / aspect;
  }
  if (w > 1) {
    w = 1;
    h = (w * aspect) / ratio;
  }
  const cx = rect.x + rect.w / 2;
  const cy = rect.y + rect.h / 2;
  return { x: clamp(cx - w / 2, 0, 1 - w), y: clamp(cy - h / 2, 0, 1 - h), w, h };
}

/** "56% × 100% · 1.00:1": the share of the picture and the output ratio. */
export function cropSizeLabel(rect, aspect) {
  const ratio = (rect.w * aspect) / Math.max(rect.h, 0.000001);
  return `${Math.round(rect.w * 100)}% × ${Math.round(rect.h * 100)}% · ${formatNumber(ratio, 2)}:1`;
}

/** The crop editor mode. */
export function createCrop({ engine, take, playback, selection, clip, annotations, refs }) {
  const crop = {};
  addCrop({ engine, take, playback, selection, clip, annotations, refs, crop });
  return crop;
}

function addCrop({ annotations, clip, crop, engine, playback, refs, selection, take }) {
  // The lock lives as long as the page and is kept from one opening to the next.
  const [cropLock, setCropLock] = createSignal(null);
  crop.cropLock = cropLock;

  // The aspect of the recording as captured, which the core tells with the take; the stage's until
  // the take's state has come.
  crop.sourceAspect = () =>
    take.recordingWidth() > 0 && take.recordingHeight() > 0 ? take.recordingWidth() / take.recordingHeight() : take.frameAspect();

  crop.centeredCrop = (ratio) => centeredCrop(ratio, crop.sourceAspect());

  // A crop from the editor or the inspector's chips. The core moves the annotations with the
  // canvas, so they are read back after a crop that took.
  crop.cropTo = async (rect) => {
    const took = await clip.applyCrop(rect);
    if (took) await take.refresh();
    return took;
  };

  crop.beginCropEdit = () => {
    if (!playback.hasClip() || selection.cropEdit()) return;
    const aspect = crop.sourceAspect();
    const prevCrop = take.crop() ? { ...take.crop() } : null;
    playback.setPlaying(false);
    selection.setTool("select");
    selection.setSelected(null);
    annotations.clearTimelineSelection();
    selection.setCropDraft(prevCrop ?? { ...FULL_FRAME });
    selection.setCropEdit({ prevCrop, prevFrame: take.framePreset() });
    // The stage takes the recording's shape at once; the whole picture follows.
    take.setFrameAspect(aspect);
    playback.pushSeek(playback.playhead());
  };

  crop.finishCropEdit = async (apply) => {
    const edit = selection.cropEdit();
    if (!edit) return;
    selection.setCropEdit(null);
    setGesture(null);
    const draft = selection.cropDraft();
    const next = apply ? (isFullFrame(draft) ? null : { ...draft }) : edit.prevCrop;
    // The stage takes the shape of the picture it shows and keeps it until the picture of the crop
    // comes, which gives the stage its shape: a cropped shape taken at once showed the whole
    // picture squeezed into it meanwhile.
    if (engine.preview.aspect > 0) take.setFrameAspect(engine.preview.aspect);
    if (sameCrop(next, take.crop()) || !(await crop.cropTo(next))) playback.pushSeek(playback.playhead());
  };

  crop.chooseCropLock = (ratio) => {
    setCropLock(ratio);
    if (ratio) selection.setCropDraft(fitCropToLock(selection.cropDraft(), ratio, take.frameAspect()));
  };

  crop.resetCropDraft = () => {
    setCropLock(null);
    selection.setCropDraft({ ...FULL_FRAME });
  };

  // The gesture: the grabbed handle ((0, 0) for the rectangle), the pointer and rectangle at the press.
  let gesture = null;
  const setGesture = (g) => (gesture = g);
  const pointOf = (e, box) => ({ x: (e.clientX - box.left) / box.width, y: (e.clientY - box.top) / box.height });

  crop.onCropPointerDown = (e, hx, hy) => {
    if (e.button > 0) return;
    e.preventDefault();
    e.stopPropagation();
    const box = refs.el.stage?.getBoundingClientRect();
    if (!box || !box.width || !box.height) return;
    capturePointer(e);
    setGesture({ hx, hy, box, start: pointOf(e, box), orig: { ...selection.cropDraft() } });
  };

  crop.onCropPointerMove = (e) => {
    if (!gesture) return;
    const p = pointOf(e, gesture.box);
    const dx = p.x - gesture.start.x;
    const dy = p.y - gesture.start.y;
    const { hx, hy, orig } = gesture;
    if (hx === 0 && hy === 0) {
      selection.setCropDraft(moveCrop(orig, dx, dy));
      return;
    }
    const next = resizeCrop(orig, hx, hy, dx, dy, cropLock(), take.frameAspect());
    if (next) selection.setCropDraft(next);
  };

  crop.onCropPointerUp = () => setGesture(null);
}
