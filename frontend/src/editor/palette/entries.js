// The command palette's entries and its matcher. The list is built from the current language each
// time, and holds only what can run now: an entry whose test fails, or whose action the editor
// does not offer, is left out.
import { translate, settings, layoutFlags, layout, THEMES, TOOLS, applyTheme, formatDecimal } from "../../shared/index.js";

export const PREVIEW_RATES = Object.freeze([0.5, 1, 2]);

/** How well `query` (trimmed, lower-cased) matches `target`: a score, lower is better, or null. */
export function matchScore(query, target) {
  if (query === "") return 0;
  const text = String(target).toLowerCase();
  const at = text.indexOf(query);
  if (at >= 0) return at;
  let gap = 0;
  let from = 0;
  for (const ch of query) {
    const i = text.indexOf(ch, from);
    if (i < 0) return null;
    gap += i - from;
    from = i + 1;
  }
  return gap <= 2 * query.length ? 100 + gap : null;
}

/** The entries that match the search text, best first; equal scores keep the list order. */
export function filterEntries(entries, search) {
  const query = String(search ?? "").trim().toLowerCase();
  const scored = [];
  entries.forEach((entry, index) => {
    const scores = [matchScore(query, entry.label), matchScore(query, `${entry.group} ${entry.label}`)].filter((s) => s !== null);
    if (scores.length > 0) scored.push({ entry, index, score: Math.min(...scores) });
  });
  scored.sort((a, b) => a.score - b.score || a.index - b.index);
  return scored.map((s) => s.entry);
}

const has = (of, name) => typeof of?.[name] === "function";

/** The palette's entries for the editor, in list order. */
export function paletteEntries(editor) {
  const { annotations, captions, clip, crop, engine, panels, playback, project, recording, selection, take, timeline } = editor;
  const open = () => playback.hasClip();
  const g = {
    record: translate("palette.groupRecord"),
    project: translate("shortcuts.groupProject"),
    playback: translate("shortcuts.groupPlayback"),
    edit: translate("palette.groupEdit"),
    captions: translate("timeline.captions"),
    tools: translate("shortcuts.groupTools"),
    clip: translate("palette.groupClip"),
    view: translate("titlebar.view"),
    app: translate("palette.groupApp"),
  };
  // Rows: id, label, group, icon, key hint, action ({member that must exist, of, run}), availability.
  const call = (of, member, ...args) => ({ member, of, run: () => of[member](...args) });
  const own = (run) => ({ member: null, run });
  const flip = (flag) => own(() => flag.set(!flag()));
  const rows = [
    ["rec", translate("titlebar.newRecording"), g.record, "region", "Ctrl+Shift+R", { member: "startRecord", of: recording, run: () => recording.startRecord(panels.recordMode()) }],
    ["rec-full", translate("titlebar.recordFull"), g.record, "fullscreen", null, call(recording, "startRecord", "full")],
    ["rec-region", translate("palette.recordRegion"), g.record, "region", null, call(recording, "startRecord", "region")],
    ["rec-win", translate("titlebar.recordWindow"), g.record, "window", null, call(recording, "startRecord", "window")],
    ...[24, 30, 60].map((fps) => [`fps${fps}`, translate("palette.recordAt", { fps }), g.record, "monitor", null, own(() => settings.captureFps.set(fps))]),
    ["open", translate("titlebar.openProject"), g.project, "folder", "Ctrl+O", call(project, "onOpenProject")],
    ["save", translate("titlebar.saveProject"), g.project, "save", "Ctrl+S", call(project, "onSaveProject"), open],
    ["export", translate("titlebar.exportMenu"), g.project, "export", "Ctrl+E", call(panels, "setShowExport", true), open],
    ["recover", translate("titlebar.recoverSession"), g.project, "history", null, call(take, "onRecover"), () => engine.recoverable() !== null],
    ["play", translate("shortcuts.playPause"), g.playback, "play", "Space", call(playback, "togglePlay"), open],
    ["start", translate("palette.goToStart"), g.playback, "toStart", "Home", call(playback, "restart"), open],
    ["loop", translate("palette.toggleLoop"), g.playback, "loop", null, own(() => playback.setLooping(!playback.looping())), open],
    // Z chooses the Zoom tool, so this entry shows no key.
    ["zoom", translate("palette.addZoom"), g.edit, "zoomIn", null, { member: "addZoomAt", of: clip, run: () => clip.addZoomAt(playback.playhead()) }, open],
    ["speed", translate("palette.addSpeed"), g.edit, "speed", "X", call(clip, "addSpeedAtPlayhead"), open],
    ["cut", translate("shortcuts.cut"), g.edit, "cut", "C", call(clip, "addCutAtPlayhead"), open],
    ["auto", translate("palette.autoZooms"), g.edit, "sparkle", null, call(clip, "planZoomAuto"), open],
    ["skim", translate("palette.toggleSkim"), g.edit, "speed", null, call(clip, "toggleSkim"), open],
    ["captions", translate("palette.makeCaptions"), g.captions, "captions", null, { member: "generate", of: captions, run: () => captions.generate() }, open],
    ["caption-add", translate("palette.addCaption"), g.captions, "plus", null, call(annotations, "addCaptionAtPlayhead"), open],
    ["caption-srt", translate("palette.saveSrt"), g.captions, "download", null, { member: "saveSrt", of: captions, run: () => captions.saveSrt() }, () => open() && captions.list().length > 0],
    ["clicks", translate("palette.toggleClicks"), g.edit, "clicks", null, call(clip, "toggleClicks"), open],
    ["keys", translate("palette.toggleKeys"), g.edit, "keys", null, call(clip, "toggleKeys"), open],
    ["undo", translate("shortcuts.undo"), g.edit, "undo", "Ctrl+Z", call(take, "doUndo"), open],
    ["redo", translate("shortcuts.redo"), g.edit, "redo", "Ctrl+Y", call(take, "doRedo"), open],
    ...TOOLS.map((t) => [`tool-${t.id}`, translate("palette.toolName", { name: translate(t.label) }), g.tools, "cursor", t.key, call(selection, "pickTool", t.id), open]),
    ...[
      ["none", translate("common.none")],
      ["subtle", translate("settings.frameSubtle")],
      ["studio", translate("settings.frameStudio")],
    ].map(([id, name]) => [`frame-${id}`, translate("palette.frame", { name }), g.clip, "frame", null, call(clip, "applyFramePreset", id), open]),
    ["crop-full", translate("palette.crop", { value: translate("crop.full") }), g.clip, "crop", null, call(clip, "applyCrop", null), open],
    ...[
      ["169", "16:9", 16 / 9],
      ["11", "1:1", 1],
      ["916", "9:16", 9 / 16],
    ].map(([id, value, aspect]) => [
      `crop-${id}`,
      translate("palette.crop", { value }),
      g.clip,
      "crop",
      null,
      { member: "applyCrop", of: clip, run: () => clip.applyCrop(crop.centeredCrop(aspect)), needs: [crop, "centeredCrop"] },
      open,
    ]),
    ["v-rail", translate("shortcuts.showTools"), g.view, "panelLeft", "Ctrl+1", flip(layoutFlags.railOpen)],
    ["v-insp", translate("shortcuts.showInspector"), g.view, "panelRight", "Ctrl+2", flip(layoutFlags.inspectorOpen)],
    ["v-tl", translate("shortcuts.showTimeline"), g.view, "panelBottom", "Ctrl+3", flip(layoutFlags.timelineOpen)],
    ["v-reset", translate("titlebar.resetLayout"), g.view, "reset", "Ctrl+0", own(() => layout.reset())],
    ["v-guides", translate("palette.toggleGuides"), g.view, "grid", "G", flip(layoutFlags.guides)],
    ...PREVIEW_RATES.map((rate) => [
      `rate-${rate}`,
      translate("palette.previewAt", { rate: rate === 1 ? translate("timeline.normalSpeed") : `${formatDecimal(rate)}×` }),
      g.playback,
      "play",
      null,
      own(() => settings.previewRate.set(rate)),
    ]),
    ["v-snap", translate("palette.toggleSnapping"), g.view, "magnet", null, flip(settings.snapping)],
    ...THEMES.map((t) => [
      `theme-${t.id}`,
      translate("palette.themeItem", { title: translate("theme.title"), name: translate(t.label) }),
      g.view,
      "palette",
      null,
      own(() => {
        applyTheme(t.id);
        engine.setTheme(t.id);
      }),
    ]),
    ["settings", translate("settings.title"), g.app, "settings", "Ctrl+,", call(panels, "setSettingsTab", "general")],
    ["shortcuts", translate("titlebar.shortcuts"), g.app, "keyboard", "?", call(panels, "setSettingsTab", "shortcuts")],
  ];
  const offered = (action) => {
    if (action.member === null) return true;
    return has(action.of, action.member) && (!action.needs || has(...action.needs));
  };
  return rows
    .filter(([, , , , , action, when]) => offered(action) && (!when || when()))
    .map(([id, label, group, icon, kbd, action]) => ({ id, label, group, icon, kbd, run: action.run }));
}
