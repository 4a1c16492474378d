// The endless ornaments (the home's drifting light, the title bar's live record dot, the empty
// inspector's floating icon) where the page paints without compositing: the web view would paint
// every frame of them, half a processor for the light alone, so the style sheet holds them still
// and this clock moves each one a few times a second along its own curve, in display frames that
// paint no stage picture.
import { inQuietFrame } from "../shared/index.js";

// Each with the time between its moves: the light drifts a few pixels a second, the dot's ring and
// the icon move faster.
export const ORNAMENTS = Object.freeze([
  { selector: ".rec-dot.live", everyMs: 125 },
  { selector: ".sel-empty-icon", everyMs: 125 },
  { selector: ".home-spot", everyMs: 250 },
]);
const TICK_MS = 125;
// Display frames a tick may wait for one that paints no stage picture.
const TICK_WAIT_FRAMES = 4;

/** Starts the clock where the page root is marked data-paint "flat"; answers a function that stops it. */
export function startOrnamentClock({ engine, playback }, doc = globalThis.document) {
  if (doc?.documentElement.getAttribute("data-paint") !== "flat") return () => {};
  let cancel = null;
  // One ornament a frame: the web view repaints the box around all of a frame's changes, and the
  // box around the title bar's dot and the home's light is most of the window.
  const moveFrom = (els, i) => {
    cancel = null;
    if (i >= els.length) return;
    const now = doc.timeline.currentTime;
    for (const a of els[i].getAnimations()) if (a.playState === "paused") a.currentTime = now;
    cancel = inQuietFrame(engine.preview, () => moveFrom(els, i + 1), TICK_WAIT_FRAMES);
  };
  let ticks = 0;
  const timer = setInterval(() => {
    ticks++;
    if (cancel || playback.playing()) return;
    const due = ORNAMENTS.filter((o) => ticks % Math.round(o.everyMs / TICK_MS) === 0);
    const els = due.flatMap((o) => [...doc.querySelectorAll(o.selector)]);
    if (els.length) cancel = inQuietFrame(engine.preview, () => moveFrom(els, 0), TICK_WAIT_FRAMES);
  }, TICK_MS);
  return () => {
    clearInterval(timer);
    cancel?.();
  };
}
