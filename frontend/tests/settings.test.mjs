import { test, expectEqual, openHarness } from "./support/registry.mjs";

/** Seeds local storage, then loads the harness so the store reads it at start. */
async function withStorage(page, url, entries, query = "?mock") {
  await page.goto(`${url}/t/blank.html`);
  await page.evaluate((e) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(e)) localStorage.setItem(k, v);
  }, entries);
  await openHarness(page, url, "harness", query);
}

test("settings: typed reads fall back to the default, a null default accepts anything", async ({ page, url }) => {
  await withStorage(page, url, {
    "tarno-pref:capture-fps": '"60"',
    "tarno-pref:mic-device": "42",
    "tarno-pref:loop": "not json",
    "tarno-pref:countdown": "5",
    "tarno-pref:export-gif": '{"fps":15}',
    "tarno-pref:new-frame": "7",
  });
  const got = await page.evaluate(() => {
    const s = T.settings;
    return [s.captureFps(), s.micDevice(), s.loop(), s.countdown(), s.exportGif(), s.newFrame(), s.cursorMode()];
  });
  expectEqual(got, [60, 42, false, 5, { fps: 15 }, "subtle", "smooth"], "values read");
});

test("settings: set writes JSON, reset restores, layout flags clamp, sections toggle and clear", async ({ page, url }) => {
  await withStorage(page, url, {});
  const got = await page.evaluate(() => {
    const { settings, layoutFlags, layout, sections } = T;
    settings.previewRate.set(1.5);
    settings.newFrame.set("studio");
    settings.newFrame.reset();
    layout.setInspectorWidth(900);
    layout.setTimelineHeight(100);
    const clamped = [layoutFlags.inspectorW(), layoutFlags.timelineH(), localStorage.getItem("tarno-pref:inspector-w"), localStorage.getItem("tarno-pref:timeline-h")];
    layout.setInspectorWidth(300.6);
    const rounded = layoutFlags.inspectorW();
    layoutFlags.guides.set(true);
    settings.loop.set(true);
    layout.reset();
    const afterReset = [layoutFlags.inspectorW(), layoutFlags.guides(), settings.loop()];
    const open0 = [sections.isOpen("clip-frame"), sections.isOpen("clip-audio", false)];
    sections.toggle("clip-frame");
    sections.toggle("clip-audio", false);
    sections.toggle("export-size");
    const toggled = [sections.isOpen("clip-frame"), sections.isOpen("clip-audio", false), sections.isOpen("export-size")];
    sections.clearPrefix("clip-");
    return {
      stored: [localStorage.getItem("tarno-pref:preview-rate"), localStorage.getItem("tarno-pref:new-frame")],
      clamped,
      rounded,
      afterReset,
      open0,
      toggled,
      left: JSON.parse(localStorage.getItem("tarno-pref:sections")),
    };
  });
  expectEqual(got.stored, ["1.5", '"subtle"'], "stored JSON");
  expectEqual(got.clamped, [520, 132, "520", "132"], "clamps");
  expectEqual(got.rounded, 301, "rounded width");
  expectEqual(got.afterReset, [312, false, true], "layout reset touches only layout flags");
  expectEqual(got.open0, [true, false], "section defaults");
  expectEqual(got.toggled, [false, true, false], "toggled");
  expectEqual(got.left, { "export-size": false }, "clear by prefix");
});

test("settings: legacy keys move to the new prefix, the newer entry wins", async ({ page, url }) => {
  await withStorage(page, url, {
    "mirel-pref:loop": "true",
    "mirel-pref:snapping": "false",
    "tarno-pref:snapping": "true",
    "mirel-seen-welcome": "1",
  });
  const got = await page.evaluate(() => ({
    loop: T.settings.loop(),
    snapping: T.settings.snapping(),
    keys: Object.keys(localStorage).sort(),
  }));
  expectEqual(got.loop, true, "migrated value read");
  expectEqual(got.snapping, true, "existing key kept");
  expectEqual(got.keys, ["tarno-pref:loop", "tarno-pref:snapping", "tarno-seen-welcome"], "old keys removed");
});

test("settings: cursor mode default comes from the older capture-cursor flag", async ({ page, url }) => {
  const read = async (entries) => {
    await withStorage(page, url, entries);
    return page.evaluate(() => T.settings.cursorMode());
  };
  expectEqual(
    [await read({ "tarno-pref:capture-cursor": "true" }), await read({ "tarno-pref:capture-cursor": "false" }), await read({}), await read({ "tarno-pref:capture-cursor": "true", "tarno-pref:cursor-mode": '"hide"' })],
    ["show", "hide", "smooth", "hide"],
    "cursor mode",
  );
});

test("settings: recording choices snap to the nearest listed value, ties to the earlier", async ({ page, url }) => {
  await withStorage(page, url, { "tarno-pref:record-zoom": "2.0", "tarno-pref:countdown": "4", "tarno-pref:capture-fps": "45" });
  const got = await page.evaluate(() => {
    T.snapRecordingSettings();
    return [T.settings.recordZoom(), T.settings.countdown(), T.settings.captureFps(), localStorage.getItem("tarno-pref:capture-fps")];
  });
  expectEqual(got, [1.8, 3, 30, "30"], "snapped");
});

test("settings: AI values reach the core at load, the API key never stays in storage", async ({ page, url }) => {
  await page.addInitScript(() => {
    window.__calls = [];
    window.__TARNO__ = {
      invoke: async (cmd, args) => {
        window.__calls.push([cmd, args]);
        return null;
      },
      listen: async () => 1,
    };
  });
  await withStorage(page, url, { "tarno-pref:ai-base-url": '"https://relay.example/v1"', "tarno-pref:ai-api-key": '"sk-old"' }, "");
  const got = await page.evaluate(() => {
    const atLoad = window.__calls.slice();
    T.settings.aiApiKey.set("sk-new");
    T.settings.aiModel.set("small-model");
    return { atLoad, later: window.__calls.slice(atLoad.length), keyInStorage: Object.keys(localStorage).filter((k) => k.includes("api-key")), key: T.settings.aiApiKey() };
  });
  expectEqual(
    got.atLoad,
    [
      ["set_pref", { key: "ai-base-url", value: "https://relay.example/v1" }],
      ["set_pref", { key: "ai-api-key", value: "sk-old" }],
    ],
    "pushed at load",
  );
  expectEqual(
    got.later,
    [
      ["set_pref", { key: "ai-api-key", value: "sk-new" }],
      ["set_pref", { key: "ai-model", value: "small-model" }],
    ],
    "pushed on change",
  );
  expectEqual([got.keyInStorage, got.key], [[], "sk-new"], "key only in memory");
});

test("themes: address switch wins, unknown choices read as mono-dark, system follows the colour scheme", async ({ page, url }) => {
  await withStorage(page, url, { "tarno-theme": "graphite" }, "?mock&theme=paper");
  expectEqual(await page.evaluate(() => [T.storedThemeChoice(), T.applyStoredTheme(), document.documentElement.dataset.theme]), ["graphite", "paper", "paper"], "switch");
  await withStorage(page, url, { "tarno-theme": "graphite" }, "?mock&theme=neon");
  expectEqual(await page.evaluate(() => T.applyStoredTheme()), "graphite", "unknown switch ignored");
  await withStorage(page, url, { "tarno-theme": "sepia" });
  expectEqual(await page.evaluate(() => [T.storedThemeChoice(), T.applyStoredTheme()]), ["mono-dark", "mono-dark"], "unknown stored");
  await page.emulateMedia({ colorScheme: "light" });
  expectEqual(await page.evaluate(() => [T.applyTheme("system"), localStorage.getItem("tarno-theme")]), ["mono-light", "system"], "system light");
  await page.emulateMedia({ colorScheme: "dark" });
  expectEqual(await page.evaluate(() => T.applyTheme("system")), "mono-dark", "system dark");
});

test("settings: unwritable storage keeps working in memory", async ({ page, url }) => {
  await withStorage(page, url, {});
  const got = await page.evaluate(() => {
    const real = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
    T.settings.loop.set(true);
    Storage.prototype.setItem = real;
    return [T.settings.loop(), localStorage.getItem("tarno-pref:loop")];
  });
  expectEqual(got, [true, null], "memory value kept");
});
