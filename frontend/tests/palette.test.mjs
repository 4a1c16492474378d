import { test, expectEqual, expectTrue, openEditor, waitInPage } from "./support/registry.mjs";

test("palette matcher: substring position, in-order letters within twice the query's length, best first", async ({ page, url }) => {
  await openEditor(page, url);
  const got = await page.evaluate(() => {
    const { matchScore, filterEntries } = T.palette;
    const cases = [
      ["", "anything"],
      ["zoom", "Add zoom at playhead"],
      ["zm", "zoom"], // z, then m after two skipped
      ["ae", "xxaxxe"], // four skipped, counting those before the first letter
      ["ae", "xxxaxxe"], // five: too many
      ["qz", "zoom"], // a letter missing
      ["ZOOM".toLowerCase(), "ZOOM TOOL"],
    ].map(([q, t]) => matchScore(q, t));
    const entries = [
      { id: "a", label: "Zone of motion", group: "Edit" }, // z-o-o-m in order only
      { id: "b", label: "Add zoom at playhead", group: "Edit" },
      { id: "c", label: "Zoom tool", group: "Tools" },
      { id: "d", label: "Reset layout", group: "View" },
      { id: "e", label: "Zoom in", group: "Tools" },
    ];
    return {
      cases,
      zoom: filterEntries(entries, "  Zoom ").map((e) => e.id),
      group: filterEntries(entries, "view res").map((e) => e.id),
      none: filterEntries(entries, "xyzzy").length,
      all: filterEntries(entries, "   ").map((e) => e.id),
    };
  });
  expectEqual(got.cases, [0, 4, 102, 104, null, null, 0], "scores");
  expectEqual(got.zoom, ["c", "e", "b", "a"], "substrings first by position, ties in list order, then subsequences");
  expectEqual([got.group, got.none, got.all], [["d"], 0, ["a", "b", "c", "d", "e"]], "group and label joined, no match, empty query");
});

const labels = (page) => page.evaluate(() => [...document.querySelectorAll(".palette-item")].map((e) => e.dataset.id));
const selectedId = (page) => page.evaluate(() => document.querySelector(".palette-item.on")?.dataset.id ?? null);

test("palette: Ctrl+K anywhere, take entries absent on home, filtering, wrapping arrows, Enter runs after closing, Escape and backdrop", async ({ page, url }) => {
  await openEditor(page, url);
  await page.keyboard.press("Control+k");
  await page.locator(".palette").waitFor();
  const opened = await page.evaluate(() => ({
    focus: document.activeElement.classList.contains("palette-input"),
    value: document.activeElement.value,
    placeholder: document.activeElement.placeholder,
    aria: [document.activeElement.getAttribute("aria-label"), document.querySelector(".palette").getAttribute("aria-label"), document.querySelector(".palette-list").getAttribute("role")],
    esc: document.querySelector(".palette-search .kbd").textContent,
  }));
  expectEqual(opened, { focus: true, value: "", placeholder: "Type a command…", aria: ["Search commands", "Command palette", "listbox"], esc: "Esc" }, "on opening");
  const home = await labels(page);
  expectEqual(home.slice(0, 4), ["rec", "rec-full", "rec-region", "rec-win"], "list order");
  for (const id of ["save", "export", "play", "zoom", "undo", "tool-zoom", "frame-none"]) expectTrue(!home.includes(id), `${id} absent without a take`);
  for (const id of ["open", "recover", "v-rail", "rate-0.5", "theme-paper", "settings", "shortcuts"]) expectTrue(home.includes(id), `${id} listed on home`);
  expectEqual(await selectedId(page), "rec", "first entry selected");

  await page.keyboard.press("ArrowUp");
  expectEqual(await selectedId(page), "shortcuts", "ArrowUp from the first wraps to the last");
  await page.keyboard.press("ArrowDown");
  expectEqual(await selectedId(page), "rec", "and back");
  await page.keyboard.type("keyboard");
  expectEqual([await labels(page), await selectedId(page)], [["shortcuts"], "shortcuts"], "typing filters and selects the first");
  await page.keyboard.type("zzz");
  expectEqual(await page.locator(".palette-empty").textContent(), "No matching command", "empty list");
  await page.fill(".palette-input", "shortcuts");
  await page.keyboard.press("Enter");
  await waitInPage(page, () => E.panels.settingsTab() === "shortcuts");
  expectEqual(await page.locator(".palette").count(), 0, "closed before running");

  // Ctrl+K over the settings dialog and from inside one of its text fields.
  await page.click(".settings-tab[data-tab=ai]");
  await page.click(".settings-body input.input >> nth=0");
  await page.keyboard.press("Control+k");
  await page.locator(".palette").waitFor();
  expectEqual(await page.evaluate(() => E.panels.settingsTab()), "ai", "settings stay open under the palette");
  await page.keyboard.press("Escape");
  expectEqual([await page.locator(".palette").count(), await page.evaluate(() => E.panels.settingsTab())], [0, "ai"], "Escape closes only the palette");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Control+k");
  await page.click(".palette-search");
  expectEqual(await page.locator(".palette").count(), 1, "a click inside keeps it");
  await page.mouse.click(10, 700);
  expectEqual(await page.locator(".palette").count(), 0, "a click on the backdrop closes it");
});

test("palette with a take: entries follow the language, key hints do what the keys do", async ({ page, url, shotsDir }) => {
  await openEditor(page, url, "?mock&nowelcome&demo");
  await page.keyboard.press("Control+k");
  const entries = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll(".palette-item")].map((e) => [e.dataset.id, e.querySelector(".kbd-row")?.textContent ?? ""])));
  expectEqual([entries.zoom, entries["tool-zoom"], entries.play, entries.start, entries.undo], ["", "Z", "Space", "Home", "CtrlZ"], "hints");
  expectEqual(entries["tool-select"] !== undefined && entries["tool-mask"] === "M", true, "nine tool entries with their keys");
  const listed = ["crop-full", "crop-169", "crop-916", "frame-studio", "captions", "caption-add", "skim", "auto", "caption-srt"].map((id) => id in entries);
  expectEqual(listed, [true, true, true, true, true, true, true, true, false], "take entries listed; .srt only once the take has captions");
  await page.keyboard.type("zoom");
  await page.screenshot({ path: `${shotsDir}/palette-zoom-mono-dark-en.png` });
  await page.keyboard.press("Escape");

  // Each hinted key, pressed on the page, has the entry's effect: the same state, the same flip
  // (the entry flips it back), or one more item added.
  const rows = [
    ["tool-zoom", "Z", "same", () => E.selection.tool()],
    ["tool-text", "T", "same", () => E.selection.tool()],
    ["shortcuts", "?", "same", () => E.panels.settingsTab()],
    ["settings", "Control+,", "same", () => E.panels.settingsTab()],
    ["v-guides", "G", "flip", () => T.layoutFlags.guides()],
    ["v-rail", "Control+1", "flip", () => T.layoutFlags.railOpen()],
    ["play", "Space", "flip", () => E.playback.playing()],
    ["speed", "X", "adds", () => E.take.speed().length],
    ["cut", "C", "adds", () => E.take.cuts().length],
  ];
  const reset = () => page.evaluate(() => { E.panels.setSettingsTab(null); E.selection.setTool("select"); E.selection.setSelSpeed(null); E.selection.setSelCut(null); });
  for (const [id, key, kind, probe] of rows) {
    await page.evaluate(() => E.playback.scrub(1));
    const before = await page.evaluate(probe);
    await page.keyboard.press(key);
    const byKey = await waitInPage(page, ([probe, before, kind]) => { const v = eval(probe)(); return kind === "same" || v !== before ? [v] : null; }, [probe.toString(), before, kind]);
    await reset();
    await page.evaluate(() => E.playback.scrub(6));
    await page.evaluate((id) => T.palette.paletteEntries(E).find((e) => e.id === id).run(), id);
    const byEntry = await waitInPage(page, ([probe, byKey, kind]) => { const v = eval(probe)(); return kind === "same" || v !== byKey ? [v] : null; }, [probe.toString(), byKey[0], kind]);
    if (kind === "same") expectEqual(byEntry[0], byKey[0], `${id} and ${key} do the same`);
    if (kind === "flip") expectEqual([byKey[0] !== before, byEntry[0]], [true, before], `${key} flips ${id}, the entry flips it back`);
    if (kind === "adds") expectEqual([byKey[0], byEntry[0]], [before + 1, before + 2], `${key} and ${id} each add one`);
    await reset();
  }

  await page.evaluate(() => T.setLocalePreference("de-DE"));
  await page.keyboard.press("Control+k");
  const german = await page.evaluate(() => [document.querySelector(".palette-input").placeholder, document.querySelector(".palette-item[data-id=v-rail] .palette-group").textContent]);
  expectEqual(german, ["Befehl eingeben…", "Ansicht"], "rebuilt in the new language");
  await page.evaluate(() => T.applyTheme("paper"));
  await page.keyboard.type("zoom");
  await page.screenshot({ path: `${shotsDir}/palette-zoom-paper-de.png` });
});
