// Where the open take is shown: whether one is open, its length, the playhead, playing and looping
// (a stored setting read at start, `looping`).
import { signals } from "./signals.js";

export function createPlaybackStore({ looping }) {
  return signals({ hasClip: false, duration: 0, playhead: 0, playing: false, looping });
}
