// Panel updates that wait for a display frame of their own. Without compositing the web view
// repaints the box around all of a frame's changes: an edit that changes the timeline and the
// inspector (or the title bar) in one frame repaints the whole stage between them.
import { createEffect, createSignal, on, onCleanup } from "solid-js";
import { inQuietFrame } from "../shared/index.js";

/**
 * Calls fn in the display frame after the one that paints what changed until now, or later while
 * that frame paints a stage picture (at most `wait` frames). Answers a function that cancels it.
 */
export function inOwnFrame(preview, fn, wait = 2) {
  let later = null;
  const first = requestAnimationFrame(() => (later = inQuietFrame(preview, fn, wait)));
  return () => {
    cancelAnimationFrame(first);
    later?.();
  };
}

/** `source`'s value, taken over in a frame of its own (inOwnFrame) after each change. */
export function ownFrameValue(preview, source) {
  const [value, setValue] = createSignal(source());
  let cancel = null;
  createEffect(
    on(
      source,
      (next) => {
        cancel?.();
        cancel = inOwnFrame(preview, () => {
          cancel = null;
          setValue(() => next);
        });
      },
      { defer: true },
    ),
  );
  onCleanup(() => cancel?.());
  return value;
}
