// Project bundles, the recents list, recovery storage and the application update.
//
// Members: captureThumb, checkForUpdate, clearStorage, fmtAgo, loadRecents, onOpenProject, onSaveProject,
//   openRecent, refreshStorage, rememberRecent, removeRecent, runUpdate, safeName.
import {
  invokeCommand, saveDialog, openDialog, confirmDialog, checkForUpdate, restartApp, translate, notify,
  formatBytes, formatRelativeTime, brand, projectExtensionBare, stripProjectExtension, flags, RECENTS_LIMIT,
  colorToRgba, isMissingPath, localized, listenEvent, currentLocale, reportQuietly,
} from "../shared/index.js";
import { createEffect, on } from "solid-js";
import { reportFailure } from "./failures.js";
import { signals } from "./stores/signals.js";

export const RECENTS_KEY = "recents";
export const THUMB_SIZE = Object.freeze({ w: 168, h: 94 });

/** The project name with every run of other characters than [A-Za-z0-9_.-] as one "-". */
export function safeName(name) {
  const text = String(name ?? "")
    .replace(/[^A-Za-z0-9_.-]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return text || brand.productSlug;
}

/** The last segment of a folder path ("\" or "/" separators, trailing ones ignored). */
export function lastSegment(dir) {
  const parts = String(dir ?? "").split(/[\\/]+/).filter((p) => p !== "");
  return parts.length ? parts[parts.length - 1] : "";
}

export function fmtAgo(ts, now = Date.now()) {
  const m = Math.round((now - ts) / 60000);
  if (m < 1) return formatRelativeTime(ts, "second", now);
  if (m < 60) return formatRelativeTime(ts, "minute", now);
  if (Math.round(m / 60) < 24) return formatRelativeTime(ts, "hour", now);
  return formatRelativeTime(ts, "day", now);
}

export function readRecentList() {
  try {
    const list = JSON.parse(flags.get(RECENTS_KEY) ?? "[]");
    if (!Array.isArray(list)) return [];
    return list.filter((e) => e && typeof e === "object" && typeof e.dir === "string" && e.dir).slice(0, RECENTS_LIMIT);
  } catch {
    return [];
  }
}

/** The list with `dir` first, the picture kept from the earlier entry when none is given. */
export function withRecent(list, dir, thumb, now = Date.now()) {
  const earlier = list.find((e) => e.dir === dir);
  const entry = { dir, name: lastSegment(dir), ts: now };
  const picture = thumb ?? earlier?.thumb;
  if (picture) entry.thumb = picture;
  return [entry, ...list.filter((e) => e.dir !== dir)].slice(0, RECENTS_LIMIT);
}

/**
 * The masks of the take that show at time t, drawn over a picture of the stage: a redaction must
 * never be visible in a stored picture, even though the preview picture leaves boxes out.
 */
export function drawMasks(ctx, w, h, boxes, t) {
  for (const box of boxes ?? []) {
    if (box.shape !== "Mask" || !box.rect || !box.range || !(t >= box.range.start && t < box.range.end)) continue;
    const x = box.rect.x * w;
    const y = box.rect.y * h;
    const bw = box.rect.w * w;
    const bh = box.rect.h * h;
    if (box.mask_style === "Black") {
      ctx.fillStyle = colorToRgba({ ...box.color, a: 1 });
      ctx.fillRect(x, y, bw, bh);
      continue;
    }
    // Blur and pixelate: a coarse mosaic of what lies under the box, so nothing readable remains.
    const cell = Math.max(4, Math.round(Math.min(bw, bh) / 3));
    const cols = Math.max(1, Math.ceil(bw / cell));
    const rows = Math.max(1, Math.ceil(bh / cell));
    const small = document.createElement("canvas");
    small.width = cols;
    small.height = rows;
    const sctx = small.getContext("2d");
    sctx.drawImage(ctx.canvas, x, y, bw, bh, 0, 0, cols, rows);
    ctx.save();
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(small, 0, 0, cols, rows, x, y, bw, bh);
    ctx.restore();
  }
}

/** The project: its name, the recents, bundles, recovery storage and the update. */
export function createProject({ engine, take, playback, panels, refs }) {
  const project = signals({ projectName: "", recents: [], recentSearch: "" });
  const deps = { engine, take, playback, panels, refs, project };
  project.safeName = () => safeName(project.projectName());
  project.fmtAgo = (ts) => fmtAgo(ts);
  for (const add of [addRecents, addBundles, addRecoveryStorage, addUpdate]) add(deps);
  return project;
}

/** The recent projects: remembered, listed and opened. */
function addRecents({ engine, playback, project, refs, take }) {
  const writeRecents = (list) => {
    project.setRecents(list);
    flags.set(RECENTS_KEY, JSON.stringify(list));
  };
  project.loadRecents = () => project.setRecents(readRecentList());
  project.rememberRecent = (dir, thumb) => writeRecents(withRecent(project.recents(), dir, thumb));
  project.removeRecent = (dir) => writeRecents(project.recents().filter((e) => e.dir !== dir));

  // The stage's picture as a thumbnail: the canvas's, or, where the program paints the pictures
  // itself (the canvas is empty then), the program's last one.
  project.captureThumb = async () => {
    const canvas = refs.el.canvas;
    try {
      const out = document.createElement("canvas");
      out.width = THUMB_SIZE.w;
      out.height = THUMB_SIZE.h;
      const ctx = out.getContext("2d");
      const painted = await engine.preview.nativePicture?.(THUMB_SIZE.w, THUMB_SIZE.h);
      if (painted) ctx.putImageData(painted, 0, 0);
      else if (!canvas || canvas.classList.contains("hidden") || !canvas.width || !canvas.height) return undefined;
      else ctx.drawImage(canvas, 0, 0, THUMB_SIZE.w, THUMB_SIZE.h);
      drawMasks(ctx, THUMB_SIZE.w, THUMB_SIZE.h, take.anns().highlights, playback.playhead());
      return out.toDataURL("image/jpeg", 0.6);
    } catch (e) {
      console.warn("the recents thumbnail was not taken", e);
      return undefined;
    }
  };
}

/** Project bundles: saved, opened and named. */
function addBundles({ engine, project, take }) {
  // While a bundle is saved or opened, the status line follows the copy of its take.
  const withCopyProgress = async (work) => {
    const shown = (p) => {
      if (!(p?.total > 0)) return;
      const percent = () => new Intl.NumberFormat(currentLocale(), { style: "percent" }).format(Math.min(1, p.done / p.total));
      engine.setStatus(localized("status.copyingTake", { percent }));
    };
    const unlisten = await listenEvent("bundle-progress", shown).catch(() => null);
    try {
      return await work();
    } finally {
      unlisten?.();
    }
  };

  project.onSaveProject = async () => {
    const dir = await saveDialog({
      defaultPath: `${project.safeName()}${brand.projectExtension}`,
      filters: [{ name: translate("save.projectFilterName"), extensions: [projectExtensionBare()] }],
    }).catch(() => null);
    if (!dir) return;
    engine.setStatus(localized("status.savingProject"));
    try {
      await withCopyProgress(() => take.send("save_project_bundle", { dir }));
    } catch (e) {
      reportFailure(engine, "status.saveFailed", "status.saveFailed", e);
      return;
    }
    take.setDirty(false);
    project.rememberRecent(dir, await project.captureThumb());
    engine.setStatus(localized("status.savedTo", { dir }));
    notify(translate("status.projectSaved"), "success");
  };

  // `chosen` is true for a folder just picked in the chooser, which is there.
  const openBundle = async (dir, { chosen = false } = {}) => {
    engine.setStatus(localized("status.openingProject"));
    let summary;
    try {
      summary = await withCopyProgress(() => take.send("open_project_bundle", { dir }));
    } catch (e) {
      // The system's own words alone, with nothing naming a part of the bundle: the folder's
      // project file is not there, or the folder itself is not (a recent one moved away).
      if (isMissingPath(e) && !String(e?.message ?? e).includes(":")) {
        const text = localized(chosen ? "status.notAProject" : "status.projectMoved", { path: dir });
        engine.setStatus(text);
        notify(text(), "error");
        return false;
      }
      reportFailure(engine, "status.openFailed", "status.openProjectFailed", e);
      return false;
    }
    project.setProjectName(stripProjectExtension(lastSegment(dir)));
    await take.loadFinishedClip(summary);
    project.rememberRecent(dir);
    engine.setStatus(localized("status.projectOpened"));
    notify(translate("status.projectOpened"), "success");
    return true;
  };

  project.onOpenProject = async () => {
    const chosen = await openDialog({
      directory: true,
      multiple: false,
      title: translate("status.openFolderTitle", { ext: brand.projectExtension }),
    }).catch(() => null);
    if (!chosen || (Array.isArray(chosen) && chosen.length !== 1)) return;
    await openBundle(Array.isArray(chosen) ? chosen[0] : chosen, { chosen: true });
  };

  project.openRecent = async (dir) => {
    if (await openBundle(dir)) return;
    const remove = await confirmDialog(translate("dialog.projectUnavailableBody"), {
      title: translate("dialog.projectUnavailableTitle"),
      kind: "warning",
      okLabel: translate("dialog.remove"),
      cancelLabel: translate("dialog.keep"),
    }).catch(() => false);
    if (remove) project.removeRecent(dir);
  };
}

/** The storage that recovery keeps takes in. */
function addRecoveryStorage({ engine, panels, project }) {
  project.refreshStorage = async () => {
    try {
      const answer = await invokeCommand("recovery_storage", {});
      panels.setRecoveryBytes(typeof answer?.bytes === "number" ? answer.bytes : null);
    } catch (e) {
      reportQuietly("recovery_storage", e);
      panels.setRecoveryBytes(null);
    }
  };

  project.clearStorage = async () => {
    const sure = await confirmDialog(translate("dialog.clearRecoveryBody"), {
      title: translate("dialog.clearRecoveryTitle"),
      kind: "warning",
      okLabel: translate("common.delete"),
      cancelLabel: translate("common.cancel"),
    }).catch(() => false);
    if (!sure) return;
    panels.setClearingStorage(true);
    try {
      const freed = await invokeCommand("clear_recovery_storage", {});
      await project.refreshStorage();
      engine.setStatus(localized("status.clearedRecovery", { size: formatBytes(freed) }));
    } catch (e) {
      engine.setStatus(localized("status.clearStorageFailed", { error: e instanceof Error ? e.message : String(e) }));
    } finally {
      panels.setClearingStorage(false);
    }
  };

  // The settings dialog shows the recovery size, measured each time it opens or changes tab.
  createEffect(
    on(panels.settingsTab, (tab) => {
      if (tab !== null) project.refreshStorage();
    }),
  );
}

/** The application's update. */
function addUpdate({ engine, project }) {
  project.checkForUpdate = async () => {
    try {
      const found = await checkForUpdate();
      if (found) engine.setUpdate(found);
    } catch (e) {
      // no update offered
      reportQuietly("the update check", e);
    }
  };

  project.runUpdate = async () => {
    const offer = engine.update();
    if (!offer || engine.updating()) return;
    engine.setUpdating(true);
    engine.setStatus(localized("status.updateDownloading", { version: offer.version }));
    let total = 0;
    let received = 0;
    try {
      await offer.downloadAndInstall((event) => {
        const kind = event?.event;
        const data = event?.data ?? event ?? {};
        if (kind === "Started") {
          total = Number(data.contentLength) || 0;
        } else if (kind === "Progress") {
          received += Number(data.chunkLength) || 0;
          engine.setStatus(
            total > 0
              ? translate("status.updateProgress", { percent: Math.round((received / total) * 100) })
              : translate("status.updateDownloadingPlain"),
          );
        } else if (kind === "Finished") {
          engine.setStatus(localized("status.updateRestarting"));
        }
      });
      await restartApp();
    } catch (e) {
      engine.setUpdating(false);
      engine.setStatus(localized("status.updateFailed", { error: e instanceof Error ? e.message : String(e) }));
    }
  };
}
