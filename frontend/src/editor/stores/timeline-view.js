// How the timeline is shown: its width and scale, the hover and ghost times, the snap line, and the
// item each of its gestures drags.
import { signals } from "./signals.js";

export function createTimelineViewStore() {
  return signals({
    tlWidth: 800,
    tlScale: null,
    hoverT: null,
    ghostT: null,
    snapLine: null,
    zoomDrag: null,
    speedDrag: null,
    cutDrag: null,
    annDrag: null,
    captionDrag: null,
  });
}
