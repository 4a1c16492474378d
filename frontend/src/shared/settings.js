// The settings store: every user setting and layout flag as a reactive value kept in local storage.
import { createSignal, createRoot } from "solid-js";
import { brand, storageKey } from "./brand.js";
import { readEntry, writeEntry, removeEntry } from "./storage.js";
import { addressSwitch } from "./bridge.js";
import { invokeCommand, reportQuietly, quietly } from "./commands.js";

/** Moves every "mirel-" entry to "tarno-" (the newer key wins), once per page load. */
export function migrateLegacyKeys() {
  try {
    const old = `${brand.legacyStoragePrefix}-`;
    const keys = [];
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i);
      if (k && k.startsWith(old)) keys.push(k);
    }
    for (const k of keys) {
      const target = `${brand.storagePrefix}-${k.slice(old.length)}`;
      if (localStorage.getItem(target) === null) localStorage.setItem(target, localStorage.getItem(k));
      localStorage.removeItem(k);
    }
  } catch (e) {
    reportQuietly("stored settings' move to the new names", e);
  }
}

function jsonKind(v) {
  if (v === null) return "null";
  if (Array.isArray(v)) return "object";
  return typeof v;
}

export function readStored(key, fallback) {
  const text = readEntry(storageKey(`pref:${key}`));
  if (text === null) return fallback;
  try {
    const value = JSON.parse(text);
    if (fallback === null) return value;
    return jsonKind(value) === jsonKind(fallback) ? value : fallback;
  } catch {
    return fallback;
  }
}

/** A reactive setting: read by calling it; `set(v)`, `reset()`. `options.persist` false keeps it in memory. */
export function storedSetting(key, fallback, options = {}) {
  const persist = options.persist !== false;
  const normalise = options.normalise ?? ((v) => v);
  const [value, setValue] = createSignal(persist ? readStored(key, fallback) : fallback, { equals: false });
  const read = () => value();
  read.key = key;
  read.defaultValue = fallback;
  read.set = (next) => {
    const v = normalise(next);
    setValue(() => v);
    if (persist) writeEntry(storageKey(`pref:${key}`), JSON.stringify(v));
    options.onSet?.(v);
    return v;
  };
  read.reset = () => read.set(fallback);
  return read;
}

function pushPref(key, value) {
  invokeCommand("set_pref", { key, value }).catch(quietly(`set_pref ${key}`));
}

/** A stored setting whose changes also reach the core through set_pref. */
export function mirroredSetting(key, fallback, options = {}) {
  return storedSetting(key, fallback, {
    ...options,
    onSet: (v) => {
      pushPref(key, v);
      options.onSet?.(v);
    },
  });
}

export const clampRound = (lo, hi) => (v) => Math.round(Math.min(hi, Math.max(lo, Number(v) || 0)));

function legacyCursorDefault() {
  const text = readEntry(storageKey("pref:capture-cursor"));
  if (text === null) return "smooth";
  try {
    const v = JSON.parse(text);
    if (v === true) return "show";
    if (v === false) return "hide";
  } catch {
    // fall through
  }
  return "smooth";
}

export const FPS_OPTIONS = Object.freeze([
  { value: 24, label: "record.fps24", tip: "record.fps24Tip" },
  { value: 30, label: "record.fps30", tip: "record.fps30Tip" },
  { value: 60, label: "record.fps60", tip: "record.fps60Tip" },
]);
export const ZOOM_OPTIONS = Object.freeze([
  { value: 1, label: "record.off" },
  { value: 1.5, label: "record.zoom15" },
  { value: 1.8, label: "record.zoom18" },
  { value: 2.5, label: "record.zoom25" },
  { value: 3, label: "record.zoom3" },
]);
export const COUNTDOWN_OPTIONS = Object.freeze([
  { value: 0, label: "record.countdownNone" },
  { value: 3, label: "record.countdown3" },
  { value: 5, label: "record.countdown5" },
  { value: 10, label: "record.countdown10" },
]);

/** The nearest of `values`; on a tie the earlier one. */
export function snapToList(value, values) {
  let best = values[0];
  for (const v of values) if (Math.abs(v - value) < Math.abs(best - value)) best = v;
  return best;
}

// `swatch`: the background, panel and text colours its settings card shows.
export const THEMES = Object.freeze([
  { id: "mono-dark", scheme: "dark", label: "theme.monoDark", swatch: ["#08080a", "#16161a", "#f5f5f6"] },
  { id: "mono-light", scheme: "light", label: "theme.monoLight", swatch: ["#ececf0", "#ffffff", "#141417"] },
  { id: "graphite", scheme: "dark", label: "theme.graphite", swatch: ["#0f1215", "#1b2025", "#eaedf0"] },
  { id: "paper", scheme: "light", label: "theme.paper", swatch: ["#e9e5dc", "#f7f5f0", "#28261f"] },
  { id: "midnight", scheme: "dark", label: "theme.midnight", swatch: ["#060910", "#111722", "#e8edf5"] },
]);
const themeIds = new Set(THEMES.map((t) => t.id));

function createStore() {
  migrateLegacyKeys();

  // The API key lives only in memory; a legacy stored value is handed to the core once and removed.
  const legacyKeyEntry = storageKey("pref:ai-api-key");
  const legacyKey = readStored("ai-api-key", "");
  removeEntry(legacyKeyEntry);

  const settings = {
    captureFps: storedSetting("capture-fps", 60),
    cursorMode: storedSetting("cursor-mode", legacyCursorDefault()),
    recordMic: storedSetting("record-mic", false),
    micDevice: storedSetting("mic-device", null),
    recordSystem: storedSetting("record-system", false),
    recordCamera: storedSetting("record-camera", false),
    cameraDevice: storedSetting("camera-device", null),
    countdown: storedSetting("countdown", 3),
    recordZoom: storedSetting("record-zoom", 1.8),
    dndMode: storedSetting("dnd-mode", false),
    newClicks: storedSetting("new-clicks", true),
    newKeys: storedSetting("new-keys", true),
    newFrame: storedSetting("new-frame", "subtle"),
    newDenoise: storedSetting("new-denoise", true),
    snapping: storedSetting("snapping", true),
    hints: storedSetting("hints", true),
    reduceMotion: storedSetting("reduce-motion", false, {
      onSet: (v) => document.documentElement.setAttribute("data-motion", v ? "reduced" : ""),
    }),
    exportFormat: storedSetting("export-format", "gif"),
    exportAdvanced: storedSetting("export-advanced", false),
    loop: storedSetting("loop", false),
    previewRate: storedSetting("preview-rate", 1),
    captionLanguage: storedSetting("caption-language", "auto"),
    captionModel: storedSetting("caption-model", "small"),
    captionPrompt: storedSetting("caption-prompt", ""),
    aiBaseUrl: mirroredSetting("ai-base-url", ""),
    // Whether the core holds a key: the page never gets the key back, so it remembers only that.
    aiKeyStored: storedSetting("ai-key-stored", false),
    aiApiKey: mirroredSetting("ai-api-key", "", { persist: false, onSet: (v) => settings.aiKeyStored.set(v !== "") }),
    aiModel: mirroredSetting("ai-model", ""),
    aiTranslateTarget: storedSetting("ai-translate-target", "English"),
    teleprompterScript: storedSetting("teleprompter-script", ""),
    teleprompterFont: storedSetting("teleprompter-font", 30),
    teleprompterSpeed: storedSetting("teleprompter-speed", 60),
    exportGif: storedSetting("export-gif", null),
    exportMp4: storedSetting("export-mp4", null),
  };

  const layoutFlags = {
    railCompact: storedSetting("rail-compact", false),
    railOpen: storedSetting("rail-open", true),
    panelLarge: storedSetting("panel-large", false),
    inspectorOpen: storedSetting("inspector-open", true),
    inspectorW: storedSetting("inspector-w", 312, { normalise: clampRound(260, 520) }),
    timelineOpen: storedSetting("timeline-open", true),
    timelineH: storedSetting("timeline-h", 300, { normalise: clampRound(132, 560) }),
    compactNotes: storedSetting("compact-notes", false),
    guides: storedSetting("guides", false),
    safeArea: storedSetting("safe-area", false),
    filmstrip: storedSetting("filmstrip", true),
  };
  const layout = {
    setInspectorWidth: (px) => layoutFlags.inspectorW.set(px),
    setTimelineHeight: (px) => layoutFlags.timelineH.set(px),
    reset: () => Object.values(layoutFlags).forEach((f) => f.reset()),
  };

  const sectionMap = storedSetting("sections", {});
  const sections = {
    isOpen: (id, defaultOpen = true) => {
      const v = sectionMap()[id];
      return typeof v === "boolean" ? v : defaultOpen;
    },
    toggle: (id, defaultOpen = true) => {
      const next = !sections.isOpen(id, defaultOpen);
      sectionMap.set({ ...sectionMap(), [id]: next });
      return next;
    },
    clearPrefix: (prefix) => {
      const kept = Object.fromEntries(Object.entries(sectionMap()).filter(([id]) => !id.startsWith(prefix)));
      sectionMap.set(kept);
    },
  };

  // Stored AI settings reach the core at load, before any view asks.
  for (const s of [settings.aiBaseUrl, settings.aiModel]) if (s() !== "") pushPref(s.key, s());
  if (typeof legacyKey === "string" && legacyKey !== "") {
    pushPref("ai-api-key", legacyKey);
    settings.aiKeyStored.set(true);
  }

  return { settings, layoutFlags, layout, sections };
}

export const { settings, layoutFlags, layout, sections } = createRoot(createStore);

/** Replaces stored recording choices that are not on their lists (done once by the editor page). */
export function snapRecordingSettings() {
  const lists = [
    [settings.captureFps, FPS_OPTIONS],
    [settings.recordZoom, ZOOM_OPTIONS],
    [settings.countdown, COUNTDOWN_OPTIONS],
  ];
  for (const [setting, options] of lists) {
    const values = options.map((o) => o.value);
    if (!values.includes(setting())) setting.set(snapToList(setting(), values));
  }
}

// --- plain flags -----------------------------------------------------------------------------------

export const flags = {
  get: (name) => readEntry(storageKey(name)),
  set: (name, text) => writeEntry(storageKey(name), String(text)),
  remove: (name) => removeEntry(storageKey(name)),
};

export const RECENTS_LIMIT = 6;

// --- themes ----------------------------------------------------------------------------------------

export function storedThemeChoice() {
  const v = flags.get("theme");
  return v === "system" || themeIds.has(v) ? v : "mono-dark";
}

export function resolveTheme(choice) {
  const forced = addressSwitch("theme");
  if (forced && themeIds.has(forced)) return forced;
  if (choice === "system") {
    try {
      return matchMedia("(prefers-color-scheme: dark)").matches ? "mono-dark" : "mono-light";
    } catch {
      return "mono-dark";
    }
  }
  return themeIds.has(choice) ? choice : "mono-dark";
}

export function applyTheme(choice) {
  flags.set("theme", choice);
  const id = resolveTheme(choice);
  document.documentElement.setAttribute("data-theme", id);
  return id;
}

export function applyStoredTheme() {
  const id = resolveTheme(storedThemeChoice());
  document.documentElement.setAttribute("data-theme", id);
  document.documentElement.setAttribute("data-motion", settings.reduceMotion() ? "reduced" : "");
  return id;
}
