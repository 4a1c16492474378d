// The page's copy of the take's captions and their style, taken from `clip_state`.
import { createSignal } from "solid-js";

export const DEFAULT_CAPTION_STYLE = Object.freeze({ visible: true, size: 0.045, position: "bottom" });

export function createCaptionsStore() {
  const [list, setList] = createSignal([]);
  const [style, setStyle] = createSignal({ ...DEFAULT_CAPTION_STYLE });
  return {
    list,
    style,
    adopt: (captions, captionStyle) => {
      setList(Array.isArray(captions) ? captions : []);
      setStyle(captionStyle && typeof captionStyle === "object" ? captionStyle : { ...DEFAULT_CAPTION_STYLE });
    },
    /** The caption shown at source time t, or null. */
    at: (t) => list().find((c) => c.range.start <= t && t < c.range.end) ?? null,
  };
}
