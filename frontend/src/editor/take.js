// Loading the core's open take into the editor (after a recording, a recovery or opening a bundle),
// and recovering an interrupted session.
//
// Adds: clipLoading, loadFinishedClip, onRecover, requestFilmStrip.
// Uses: controller.js refresh, refreshClip, send; playback.js scrub; and the controller's state.
import { createSignal } from "solid-js";
import { invokeCommand, translate, notify, describeError, sections, localized, localNumber, quietly } from "../shared/index.js";
import { reportFailure } from "./failures.js";

export const FILM_STRIP = Object.freeze({ count: 32, width: 160 });

/** "{count} zoom" or "{count} zooms". */
export function zoomCountText(count) {
  return translate(count === 1 ? "inspector.zoomCountOne" : "inspector.zoomCountMany", { count });
}

export function installTake(c) {
  let filmGeneration = 0;
  // True from a take's arrival until its parts (sound tracks, captions, edits) are read: until then
  // the views say that they load, not that the take has no sound.
  const [clipLoading, setClipLoading] = createSignal(false);
  c.clipLoading = clipLoading;

  c.requestFilmStrip = () => {
    const mine = ++filmGeneration;
    c.setThumbs([]);
    invokeCommand("thumbnails", { ...FILM_STRIP }).then(
      (pictures) => {
        if (mine === filmGeneration && Array.isArray(pictures)) c.setThumbs(pictures);
      },
      quietly("thumbnails"),
    );
  };

  c.loadFinishedClip = async (summary) => {
    c.audio.unload();
    sections.clearPrefix("clip-");
    setClipLoading(true);
    c.setHasClip(true);
    c.setDuration(Number(summary?.duration) || 0);
    c.setSelected(null);
    c.setSelZoom(null);
    c.setSelSpeed(null);
    c.setSelCut(null);
    const zooms = Number(summary?.zooms) || 0;
    // Every warning of the take: the weightiest in the status line, each other one as a notice.
    const warnings = Array.isArray(summary?.warnings) && summary.warnings.length ? summary.warnings : summary?.warning ? [summary.warning] : [];
    c.setStatus(
      warnings.length
        ? describeError(warnings[0], translate)
        : localized("status.recordingSummary", { duration: localNumber(Number(summary?.duration) || 0, 1), zooms: () => zoomCountText(zooms) }),
    );
    for (const warning of warnings.slice(1)) notify(describeError(warning, translate), "error");
    try {
      await c.refresh();
      await c.refreshClip();
      // The take as it came is saved; an edit made while its first picture is sought is not.
      c.setDirty(false);
    } finally {
      setClipLoading(false);
    }
    await c.scrub(c.trim()?.start ?? 0);
    c.requestFilmStrip();
    c.persistedGeneration = c.editGeneration;
  };

  c.onRecover = async () => {
    c.setStatus(localized("status.recovering"));
    let summary;
    try {
      summary = await c.send("recover_session", {});
    } catch (e) {
      c.setRecoverable(null);
      reportFailure(c, "status.recoveryFailed", "status.recoveryFailed", e);
      return;
    }
    c.setRecoverable(null);
    await c.loadFinishedClip(summary);
    c.setStatus(localized("status.recovered", { duration: localNumber(Number(summary?.duration) || 0, 1) }));
    notify(translate("status.sessionRecovered"), "success");
  };
}
