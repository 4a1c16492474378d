// The way to a new take from the editor page: choosing the source, handing the capture settings to
// the core, opening the region selector, and the selector's three hand-backs.
//
// Members: beginRecordWith, onRecordCancel, onRecordFailed, onRecordFinished, startRecord.
import { invokeCommand, translate, notify, confirmDialog, settings, localized, formatNumber, reportQuietly, quietly } from "../shared/index.js";
import { reportFailure } from "./failures.js";
import { zoomCountText } from "./take.js";
import { sendCursor } from "./record/setup.js";
import { joined } from "./stores/signals.js";

const errorText = (e) => (e instanceof Error ? e.message : String(e));

export function displayTarget(display) {
  return { kind: "display", name: display?.name ?? "", label: translate("source.display", { index: display?.index ?? 1 }) };
}

export function windowTarget(win) {
  return { kind: "window", hwnd: win.hwnd, label: win.title };
}

/** The way to a new take, over the recording store (`state`, stores/recording.js). */
export function createRecording({ state, engine, take, playback, panels }) {
  const recording = joined(state);
  addRecording({ engine, take, playback, panels, recording });
  return recording;
}

function addRecording({ engine, panels, playback, recording, take }) {
  recording.startRecord = async (mode = panels.recordMode()) => {
    if (playback.hasClip() && take.dirty()) {
      const discard = await confirmDialog(translate("dialog.discardEditsBody"), {
        title: translate("dialog.discardEditsTitle"),
        kind: "warning",
        okLabel: translate("dialog.discardAndRecord"),
        cancelLabel: translate("common.cancel"),
      });
      if (!discard) return;
    }
    panels.setCoachRecord(false);
    panels.setRecordMode(mode);

    let displays = [];
    try {
      const answer = await invokeCommand("list_displays", {});
      if (Array.isArray(answer)) displays = answer;
    } catch (e) {
      engine.setStatus(localized("status.displayFallback", { error: errorText(e) }));
    }
    let windows = [];
    if (mode === "window" || displays.length > 1) {
      try {
        const answer = await invokeCommand("list_windows", {});
        if (Array.isArray(answer)) windows = answer;
      } catch (e) {
        reportQuietly("list_windows", e);
        windows = [];
      }
    }
    if (mode !== "window" && displays.length <= 1) {
      await recording.beginRecordWith({ kind: "display", name: displays[0]?.name ?? "", label: translate("source.display", { index: 1 }) });
      return;
    }
    panels.setSources({ displays, windows });
    panels.setSourceTab(mode === "window" && windows.length > 0 ? "window" : "display");
    panels.setShowSource(true);
  };

  recording.beginRecordWith = async (target) => {
    panels.setShowSource(false);
    panels.setCoachRecord(false);
    recording.setRecordTarget(target);

    // Sent in this order without waiting: the core applies them before the overlay answers.
    const quiet = (name, args) => invokeCommand(name, args).catch(quietly(name));
    quiet("set_capture_fps", { fps: settings.captureFps() });
    quiet("set_dnd_mode", { on: settings.dndMode() });
    sendCursor();
    quiet("set_capture_audio", { mic: settings.recordMic(), micDevice: settings.micDevice(), system: settings.recordSystem() });
    quiet("set_capture_camera", { on: settings.recordCamera(), device: settings.cameraDevice() });
    quiet("set_take_defaults", {
      defaults: { clicks: settings.newClicks(), keys: settings.newKeys(), frame: settings.newFrame(), denoise: settings.newDenoise() },
    });

    engine.setStatus(localized("status.chooseArea"));
    recording.setBackdrop(null);
    recording.setRecordPhase("active");
    const args = target.kind === "window" ? { windowHwnd: target.hwnd } : { monitorName: target.name ? target.name : null };
    try {
      const picture = await invokeCommand("enter_overlay", args);
      // A flow ended meanwhile (cancelled before the picture came) keeps no picture.
      if (recording.recordPhase() === "active" && recording.recordTarget() === target) recording.setBackdrop(picture ? picture : null);
    } catch (e) {
      recording.setRecordPhase("idle");
      reportFailure(engine, "status.genericError", "status.startFailed", e);
    }
  };

  const endFlow = () => {
    recording.setRecordPhase("idle");
    recording.setBackdrop(null);
  };

  recording.onRecordFinished = async (summary) => {
    endFlow();
    recording.setRecordTarget(null);
    await take.loadFinishedClip(summary);
    const duration = formatNumber(Number(summary?.duration) || 0, 1);
    notify(translate("status.recordingLoaded", { duration, zooms: zoomCountText(Number(summary?.zooms) || 0) }), "success");
  };

  recording.onRecordCancel = () => {
    endFlow();
    recording.setRecordTarget(null);
    engine.setStatus(localized("status.recordingCancelled"));
  };

  recording.onRecordFailed = (error) => {
    endFlow();
    engine.setStatus(localized("status.recordingFailed", { error: errorText(error) }));
  };
}
