// Take-wide edits: zoom segments, speed regions, cuts and trim, the crop, the frame and backdrop, the
// drawn pointer, the camera bubble, the overlay switches, the automatic cuts and the AI jobs. Each
// action changes the mirror, sends its command and takes the core's answer back into the mirror.
// Values a control can send many times in a row (switches, sliders) go through latest-wins queues.
// An edit of the take's look asks for the stage's picture as soon as its command is handed over
// (sendAndSeek), not after its answer and the frame read back: the picture follows every edit.
//
// Members: addCutAtPlayhead, addSpeedAtPlayhead, addZoomAt, applyBackground, applyBackgroundCustom,
//   applyCrop, applyCutEdit, applyFramePreset, applyFrameStyle, applySpeedEdit, applyZoomEdit,
//   applyZoomFocus, applyZoomStyle, canPlanFillerCuts, chooseBackdropPicture, commitTrim,
//   deleteSelectedCut, deleteSelectedSpeed, deleteSelectedZoom, exportTutorial, planAiCuts,
//   planFillerCuts, planSilenceCuts, planZoomAuto, queueSpeedEdit, queueZoomEdit, reloadFrame,
//   selZoomFocus, selectTimelineItem, selectedCut, selectedSpeed, selectedZoom, setCursorHideIdle,
//   setCursorSize, setCursorSmoothing, testAiConnection, toggleCameraAuto, toggleClickSound,
//   toggleClicks, toggleCursor, toggleKeys, toggleMotionBlur, toggleSkim, toggleSpotlight,
//   translateCaptions, updateCamera.
import { batch } from "solid-js";
import {
  invokeCommand, translate, notify, describeError, failureLine, latestWins, hexToColor, flags, settings, openDialog,
  revealInFolder, spanText, localized, localNumber, reportQuietly, quietly,
} from "../shared/index.js";
import { reportFailure } from "./failures.js";

/** Named backdrops: the name the core knows, the label key, the swatch's preview paint. */
export const BG_SWATCHES = Object.freeze([
  { name: "graphite", label: "inspector.swatchGraphite", preview: "linear-gradient(135deg, #29292b, #0a0a0d)" },
  { name: "slate", label: "inspector.swatchSlate", preview: "linear-gradient(135deg, #333d4d, #12171f)" },
  { name: "teal", label: "inspector.swatchTeal", preview: "linear-gradient(135deg, #0f3335, #051417)" },
  { name: "dusk", label: "inspector.swatchDusk", preview: "linear-gradient(135deg, #2b3043, #0f0f1a)" },
  { name: "paper", label: "inspector.swatchPaper", preview: "linear-gradient(135deg, #f5f2eb, #d9d4c7)" },
  { name: "midnight", label: "inspector.swatchMidnight", preview: "linear-gradient(135deg, #0f121a, #030305)" },
  { name: "ocean", label: "inspector.swatchOcean", preview: "linear-gradient(135deg, #216bb8, #081a3d)" },
  { name: "forest", label: "inspector.swatchForest", preview: "linear-gradient(135deg, #29704d, #082117)" },
  { name: "sunset", label: "inspector.swatchSunset", preview: "linear-gradient(135deg, #fa9952, #a82933)" },
  { name: "sand", label: "inspector.swatchSand", preview: "linear-gradient(135deg, #f2e0c2, #c7a37a)" },
  { name: "solid", label: "inspector.solid", preview: "#17171a" },
  {
    name: "blur",
    label: "inspector.swatchBlur",
    preview: "radial-gradient(circle at 40% 40%, rgba(255,255,255,0.35), rgba(255,255,255,0.05) 60%, rgba(0,0,0,0.35))",
  },
]);

export const FRAME_PRESETS = Object.freeze([
  { id: "none", label: "common.none" },
  { id: "subtle", label: "inspector.frameSubtle" },
  { id: "studio", label: "inspector.frameStudio" },
]);

export const DEFAULT_CURSOR_STYLE = Object.freeze({ size: 1.5, smoothing: 0.05, hide_idle: false });

/** The shortest zoom, speed region and caption, and the shortest cut and kept span, in seconds. */
export const MIN_SPAN = 0.2;
export const MIN_CUT = 0.1;

export function backgroundLabel(name) {
  const swatch = BG_SWATCHES.find((s) => s.name === name);
  return translate(swatch ? swatch.label : "inspector.custom");
}

export function framePresetLabel(preset) {
  const known = FRAME_PRESETS.find((p) => p.id === preset);
  return translate(known ? known.label : "inspector.custom");
}

/** The span a new zoom at t gets at once, before the core answers. */
export function zoomPlaceholderSpan(t, duration) {
  const start = Math.max(0, Math.min(t, duration - 0.5));
  return { start, end: Math.min(duration, start + 1.6) };
}

export function speedSpanAt(playhead, duration) {
  const start = Math.min(playhead, Math.max(0, duration - 0.5));
  return { start, end: Math.min(start + 2, duration) };
}

export function cutSpanAt(playhead, duration) {
  const start = Math.min(playhead, Math.max(0, duration - MIN_SPAN));
  return { start, end: Math.min(start + 1, duration) };
}

// Kept spans are made a hair longer than the shortest the core takes, so that rounding of the
// subtraction never brings one under it.
const TRIM_SLACK = 1e-9;

/**
 * The kept span for trim handles at a and b: at least 0.2 s, inside the take. `keep` names the end
 * that stays where it is when the two are too close ("end" moves the start away, "start" the end).
 */
export function trimSpan(a, b, duration, keep = "end") {
  const span = MIN_SPAN + TRIM_SLACK;
  if (keep === "start") {
    const end = Math.min(duration, Math.max(b, a + span));
    return { start: Math.max(0, Math.min(a, end - span)), end };
  }
  const start = Math.max(0, Math.min(a, b - span));
  return { start, end: Math.min(duration, Math.max(b, start + span)) };
}

/** A zoom's fixed point as {x, y}, or null when it follows the pointer. */
export function zoomFocusOf(zoom) {
  const pos = zoom?.mode?.Manual?.pos;
  return Array.isArray(pos) ? { x: pos[0], y: pos[1] } : null;
}

const rgbOf = (hex) => {
  const c = hexToColor(hex);
  return c ? [c.r, c.g, c.b] : null;
};

const errorText = (e) => (e instanceof Error ? e.message : String(e));
const toastError = (key, e) => notify(translate(key, { error: describeError(e, translate) }), "error");

/** The index of the first item whose start is within `slack` of t, or null. */
function startingNear(list, t, slack) {
  const i = list.findIndex((item) => Math.abs(item.start - t) <= slack);
  return i < 0 ? null : i;
}

/** The take-wide edits. */
export function createClip({ engine, take, playback, selection, recording, panels, captions }) {
  const clip = {};
  const deps = { engine, take, playback, selection, recording, panels, captions, clip };
  const kit = clipEditKit(deps);
  for (const add of [addZoomEdits, addSpeedEdits, addCutEdits, addFrameEdits, addLookSwitches, addAutoCuts, addAiJobs]) {
    add(deps, kit);
  }
  return clip;
}

/** What the edit families share: the take's presence, the stage's picture, the selection, list answers. */
function clipEditKit({ clip, engine, playback, selection, take }) {
  const open = () => playback.hasClip();
  const seekHere = () => playback.pushSeek(playback.playhead());
  /** Makes one timeline item (kind "zoom", "speed" or "cut") the only selection. */
  const selectTimelineItem = (clip.selectTimelineItem = (kind, index) => {
    selection.setSelected(null);
    selection.setSelZoom(kind === "zoom" ? index : null);
    selection.setSelSpeed(kind === "speed" ? index : null);
    selection.setSelCut(kind === "cut" ? index : null);
  });

  /** Sends a command answered by a whole list, which replaces the mirror's; a failure goes to the status line. */
  const sendForList = async (command, args, setList, failKey) => {
    let answer;
    try {
      answer = await take.send(command, args);
    } catch (e) {
      engine.setStatus(localized(failKey, { error: errorText(e) }));
      return false;
    }
    setList(answer ?? []);
    take.setDirty(true);
    return true;
  };

  /**
   * Edits of one item of a list (zooms, speed regions, cuts) whose answer is the whole list: `apply`
   * sends one command per call (a drag's release), `queue` is for sliders, which send only their
   * newest value while the mirror follows at once. After an answer the item starting near the edit's
   * start is selected; a failure reloads the take.
   */
  const listEdits = ({ list, setList, select, command, failKey, doneStatus, seek = false }) => {
    const adopt = (answer, edit) => {
      setList(answer ?? []);
      take.setDirty(true);
      const near = startingNear(list(), Math.min(edit.start, edit.end), 0.25);
      if (near !== null) select(near);
      // The status reads the item as the core has it, clamps and all.
      const item = list()[near ?? edit.index];
      if (item) engine.setStatus(doneStatus(item));
    };
    const failed = async (e) => {
      await take.refreshClip();
      toastError(failKey, e);
    };
    // The command's answer, and with `seek` the stage picture asked for right after it.
    const sendEdit = (edit) => (seek ? take.sendAndSeek(command, edit) : { answer: take.send(command, edit) });
    const slide = latestWins();
    return {
      apply: async (edit) => {
        const sent = sendEdit(edit);
        let answer;
        try {
          answer = await sent.answer;
        } catch (e) {
          await failed(e);
          return;
        }
        adopt(answer, edit);
        await sent.seek;
      },
      queue: (edit) => {
        const items = list().slice();
        if (!items[edit.index]) return;
        const { index, ...fields } = edit;
        items[index] = { ...items[index], ...fields };
        setList(items);
        take.setDirty(true);
        slide.push(edit, async (next, superseded) => {
          const sent = sendEdit(next);
          let answer;
          try {
            answer = await sent.answer;
          } catch (e) {
            if (!superseded()) await failed(e);
            return;
          }
          if (!superseded()) adopt(answer, next);
          await sent.seek;
        });
      },
    };
  };

  return { open, seekHere, selectTimelineItem, sendForList, listEdits };
}

/** Zoom segments: adding, retiming, aiming, feel and the automatic plan. */
function addZoomEdits({ clip, engine, playback, recording, selection, take }, { open, seekHere, selectTimelineItem, sendForList, listEdits }) {
  clip.selectedZoom = () => (selection.selZoom() === null ? null : take.zooms()[selection.selZoom()] ?? null);
  clip.selZoomFocus = () => zoomFocusOf(clip.selectedZoom());

  clip.addZoomAt = async (t = playback.playhead()) => {
    if (!open()) return;
    const before = take.zooms();
    const { answer, seek } = take.sendAndSeek("add_zoom", { t });
    // The placeholder shows only when the answer is slower than two display frames (the next one
    // may start at once), so that the timeline and the inspector change once.
    let shown = false;
    const added = () => {
      take.setDirty(true);
      engine.setStatus(localized("status.zoomAdded"));
      if (flags.get("hint-zoom-undo") === null) {
        flags.set("hint-zoom-undo", "1");
        notify(translate("status.zoomAddedUndo"), "info");
      }
    };
    const showPlaceholder = () => {
      shown = true;
      const span = zoomPlaceholderSpan(t, playback.duration());
      const placeholder = { ...span, amount: recording.zoomAmount(), mode: "Auto", style: "Smooth" };
      const list = [...before, placeholder].sort((a, b) => a.start - b.start);
      batch(() => {
        take.setZooms(list);
        selectTimelineItem("zoom", list.indexOf(placeholder));
        added();
      });
    };
    let frame = requestAnimationFrame(() => (frame = requestAnimationFrame(showPlaceholder)));
    let zooms;
    try {
      zooms = await answer;
    } catch (e) {
      cancelAnimationFrame(frame);
      if (shown) {
        take.setZooms(before);
        selection.setSelZoom(null);
      }
      toastError("status.zoomAddFailed", e);
      return;
    }
    cancelAnimationFrame(frame);
    batch(() => {
      take.setZooms(zooms ?? []);
      const at = take.zooms().findIndex((z) => z.start - 1e-6 <= t && t <= z.end + 1e-6);
      if (shown) selection.setSelZoom(at < 0 ? null : at);
      else {
        selectTimelineItem("zoom", at < 0 ? null : at);
        added();
      }
    });
    await seek;
  };

  const zoomEdits = listEdits({
    list: take.zooms, setList: take.setZooms, select: selection.setSelZoom, command: "update_zoom", failKey: "status.zoomEditFailed", seek: true,
    doneStatus: (z) => localized("status.zoomRetimed", { amount: localNumber(z.amount, 1), ...spanText(z) }),
  });
  clip.applyZoomEdit = (index, start, end, amount) => zoomEdits.apply({ index, start, end, amount });
  clip.queueZoomEdit = (index, start, end, amount) => zoomEdits.queue({ index, start, end, amount });

  /** Runs a command on the selected zoom whose answer is the zoom list. */
  const onSelectedZoom = async (command, args, failKey) => {
    const index = selection.selZoom();
    return index !== null && sendForList(command, { index, ...args }, take.setZooms, failKey);
  };

  clip.deleteSelectedZoom = async () => {
    if (!(await onSelectedZoom("delete_zoom", {}, "status.zoomDeleteFailed"))) return;
    selection.setSelZoom(null);
    engine.setStatus(localized("status.zoomDeleted"));
    await seekHere();
  };

  clip.applyZoomFocus = async (point) => {
    const args = point ? { x: point.x, y: point.y } : {};
    if (!(await onSelectedZoom("set_zoom_focus", args, "status.zoomFocusFailed"))) return;
    await seekHere();
    engine.setStatus(localized(point ? "status.zoomAimed" : "status.zoomFollows"));
  };

  clip.applyZoomStyle = async (style) => {
    if (!(await onSelectedZoom("set_zoom_style", { style }, "status.zoomFeelFailed"))) return;
    await seekHere();
  };

  clip.planZoomAuto = async () => {
    if (!open()) return;
    const rate = take.zoomStrength();
    let zooms;
    try {
      zooms = await take.send("plan_zoom_auto", { amount: rate });
    } catch (e) {
      reportFailure(engine, "status.autoZoomFailed", "status.autoZoomFailed", e);
      return;
    }
    take.setZooms(zooms ?? []);
    take.setDirty(true);
    selection.setSelZoom(null);
    const count = take.zooms().length;
    const status = count === 0 ? "status.autoZoomNone" : count === 1 ? "status.autoZoomPlannedOne" : "status.autoZoomPlannedMany";
    engine.setStatus(localized(status, { count, rate: localNumber(rate) }));
    notify(translate(count === 1 ? "status.autoZoomToastOne" : "status.autoZoomToastMany", { count }), "success");
    await seekHere();
  };
}

/** Speed regions and the skim of idle stretches. */
function addSpeedEdits({ clip, engine, playback, selection, take }, { open, selectTimelineItem, sendForList, listEdits }) {
  clip.selectedSpeed = () => (selection.selSpeed() === null ? null : take.speed()[selection.selSpeed()] ?? null);

  clip.addSpeedAtPlayhead = async () => {
    if (!open()) return;
    const { start, end } = speedSpanAt(playback.playhead(), playback.duration());
    if (!(await sendForList("add_speed", { start, end, factor: take.skimFactor() }, take.setSpeed, "status.speedAddFailed"))) return;
    selectTimelineItem("speed", startingNear(take.speed(), start, 0.01));
    engine.setStatus(localized("status.speedAdded"));
  };

  const speedEdits = listEdits({
    list: take.speed, setList: take.setSpeed, select: selection.setSelSpeed, command: "update_speed", failKey: "status.speedEditFailed",
    doneStatus: (r) => localized("status.speedRetimed", { factor: localNumber(r.factor), ...spanText(r) }),
  });
  clip.applySpeedEdit = (index, start, end, factor) => speedEdits.apply({ index, start, end, factor });
  clip.queueSpeedEdit = (index, start, end, factor) => speedEdits.queue({ index, start, end, factor });

  clip.deleteSelectedSpeed = async () => {
    const index = selection.selSpeed();
    if (index === null || !(await sendForList("delete_speed", { index }, take.setSpeed, "status.speedDeleteFailed"))) return;
    selection.setSelSpeed(null);
    engine.setStatus(localized("status.speedDeleted"));
  };

  const skimSync = latestWins();
  clip.toggleSkim = () => {
    if (!open()) return;
    const before = take.speed();
    const factor = take.skimFactor();
    const clearing = before.length > 0;
    if (clearing) {
      take.setSpeed([]);
      selection.setSelSpeed(null);
    }
    take.setDirty(true);
    skimSync.push({ clearing, before, factor }, async (job, superseded) => {
      try {
        if (job.clearing) {
          await take.send("clear_speed", {});
          if (!superseded()) engine.setStatus(localized("status.idleOff"));
          return;
        }
        const speed = await take.send("auto_speed", { factor: job.factor });
        take.setSpeed(speed ?? []);
        if (superseded()) return;
        const count = take.speed().length;
        const key = count === 0 ? "status.idleNone" : count === 1 ? "status.idlePlannedOne" : "status.idlePlannedMany";
        engine.setStatus(localized(key, { count, rate: localNumber(job.factor) }));
      } catch (e) {
        if (superseded()) return;
        take.setSpeed(job.before);
        toastError("status.skimFailed", e);
      }
    });
  };
}

/** Cuts, the trim and the crop. */
function addCutEdits({ clip, engine, playback, selection, take }, { open, seekHere, selectTimelineItem, sendForList, listEdits }) {
  clip.selectedCut = () => (selection.selCut() === null ? null : take.cuts()[selection.selCut()] ?? null);

  clip.addCutAtPlayhead = async () => {
    if (!open()) return;
    const { start, end } = cutSpanAt(playback.playhead(), playback.duration());
    if (!(await sendForList("add_cut", { start, end }, take.setCuts, "status.cutFailed"))) return;
    selectTimelineItem("cut", startingNear(take.cuts(), start, 0.01));
    engine.setStatus(localized("status.sectionCut"));
  };

  const cutEdits = listEdits({
    list: take.cuts, setList: take.setCuts, select: selection.setSelCut, command: "update_cut", failKey: "status.cutEditFailed",
    doneStatus: (k) => localized("status.cutRetimed", spanText(k)),
  });
  clip.applyCutEdit = (index, start, end) => cutEdits.apply({ index, start, end });

  clip.deleteSelectedCut = async () => {
    const index = selection.selCut();
    if (index === null || !(await sendForList("delete_cut", { index }, take.setCuts, "status.restoreFailed"))) return;
    selection.setSelCut(null);
    engine.setStatus(localized("status.sectionRestored"));
  };

  clip.commitTrim = async (a, b) => {
    if (!open()) return;
    const span = trimSpan(a, b, playback.duration());
    // A take shorter than the shortest kept span has nothing to trim; the core would refuse it.
    if (span.end - span.start < MIN_SPAN - 1e-9) return;
    take.setTrimState(span);
    take.setDirty(true);
    try {
      await take.send("set_trim", span);
    } catch (e) {
      await take.refreshClip();
      toastError("status.trimFailed", e);
      return;
    }
    await take.refreshClip();
    const kept = take.trim();
    engine.setStatus(kept ? localized("status.trimmed", spanText(kept)) : localized("status.trimCleared"));
    const t = playback.playhead();
    if (t < playback.tStart() || t > playback.tEnd()) await playback.scrub(playback.tStart());
  };

  /** Sets the crop (a rectangle, or null for the full frame); true when the core took it. */
  clip.applyCrop = async (rect) => {
    let state;
    try {
      state = await take.send("set_crop", rect ? { x: rect.x, y: rect.y, w: rect.w, h: rect.h } : {});
    } catch (e) {
      reportFailure(engine, "status.cropFailed", "status.cropFailed", e);
      return false;
    }
    take.setCrop(state?.crop ?? null);
    take.setDirty(true);
    await seekHere();
    engine.setStatus(localized(rect ? "status.cropApplied" : "status.cropReset"));
    return true;
  };
}

/** The frame and the backdrop behind the picture. */
function addFrameEdits({ clip, engine, take }, { open }) {
  clip.reloadFrame = async () => {
    let s;
    try {
      s = await take.send("clip_state", {});
    } catch (e) {
      reportQuietly("clip_state for the frame", e);
      return;
    }
    if (!s || typeof s !== "object") return;
    take.setFrameInfo(s.frame ?? null);
    take.setFramePreset(s.frame_preset ?? "none");
    take.setBgPreset(s.background_preset ?? "");
  };

  const frameSync = latestWins();
  clip.applyFramePreset = (preset) => {
    if (!open()) return;
    const before = { preset: take.framePreset(), bg: take.bgPreset() };
    take.setFramePreset(preset);
    if (preset !== "none" && !take.bgPreset()) take.setBgPreset("graphite");
    take.setDirty(true);
    frameSync.push({ preset, before }, async (job, superseded) => {
      const { answer, seek } = take.sendAndSeek("set_frame_preset", { preset: job.preset });
      try {
        await answer;
      } catch (e) {
        if (superseded()) return;
        take.setFramePreset(job.before.preset);
        take.setBgPreset(job.before.bg);
        toastError("status.frameFailed", e);
        return;
      }
      await clip.reloadFrame();
      await seek;
      engine.setStatus(job.preset === "none" ? localized("status.frameRemoved") : localized("status.frameNamed", { name: framePresetLabel(job.preset) }));
    });
  };

  const bgSync = latestWins();
  clip.applyBackground = (name) => {
    if (!open()) return;
    const before = take.bgPreset();
    take.setBgPreset(name);
    take.setDirty(true);
    bgSync.push({ name, before }, async (job, superseded) => {
      const { answer, seek } = take.sendAndSeek("set_background_preset", { name: job.name });
      try {
        await answer;
      } catch (e) {
        if (superseded()) return;
        take.setBgPreset(job.before);
        toastError("status.backdropFailed", e);
        return;
      }
      await clip.reloadFrame();
      await seek;
      engine.setStatus(localized("status.backdropNamed", { name: backgroundLabel(job.name) }));
    });
  };

  const frameStyleSync = latestWins();
  clip.applyFrameStyle = (patch) => {
    const info = take.frameInfo();
    if (!info) return;
    const next = {
      padding: patch.padding ?? info.padding,
      cornerRadius: patch.radius ?? patch.cornerRadius ?? info.corner_radius,
      shadow: patch.shadow ?? info.shadow,
      shadowBlur: patch.shadowBlur ?? info.shadow_blur,
    };
    take.setFrameInfo({ ...info, padding: next.padding, corner_radius: next.cornerRadius, shadow: next.shadow, shadow_blur: next.shadowBlur });
    take.setDirty(true);
    frameStyleSync.push(next, async (style, superseded) => {
      const { answer, seek } = take.sendAndSeek("set_frame_style", style);
      try {
        await answer;
      } catch (e) {
        if (superseded()) return;
        await clip.reloadFrame();
        toastError("status.frameChangeFailed", e);
        return;
      }
      if (!superseded()) await clip.reloadFrame();
      await seek;
    });
  };

  const customSync = latestWins();
  clip.applyBackgroundCustom = (from, to, angle) => {
    const info = take.frameInfo();
    const first = rgbOf(from);
    if (!info || !first) return;
    const second = to ? rgbOf(to) : null;
    take.setFrameInfo({ ...info, bg_kind: second ? "gradient" : "solid", bg_from: first, bg_to: second ?? first, bg_angle: angle });
    take.setBgPreset("");
    take.setDirty(true);
    const args = second ? { from: first, to: second, angle } : { from: first, angle };
    customSync.push(args, async (job, superseded) => {
      const { answer, seek } = take.sendAndSeek("set_background_custom", job);
      try {
        await answer;
      } catch (e) {
        if (superseded()) return;
        await clip.reloadFrame();
        toastError("status.backdropFailed", e);
        return;
      }
      await seek;
    });
  };

  clip.chooseBackdropPicture = async () => {
    if (!open()) return;
    let path;
    let sent;
    try {
      path = await openDialog({
        title: translate("dialog.chooseBackdropTitle"),
        multiple: false,
        filters: [{ name: translate("dialog.picturesFilter"), extensions: ["png", "jpg", "jpeg", "webp", "bmp", "gif", "tif", "tiff"] }],
      });
      if (!path) return;
      sent = take.sendAndSeek("set_background_image", { path });
      await sent.answer;
    } catch (e) {
      toastError("status.pictureFailed", e);
      return;
    }
    take.setDirty(true);
    await clip.reloadFrame();
    await sent.seek;
    engine.setStatus(localized("status.backdropPicture"));
  };
}

/** The drawn pointer, the camera bubble and the switches of the take's look. */
function addLookSwitches({ clip, engine, take }, { open }) {
  let lastCursorStyle = { ...DEFAULT_CURSOR_STYLE };
  const cursorSync = latestWins();
  const setCursor = (style) => {
    if (!open()) return;
    take.setCursorStyle(style);
    if (style) lastCursorStyle = style;
    take.setDirty(true);
    cursorSync.push({ style }, async (job, superseded) => {
      const { answer, seek } = take.sendAndSeek("set_cursor_style", { style: job.style });
      try {
        await answer;
      } catch (e) {
        if (!superseded()) toastError("status.pointerFailed", e);
        return;
      }
      await seek;
    });
  };
  const cursorWith = (field, v) => setCursor({ ...(take.cursorStyle() ?? lastCursorStyle), [field]: v });
  clip.toggleCursor = () => setCursor(take.cursorStyle() ? null : { ...lastCursorStyle });
  clip.setCursorSize = (v) => cursorWith("size", v);
  clip.setCursorSmoothing = (v) => cursorWith("smoothing", v);
  clip.setCursorHideIdle = (v) => cursorWith("hide_idle", !!v);

  const cameraSync = latestWins();
  clip.updateCamera = (patch) => {
    const overlay = take.cameraOverlay();
    if (!overlay) return;
    const next = { ...overlay, ...patch };
    take.setCameraOverlay(next);
    take.setDirty(true);
    cameraSync.push(next, async (sent, superseded) => {
      const { answer, seek } = take.sendAndSeek("set_camera_overlay", { overlay: sent });
      try {
        await answer;
      } catch (e) {
        if (!superseded()) toastError("status.cameraFailed", e);
        return;
      }
      await seek;
    });
  };

  const cameraAutoSync = latestWins();
  clip.toggleCameraAuto = () => {
    const overlay = take.cameraOverlay();
    if (!overlay) return;
    const on = !overlay.auto_place;
    take.setCameraOverlay({ ...overlay, auto_place: on });
    take.setDirty(true);
    cameraAutoSync.push({ on }, async (job, superseded) => {
      try {
        await take.send("set_camera_auto_place", { on: job.on });
      } catch (e) {
        if (superseded() || !take.cameraOverlay()) return;
        take.setCameraOverlay({ ...take.cameraOverlay(), auto_place: !job.on });
        toastError("status.cameraAutoFailed", e);
      }
    });
  };

  /** A switch of the take's look: flipped at once, sent through its own queue, put back on failure. */
  const overlaySwitch = (read, write, command, onKey, offKey, failKey) => {
    const sync = latestWins();
    return () => {
      if (!open()) return;
      const on = !read();
      write(on);
      take.setDirty(true);
      sync.push({ on }, async (job, superseded) => {
        const { answer, seek } = take.sendAndSeek(command, { on: job.on });
        try {
          await answer;
        } catch (e) {
          if (superseded()) return;
          write(!job.on);
          toastError(failKey, e);
          return;
        }
        await seek;
        if (!superseded() && onKey) engine.setStatus(localized(job.on ? onKey : offKey));
      });
    };
  };
  clip.toggleClicks = overlaySwitch(take.showClicks, take.setShowClicks, "set_show_clicks", "status.clicksOn", "status.clicksOff", "status.clicksFailed");
  clip.toggleClickSound = overlaySwitch(take.clickSound, take.setClickSound, "set_click_sound", "status.clickSoundOn", "status.clickSoundOff", "status.clickSoundFailed");
  clip.toggleKeys = overlaySwitch(take.showKeys, take.setShowKeys, "set_show_keys", "status.keysOn", "status.keysOff", "status.keysFailed");
  clip.toggleMotionBlur = overlaySwitch(take.motionBlur, take.setMotionBlur, "set_motion_blur", null, null, "status.motionBlurFailed");
  clip.toggleSpotlight = overlaySwitch(take.spotlight, take.setSpotlight, "set_spotlight", null, null, "status.spotlightFailed");
}

/** Cuts planned by the core: silences, the AI and filler words. */
function addAutoCuts({ clip, engine, take }, { open, seekHere }) {
  const planCuts = (command, keys) => async () => {
    if (!open()) return;
    let plan;
    try {
      plan = await take.send(command, {});
    } catch (e) {
      const text = translate(keys.failed, { error: describeError(e, translate) });
      engine.setStatus(text);
      notify(text, "error");
      return;
    }
    take.setCuts(plan?.cuts ?? []);
    take.setDirty(true);
    const added = Number(plan?.added) || 0;
    const text = localized(added > 1 ? keys.many : added === 1 ? keys.one : keys.none, { count: added });
    engine.setStatus(text);
    notify(text(), added > 0 ? "success" : "info");
    await seekHere();
  };
  clip.planSilenceCuts = planCuts("plan_silence_cuts", {
    many: "status.silenceCutsAddedMany", one: "status.silenceCutsAddedOne", none: "status.silenceCutsNone", failed: "status.silenceCutsFailed",
  });
  clip.planAiCuts = planCuts("plan_ai_cuts", { many: "status.aiCutsMany", one: "status.aiCutsOne", none: "status.aiCutsNone", failed: "status.aiCutsFailed" });
  // The core has no filler planner, so the call could only fail: the views offer it disabled.
  clip.canPlanFillerCuts = () => false;
  const fillerCuts = planCuts("plan_filler_cuts", {
    many: "status.fillerCutsMany", one: "status.fillerCutsOne", none: "status.fillerCutsNone", failed: "status.aiCutsFailed",
  });
  clip.planFillerCuts = async () => {
    if (clip.canPlanFillerCuts()) await fillerCuts();
  };
}

/** Jobs the AI relay runs: translated captions, the tutorial and the connection test. */
function addAiJobs({ captions, clip, engine, panels, take }, { open }) {
  const failBoth = (key, e) => {
    const text = failureLine(e, translate, key);
    engine.setStatus(text);
    notify(text, "error");
  };

  clip.translateCaptions = async () => {
    if (!open() || panels.translating()) return;
    panels.setTranslating(true);
    engine.setStatus(localized("status.translating"));
    try {
      const count = Number(await take.send("translate_captions", { target: settings.aiTranslateTarget() || "English" })) || 0;
      // The translated texts reach the captions store at once.
      if (captions.reload) await captions.reload();
      else await take.refreshClip();
      const text = localized(count > 0 ? "status.translatedMany" : "status.translatedNone", { count });
      engine.setStatus(text);
      notify(text(), count > 0 ? "success" : "info");
    } catch (e) {
      failBoth("status.translateFailed", e);
    } finally {
      panels.setTranslating(false);
    }
  };

  // False when the core's AI settings lack the relay's address or the model; null when unknown.
  const aiSetUp = async () => {
    try {
      const values = await Promise.all(["ai-base-url", "ai-model"].map((key) => invokeCommand("get_pref", { key })));
      return values.every((v) => typeof v === "string" && v.trim() !== "");
    } catch (e) {
      reportQuietly("get_pref for the AI settings", e);
      return null;
    }
  };

  clip.exportTutorial = async () => {
    if (!open() || panels.exportingTutorial()) return;
    // Without the AI set up the export cannot run: said before a folder is asked for.
    if ((await aiSetUp()) === false) {
      failBoth("status.tutorialFailed", "#ai-not-configured");
      return;
    }
    try {
      const dir = await openDialog({ directory: true, multiple: false, title: translate("tutorial.pickDir") });
      if (!dir) return;
      panels.setExportingTutorial(true);
      engine.setStatus(localized("status.exportingTutorial"));
      const done = await take.send("export_tutorial", { dir, title: translate("tutorial.title"), targetLang: settings.aiTranslateTarget() || "English" });
      const text = localized("status.tutorialDone", { figures: done?.figures ?? 0 });
      engine.setStatus(text);
      notify(text(), "success");
      if (done?.markdown) revealInFolder(done.markdown).catch(quietly("reveal_item_in_dir"));
    } catch (e) {
      failBoth("status.tutorialFailed", e);
    } finally {
      panels.setExportingTutorial(false);
    }
  };

  clip.testAiConnection = async () => {
    if (panels.testingAi()) return;
    panels.setTestingAi(true);
    try {
      // The test changes nothing in the take, so it does not wait behind the take's edits.
      await invokeCommand("ai_test_connection", {});
      const text = localized("status.aiConnected");
      engine.setStatus(text);
      notify(text(), "success");
    } catch (e) {
      failBoth("status.aiConnectFailed", e);
    } finally {
      panels.setTestingAi(false);
    }
  };
}
