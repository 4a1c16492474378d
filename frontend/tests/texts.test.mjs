import { test, expectEqual, expectTrue, openHarness, openTakeOf } from "./support/registry.mjs";
import { readFileSync, readdirSync } from "node:fs";

const dir = new URL("../src/shared/locales/", import.meta.url).pathname;
const TAGS = ["en-US", "zh-CN", "zh-TW", "ja-JP", "ko-KR", "es-ES", "de-DE"];
const PLACEHOLDER = /\{\s*([A-Za-z_][A-Za-z0-9_]*)\s*\}/g;

function flatten(catalogue) {
  const out = {};
  for (const [section, keys] of Object.entries(catalogue)) {
    if (section === "_meta") continue;
    for (const [key, text] of Object.entries(keys)) out[`${section}.${key}`] = text;
  }
  return out;
}

test("catalogues: seven languages, the same keys, the same placeholders per key, no markup", async () => {
  expectEqual(readdirSync(dir).filter((f) => f.endsWith(".json")).sort(), TAGS.map((t) => `${t}.json`).sort(), "catalogue files");
  const cats = Object.fromEntries(TAGS.map((t) => [t, JSON.parse(readFileSync(`${dir}${t}.json`, "utf8"))]));
  const en = flatten(cats["en-US"]);
  const problems = [];
  for (const tag of TAGS) {
    const meta = cats[tag]._meta;
    if (meta?.locale !== tag || typeof meta.name !== "string" || meta.reviewed !== (tag === "en-US")) problems.push(`${tag}: bad _meta`);
    expectEqual(Object.keys(cats[tag]), Object.keys(cats["en-US"]), `${tag} section order`);
    const flat = flatten(cats[tag]);
    for (const key of Object.keys(en)) if (!(key in flat)) problems.push(`${tag}: missing ${key}`);
    for (const key of Object.keys(flat)) {
      if (!(key in en)) {
        problems.push(`${tag}: extra ${key}`);
        continue;
      }
      const text = flat[key];
      if (typeof text !== "string" || !text.trim()) problems.push(`${tag}: empty ${key}`);
      const want = [...en[key].matchAll(PLACEHOLDER)].map((m) => m[1]).sort();
      const got = [...text.matchAll(PLACEHOLDER)].map((m) => m[1]).sort();
      if (JSON.stringify(want) !== JSON.stringify(got)) problems.push(`${tag}: ${key} has {${got}} instead of {${want}}`);
      if (/<[a-z/]/i.test(text)) problems.push(`${tag}: ${key} looks like markup`);
      if (/_(zero|one|two|few|many|other)$/.test(key)) problems.push(`${tag}: plural-suffixed key ${key}`);
    }
  }
  expectTrue(problems.length === 0, problems.join("\n"));
});

test("translate: placeholders, brand parameters, fallback to English, then to the key", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(() => {
    const out = {};
    out.product = T.translate("error.engineFailed");
    out.unfilled = T.translate("status.engineError");
    out.filled = T.translate("status.engineError", { error: "boom" });
    out.blanks = T.fillPlaceholders("Hi { name }, {name}!", { name: "Ana" });
    out.zero = T.fillPlaceholders("{n} items", { n: 0 });
    out.missingKey = T.translate("nowhere.atAll");
    out.or = [T.translateOr("nowhere.tab", "{product} tab"), T.translateOr("common.close", "X")];
    T.setLocalePreference("de-DE");
    out.german = T.translate("common.cancel");
    // A key the German catalogue lacks falls back to English.
    delete T.CATALOGUES["de-DE"].common.copy;
    out.germanFallback = T.translate("common.copy");
    T.CATALOGUES["en-US"].common.items_one = "{count} item";
    T.CATALOGUES["en-US"].common.items_other = "{count} items";
    T.setLocalePreference("en-US");
    out.plural = [T.translate("common.items", { count: 1 }), T.translate("common.items", { count: 3 })];
    T.setLocalePreference("ja-JP");
    out.pluralJa = T.translate("common.items", { count: 1 });
    out.split = [T.splitAt("Press {keys} now", "{keys}"), T.splitAt("No marker", "{keys}")];
    return out;
  });
  expectEqual(got.product, "The engine did not start. Restart TARNO and try again.", "product filled");
  expectEqual([got.unfilled, got.filled], ["Engine error: {error}", "Engine error: boom"], "missing params stay");
  expectEqual([got.blanks, got.zero], ["Hi Ana, Ana!", "0 items"], "fill");
  expectEqual(got.missingKey, "nowhere.atAll", "unknown key");
  expectEqual(got.or, ["TARNO tab", "Close"], "translateOr");
  expectEqual([got.german, got.germanFallback], ["Abbrechen", "Copy"], "German and fallback");
  expectEqual(got.plural, ["1 item", "3 items"], "plural choice");
  expectEqual(got.pluralJa, "1 items", "Japanese has only the other form");
  expectEqual(got.split, [["Press ", " now"], ["No marker", ""]], "splitAt");
});

test("languages: browser language lists map to supported tags", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const cases = [
    [["fr-FR", "zh-HK"], "zh-TW"],
    [["zh-Hans-CN"], "zh-CN"],
    [["zh-Hant"], "zh-TW"],
    [["zh-MO"], "zh-TW"],
    [["zh"], "zh-CN"],
    [["pt-BR"], "en-US"],
    [["EN-gb"], "en-US"],
    [["de-AT", "ja"], "de-DE"],
    [["ko"], "ko-KR"],
    [["es-419"], "es-ES"],
    [["ja-JP"], "ja-JP"],
    [[], "en-US"],
  ];
  const got = await page.evaluate((c) => c.map(([list]) => T.pickSystemLanguage(list)), cases);
  cases.forEach(([list, want], i) => expectEqual(got[i], want, JSON.stringify(list)));
});

test("languages: the stored preference, the legacy key and the system language", async ({ page, url }) => {
  const start = async (entries, locale) => {
    const context = await page.context().browser().newContext({ locale });
    const p = await context.newPage();
    await p.goto(`${url}/t/blank.html`);
    await p.evaluate((e) => {
      localStorage.clear();
      for (const [k, v] of Object.entries(e)) localStorage.setItem(k, v);
    }, entries);
    await openHarness(p, url, "harness", "?mock");
    const r = await p.evaluate(() => [T.localePreference(), T.currentLocale(), document.documentElement.lang, localStorage.getItem("tarno-locale"), localStorage.getItem("mirel-locale")]);
    await context.close();
    return r;
  };
  expectEqual(await start({ "tarno-locale": "ko-KR" }, "de-DE"), ["ko-KR", "ko-KR", "ko-KR", "ko-KR", null], "stored tag");
  expectEqual(await start({ "tarno-locale": "klingon" }, "de-DE"), ["system", "de-DE", "de-DE", "klingon", null], "bad stored value");
  expectEqual(await start({ "mirel-locale": "ja-JP" }, "en-US"), ["ja-JP", "ja-JP", "ja-JP", "ja-JP", null], "legacy key moved");
  expectEqual(await start({}, "zh-TW"), ["system", "zh-TW", "zh-TW", null, null], "system language");
});

test("formatters: numbers, relative times, language names follow the current language", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(() => {
    const now = Date.UTC(2026, 0, 1);
    const en = [T.formatNumber(1234.5, 1), T.formatNumber(NaN, 2), T.formatRelativeTime(now - 3 * 60000, "minute", now), T.formatRelativeTime(now - 86400000, "day", now), T.formatRelativeTime(now + 5000, "fortnight", now)];
    T.setLocalePreference("de-DE");
    const de = [T.formatNumber(1234.5, 1), T.formatRelativeTime(now - 3 * 3600000, "hour", now)];
    return { en, de, names: ["ko-KR", "de-DE", "zh-TW"].map(T.languageName), dir: document.documentElement.dir };
  });
  expectEqual(got.en, ["1,234.5", "0.00", "3 minutes ago", "yesterday", "in 5 seconds"], "English");
  expectEqual(got.de, ["1.234,5", "vor 3 Stunden"], "German");
  expectTrue(got.names[0].startsWith("한국어"), `Korean name ${got.names[0]}`);
  expectTrue(got.names[1].startsWith("Deutsch"), `German name ${got.names[1]}`);
  expectEqual(got.dir, "ltr", "direction");
});

// The decimal mark and the names of Ctrl and Shift as each language's own tips write them.
const NUMBERS_AND_KEYS = [
  ["en-US", ".", "Ctrl", "Shift"],
  ["zh-CN", ".", "Ctrl", "Shift"],
  ["zh-TW", ".", "Ctrl", "Shift"],
  ["ja-JP", ".", "Ctrl", "Shift"],
  ["ko-KR", ".", "Ctrl", "Shift"],
  ["es-ES", ",", "Ctrl", "Mayús"],
  ["de-DE", ",", "Strg", "Umschalt"],
];

test("numbers and key caps follow the language: status line, status bar, timeline, title bar and palette", async ({ page, url }) => {
  await openTakeOf(page, url, 7.9);
  await page.evaluate(async () => {
    await E.clip.addZoomAt(1);
    await E.take.settled();
    // The summary line of the loaded take stays as it is while the language changes.
    await E.take.loadFinishedClip({ duration: 7.9, zooms: 1 });
    await E.take.settled();
  });
  const amount = await page.evaluate(() => E.take.zooms()[0].amount);
  for (const [tag, mark, ctrl, shift] of NUMBERS_AND_KEYS) {
    const got = await page.evaluate(async (tag) => {
      T.setLocalePreference(tag);
      E.selection.setSelZoom(0);
      E.panels.setShowPalette(true);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const text = (css) => document.querySelector(css)?.textContent.trim() ?? null;
      const rec = [...document.querySelectorAll(".palette-item")].find((li) => li.textContent.includes(T.translate("titlebar.newRecording")));
      const out = {
        status: text(".sb-text"),
        length: text(".statusbar .sb-item"),
        zoom: text(".tl-seg.zoom"),
        search: text(".tb-search .kbd"),
        palette: [...(rec?.querySelectorAll(".kbd") ?? [])].map((k) => k.textContent),
        summary: T.translate("status.recordingSummary", { duration: "{d}", zooms: "{z}" }),
      };
      E.panels.setShowPalette(false);
      return out;
    }, tag);
    const n = (s) => s.replace(".", mark);
    const [before, after] = got.summary.split("{d}");
    expectTrue(got.status.startsWith(before) && got.status.includes(`${n("7.9")}${after.split("{z}")[0]}`), `${tag}: status line ${got.status} (${got.summary})`);
    expectEqual(got.length, `${n("7.9")}s`, `${tag}: the take's length`);
    expectTrue(got.zoom?.includes(`${n(amount.toFixed(1))}×`), `${tag}: zoom block ${got.zoom}`);
    expectEqual([got.search, got.palette], [`${ctrl} K`, [ctrl, shift, "R"]], `${tag}: key caps`);
  }
});
