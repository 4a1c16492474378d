// The open take: the page's copy of the core's take, the commands that change it in order, and
// loading a take into the editor (after a recording, a recovery or opening a bundle).
//
// `createTakeState` makes what the take holds: the take store's fields (stores/take.js), the
// values shown with it, the dirty flag with its autosave generations, and `send`, the one way a
// command reaches the core. `createTake` adds the refreshes, undo and redo, autosave, loading and
// recovery, which need the playback to seek.
import { createSignal } from "solid-js";
import { invokeCommand, translate, notify, describeError, sections, localized, localNumber, quietly, reportQuietly } from "../shared/index.js";
import { reportFailure } from "./failures.js";
import { createTakeStore } from "./stores/take.js";
import { readClipState } from "./stores/clip-state.js";
import { signals, joined } from "./stores/signals.js";

export const FILM_STRIP = Object.freeze({ count: 32, width: 160 });

/** "{count} zoom" or "{count} zooms". */
export function zoomCountText(count) {
  return translate(count === 1 ? "inspector.zoomCountOne" : "inspector.zoomCountMany", { count });
}

/** What the take holds, and `send`. */
export function createTakeState() {
  const store = createTakeStore();
  const values = signals({ spotlight: false, thumbs: [], skimFactor: 3, zoomStrength: 1.8, frameAspect: 16 / 9, sourceWidth: 0 });

  // The dirty flag and the two autosave generations (not reactive).
  const [dirty, setDirtySignal] = createSignal(false);
  let editGeneration = 0;
  let persistedGeneration = 0;
  const generations = {
    get editGeneration() {
      return editGeneration;
    },
    get persistedGeneration() {
      return persistedGeneration;
    },
    set persistedGeneration(generation) {
      persistedGeneration = generation;
    },
    dirty,
    setDirty: (on) => {
      if (on) editGeneration++;
      setDirtySignal(!!on);
    },
  };

  // Every command that changes the take goes through `send`: each is sent only after the one before
  // it has answered, so an undo never overtakes the edit it should take back, and an edit made after
  // an undo lands after it (the core runs some commands on a pool, where order is not kept).
  // `posted` runs once the command is handed over.
  let tail = Promise.resolve();
  const send = (name, args = {}, posted) => {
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
  /** Settles once every command sent so far has answered. */
  const settled = () => tail;

  return joined(store.fields, values, generations, { adoptClip: store.adoptClip, reconcileAnns: store.adoptAnns, send, settled });
}

/** The take's actions over `state` (createTakeState). */
export function createTake({ state, engine, playback, selection, audio, captions, recording }) {
  const take = joined(state);
  const deps = { engine, playback, selection, audio, captions, recording, take };
  for (const add of [addMirror, addLoading]) add(deps);
  return take;
}

/** The mirror: refreshes from the core, undo and redo, autosave. */
function addMirror({ audio, captions, engine, playback, recording, selection, take }) {
  /**
   * Sends a take edit as `send` does and asks for the stage's picture right after handing it over:
   * the core applies an edit of the take where it is delivered, before any later command, so the
   * seek draws the edited take without waiting for the page to take the answer in. Answers
   * {answer, seek}, the command's answer and the seek's.
   */
  take.sendAndSeek = (name, args = {}) => {
    let seeked;
    const seek = new Promise((resolve) => (seeked = resolve));
    const answer = take.send(name, args, () => seeked(playback.pushSeek(playback.playhead())));
    return { answer, seek };
  };

  // Counts the records that took their core id in place of a temporary one: a list asked for
  // before that may not hold them yet.
  let idsAnswered = 0;
  take.idAnswered = () => idsAnswered++;
  take.refresh = async () => {
    const asked = idsAnswered;
    let lists;
    try {
      lists = await invokeCommand("list_annotations", {});
    } catch (e) {
      reportQuietly("list_annotations", e);
      return; // the mirror keeps what it had
    }
    // Taking that list would drop a text just added, and with it the field it is typed in.
    if (asked !== idsAnswered) return take.refresh();
    take.reconcileAnns(lists);
    take.setDirty(true);
  };

  take.refreshClip = async () => {
    const s = await readClipState("clip_state");
    if (!s) return;
    take.adoptClip(s);
    audio.adopt(s.audio ?? []);
    captions.adopt(s.captions ?? [], s.caption_style);
    take.setDirty(true);
  };

  take.refreshAll = async () => {
    selection.setSelected(null);
    selection.setSelZoom(null);
    selection.setSelSpeed(null);
    selection.setSelCut(null);
    selection.setEditingText(null);
    await take.refresh();
    await take.refreshClip();
    await playback.pushSeek(playback.playhead());
  };

  // An undo's refresh can still wait for its picture when a redo after it is done: only the newest
  // step says how it went.
  let steps = 0;
  const history = (command, none, done, failed) => async () => {
    if (!playback.hasClip()) return;
    const step = ++steps;
    const say = (key, params) => step === steps && engine.setStatus(localized(key, params));
    let changed;
    try {
      changed = await take.send(command, {});
    } catch (e) {
      say(failed, { error: e instanceof Error ? e.message : String(e) });
      return;
    }
    if (!changed) {
      say(none);
      return;
    }
    await take.refreshAll();
    say(done);
  };
  take.doUndo = history("undo", "status.nothingToUndo", "status.undone", "status.undoFailed");
  take.doRedo = history("redo", "status.nothingToRedo", "status.redone", "status.redoFailed");

  take.autosaveTick = () => {
    if (!playback.hasClip() || recording.recordPhase() !== "idle" || take.editGeneration === take.persistedGeneration) return;
    const generation = take.editGeneration;
    invokeCommand("persist_edits", {}).then(
      () => (take.persistedGeneration = generation),
      quietly("persist_edits"),
    );
  };
}

function addLoading({ audio, engine, playback, selection, take }) {
  let filmGeneration = 0;
  // True from a take's arrival until its parts (sound tracks, captions, edits) are read: until then
  // the views say that they load, not that the take has no sound.
  const [clipLoading, setClipLoading] = createSignal(false);
  take.clipLoading = clipLoading;

  take.requestFilmStrip = () => {
    const mine = ++filmGeneration;
    take.setThumbs([]);
    invokeCommand("thumbnails", { ...FILM_STRIP }).then(
      (pictures) => {
        if (mine === filmGeneration && Array.isArray(pictures)) take.setThumbs(pictures);
      },
      quietly("thumbnails"),
    );
  };

  take.loadFinishedClip = async (summary) => {
    audio.unload();
    sections.clearPrefix("clip-");
    setClipLoading(true);
    playback.setHasClip(true);
    playback.setDuration(Number(summary?.duration) || 0);
    selection.setSelected(null);
    selection.setSelZoom(null);
    selection.setSelSpeed(null);
    selection.setSelCut(null);
    const zooms = Number(summary?.zooms) || 0;
    // Every warning of the take: the weightiest in the status line, each other one as a notice.
    const warnings = Array.isArray(summary?.warnings) && summary.warnings.length ? summary.warnings : summary?.warning ? [summary.warning] : [];
    engine.setStatus(
      warnings.length
        ? describeError(warnings[0], translate)
        : localized("status.recordingSummary", { duration: localNumber(Number(summary?.duration) || 0, 1), zooms: () => zoomCountText(zooms) }),
    );
    for (const warning of warnings.slice(1)) notify(describeError(warning, translate), "error");
    try {
      await take.refresh();
      await take.refreshClip();
      // The take as it came is saved; an edit made while its first picture is sought is not.
      take.setDirty(false);
    } finally {
      setClipLoading(false);
    }
    await playback.scrub(take.trim()?.start ?? 0);
    take.requestFilmStrip();
    take.persistedGeneration = take.editGeneration;
  };

  take.onRecover = async () => {
    engine.setStatus(localized("status.recovering"));
    let summary;
    try {
      summary = await take.send("recover_session", {});
    } catch (e) {
      engine.setRecoverable(null);
      reportFailure(engine, "status.recoveryFailed", "status.recoveryFailed", e);
      return;
    }
    engine.setRecoverable(null);
    await take.loadFinishedClip(summary);
    engine.setStatus(localized("status.recovered", { duration: localNumber(Number(summary?.duration) || 0, 1) }));
    notify(translate("status.sessionRecovered"), "success");
  };
}
