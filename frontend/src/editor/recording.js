// The way to a new take from the editor page: choosing the source, handing the capture settings to
// the core, opening the region selector, and the selector's three hand-backs.
//
// Adds: beginRecordWith, onRecordCancel, onRecordFailed, onRecordFinished, startRecord.
// Uses: take.js loadFinishedClip; and the controller's state.
import { invokeCommand, translate, notify, confirmDialog, settings, localized, formatNumber, reportQuietly, quietly } from "../shared/index.js";
import { reportFailure } from "./failures.js";
import { zoomCountText } from "./take.js";
import { sendCursor } from "./record/setup.js";

const errorText = (e) => (e instanceof Error ? e.message : String(e));

export function displayTarget(display) {
  return { kind: "display", name: display?.name ?? "", label: translate("source.display", { index: display?.index ?? 1 }) };
}

export function windowTarget(win) {
  return { kind: "window", hwnd: win.hwnd, label: win.title };
}

export function installRecording(c) {
  c.startRecord = async (mode = c.recordMode()) => {
    if (c.hasClip() && c.dirty()) {
      const discard = await confirmDialog(translate("dialog.discardEditsBody"), {
        title: translate("dialog.discardEditsTitle"),
        kind: "warning",
        okLabel: translate("dialog.discardAndRecord"),
        cancelLabel: translate("common.cancel"),
      });
      if (!discard) return;
    }
    c.setCoachRecord(false);
    c.setRecordMode(mode);

    let displays = [];
    try {
      const answer = await invokeCommand("list_displays", {});
      if (Array.isArray(answer)) displays = answer;
    } catch (e) {
      c.setStatus(localized("status.displayFallback", { error: errorText(e) }));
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
      await c.beginRecordWith({ kind: "display", name: displays[0]?.name ?? "", label: translate("source.display", { index: 1 }) });
      return;
    }
    c.setSources({ displays, windows });
    c.setSourceTab(mode === "window" && windows.length > 0 ? "window" : "display");
    c.setShowSource(true);
  };

  c.beginRecordWith = async (target) => {
    c.setShowSource(false);
    c.setCoachRecord(false);
    c.setRecordTarget(target);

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

    c.setStatus(localized("status.chooseArea"));
    c.setBackdrop(null);
    c.setRecordPhase("active");
    const args = target.kind === "window" ? { windowHwnd: target.hwnd } : { monitorName: target.name ? target.name : null };
    try {
      const picture = await invokeCommand("enter_overlay", args);
      // A flow ended meanwhile (cancelled before the picture came) keeps no picture.
      if (c.recordPhase() === "active" && c.recordTarget() === target) c.setBackdrop(picture ? picture : null);
    } catch (e) {
      c.setRecordPhase("idle");
      reportFailure(c, "status.genericError", "status.startFailed", e);
    }
  };

  const endFlow = () => {
    c.setRecordPhase("idle");
    c.setBackdrop(null);
  };

  c.onRecordFinished = async (summary) => {
    endFlow();
    c.setRecordTarget(null);
    await c.loadFinishedClip(summary);
    const duration = formatNumber(Number(summary?.duration) || 0, 1);
    notify(translate("status.recordingLoaded", { duration, zooms: zoomCountText(Number(summary?.zooms) || 0) }), "success");
  };

  c.onRecordCancel = () => {
    endFlow();
    c.setRecordTarget(null);
    c.setStatus(localized("status.recordingCancelled"));
  };

  c.onRecordFailed = (error) => {
    endFlow();
    c.setStatus(localized("status.recordingFailed", { error: errorText(error) }));
  };
}
