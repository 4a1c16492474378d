// The editor controller: the one owner of the editor page's state. Every member is a reactive value
// (reader `name`, setter `setName`) or an action; views read state and call actions, and never keep
// their own copy of take data. The take data here mirrors the core's open take.
//
// The controller is put together in two steps. `buildState` makes the state: it composes the
// stores, one per domain, each made by a factory under stores/ from what it uses (take.js the open
// take, playback.js, selection.js, timeline-view.js, panels.js, recording.js, audio.js, captions.js),
// and adds the engine's values, the preview client and the pointer-move throttles. Then the
// installers run in the order of INSTALLERS, one per seam, each adding its actions and derived values
// to `c`; the mirror is the one here, the others are:
//   project.js   bundles, recents, recovery storage, the application update
//   take.js      loading a take into the editor, recovery
//   recording.js the way to a new take: source, capture settings, the region selector's hand-backs
//   playback.js  seeking and playback
//   keys.js      the page-wide key, context-menu and wheel handlers
//   stage/geometry.js  stage coordinates, visibility in time, live geometry
//   annotations.js  the selection, the keyed edit queue, temporary ids, annotation actions
//   stage/editing.js  hit testing, the stage's gestures, typing in place, nudging
//   clip.js      take-wide edits: zooms, speed, cuts, trim, crop, frame, pointer, camera, switches, AI jobs
//   timeline/gestures.js  the timeline's scale, scrubbing, trim and segment drags, snapping, menus
//   crop/crop.js the crop editor mode
//   refs.js      the element hooks views hand their elements to
//   boot.js      start-up, the engine wait, the welcome and the workspace shortcuts
//   settings/actions.js  recovery measuring for the settings dialog
// Each installer opens with the members it adds and the members of other installers it uses; one
// member is replaced after it is made (playback.js wraps `setPlaying`).
//
// Imports run one way, down: this file imports the installers and the stores; an installer imports
// ../shared, constants.js (values shared with the controller), failures.js (`reportFailure`),
// own-frame.js (updates that wait for a display frame of their own) and pure helpers of the
// installers below it, never this file. Views reach the controller through context.js
// (App.jsx provides it) and read state only from it; they may import constants and pure helpers of
// the installer modules. scripts/check-imports.mjs fails on any import circle under frontend/src.
// README.md beside this file draws the whole picture.
import { createSignal, createRoot } from "solid-js";
import {
  invokeCommand, simulated, simulation, PreviewClient, programStage, settings, layoutFlags, translate, perFrame, storedThemeChoice, localized, readText, reportQuietly, quietly,
} from "../shared/index.js";
import { PEN_LOOK, FULL_FRAME } from "./constants.js";
import { createAudioStore } from "./stores/audio.js";
import { createTakeStore } from "./stores/take.js";
import { createPlaybackStore } from "./stores/playback.js";
import { createSelectionStore } from "./stores/selection.js";
import { createTimelineViewStore } from "./stores/timeline-view.js";
import { createPanelsStore } from "./stores/panels.js";
import { createRecordingStore } from "./stores/recording.js";
import { capitalised } from "./stores/signals.js";
import { createCaptionsStore } from "./stores/captions.js";
import { installProject } from "./project.js";
import { installTake } from "./take.js";
import { installRecording } from "./recording.js";
import { installPlayback } from "./playback.js";
import { installKeys } from "./keys.js";
import { installBoot } from "./boot.js";
import { installRefs } from "./refs.js";
import { installStageGeometry } from "./stage/geometry.js";
import { installAnnotations } from "./annotations.js";
import { installStageEditing } from "./stage/editing.js";
import { installClipEdits } from "./clip.js";
import { installSettingsActions } from "./settings/actions.js";
import { installTimeline } from "./timeline/gestures.js";
import { installCrop } from "./crop/crop.js";

export { selKey } from "./stores/selection.js";

export const AUTOSAVE_MS = 8000;

const INSTALLERS = [installMirror, installProject, installTake, installRecording, installPlayback, installKeys, installStageGeometry, installAnnotations, installStageEditing, installClipEdits, installTimeline, installCrop, installRefs, installBoot, installSettingsActions];

/** Adds the reactive value `name` with its setter to c. */
function value(c, name, initial, setterName = `set${capitalised(name)}`, options) {
  const [get, set] = createSignal(initial, options);
  c[name] = get;
  c[setterName] = set;
}

/**
 * Creates the controller. `options.preview` replaces the preview client (tests); `options.clock`
 * is {setInterval, clearInterval} for the autosave timer.
 */
export function createEditorController(options = {}) {
  let disposeRoot;
  const cleanups = [];
  const c = createRoot((dispose) => {
    disposeRoot = dispose;
    const c = buildState(options);
    c.onDispose = (fn) => cleanups.push(fn);
    for (const install of INSTALLERS) install(c);
    return c;
  });

  // Autosave runs for the whole life of the controller.
  const timers = options.clock ?? globalThis;
  const autosave = timers.setInterval(() => c.autosaveTick(), AUTOSAVE_MS);
  c.onDispose(() => timers.clearInterval(autosave));

  c.dispose = () => {
    for (const fn of cleanups.splice(0).reverse()) {
      try {
        fn();
      } catch (e) {
        // keep releasing the rest
        reportQuietly("releasing the editor", e);
      }
    }
    c.preview.disconnect();
    disposeRoot();
  };
  return c;
}

function buildState(options) {
  const c = {};

  // Engine. The status line keeps a localized text (see localized) as it came, so that it reads in
  // the language of the moment, or a plain string.
  const [status, setStatus] = createSignal(localized("status.ready"));
  c.status = () => readText(status());
  c.setStatus = (text) => setStatus(() => text);
  value(c, "gpuLost", false);
  value(c, "recoverable", null);
  value(c, "update", null);
  value(c, "updating", false);
  value(c, "theme", storedThemeChoice());
  c.preview = options.preview ?? (simulated ? new (simulation().SimulatedPreview)() : new PreviewClient({ stage: programStage(), report: reportQuietly }));
  // True while the program's own picture covers the stage, from its first one: the page's canvas
  // under it is hidden, so that what the page draws over the stage shows no old picture.
  value(c, "nativeStage", false);
  c.preview.onNative = (on) => on || c.setNativeStage(false);
  c.preview.onNativeShown = () => c.setNativeStage(true);
  c.preview.onNeedPicture = () => c.hasClip() && c.pushSeek?.(c.playhead());

  // The open take (mirror).
  Object.assign(c, createPlaybackStore({ looping: settings.loop() }));
  const take = createTakeStore();
  Object.assign(c, take.fields);
  c.adoptClip = take.adoptClip;
  c.reconcileAnns = take.adoptAnns;
  value(c, "spotlight", false);
  c.audio = createAudioStore({ onEdit: () => c.setDirty(true), onStatus: (text) => c.setStatus(text), send: (name, args) => c.send(name, args) });
  c.captions = createCaptionsStore({
    hasClip: () => c.hasClip(),
    onEdit: async () => {
      c.setDirty(true);
      await c.pushSeek?.(c.playhead());
    },
    onStatus: (text) => c.setStatus(text),
  });
  value(c, "thumbs", []);
  value(c, "skimFactor", 3);
  value(c, "zoomStrength", 1.8);
  value(c, "stage", { w: 1, h: 1 }, "setStageSignal");
  c.setStage = (size) => c.setStageSignal({ w: Math.max(1, size?.w || 1), h: Math.max(1, size?.h || 1) });
  value(c, "frameAspect", 16 / 9);
  value(c, "sourceWidth", 0);

  // The dirty flag and the two autosave generations (not reactive).
  const [dirty, setDirtySignal] = createSignal(false);
  c.editGeneration = 0;
  c.persistedGeneration = 0;
  c.dirty = dirty;
  c.setDirty = (on) => {
    if (on) c.editGeneration++;
    setDirtySignal(!!on);
  };

  Object.assign(
    c,
    createSelectionStore({ penLook: PEN_LOOK, fullFrame: FULL_FRAME }),
    createTimelineViewStore(),
    createPanelsStore(),
    createRecordingStore({ zoomAmount: settings.recordZoom }),
  );

  // Project.
  value(c, "projectName", "");
  value(c, "recents", []);
  value(c, "recentSearch", "");

  // Pointer-move throttles: each runs its view's move handler at most once per display frame, with
  // the latest event of that frame.
  const throttles = {
    frameTl: "onTlPointerMove",
    frameZoom: "onZoomMove",
    frameSpeed: "onSpeedMove",
    frameCut: "onCutMove",
    frameAnn: "onAnnMove",
    frameTrim: "onTrimMove",
    frameCanvas: "onPointerMove",
    frameCaption: "onCaptionMove",
  };
  for (const [name, handler] of Object.entries(throttles)) c[name] = perFrame((e) => c[handler]?.(e));

  c.layoutFlags = layoutFlags;
  return c;
}

// --- the mirror: edits in order, refreshes, undo and redo, autosave -------------------------------

// Adds: autosaveTick, doRedo, doUndo, idAnswered, refresh, refreshAll, refreshClip,
//   send, sendAndSeek, settled.
// Uses: playback.js pushSeek; and the controller's state.
function installMirror(c) {
  // Every command that changes the take goes through `send`: each is sent only after the one before
  // it has answered, so an undo never overtakes the edit it should take back, and an edit made after
  // an undo lands after it (the core runs some commands on a pool, where order is not kept).
  let tail = Promise.resolve();
  const enqueue = (name, args, posted) => {
    const run = tail.then(() => {
      const answer = invokeCommand(name, args);
      posted?.();
      return answer;
    });
    // The caller takes the answer; the queue only waits for it.
    tail = run.then(
      () => {},
      () => {},
    );
    return run;
  };
  c.send = (name, args = {}) => enqueue(name, args);
  /**
   * Sends a take edit as `send` does and asks for the stage's picture right after handing it over:
   * the core applies an edit of the take where it is delivered, before any later command, so the
   * seek draws the edited take without waiting for the page to take the answer in. Answers
   * {answer, seek}, the command's answer and the seek's.
   */
  c.sendAndSeek = (name, args = {}) => {
    let seeked;
    const seek = new Promise((resolve) => (seeked = resolve));
    const answer = enqueue(name, args, () => seeked(c.pushSeek(c.playhead())));
    return { answer, seek };
  };
  /** Settles once every command sent so far has answered. */
  c.settled = () => tail;

  // Counts the records that took their core id in place of a temporary one: a list asked for
  // before that may not hold them yet.
  let idsAnswered = 0;
  c.idAnswered = () => idsAnswered++;
  c.refresh = async () => {
    const asked = idsAnswered;
    let lists;
    try {
      lists = await invokeCommand("list_annotations", {});
    } catch (e) {
      reportQuietly("list_annotations", e);
      return; // the mirror keeps what it had
    }
    // Taking that list would drop a text just added, and with it the field it is typed in.
    if (asked !== idsAnswered) return c.refresh();
    c.reconcileAnns(lists);
    c.setDirty(true);
  };

  c.refreshClip = async () => {
    let s;
    try {
      s = await invokeCommand("clip_state", {});
    } catch (e) {
      reportQuietly("clip_state", e);
      return;
    }
    if (!s || typeof s !== "object") return;
    c.adoptClip(s);
    c.audio.adopt(s.audio ?? []);
    c.captions.adopt(s.captions ?? [], s.caption_style);
    c.setDirty(true);
  };

  c.refreshAll = async () => {
    c.setSelected(null);
    c.setSelZoom(null);
    c.setSelSpeed(null);
    c.setSelCut(null);
    c.setEditingText(null);
    await c.refresh();
    await c.refreshClip();
    await c.pushSeek(c.playhead());
  };

  const history = (command, none, done, failed) => async () => {
    if (!c.hasClip()) return;
    let changed;
    try {
      changed = await c.send(command, {});
    } catch (e) {
      c.setStatus(localized(failed, { error: e instanceof Error ? e.message : String(e) }));
      return;
    }
    if (!changed) {
      c.setStatus(localized(none));
      return;
    }
    await c.refreshAll();
    c.setStatus(localized(done));
  };
  c.doUndo = history("undo", "status.nothingToUndo", "status.undone", "status.undoFailed");
  c.doRedo = history("redo", "status.nothingToRedo", "status.redone", "status.redoFailed");

  c.autosaveTick = () => {
    if (!c.hasClip() || c.recordPhase() !== "idle" || c.editGeneration === c.persistedGeneration) return;
    const generation = c.editGeneration;
    invokeCommand("persist_edits", {}).then(
      () => (c.persistedGeneration = generation),
      quietly("persist_edits"),
    );
  };
}
