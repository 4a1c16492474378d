// The element hooks: views call c.refs.<name>(element) and the controller wires the element up.
//
// Adds: canvasElement, el, placeStage, refs, wheelOnTimeline.
// Uses: playback.js pushSeek; stage/geometry.js recordOf; timeline/gestures.js invalidateTlRect,
//   onTlWheel; and the controller's state.
import { createEffect } from "solid-js";

export function installRefs(c) {
  c.el = {};
  const observers = new Map();
  const observe = (name, el, onSize) => {
    observers.get(name)?.disconnect();
    observers.delete(name);
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => onSize(el.getBoundingClientRect()));
    observer.observe(el);
    observers.set(name, observer);
    onSize(el.getBoundingClientRect());
  };
  c.onDispose(() => {
    for (const o of observers.values()) o.disconnect();
    observers.clear();
  });

  c.refs = {
    canvas: (el) => {
      c.canvasElement = el;
      c.el.canvas = el;
      c.preview.attach(el);
      // With a take open the new canvas shows the playhead's frame right away.
      if (el && c.hasClip()) queueMicrotask(() => c.pushSeek(c.playhead()));
    },
    stage: (el) => {
      c.el.stage = el;
      observe("stage", el, (r) => {
        c.setStage({ w: r.width, h: r.height });
        // The picture rounds its own corners as the stage's (editor.css .stage-clip).
        const radius = parseFloat(getComputedStyle(el).borderTopLeftRadius) || 0;
        c.preview.cornerShare = r.width > 1 ? radius / r.width : 0;
        c.placeStage();
      });
      // The stage moves without changing its size when the space around it changes.
      observe("stageWrap", el?.parentElement, () => c.placeStage());
    },
    timeline: (el) => {
      const old = c.el.timeline;
      if (old && c.wheelOnTimeline) old.removeEventListener("wheel", c.wheelOnTimeline);
      c.el.timeline = el;
      if (!el) return;
      c.wheelOnTimeline = (e) => c.onTlWheel?.(e);
      el.addEventListener("wheel", c.wheelOnTimeline, { passive: false });
      observe("timeline", el, () => c.invalidateTlRect?.());
    },
    // The fit scale spreads the take over the scroller's visible width.
    tlScroll: (el) => {
      c.el.tlScroll = el;
      observe("tlScroll", el, () => {
        c.setTlWidth(el.clientWidth || 800);
        c.invalidateTlRect?.();
      });
    },
    tlTrack: (el) => (c.el.tlTrack = el),
    recordBtn: (el) => (c.el.recordBtn = el),
    contentInput: (el) => {
      c.el.contentInput = el;
    },
  };

  // Where the program draws the stage picture (shared/preview.js programStage): the stage's box in
  // the page's pixels, with its corner radius.
  c.placeStage = () => {
    const el = c.el.stage;
    const r = el?.isConnected ? el.getBoundingClientRect() : null;
    if (!r || !(r.width > 0 && r.height > 0)) {
      c.preview.placeStage?.(null);
      return;
    }
    const radius = parseFloat(getComputedStyle(el).borderTopLeftRadius) || 0;
    c.preview.placeStage?.({ x: r.left, y: r.top, width: r.width, height: r.height, radius });
  };
  globalThis.addEventListener?.("resize", c.placeStage);
  c.onDispose(() => globalThis.removeEventListener?.("resize", c.placeStage));

  // The inspector's text field follows the selected text while it is not being typed in, and once
  // typing on the stage ends (the two fields changed in one frame repaint the stage between them).
  createEffect(() => {
    const s = c.selected();
    const record = s?.kind === "text" ? c.recordOf("text", s.id) : null;
    const input = c.el.contentInput;
    if (c.editingText() === null && input && record && document.activeElement !== input) input.value = record.text;
  });
}
