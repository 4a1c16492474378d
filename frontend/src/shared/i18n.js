// Interface texts: the current language, key lookup with placeholders and plural choice, formatters.
import { createSignal, createRoot } from "solid-js";
import { brand, storageKey } from "./brand.js";
import { readEntry, writeEntry, removeEntry } from "./storage.js";
import enUS from "./locales/en-US.json";
import zhCN from "./locales/zh-CN.json";
import zhTW from "./locales/zh-TW.json";
import jaJP from "./locales/ja-JP.json";
import koKR from "./locales/ko-KR.json";
import esES from "./locales/es-ES.json";
import deDE from "./locales/de-DE.json";

export const SUPPORTED_LOCALES = Object.freeze(["en-US", "zh-CN", "zh-TW", "ja-JP", "ko-KR", "es-ES", "de-DE"]);
export const CATALOGUES = Object.freeze({
  "en-US": enUS,
  "zh-CN": zhCN,
  "zh-TW": zhTW,
  "ja-JP": jaJP,
  "ko-KR": koKR,
  "es-ES": esES,
  "de-DE": deDE,
});
export const FALLBACK_LOCALE = SUPPORTED_LOCALES.includes(brand.defaultLocale) ? brand.defaultLocale : "en-US";

const PLACEHOLDER = /\{\s*([A-Za-z_][A-Za-z0-9_]*)\s*\}/g;

// A parameter may be a function (a localized text or number): it is read when the text is made.
export function fillPlaceholders(text, params) {
  return text.replace(PLACEHOLDER, (whole, name) => {
    if (!Object.prototype.hasOwnProperty.call(params, name) || params[name] === undefined) return whole;
    const value = params[name];
    return String(typeof value === "function" ? value() : value);
  });
}

/** One browser language entry mapped to a supported tag, or null. */
export function mapLanguage(entry) {
  if (typeof entry !== "string" || !entry) return null;
  if (SUPPORTED_LOCALES.includes(entry)) return entry;
  const lower = entry.toLowerCase();
  const dash = lower.indexOf("-");
  const base = dash < 0 ? lower : lower.slice(0, dash);
  const rest = dash < 0 ? "" : lower.slice(dash + 1);
  switch (base) {
    case "en":
      return "en-US";
    case "zh":
      return rest.includes("hant") || /^(tw|hk|mo)/.test(rest) ? "zh-TW" : "zh-CN";
    case "ja":
      return "ja-JP";
    case "ko":
      return "ko-KR";
    case "es":
      return "es-ES";
    case "de":
      return "de-DE";
    default:
      return null;
  }
}

export function pickSystemLanguage(list) {
  for (const entry of list ?? []) {
    const tag = mapLanguage(entry);
    if (tag) return tag;
  }
  return FALLBACK_LOCALE;
}

function browserLanguages() {
  if (typeof navigator === "undefined") return [];
  return navigator.languages?.length ? navigator.languages : [navigator.language];
}

function readPreference() {
  const stored = readEntry(storageKey("locale"));
  if (stored !== null) return stored === "system" || SUPPORTED_LOCALES.includes(stored) ? stored : "system";
  const legacyKey = `${brand.legacyStoragePrefix}-locale`;
  const legacy = readEntry(legacyKey);
  if (legacy !== null && SUPPORTED_LOCALES.includes(legacy)) {
    writeEntry(storageKey("locale"), legacy);
    removeEntry(legacyKey);
    return legacy;
  }
  return "system";
}

const state = createRoot(() => {
  const [preference, setPreferenceSignal] = createSignal(readPreference());
  const [systemLanguage, setSystemLanguage] = createSignal(pickSystemLanguage(browserLanguages()));
  if (typeof window !== "undefined") {
    window.addEventListener("languagechange", () => setSystemLanguage(pickSystemLanguage(browserLanguages())));
  }
  const current = () => (preference() === "system" ? systemLanguage() : preference());
  return { preference, setPreferenceSignal, systemLanguage, current };
});

export const currentLocale = state.current;
export const localePreference = state.preference;

let formatters = new Map();

export function textDirection() {
  return "ltr";
}

export function applyDocumentLanguage() {
  if (typeof document === "undefined") return;
  document.documentElement.setAttribute("lang", currentLocale());
  document.documentElement.setAttribute("dir", textDirection());
}

export function setLocalePreference(value) {
  const next = value === "system" || SUPPORTED_LOCALES.includes(value) ? value : "system";
  state.setPreferenceSignal(next);
  writeEntry(storageKey("locale"), next);
  formatters = new Map();
  applyDocumentLanguage();
}

function lookup(catalogue, key) {
  if (!catalogue) return undefined;
  const dot = key.indexOf(".");
  if (dot < 0) return undefined;
  const section = catalogue[key.slice(0, dot)];
  const text = section ? section[key.slice(dot + 1)] : undefined;
  return typeof text === "string" ? text : undefined;
}

function find(key, locale) {
  return lookup(CATALOGUES[locale], key) ?? lookup(CATALOGUES[FALLBACK_LOCALE], key);
}

function pluralCategory(locale, count) {
  try {
    return new Intl.PluralRules(locale).select(count);
  } catch {
    return "other";
  }
}

function resolveText(key, params, locale) {
  if (typeof params.count === "number") {
    const category = pluralCategory(locale, params.count);
    const text = find(`${key}_${category}`, locale) ?? find(`${key}_other`, locale);
    if (text !== undefined) return text;
  }
  return find(key, locale);
}

export function translate(key, params) {
  const all = { product: brand.productName, company: brand.companyName, ...(params ?? {}) };
  const locale = currentLocale();
  const text = resolveText(key, all, locale);
  return text === undefined ? key : fillPlaceholders(text, all);
}

export function translateOr(key, fallback, params) {
  const all = { product: brand.productName, company: brand.companyName, ...(params ?? {}) };
  const text = resolveText(key, all, currentLocale());
  return fillPlaceholders(text === undefined ? String(fallback) : text, all);
}

function cached(kind, locale, options, make) {
  const id = `${kind}|${locale}|${JSON.stringify(options)}`;
  let f = formatters.get(id);
  if (!f) {
    f = make();
    formatters.set(id, f);
  }
  return f;
}

/** With `grouping` off, thousands are not set apart (sizes such as "1024.0 MB"). */
export function formatNumber(value, digits = 0, { grouping = true } = {}) {
  const locale = currentLocale();
  const options = { minimumFractionDigits: digits, maximumFractionDigits: digits, ...(grouping ? {} : { useGrouping: false }) };
  const f = cached("number", locale, options, () => new Intl.NumberFormat(locale, options));
  return f.format(Number.isFinite(value) ? value : 0);
}

/** A number with as many fraction digits as it has, up to two, in the current language (1.5 reads 1,5). */
export function formatDecimal(value) {
  const locale = currentLocale();
  const options = { maximumFractionDigits: 2, useGrouping: false };
  return cached("decimal", locale, options, () => new Intl.NumberFormat(locale, options)).format(Number.isFinite(value) ? value : 0);
}

/** The current language's decimal mark ("." or ","). */
export function decimalMark() {
  return formatNumber(1.5, 1).replace(/[0-9]/g, "") || ".";
}

/** A number with one decimal and the seconds sign, in the current language ("7.9s", "7,9s"). */
export function formatSeconds(value, digits = 1) {
  return `${formatNumber(value, digits)}s`;
}

/** A factor with one decimal and the times sign ("1.8×", "1,8×"). */
export function formatTimes(value, digits = 1) {
  return `${formatNumber(value, digits)}×`;
}

/**
 * A text that is made again in the current language each time it is read: a function of no
 * arguments. Its parameters are taken now; numbers among them stay numbers until it is read.
 */
export function localized(key, params) {
  const all = { ...(params ?? {}) };
  return () => translate(key, all);
}

/**
 * A number that reads in the current language each time a text is made with it: with exactly
 * `digits` fraction digits, or without `digits` with as many as it has, up to two (1.5 reads 1,5).
 */
export function localNumber(value, digits = null) {
  return digits === null ? () => formatDecimal(value) : () => formatNumber(value, digits);
}

/** A text value that may be a localized text (a function) or a plain string. */
export function readText(value) {
  return typeof value === "function" ? value() : value;
}

const KEY_NAMES = Object.freeze({ Ctrl: "shortcuts.keyCtrl", Shift: "shortcuts.keyShift", Enter: "shortcuts.keyEnter" });

/** One key's name as the current language writes it (Strg, Umschalt in German). */
export function keyName(key) {
  const text = KEY_NAMES[key];
  return text ? translate(text) : key;
}

/** A key combination such as "Ctrl+Shift+Z" with each key named in the current language. */
export function formatKeys(keys) {
  if (!keys) return keys;
  return String(keys).split("+").map(keyName).join("+");
}

export const TIME_UNITS = Object.freeze({
  second: 1000,
  minute: 60000,
  hour: 3600000,
  day: 86400000,
  week: 604800000,
  month: 2592000000,
  year: 31536000000,
});

export function formatRelativeTime(time, unit = "minute", now = Date.now()) {
  const known = Object.prototype.hasOwnProperty.call(TIME_UNITS, unit);
  const length = known ? TIME_UNITS[unit] : TIME_UNITS.second;
  const wordUnit = known ? unit : "second";
  const at = time instanceof Date ? time.getTime() : Number(time);
  const amount = Math.round((at - now) / length);
  const locale = currentLocale();
  const f = cached("relative", locale, { numeric: "auto" }, () => new Intl.RelativeTimeFormat(locale, { numeric: "auto" }));
  return f.format(amount === 0 ? 0 : amount, wordUnit);
}

export function languageName(tag) {
  try {
    const name = new Intl.DisplayNames([tag], { type: "language" }).of(tag);
    return name && name !== tag ? name : tag;
  } catch {
    return tag;
  }
}

/** [before, after] the first occurrence of marker, or [text, ""]. */
export function splitAt(text, marker) {
  const i = text.indexOf(marker);
  return i < 0 ? [text, ""] : [text.slice(0, i), text.slice(i + marker.length)];
}

applyDocumentLanguage();
