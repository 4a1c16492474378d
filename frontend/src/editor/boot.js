// Start-up of the editor page: the engine wait, the splash, the welcome with its coach mark, the
// workspace shortcuts and the address switches of a simulated page.
//
// Adds: connectEngine, dismissWelcome, hideSplash, maybeShowWelcome, onWorkspaceKey, openDemo,
//   productName, start.
// Uses: controller.js send; project.js checkForUpdate, loadRecents; take.js loadFinishedClip;
//   recording.js startRecord; keys.js installGlobalHandlers, keyOutOfTurn; refs.js el;
//   ornaments.js startOrnamentClock; and the controller's state.
import {
  invokeCommand, connectEngine, simulated, hasAddressSwitch, applyStoredTheme, markPaintMode, flags, layout, layoutFlags, translate,
  brand, localized, reportQuietly, quietly,
} from "../shared/index.js";
import { startOrnamentClock } from "./ornaments.js";

export const SPLASH_REMOVE_MS = 300;

export function hideSplash() {
  const splash = document.getElementById("splash");
  if (!splash || splash.classList.contains("hide")) return;
  splash.classList.add("hide");
  setTimeout(() => splash.remove(), SPLASH_REMOVE_MS);
}

export function installBoot(c) {
  c.hideSplash = hideSplash;

  c.connectEngine = () =>
    connectEngine({
      onReady: (answer) => {
        // Port 0: a core without a live-preview server.
        if (answer && typeof answer === "object" && (simulated || answer.port > 0)) c.preview.connect(answer.port, answer.token);
        c.maybeShowWelcome();
      },
      onStatus: (key, params) => c.setStatus(localized(key, params)),
      hideSplash,
      onHealth: (gpuOk) => c.setGpuLost(!gpuOk),
      onRecovery: (seconds) => c.setRecoverable(typeof seconds === "number" && seconds > 0 ? seconds : null),
    });

  c.maybeShowWelcome = async () => {
    if (simulated && (hasAddressSwitch("nowelcome") || hasAddressSwitch("demo"))) {
      flags.set("seen-welcome", "1");
      return;
    }
    if (flags.get("seen-welcome") !== null) return;
    let stored = "";
    try {
      stored = await invokeCommand("get_pref", { key: "seen_welcome" });
    } catch (e) {
      reportQuietly("get_pref seen_welcome", e);
      stored = "";
    }
    if (stored !== null && stored !== undefined && String(stored) !== "") return;
    c.setShowWelcome(true);
  };

  c.dismissWelcome = (showCoach) => {
    flags.set("seen-welcome", "1");
    invokeCommand("set_pref", { key: "seen_welcome", value: "1" }).catch(quietly("set_pref seen_welcome"));
    c.setShowWelcome(false);
    const button = c.el.recordBtn;
    if (showCoach && button?.isConnected) {
      const r = button.getBoundingClientRect();
      c.setCoachPos({ x: r.left, y: r.bottom });
      c.setCoachRecord(true);
    }
  };

  // Ctrl+K, Ctrl+",", Ctrl+1/2/3/0 (window, capture phase).
  c.onWorkspaceKey = (e) => {
    const ctrl = e.ctrlKey || e.metaKey;
    if (!ctrl || e.altKey || c.keyOutOfTurn(e)) return;
    // The recording overlay covers everything: no dialog may open unseen behind it.
    if (c.recordPhase() === "active") return;
    if (e.code === "KeyK" && !e.shiftKey) {
      e.preventDefault();
      c.setShowPalette(!c.showPalette());
      return;
    }
    if (e.code === "Comma" && !e.shiftKey) {
      e.preventDefault();
      c.setSettingsTab(c.settingsTab() === null ? "general" : null);
      return;
    }
    if (c.isModal() || e.shiftKey) return;
    const flag = { Digit1: layoutFlags.railOpen, Digit2: layoutFlags.inspectorOpen, Digit3: layoutFlags.timelineOpen }[e.code];
    if (flag) {
      e.preventDefault();
      flag.set(!flag());
    } else if (e.code === "Digit0") {
      e.preventDefault();
      layout.reset();
    }
  };

  // The mount order: theme, page-wide handlers, preview listeners, the engine, recents, the update.
  c.start = async () => {
    applyStoredTheme();
    markPaintMode();
    startOrnamentClock(c);
    c.installGlobalHandlers();
    c.preview.onAspectChange((aspect) => c.setFrameAspect(aspect));
    c.preview.onSizeChange((width) => c.setSourceWidth(width));
    await c.connectEngine();
    c.loadRecents();
    await c.checkForUpdate();
    if (simulated && hasAddressSwitch("demo")) await c.openDemo();
  };

  c.openDemo = async () => {
    flags.set("seen-welcome", "1");
    invokeCommand("set_pref", { key: "seen_welcome", value: "1" }).catch(quietly("set_pref seen_welcome"));
    c.setShowWelcome(false);
    c.setCoachRecord(false);
    try {
      const summary = await c.send("recover_session", {});
      c.setRecoverable(null);
      await c.loadFinishedClip(summary);
    } catch (e) {
      console.warn("[mock] demo load failed", e);
      return;
    }
    if (hasAddressSwitch("export")) c.setShowExport(true);
    if (hasAddressSwitch("record")) c.startRecord?.();
  };

  c.productName = brand.productName;
}
