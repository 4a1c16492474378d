// The page's panels and dialogs (export, palette, welcome, source picker, settings) and the long
// jobs they show as running. `isModal` is true while one of the dialogs is open.
import { signals } from "./signals.js";

export function createPanelsStore() {
  const s = signals({
    showExport: false,
    showPalette: false,
    showWelcome: false,
    showSource: false,
    coachRecord: false,
    coachPos: { x: 0, y: 0 },
    settingsTab: null,
    sources: { displays: [], windows: [] },
    sourceTab: "display",
    recordMode: "region",
    recoveryBytes: null,
    clearingStorage: false,
    translating: false,
    exportingTutorial: false,
    testingAi: false,
  });
  s.showShortcuts = () => s.settingsTab() !== null;
  s.setShowShortcuts = (v) => {
    const on = typeof v === "function" ? v(s.showShortcuts()) : v;
    s.setSettingsTab(on ? "shortcuts" : null);
  };
  s.isModal = () => s.showExport() || s.showWelcome() || s.settingsTab() !== null || s.showPalette() || s.showSource();
  return s;
}
