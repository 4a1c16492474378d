// Stands in for the preview client when the page runs simulated: paints the demo picture.
import { simulatedCore } from "./core.js";
import { paintDemo, paintCaption, paintCameraBubble } from "./picture.js";
import { cutCorners } from "../preview.js";
import { SIM_SOURCE_SIZE } from "./demo.js";

export { SIM_SOURCE_SIZE };

export const SIM_REPAINT_MS = 80;
const CANVAS_SIZES = { Vertical: [304, 540], Portrait: [405, 540], Square: [540, 540] };

/** The canvas of a take: its shape, or for the "Original" shape the cropped source at 540 high. */
export function simulatedCanvasSize(aspect, crop = null) {
  if (CANVAS_SIZES[aspect]) return CANVAS_SIZES[aspect];
  if (!crop) return [960, 540];
  const ratio = (SIM_SOURCE_SIZE.w * crop.w) / (SIM_SOURCE_SIZE.h * crop.h);
  return [Math.max(2, Math.round(540 * ratio)), 540];
}

/** The crop the picture shows: none while the whole recording is asked for or for a fixed shape. */
function shownCrop(core) {
  return core.wholeView || CANVAS_SIZES[core.take.canvasAspect] ? null : core.take.crop;
}

export class SimulatedPreview {
  constructor(core = () => simulatedCore) {
    this.core = core;
    this.canvas = null;
    this.connected = false;
    this.dirty = false;
    this.raf = 0;
    this.repeat = null;
    this.unsubscribe = null;
    this.size = { w: 0, h: 0 };
    this.aspect = 0;
    this.onSize = null;
    this.onAspect = null;
    this.lastTime = null;
    this.lastVersion = -1;
    this.paints = 0;
    // As PreviewClient's: the corner radius of the canvas's box as a share of its width.
    this.cornerShare = 0;
    this.onVisible = () => {
      if (document.visibilityState === "visible" && this.dirty) this.request();
    };
  }

  attach(canvas) {
    this.canvas = canvas;
    if (this.connected) {
      this.sizeCanvas();
      this.dirty = true;
      this.request();
    }
  }

  onAspectChange(listener) {
    this.onAspect = listener;
  }

  onSizeChange(listener) {
    this.onSize = listener;
  }

  sizeCanvas() {
    if (!this.canvas) return;
    const core = this.core();
    const [w, h] = core.wholeView ? [960, 540] : simulatedCanvasSize(core.take.canvasAspect, shownCrop(core));
    if (this.canvas.width !== w || this.canvas.height !== h) {
      this.canvas.width = w;
      this.canvas.height = h;
    }
    const aspect = w / h;
    if (Math.abs(aspect - this.aspect) > 0.001) {
      this.aspect = aspect;
      this.onAspect?.(aspect);
    }
  }

  connect() {
    if (this.connected) return;
    this.connected = true;
    this.sizeCanvas();
    if (this.size.w !== SIM_SOURCE_SIZE.w || this.size.h !== SIM_SOURCE_SIZE.h) {
      this.size = { ...SIM_SOURCE_SIZE };
      this.onSize?.(this.size.w, this.size.h);
    }
    this.dirty = true;
    this.unsubscribe = this.core().onChange(() => {
      this.dirty = true;
      this.sizeCanvas();
      this.syncRepeat();
      this.request();
    });
    document.addEventListener("visibilitychange", this.onVisible);
    this.syncRepeat();
    this.request();
  }

  syncRepeat() {
    const live = this.core().live;
    if (live && !this.repeat) this.repeat = setInterval(() => this.request(), SIM_REPAINT_MS);
    else if (!live && this.repeat) {
      clearInterval(this.repeat);
      this.repeat = null;
    }
  }

  request() {
    if (this.raf) return;
    this.raf = requestAnimationFrame(() => {
      this.raf = 0;
      this.paint();
    });
  }

  paint() {
    const canvas = this.canvas;
    if (!canvas || document.visibilityState === "hidden" || canvas.getClientRects().length === 0) return;
    const core = this.core();
    const recording = core.live;
    const t = recording ? core.recordedSeconds() : core.playhead;
    if (!recording && !this.dirty && t === this.lastTime && core.sceneVersion === this.lastVersion) return;
    this.dirty = false;
    this.lastTime = t;
    this.lastVersion = core.sceneVersion;
    const ctx = canvas.getContext("2d");
    const { width: w, height: h } = canvas;
    const crop = recording ? null : shownCrop(core);
    if (crop) {
      // The source drawn at the size where the crop fills the canvas.
      const sw = w / crop.w;
      const sh = h / crop.h;
      ctx.save();
      ctx.translate(-crop.x * sw, -crop.y * sh);
      paintDemo(ctx, sw, sh, t, { recording, take: core.take });
      ctx.restore();
    } else {
      paintDemo(ctx, w, h, t, { recording, take: core.take });
    }
    if (!recording) {
      if (core.take.camera) paintCameraBubble(ctx, w, h, core.take.camera);
      const caption = core.take.captions.find((c) => c.range.start <= t && t < c.range.end && c.text.trim());
      if (caption) paintCaption(ctx, w, h, caption.text, core.take.captionStyle);
    }
    cutCorners(ctx, w, h, this.cornerShare * w);
    this.paints++;
  }

  disconnect() {
    this.connected = false;
    if (this.repeat) clearInterval(this.repeat);
    this.repeat = null;
    if (this.raf) cancelAnimationFrame(this.raf);
    this.raf = 0;
    this.unsubscribe?.();
    this.unsubscribe = null;
    document.removeEventListener("visibilitychange", this.onVisible);
  }
}
