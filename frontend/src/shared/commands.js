// The command client: core commands, core events and the framework's own calls, switched once at
// load between the desktop bridge and the in-page simulation of the core.
import { createSignal } from "solid-js";
import { unwrap } from "solid-js/store";
import { pageBridge, hasAddressSwitch } from "./bridge.js";
import { brand } from "./brand.js";

export const simulated = hasAddressSwitch("mock") || !pageBridge();

// The simulation is its own chunk, fetched only by a simulated page.
let simulationLoad = null;
let simulationModule = null;
export function loadSimulation() {
  simulationLoad ??= import("./sim/simulation.js").then((m) => (simulationModule = m));
  return simulationLoad;
}

/** The loaded simulation module (after `loadSimulation` has settled), else null. */
export function simulation() {
  return simulationModule;
}

function realBridge() {
  const bridge = pageBridge();
  if (!bridge) throw new Error("the desktop bridge is not available");
  return bridge;
}

export async function invokeCommand(name, args = {}) {
  if (!simulated) return realBridge().invoke(name, args ?? {});
  const sim = await loadSimulation();
  let answer;
  try {
    // The simulation copies what it is given, which a reactive store's value cannot be.
    answer = await sim.simulateCommand(name, unwrap(args ?? {}));
  } catch (e) {
    throw new Error(e instanceof Error ? e.message : String(e));
  }
  return answer === undefined ? null : structuredClone(answer);
}

const lastReported = new Map();

/**
 * Hands a failure that no one waits for to the program's log, as one line: `where` names what
 * failed, the error says why. A simulated page has no program: the line goes to the console.
 * The same failure again from the same place is written once. Never throws and never waits; a
 * failure to log is the one failure left unreported.
 */
export function reportQuietly(where, error) {
  try {
    const text = error instanceof Error ? error.message : String(error);
    // A poll that keeps failing the same way writes its line once.
    if (lastReported.get(where) === text) return;
    lastReported.set(where, text);
    if (simulated) console.warn(`${where}: ${text}`);
    else realBridge().invoke("log_page_failure", { where, error: text }).catch(() => {});
  } catch {
    // nowhere left to report to
  }
}

/** A rejection handler for a promise whose failure no one waits for: `.catch(quietly("what"))`. */
export const quietly = (where) => (error) => reportQuietly(where, error);

// The bridge hands listeners the whole event, {event, id, payload}; views want the payload.
function eventPayload(message) {
  return message !== null && typeof message === "object" && "payload" in message ? message.payload : message;
}

export async function listenEvent(name, handler) {
  if (!simulated) {
    const bridge = realBridge();
    const id = await bridge.listen(name, (message) => handler(eventPayload(message)));
    if (typeof id === "function") return id;
    return () => bridge.unlisten?.(name, id);
  }
  if (["captions-progress", "export-progress", "bundle-progress", "recording-warning", "tp://play", "tp://pause"].includes(name)) {
    const sim = await loadSimulation();
    return sim.simulatedCore.onProgress(name, handler);
  }
  if (name === "stop-hotkey") {
    const onKey = (e) => {
      if (e.ctrlKey && e.shiftKey && e.code === "KeyX") handler(null);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }
  return () => {};
}

// --- framework calls -----------------------------------------------------------------------------

const DEMO_HOME = "/home/demo";

// One file dialog at a time: the system's chooser can take seconds to come up, and a second request
// meanwhile answers as a cancelled dialog instead of stacking another. True while one is asked for
// or open, so the page can show that it waits.
const [fileDialogPending, setFileDialogPending] = createSignal(false);
export { fileDialogPending };

async function oneFileDialog(kind, options) {
  if (fileDialogPending()) return null;
  setFileDialogPending(true);
  try {
    return await realBridge().invoke(`plugin:dialog|${kind}`, { options });
  } finally {
    setFileDialogPending(false);
  }
}

export async function saveDialog(options = {}) {
  if (!simulated) return oneFileDialog("save", options);
  const core = (await loadSimulation()).simulatedCore;
  core.saveDialogs.push(structuredClone(options));
  // A queued answer stands for the user's choice: a path, or null for a cancelled dialog.
  if (core.saveAnswers.length) return core.saveAnswers.shift();
  const name = options.defaultPath;
  if (!name) return "untitled.gif";
  return name.startsWith("/") ? name : `${DEMO_HOME}/Videos/${name}`;
}

export async function openDialog(options = {}) {
  if (!simulated) return oneFileDialog("open", options);
  if (options.filters) return `${DEMO_HOME}/Pictures/Mountains at dawn.jpg`;
  return `${DEMO_HOME}/Videos/Demo Take${brand.projectExtension}`;
}

/** confirm(message, titleOrOptions): true when the OK button was chosen. */
export async function confirmDialog(message, titleOrOptions) {
  if (simulated) return (await loadSimulation()).simulatedCore.confirmAnswers.shift() ?? true;
  const options = typeof titleOrOptions === "string" ? { title: titleOrOptions } : { ...(titleOrOptions ?? {}) };
  const labelled = options.okLabel !== undefined || options.cancelLabel !== undefined;
  const answer = await realBridge().invoke("plugin:dialog|message", {
    message,
    title: options.title ?? brand.productName,
    kind: options.kind ?? "info",
    buttons: labelled ? "okCancel" : "yesNo",
    okLabel: options.okLabel ?? "Yes",
    cancelLabel: options.cancelLabel ?? "No",
  });
  return answer === true || answer === "ok" || answer === "yes";
}

/** An update handle {currentVersion, version, date, body, downloadAndInstall(onEvent)} or null. */
export async function checkForUpdate() {
  if (simulated) return null;
  const bridge = realBridge();
  const found = await bridge.invoke("plugin:updater|check", {});
  if (!found) return null;
  return {
    currentVersion: found.currentVersion,
    version: found.version,
    date: found.date,
    body: found.body,
    async downloadAndInstall(onEvent) {
      // Started {contentLength}, Progress {chunkLength}, Finished, sent as "updater-download".
      const id = await bridge.listen("updater-download", (e) => onEvent?.(eventPayload(e)));
      try {
        await bridge.invoke("plugin:updater|download_and_install", {});
      } finally {
        if (typeof id === "function") id();
        else bridge.unlisten?.("updater-download", id);
      }
    },
  };
}

export async function restartApp() {
  if (!simulated) await realBridge().invoke("plugin:process|restart", {});
}

/** Puts a text on the system clipboard; a failure rejects. */
export async function writeClipboardText(text) {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // some pages have no clipboard access through the API: fall back to a copy command
    }
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.append(area);
  area.select();
  const copied = document.execCommand("copy");
  area.remove();
  if (!copied) throw new Error("the clipboard refused the text");
}

export async function revealInFolder(paths) {
  if (simulated) return;
  const list = Array.isArray(paths) ? paths : [paths];
  await realBridge().invoke("plugin:opener|reveal_item_in_dir", { paths: list });
}

/** The main window's own operations: minimize, toggle_maximize, close, start_dragging, is_maximized. */
export async function windowCall(operation) {
  if (simulated) return operation === "is_maximized" ? false : null;
  return realBridge().invoke(`plugin:window|${operation}`, {});
}

export async function appVersion() {
  if (simulated) return "dev";
  return realBridge().invoke("plugin:app|version", {});
}

// --- waiting for the engine ------------------------------------------------------------------------

export const ENGINE_WAIT = Object.freeze({ attempts: 200, delayMs: 150 });

/**
 * Calls preview_port until the core answers. `hooks`: onReady(answer), onStatus(key, params),
 * hideSplash(), and the fire-and-forget health and recovery results (onHealth(gpuOk), onRecovery(v)).
 */
export async function connectEngine(hooks) {
  for (let attempt = 0; attempt < ENGINE_WAIT.attempts; attempt++) {
    try {
      const answer = await invokeCommand("preview_port", {});
      hooks.onReady?.(answer);
      hooks.onStatus?.("status.ready", {});
      hooks.hideSplash?.();
      invokeCommand("engine_health", {}).then(
        (h) => hooks.onHealth?.(!(h && h.gpu === false)),
        () => hooks.onHealth?.(true),
      );
      invokeCommand("check_recovery", {}).then(
        (r) => hooks.onRecovery?.(r),
        () => hooks.onRecovery?.(null),
      );
      return true;
    } catch (e) {
      const text = e instanceof Error ? e.message : String(e);
      if (!text.includes("engine-starting")) {
        hooks.onStatus?.("status.engineError", { error: text });
        hooks.hideSplash?.();
        return false;
      }
      await new Promise((r) => setTimeout(r, ENGINE_WAIT.delayMs));
    }
  }
  hooks.onStatus?.("error.engineFailed", {});
  hooks.hideSplash?.();
  return false;
}
