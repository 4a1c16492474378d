// The editor: the one owner of the editor page's state, composed of domains. Each domain is made by
// a factory that takes the domains it uses as arguments, so what uses what is the order below:
// what a domain holds lives in it, a domain reads and changes another only through the members of
// the one it was handed, and nothing else is shared. Views get the editor through context.js and
// read the domains they need (`const { playback, selection } = useEditor()`); they never keep their
// own copy of take data. The take here mirrors the core's open take: actions send commands through
// `take.send` and take the core's answers back into the stores (README.md beside this file).
//
// Where two domains use each other, one is made in two steps, what it holds first and its actions
// once what those use exists: the take (createTakeState, then createTake, which seeks through the
// playback), the playback and the recording (their stores, read by the stage and the take, then
// their actions), the stage (its size and geometry, which the playback and the annotations read,
// then its gestures) and the refs (the element slots the gestures read, then the hooks that wire the
// elements to the timeline). The later step keeps the members of the first and adds to them; a
// domain made in between is handed the first.
import { createRoot } from "solid-js";
import { settings } from "../shared/index.js";
import { PEN_LOOK, FULL_FRAME } from "./constants.js";
import { createEngine } from "./engine.js";
import { createAudioStore } from "./stores/audio.js";
import { createCaptionsStore } from "./stores/captions.js";
import { createPlaybackStore } from "./stores/playback.js";
import { createSelectionStore } from "./stores/selection.js";
import { createPanelsStore } from "./stores/panels.js";
import { createRecordingStore } from "./stores/recording.js";
import { createTakeState, createTake } from "./take.js";
import { createPlayback } from "./playback.js";
import { createStageGeometry } from "./stage/geometry.js";
import { createStage } from "./stage/editing.js";
import { createElementSlots, createRefs } from "./refs.js";
import { createProject } from "./project.js";
import { createRecording } from "./recording.js";
import { createAnnotations } from "./annotations.js";
import { createClip } from "./clip.js";
import { createTimeline } from "./timeline/gestures.js";
import { createCrop } from "./crop/crop.js";
import { createKeys } from "./keys.js";
import { createBoot } from "./boot.js";

export { selKey } from "./stores/selection.js";

export const AUTOSAVE_MS = 8000;

/** The domains, each made from the ones it uses. */
function compose(options) {
  const engine = createEngine(options);
  const selection = createSelectionStore({ penLook: PEN_LOOK, fullFrame: FULL_FRAME });
  const panels = createPanelsStore();
  const recordingState = createRecordingStore({ zoomAmount: settings.recordZoom });
  const takeState = createTakeState();
  const playbackState = createPlaybackStore({ looping: settings.loop() });
  const view = createStageGeometry({ take: takeState, selection, playback: playbackState });
  const slots = createElementSlots();

  const audio = createAudioStore({ onEdit: () => takeState.setDirty(true), onStatus: (text) => engine.setStatus(text), send: (name, args) => takeState.send(name, args) });
  const playback = createPlayback({ state: playbackState, engine, take: takeState, stage: view, selection, audio });
  const captions = createCaptionsStore({
    hasClip: () => playback.hasClip(),
    onEdit: async () => {
      takeState.setDirty(true);
      await playback.pushSeek(playback.playhead());
    },
    onStatus: (text) => engine.setStatus(text),
  });
  const take = createTake({ state: takeState, engine, playback, selection, audio, captions, recording: recordingState });
  const project = createProject({ engine, take, playback, panels, refs: slots });
  const recording = createRecording({ state: recordingState, engine, take, playback, panels });
  const annotations = createAnnotations({ engine, take, playback, selection, stage: view, captions });
  const clip = createClip({ engine, take, playback, selection, recording, panels, captions });
  const stage = createStage({ view, engine, take, playback, selection, annotations, clip, refs: slots });
  const timeline = createTimeline({ engine, take, playback, selection, refs: slots, clip, annotations, stage, captions });
  const crop = createCrop({ engine, take, playback, selection, clip, annotations, refs: slots });
  const refs = createRefs({ slots, engine, playback, stage, timeline, selection });
  const keys = createKeys({ engine, take, playback, selection, recording, project, panels, annotations, stage, clip, crop });
  const boot = createBoot({ engine, take, playback, panels, refs, keys, recording, project });
  return { engine, take, playback, selection, timeline, panels, recording, audio, captions, project, annotations, clip, stage, crop, refs, keys, boot };
}

/**
 * Creates the editor. `options.preview` replaces the preview client (tests); `options.clock` is
 * {setInterval, clearInterval} for the autosave timer.
 */
export function createEditor(options = {}) {
  let disposeRoot;
  const domains = createRoot((dispose) => {
    disposeRoot = dispose;
    return compose(options);
  });

  // Autosave runs for the whole life of the editor.
  const timers = options.clock ?? globalThis;
  const autosave = timers.setInterval(() => domains.take.autosaveTick(), AUTOSAVE_MS);
  domains.engine.onDispose(() => timers.clearInterval(autosave));

  const dispose = () => {
    domains.engine.release();
    disposeRoot();
  };
  return { ...domains, dispose };
}
