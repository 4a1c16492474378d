// The page's copy of the take's captions and their style: edits show at once and go to the core in
// the background; the caption job (speech recognition in the core) runs one at a time with its
// progress; the speech model's status for the chosen model.
import { createSignal } from "solid-js";
import {
  invokeCommand, listenEvent, saveDialog, settings, translate, notify, describeError, isCancellation, latestWins, localized, reportQuietly, quietly,
} from "../../shared/index.js";
import { readClipState } from "./clip-state.js";

export const DEFAULT_CAPTION_STYLE = Object.freeze({ visible: true, size: 0.045, position: "bottom" });
export const CAPTION_SIZE = Object.freeze({ min: 0.025, max: 0.09, step: 0.0025 });
// A failed caption job's notice stays six seconds (errors get their own extra time on top).
export const JOB_ERROR_MS = 6000;

export const CAPTION_LANGUAGES = Object.freeze(["auto", "en", "es", "fr", "de", "it", "pt", "nl", "pl", "tr", "ru", "uk", "ar", "hi", "ur", "id", "vi", "zh", "ja", "ko"]);
export const CAPTION_MODELS = Object.freeze([
  { id: "base", label: "inspector.captionModelBase" },
  { id: "small", label: "inspector.captionModelSmall" },
  { id: "turbo", label: "inspector.captionModelTurbo" },
]);

/** The job block's line for a job {step, done, total}. */
export function jobText(job) {
  if (job?.step === "download") {
    const mb = (v) => Math.round((Number(v) || 0) / 1_000_000);
    return translate("captions.downloading", { done: mb(job.done), total: mb(job.total) });
  }
  if (job?.step === "listen") return translate("captions.listening", { percent: Math.round(Number(job.done) || 0) });
  return translate("captions.gettingReady");
}

/** The job's fraction done, 0 to 1. */
export function jobFraction(job) {
  const total = Number(job?.total) || 0;
  return total > 0 ? Math.min(1, (Number(job.done) || 0) / total) : 0;
}

/**
 * Asks where to save the take's captions as SRT, proposing `defaultPath`, and writes them there;
 * `onStatus` (optional) gets the status line of the save, which replaces an earlier failure.
 * Answers the path written, or null (a cancelled dialog, or a failure already shown).
 */
export async function saveCaptionsFile(defaultPath, onStatus) {
  try {
    const path = await saveDialog({ defaultPath, filters: [{ name: "Subtitles", extensions: ["srt"] }] });
    if (!path) return null;
    await invokeCommand("export_srt", { path });
    onStatus?.(localized("status.savedTo", { dir: path }));
    return path;
  } catch (e) {
    const text = describeError(e, translate);
    onStatus?.(text);
    notify(text, "error");
    return null;
  }
}

const byStart = (a, b) => a.range.start - b.range.start;

/**
 * The edits of the captions: each shows at once and goes to the core, a failure said by name.
 * `onEdit` runs after each answer.
 */
function captionEdits({ style, setList, setStyle, onEdit }) {
  // Runs an edit's command; a failure says which edit failed. The local copy stays as it is.
  // Answers whether the core took it.
  const edit = async (what, name, args) => {
    let ok = true;
    try {
      await invokeCommand(name, args);
    } catch (e) {
      ok = false;
      notify(translate("status.opFailed", { what: translate(what), error: describeError(e, translate) }), "error");
    }
    await onEdit();
    return ok;
  };
  // A latest-wins sender; each call's promise settles once a send made after it has finished.
  const queued = (what, name) => {
    const queue = latestWins();
    let waiters = [];
    return (args) =>
      new Promise((resolve) => {
        waiters.push(resolve);
        queue.push(args, async (value) => {
          const settled = waiters;
          waiters = [];
          await edit(what, name, value);
          for (const done of settled) done();
        });
      });
  };
  const sendText = queued("status.opCaptionEdit", "set_caption_text");
  const sendStyle = queued("status.opCaptionStyle", "set_caption_style");
  return {
    setText: (id, text) => {
      setList((l) => l.map((c) => (c.id === id ? { ...c, text } : c)));
      return sendText({ id, text });
    },
    setRange: (id, a, b) => {
      const start = Math.min(a, b);
      const end = Math.max(a, b);
      setList((l) => l.map((c) => (c.id === id ? { ...c, range: { ...c.range, start, end } } : c)).sort(byStart));
      return edit("status.opCaptionTiming", "set_caption_range", { id, start, end });
    },
    remove: (id) => {
      setList((l) => l.filter((c) => c.id !== id));
      return edit("status.opDeleteCaption", "delete_caption", { id });
    },
    clear: () => {
      setList([]);
      return edit("status.opRemoveCaptions", "clear_captions", {});
    },
    updateStyle: (patch) => {
      const merged = { ...style(), ...patch };
      setStyle(merged);
      return sendStyle({ style: merged });
    },
  };
}

/** The caption job, one at a time with its progress, and the speech model's status. */
function captionJob({ hasClip, setList, onEdit }) {
  const [status, setStatus] = createSignal(null);
  const [job, setJob] = createSignal(null);
  const loadStatus = async () => {
    try {
      setStatus(await invokeCommand("captions_status", { modelId: settings.captionModel() }));
    } catch (e) {
      // the old status stands
      reportQuietly("captions_status", e);
    }
  };
  const run = async () => {
    const prompt = settings.captionPrompt().trim();
    const made = await invokeCommand("generate_captions", { language: settings.captionLanguage(), model: settings.captionModel(), prompt: prompt || null });
    const captions = Array.isArray(made) ? made : [];
    setList(captions);
    await onEdit();
    notify(captions.length === 1 ? translate("status.captionsAddedOne") : translate("status.captionsAddedMany", { count: captions.length }), "success");
  };
  const generate = async () => {
    if (job() !== null || !hasClip()) return;
    setJob({ step: "start", done: 0, total: 0 });
    let unlisten = null;
    let active = true;
    try {
      const subscribed = listenEvent("captions-progress", (p) => {
        if (active && job() !== null) setJob({ step: p?.step, done: Number(p?.done) || 0, total: Number(p?.total) || 0 });
      });
      unlisten = await subscribed;
      await run();
    } catch (e) {
      if (!isCancellation(e)) notify(describeError(e, translate), "error", JOB_ERROR_MS);
    } finally {
      active = false;
      unlisten?.();
      setJob(null);
      loadStatus();
    }
  };
  const cancel = () => {
    if (job() !== null) invokeCommand("cancel_captions", {}).catch(quietly("cancel_captions"));
  };
  return { status, job, loadStatus, generate, cancel };
}

/**
 * The captions store. `hooks.hasClip()` tells whether a take is open; `hooks.onEdit()` (awaited)
 * marks the take changed and renders the current frame again; `hooks.onStatus(text)` sets the
 * status line.
 */
export function createCaptionsStore(hooks = {}) {
  const hasClip = () => (hooks.hasClip ? hooks.hasClip() : true);
  const onEdit = async () => {
    try {
      await hooks.onEdit?.();
    } catch (e) {
      // the edit itself stands
      reportQuietly("after a caption edit", e);
    }
  };
  const [list, setList] = createSignal([]);
  const [style, setStyle] = createSignal({ ...DEFAULT_CAPTION_STYLE });
  const adopt = (captions, captionStyle) => {
    setList(Array.isArray(captions) ? captions : []);
    setStyle(captionStyle && typeof captionStyle === "object" ? captionStyle : { ...DEFAULT_CAPTION_STYLE });
  };
  /** Reads the take's captions and style from the core again. */
  const reload = async () => {
    const s = await readClipState("clip_state for the captions");
    if (s) adopt(s.captions ?? [], s.caption_style);
  };
  return {
    list,
    style,
    adopt,
    reload,
    ...captionJob({ hasClip, setList, onEdit }),
    ...captionEdits({ style, setList, setStyle, onEdit }),
    add: async (t, text) => {
      let id;
      try {
        id = await invokeCommand("add_caption", { t, text });
      } catch (e) {
        notify(translate("status.captionAddFailed", { error: describeError(e, translate) }), "error");
        return null;
      }
      await reload();
      await onEdit();
      return id;
    },
    saveSrt: async () => {
      if (await saveCaptionsFile("captions.srt", hooks.onStatus)) notify(translate("status.captionsSaved"), "success");
    },
    /** The caption shown at source time t: the last in list order covering t, or null. */
    at: (t) => list().findLast((c) => c.range.start <= t && t < c.range.end) ?? null,
  };
}
