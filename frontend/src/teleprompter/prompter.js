// The teleprompter's model: the stored script, text size and speed, and the scrolling clock.
import { createSignal } from "solid-js";
import { settings, clamp } from "../shared/index.js";

export const FONT_RANGE = Object.freeze({ min: 16, max: 72, step: 2 });
export const SPEED_RANGE = Object.freeze({ min: 10, max: 200, step: 6 });
/** A longer gap between frames (the window was hidden) counts as this much. */
export const MAX_STEP_S = 0.1;

/** One scrolling step: the new position, and whether the end was reached (playing stops). */
export function scrollStep(position, speed, gapSeconds, maxPosition) {
  const dt = Math.min(MAX_STEP_S, Math.max(0, gapSeconds));
  const next = Math.min(Math.max(0, maxPosition), position + speed * dt);
  return { position: next, ended: next >= maxPosition };
}

/** The script as paragraphs: split at every run of two or more line breaks; none when blank. */
export function paragraphsOf(script) {
  const text = String(script ?? "");
  if (text.trim() === "") return [];
  return text.split(/(?:\r?\n){2,}/);
}

/**
 * The page state and its actions. `frames` is {request, cancel, now} (animation frames and a
 * millisecond clock); the scroll box is handed over with `setBox`.
 */
export function createPrompter(frames = { request: (f) => requestAnimationFrame(f), cancel: (id) => cancelAnimationFrame(id), now: () => performance.now() }) {
  const [editing, setEditingSignal] = createSignal(false);
  const [playing, setPlaying] = createSignal(false);
  let position = 0;
  let last = 0;
  let pending = null;
  let box = null;

  const scrollTo = (y) => {
    if (box) box.scrollTop = y;
  };
  const frame = () => {
    pending = null;
    if (!playing() || !box) return;
    const now = frames.now();
    const step = scrollStep(position, settings.teleprompterSpeed(), (now - last) / 1000, box.scrollHeight - box.clientHeight);
    last = now;
    position = step.position;
    scrollTo(position);
    if (step.ended) {
      setPlaying(false);
      // The box stays at the end; the next play starts from the top.
      position = 0;
      return;
    }
    pending = frames.request(frame);
  };

  const p = {
    editing,
    playing,
    position: () => position,
    setBox: (el) => (box = el),
    play() {
      if (editing() || !box || playing()) return;
      setPlaying(true);
      last = frames.now();
      pending = frames.request(frame);
    },
    pause() {
      setPlaying(false);
      if (pending !== null) frames.cancel(pending);
      pending = null;
    },
    toggle: () => (playing() ? p.pause() : p.play()),
    restart() {
      position = 0;
      scrollTo(0);
      p.play();
    },
    setEditing(on) {
      p.pause();
      setEditingSignal(!!on);
      if (on) box = null;
    },
    setScript(text) {
      settings.teleprompterScript.set(text);
      position = 0;
    },
    slower: () => settings.teleprompterSpeed.set(clamp(settings.teleprompterSpeed() - SPEED_RANGE.step, SPEED_RANGE.min, SPEED_RANGE.max)),
    faster: () => settings.teleprompterSpeed.set(clamp(settings.teleprompterSpeed() + SPEED_RANGE.step, SPEED_RANGE.min, SPEED_RANGE.max)),
    smaller: () => settings.teleprompterFont.set(clamp(settings.teleprompterFont() - FONT_RANGE.step, FONT_RANGE.min, FONT_RANGE.max)),
    bigger: () => settings.teleprompterFont.set(clamp(settings.teleprompterFont() + FONT_RANGE.step, FONT_RANGE.min, FONT_RANGE.max)),
    dispose: () => p.pause(),
  };
  return p;
}
