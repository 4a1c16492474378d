// Start-up of the editor page: the engine wait, the splash, the welcome with its coach mark, the
// workspace shortcuts and the address switches of a simulated page.
//
// Members: connectEngine, dismissWelcome, hideSplash, maybeShowWelcome, onWorkspaceKey, openDemo,
//   productName, start.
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

/** Start-up. */
export function createBoot({ engine, take, playback, panels, refs, keys, recording, project }) {
  const boot = {};
  addBoot({ engine, take, playback, panels, refs, keys, recording, project, boot });
  return boot;
}

function addBoot(deps) {
  const { boot, engine, keys, panels, project, recording, refs, take } = deps;
  boot.hideSplash = hideSplash;

  boot.connectEngine = () =>
    connectEngine({
      onReady: (answer) => {
        // Port 0: a core without a live-preview server.
        if (answer && typeof answer === "object" && (simulated || answer.port > 0)) engine.preview.connect(answer.port, answer.token);
        boot.maybeShowWelcome();
      },
      onStatus: (key, params) => engine.setStatus(localized(key, params)),
      hideSplash,
      onHealth: (gpuOk) => engine.setGpuLost(!gpuOk),
      onRecovery: (seconds) => engine.setRecoverable(typeof seconds === "number" && seconds > 0 ? seconds : null),
    });

  boot.maybeShowWelcome = async () => {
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
    panels.setShowWelcome(true);
  };

  boot.dismissWelcome = (showCoach) => {
    flags.set("seen-welcome", "1");
    invokeCommand("set_pref", { key: "seen_welcome", value: "1" }).catch(quietly("set_pref seen_welcome"));
    panels.setShowWelcome(false);
    const button = refs.el.recordBtn;
    if (showCoach && button?.isConnected) {
      const r = button.getBoundingClientRect();
      panels.setCoachPos({ x: r.left, y: r.bottom });
      panels.setCoachRecord(true);
    }
  };

  // Ctrl+K, Ctrl+",", Ctrl+1/2/3/0 (window, capture phase).
  boot.onWorkspaceKey = (e) => {
    const ctrl = e.ctrlKey || e.metaKey;
    if (!ctrl || e.altKey || keys.keyOutOfTurn(e)) return;
    // The recording overlay covers everything: no dialog may open unseen behind it.
    if (recording.recordPhase() === "active") return;
    if (e.code === "KeyK" && !e.shiftKey) {
      e.preventDefault();
      panels.setShowPalette(!panels.showPalette());
      return;
    }
    if (e.code === "Comma" && !e.shiftKey) {
      e.preventDefault();
      panels.setSettingsTab(panels.settingsTab() === null ? "general" : null);
      return;
    }
    if (panels.isModal() || e.shiftKey) return;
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
  boot.start = async () => {
    applyStoredTheme();
    markPaintMode();
    startOrnamentClock(deps);
    keys.installGlobalHandlers();
    engine.preview.onAspectChange((aspect) => take.setFrameAspect(aspect));
    engine.preview.onSizeChange((width) => take.setSourceWidth(width));
    await boot.connectEngine();
    project.loadRecents();
    await project.checkForUpdate();
    if (simulated && hasAddressSwitch("demo")) await boot.openDemo();
  };

  boot.openDemo = async () => {
    flags.set("seen-welcome", "1");
    invokeCommand("set_pref", { key: "seen_welcome", value: "1" }).catch(quietly("set_pref seen_welcome"));
    panels.setShowWelcome(false);
    panels.setCoachRecord(false);
    try {
      const summary = await take.send("recover_session", {});
      engine.setRecoverable(null);
      await take.loadFinishedClip(summary);
    } catch (e) {
      console.warn("[mock] demo load failed", e);
      return;
    }
    if (hasAddressSwitch("export")) panels.setShowExport(true);
    if (hasAddressSwitch("record")) recording.startRecord?.();
  };

  boot.productName = brand.productName;
}
