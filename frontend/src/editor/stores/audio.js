// The take's audio tracks as the editor knows them. Playback keeps the players in step through
// prime, sync and stop; the track preview (decoding, peaks and players) builds on this store.
import { createSignal } from "solid-js";

export function createAudioStore() {
  const [tracks, setTracks] = createSignal([]);
  return {
    tracks,
    hasAudio: () => tracks().length > 0,
    /** Takes the `audio` list of `clip_state`. */
    adopt: (list) => setTracks(Array.isArray(list) ? list : []),
    unload: () => setTracks([]),
    prime: () => {},
    sync: () => {},
    stop: () => {},
  };
}
