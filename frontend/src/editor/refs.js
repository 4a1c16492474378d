// The element hooks: views call refs.<name>(element) and the editor wires the element up. The
// elements handed over are in `el` (createElementSlots), which the gestures read.
import { createEffect } from "solid-js";

/** Where the views' elements are kept: `el.<name>`. */
export function createElementSlots() {
  return { el: {} };
}

/** The element hooks over `slots` (createElementSlots). */
export function createRefs({ slots, engine, playback, stage, timeline, selection }) {
  const refs = { el: slots.el };
  addRefs({ engine, playback, stage, timeline, selection, refs });
  return refs;
}

function addRefs({ engine, playback, refs, selection, stage, timeline }) {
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
  engine.onDispose(() => {
    for (const o of observers.values()) o.disconnect();
    observers.clear();
  });

  let wheelOnTimeline = null;
  Object.assign(refs, {
    canvas: (el) => {
      refs.el.canvas = el;
      engine.preview.attach(el);
      // With a take open the new canvas shows the playhead's frame right away.
      if (el && playback.hasClip()) queueMicrotask(() => playback.pushSeek(playback.playhead()));
    },
    stage: (el) => {
      refs.el.stage = el;
      observe("stage", el, (r) => {
        stage.setStage({ w: r.width, h: r.height });
        // The picture rounds its own corners as the stage's (editor.css .stage-clip).
        const radius = parseFloat(getComputedStyle(el).borderTopLeftRadius) || 0;
        engine.preview.cornerShare = r.width > 1 ? radius / r.width : 0;
        refs.placeStage();
      });
      // The stage moves without changing its size when the space around it changes.
      observe("stageWrap", el?.parentElement, () => refs.placeStage());
    },
    timeline: (el) => {
      const old = refs.el.timeline;
      if (old && wheelOnTimeline) old.removeEventListener("wheel", wheelOnTimeline);
      refs.el.timeline = el;
      if (!el) return;
      wheelOnTimeline = (e) => timeline.onTlWheel(e);
      el.addEventListener("wheel", wheelOnTimeline, { passive: false });
      observe("timeline", el, () => timeline.invalidateTlRect());
    },
    // The fit scale spreads the take over the scroller's visible width.
    tlScroll: (el) => {
      refs.el.tlScroll = el;
      observe("tlScroll", el, () => {
        timeline.setTlWidth(el.clientWidth || 800);
        timeline.invalidateTlRect();
      });
    },
    tlTrack: (el) => (refs.el.tlTrack = el),
    recordBtn: (el) => (refs.el.recordBtn = el),
    contentInput: (el) => {
      refs.el.contentInput = el;
    },
  });

  // Where the program draws the stage picture (shared/preview.js programStage): the stage's box in
  // the page's pixels, with its corner radius.
  refs.placeStage = () => {
    const el = refs.el.stage;
    const r = el?.isConnected ? el.getBoundingClientRect() : null;
    if (!r || !(r.width > 0 && r.height > 0)) {
      engine.preview.placeStage?.(null);
      return;
    }
    const radius = parseFloat(getComputedStyle(el).borderTopLeftRadius) || 0;
    engine.preview.placeStage?.({ x: r.left, y: r.top, width: r.width, height: r.height, radius });
  };
  globalThis.addEventListener?.("resize", refs.placeStage);
  engine.onDispose(() => globalThis.removeEventListener?.("resize", refs.placeStage));

  // The inspector's text field follows the selected text while it is not being typed in, and once
  // typing on the stage ends (the two fields changed in one frame repaint the stage between them).
  createEffect(() => {
    const s = selection.selected();
    const record = s?.kind === "text" ? stage.recordOf("text", s.id) : null;
    const input = refs.el.contentInput;
    if (selection.editingText() === null && input && record && document.activeElement !== input) input.value = record.text;
  });
}
