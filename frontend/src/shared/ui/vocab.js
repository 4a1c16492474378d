// The drawing tools with their keys, and the keyboard shortcut reference.
export const TOOLS = Object.freeze([
  { id: "select", label: "tools.select", key: "V", code: "KeyV", hint: "tools.hintSelect" },
  { id: "zoom", label: "tools.zoom", key: "Z", code: "KeyZ", hint: "tools.hintZoom" },
  { id: "text", label: "tools.text", key: "T", code: "KeyT", hint: "tools.hintText" },
  { id: "arrow", label: "tools.arrow", key: "A", code: "KeyA", hint: "tools.hintArrow" },
  { id: "pen", label: "tools.pen", key: "P", code: "KeyP", hint: "tools.hintPen" },
  { id: "shape", label: "tools.shape", key: "S", code: "KeyS", hint: "tools.hintShape" },
  { id: "highlight", label: "tools.highlight", key: "H", code: "KeyH", hint: "tools.hintHighlight" },
  { id: "spotlight", label: "tools.spotlight", key: "L", code: "KeyL", hint: "tools.hintSpotlight" },
  { id: "mask", label: "tools.mask", key: "M", code: "KeyM", hint: "tools.hintMask" },
]);

export const CROP_MODE = Object.freeze({ key: "R", code: "KeyR", label: "tools.crop", tip: "tools.cropTip" });

const byCode = new Map(TOOLS.map((t) => [t.code, t.id]));
export function toolForCode(code) {
  return byCode.get(code) ?? null;
}

const row = (keys, label) => ({ keys, label });
export const SHORTCUTS = Object.freeze([
  {
    group: "shortcuts.groupRecording",
    rows: [row("Ctrl+Shift+R", "shortcuts.startRecording"), row("Ctrl+Shift+X", "shortcuts.stopRecording"), row("Esc", "shortcuts.cancelRegion")],
  },
  {
    group: "shortcuts.groupPlayback",
    rows: [
      row("Space", "shortcuts.playPause"),
      row("← →", "shortcuts.scrub"),
      row(", .", "shortcuts.stepFrame"),
      row("Home", "shortcuts.jumpStart"),
      row("End", "shortcuts.jumpEnd"),
      row("I", "shortcuts.trimStart"),
      row("O", "shortcuts.trimEnd"),
    ],
  },
  {
    group: "shortcuts.groupTools",
    rows: [
      row("V", "shortcuts.toolSelect"),
      row("Z", "shortcuts.toolZoom"),
      row("R", "shortcuts.toolCrop"),
      row("T", "shortcuts.toolText"),
      row("A", "shortcuts.toolArrow"),
      row("P", "shortcuts.toolPen"),
      row("S", "shortcuts.toolShape"),
      row("H", "shortcuts.toolHighlight"),
      row("L", "shortcuts.toolSpotlight"),
      row("M", "shortcuts.toolMask"),
    ],
  },
  { group: "shortcuts.groupInsert", rows: [row("X", "shortcuts.speedUp"), row("C", "shortcuts.cut")] },
  {
    group: "shortcuts.groupEditing",
    rows: [
      row("Ctrl+Z", "shortcuts.undo"),
      row("Ctrl+Y", "shortcuts.redo"),
      row("Ctrl+D", "shortcuts.duplicate"),
      row("Ctrl+C", "shortcuts.copy"),
      row("Ctrl+V", "shortcuts.paste"),
      row("Ctrl+]", "shortcuts.bringForward"),
      row("Ctrl+[", "shortcuts.sendBackward"),
      row("Del", "shortcuts.deleteSelection"),
      row("Enter", "shortcuts.typeText"),
      row("Shift+Enter", "shortcuts.newLine"),
      row("← → ↑ ↓", "shortcuts.nudge"),
      row("Esc", "shortcuts.clearSelection"),
    ],
  },
  {
    group: "shortcuts.groupProject",
    rows: [row("Ctrl+O", "shortcuts.openProject"), row("Ctrl+S", "shortcuts.saveProject"), row("Ctrl+E", "common.export"), row("?", "shortcuts.keyboardShortcuts")],
  },
  {
    group: "shortcuts.groupWorkspace",
    rows: [
      row("Ctrl+K", "shortcuts.searchEveryAction"),
      row("Ctrl+,", "settings.title"),
      row("Ctrl+1", "shortcuts.showTools"),
      row("Ctrl+2", "shortcuts.showInspector"),
      row("Ctrl+3", "shortcuts.showTimeline"),
      row("Ctrl+0", "shortcuts.resetLayout"),
      row("G", "shortcuts.compositionGuides"),
      row("Ctrl+Wheel", "shortcuts.zoomTimeline"),
      row("Alt", "shortcuts.skipSnapping"),
    ],
  },
]);
