import { test, expectEqual, expectTrue, openHarness, freezeClock } from "./support/registry.mjs";
import { join } from "node:path";

const THEMES = ["mono-dark", "mono-light", "graphite", "paper", "midnight"];

test("icons and vocabularies: 95 named drawings, default size and fill, unique tool keys", async ({ page, url }) => {
  await openHarness(page, url, "controls");
  const got = await page.evaluate(() => {
    const icons = [...document.querySelectorAll(".icons svg")];
    const play = document.querySelector('.icons svg[data-icon="play"]');
    const undo = document.querySelector('.ibtn svg[data-icon="undo"]');
    return {
      count: icons.length,
      unique: new Set(T.ICON_NAMES).size,
      empty: icons.filter((s) => !s.querySelector("path").getAttribute("d")).length,
      hidden: icons.every((s) => s.getAttribute("aria-hidden") === "true"),
      play: [play.getAttribute("fill"), play.getAttribute("stroke")],
      undo: [undo.getAttribute("width"), undo.getAttribute("height"), undo.getAttribute("fill"), undo.getAttribute("stroke"), undo.getAttribute("stroke-width")],
      codes: T.TOOLS.map((t) => t.code).concat(T.CROP_MODE.code),
      lookup: [T.toolForCode("KeyL"), T.toolForCode("KeyR"), T.toolForCode("KeyQ")],
      shortcutRows: T.SHORTCUTS.reduce((n, g) => n + g.rows.length, 0),
    };
  });
  expectEqual([got.count, got.unique, got.empty, got.hidden], [95, 95, 0, true], "icon set");
  expectEqual(got.play, ["currentColor", "none"], "play is filled");
  expectEqual(got.undo, ["16", "16", "none", "currentColor", "1.75"], "outline icon defaults");
  expectEqual(new Set(got.codes).size, got.codes.length, "tool key codes unique");
  expectEqual(got.lookup, ["spotlight", null, null], "code lookup");
  expectEqual(got.shortcutRows, 47, "shortcut rows");
});

test("controls: icon button, switch, segmented marker, slider, key caps, meters", async ({ page, url }) => {
  await openHarness(page, url, "controls");
  const snap = () =>
    page.evaluate(() => {
      const seg = document.querySelector(".seg:not(.seg-missing)");
      const missing = document.querySelector(".seg-missing");
      const thumb = seg.querySelector(".seg-thumb").getBoundingClientRect();
      const on = seg.querySelector(".seg-btn.on").getBoundingClientRect();
      return {
        magnet: [document.querySelector('[aria-label="Snapping"]').getAttribute("aria-pressed"), document.querySelector('[aria-label="Snapping"]').classList.contains("on")],
        switch: document.querySelector(".switch").getAttribute("aria-checked"),
        seg: [seg.style.getPropertyValue("--n"), seg.style.getPropertyValue("--i"), Math.abs(thumb.left - on.left) < 1.5 && Math.abs(thumb.width - on.width) < 1.5],
        missing: [missing.style.getPropertyValue("--i"), missing.querySelectorAll(".seg-btn.on").length],
        pct: document.querySelector(".slider input").style.getPropertyValue("--pct"),
        value: document.querySelector(".slider-value").textContent,
        kbd: [...document.querySelectorAll(".kbd-row .kbd")].map((k) => k.textContent),
        meters: [".m1", ".m2", ".m3"].map((c) => {
          const m = document.querySelector(c);
          return [m.querySelector(".meter-fill").style.width, m.classList.contains("hot"), m.classList.contains("clip")];
        }),
        noTip: document.querySelector('[aria-label="Undo"]').dataset.kbd,
      };
    });
  const before = await snap();
  expectEqual(before.magnet, ["true", true], "active icon button");
  expectEqual(before.switch, "true", "switch");
  expectEqual(before.seg, ["3", "0", true], "segmented marker under GIF");
  expectEqual(before.missing, ["0", 0], "value not among the options");
  expectEqual([before.pct, before.value], ["40%", "40%"], "slider");
  expectEqual(before.kbd, ["Ctrl", "Shift", "Z"], "key caps");
  expectEqual(before.meters, [["50%", false, false], ["71%", false, false], ["98%", true, true]], "meters");
  expectEqual(before.noTip, "Ctrl+Z", "key hint");
  await page.click(".switch");
  await page.click(".seg-btn:has-text('MP4 video')");
  await page.locator(".slider input").fill("0.8");
  await page.waitForTimeout(400);
  const after = await snap();
  expectEqual([after.switch, after.magnet[0]], ["false", "false"], "switch flips and drives the button");
  expectEqual(after.seg, ["3", "1", true], "marker slid under the wide option");
  expectEqual([after.pct, await page.textContent("#committed")], ["80%", "0.8"], "slider input and commit");
});

test("focus trap: first control focused, Tab wraps, Escape closes from a text field, focus returns", async ({ page, url }) => {
  await openHarness(page, url, "controls");
  await page.focus("#open-dialog");
  await page.keyboard.press("Enter");
  await page.waitForSelector(".dialog");
  const active = () => page.evaluate(() => document.activeElement.id || document.activeElement.className);
  expectEqual(await page.evaluate(() => [document.querySelector(".dialog").getAttribute("role"), document.querySelector(".dialog").getAttribute("aria-modal"), document.querySelector(".dialog").getAttribute("aria-label")]), ["dialog", "true", "Test dialog"], "dialog attributes");
  expectEqual(await active(), "dialog-input", "first focusable");
  await page.keyboard.press("Shift+Tab");
  expectEqual(await active(), "dialog-ok", "Shift+Tab wraps to the last");
  await page.keyboard.press("Tab");
  expectEqual(await active(), "dialog-input", "Tab wraps to the first");
  const escapes = await page.evaluate(() => {
    window.__outside = 0;
    window.addEventListener("keydown", (e) => e.key === "Escape" && window.__outside++);
    return window.__outside;
  });
  await page.keyboard.press("Escape");
  await page.waitForSelector(".dialog", { state: "detached" });
  expectEqual([escapes, await page.evaluate(() => window.__outside), await active()], [0, 0, "open-dialog"], "Escape stays in the dialog and focus returns");

  const onlyDisabled = await page.evaluate(async () => {
    const d = document.createElement("div");
    d.innerHTML = "<button disabled>Nope</button>";
    document.body.append(d);
    const release = T.trapFocus(d, { label: "x" });
    await new Promise((r) => setTimeout(r, 0));
    const first = document.activeElement === d;
    d.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", bubbles: true, cancelable: true }));
    const still = document.activeElement === d;
    release();
    return [first, still];
  });
  expectEqual(onlyDisabled, [true, true], "a dialog with only a disabled button keeps the focus");
});

test("menus: placement near the bottom-right corner, arrow keys wrap, outside press and Escape close", async ({ page, url }) => {
  // Size the page first: a resize closes open menus.
  await page.setViewportSize({ width: 800, height: 600 });
  await openHarness(page, url, "controls");
  await page.evaluate(() => document.getElementById("ctx").dispatchEvent(new MouseEvent("contextmenu", { clientX: 790, clientY: 590, button: 2, bubbles: true, cancelable: true })));
  await page.waitForSelector(".menu");
  // Measured once its pop-in has played: a loaded machine can take longer than the animation.
  await page.waitForFunction(() => document.querySelector(".menu").getAnimations().every((a) => a.playState === "finished"));
  const box = await page.evaluate(() => {
    const r = document.querySelector(".menu").getBoundingClientRect();
    return { right: r.right, bottom: r.bottom, top: r.top, h: r.height, focused: document.activeElement.textContent };
  });
  expectTrue(Math.abs(box.right - 792) < 1, `menu right edge ${box.right}`);
  expectTrue(Math.abs(box.top - (590 - box.h - 12)) < 1, `menu moved up by its height plus 12 (top ${box.top})`);
  expectEqual(box.focused, "DuplicateCtrl+D", "first enabled item focused");
  await page.keyboard.press("ArrowDown");
  expectEqual(await page.evaluate(() => document.activeElement.textContent), "Snapping", "disabled item skipped");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  expectEqual(await page.evaluate(() => document.activeElement.textContent), "DuplicateCtrl+D", "wraps to the first");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Enter");
  await page.waitForSelector(".menu", { state: "detached" });
  expectEqual(await page.textContent("#chosen"), "delete", "choice runs after the menu closed");

  const placed = await page.evaluate(() => [
    T.placeMenu({ x: 100, y: 100, w: 200, h: 100, pageW: 800, pageH: 600 }),
    T.placeMenu({ x: 700, y: 550, w: 200, h: 100, pageW: 800, pageH: 600, align: "end" }),
    T.placeMenu({ x: 10, y: 560, w: 200, h: 100, pageW: 800, pageH: 600, flipAbove: 530 }),
  ]);
  expectEqual(placed, [{ left: 100, top: 100 }, { left: 500, top: 438 }, { left: 10, top: 424 }], "placement rule");

  await page.click("#dd");
  await page.waitForSelector(".menu");
  await page.click("#dd");
  await page.waitForSelector(".menu", { state: "detached" });
  await page.click("#dd");
  await page.keyboard.press("Escape");
  await page.waitForSelector(".menu", { state: "detached" });
  expectEqual(await page.evaluate(() => document.activeElement.id), "dd", "Escape returns focus to the trigger");
  await page.click("#dd");
  await page.mouse.click(5, 5);
  await page.waitForSelector(".menu", { state: "detached" });
});

test("notices: newest four kept, lifetimes, error extra time, hover pauses", async ({ page, url }) => {
  await page.clock.install();
  await openHarness(page, url, "controls");
  await freezeClock(page);
  const count = () => page.locator(".toast").count();
  await page.evaluate(() => [1, 2, 3, 4, 5].forEach((i) => T.notify(`Notice ${i}`)));
  expectEqual(await page.locator(".toast-text").allTextContents(), ["Notice 2", "Notice 3", "Notice 4", "Notice 5"], "newest four");
  await page.clock.runFor(3700);
  expectEqual(await count(), 4, "still there before 3800 ms");
  await page.clock.runFor(200);
  expectEqual(await count(), 0, "gone after 3800 ms");

  await page.evaluate(() => T.notify("Broken", "error", 6000));
  await page.clock.runFor(8100);
  expectEqual(await count(), 1, "error stays 8200 ms");
  await page.clock.runFor(200);
  expectEqual(await count(), 0, "error gone");

  await page.evaluate(() => T.notify("Hover me"));
  await page.hover(".toast");
  await page.clock.runFor(10000);
  expectEqual(await count(), 1, "kept while hovered");
  await page.mouse.move(5, 700);
  await page.clock.runFor(1900);
  expectEqual(await count(), 1, "resumes with 2000 ms");
  await page.clock.runFor(200);
  expectEqual(await count(), 0, "gone after leaving");

  await page.evaluate(() => {
    window.__ran = 0;
    T.notify("<b>not markup</b>", "info", 3800, { label: "Undo", run: () => window.__ran++ });
  });
  expectEqual([await page.locator(".toast b").count(), await page.textContent(".toast-text")], [0, "<b>not markup</b>"], "text, never markup");
  expectEqual(await page.getAttribute(".toasts", "aria-live"), "polite", "live region");
  await page.click(".toast-action");
  expectEqual([await page.evaluate(() => window.__ran), await count()], [1, 0], "action runs and dismisses");
});

test("tooltip: shows after 420 ms, below near the top edge, clamped, hidden on key press", async ({ page, url }) => {
  await page.clock.install();
  await openHarness(page, url, "controls");
  await freezeClock(page);
  await page.hover('[aria-label="Undo"]');
  await page.clock.runFor(400);
  expectEqual(await page.locator(".tooltip").count(), 0, "not yet");
  await page.clock.runFor(30);
  await page.waitForSelector(".tooltip");
  const read = () =>
    page.evaluate(() => {
      const t = document.querySelector(".tooltip");
      return { text: t.textContent, below: t.classList.contains("below"), left: parseFloat(t.style.left), top: parseFloat(t.style.top) };
    });
  const undoTop = await page.evaluate(() => document.querySelector('[aria-label="Undo"]').getBoundingClientRect().top);
  const tip = await read();
  expectEqual([tip.text, tip.below, tip.top], ["UndoCtrl+Z", false, undoTop - 8], "text and placement above");
  expectEqual(tip.left, 90, "clamped 90 px from the left edge");
  await page.hover("#tp-title");
  await page.clock.runFor(430);
  await page.waitForSelector(".tooltip.below");
  expectEqual((await read()).text, "Prompter", "below an element near the top edge");
  await page.keyboard.press("Shift");
  expectEqual(await page.locator(".tooltip").count(), 0, "key press hides it");
});

test("sections: stored open state, shared search needs every word", async ({ page, url }) => {
  await openHarness(page, url, "controls");
  const state = () => page.evaluate(() => [...document.querySelectorAll(".sect")].map((s) => [s.dataset.sect, s.classList.contains("open"), s.classList.contains("sect-miss")]));
  expectEqual(await state(), [["clip-frame", true, false], ["clip-audio", false, false], ["clip-icons", true, false]], "defaults");
  await page.click('[data-sect="clip-audio"] .sect-toggle');
  expectEqual(await page.evaluate(() => JSON.parse(localStorage.getItem("tarno-pref:sections"))), { "clip-audio": true }, "stored");
  await page.fill("#search", "  Backdrop CORNER ");
  expectEqual(await state(), [["clip-frame", true, false], ["clip-audio", false, true], ["clip-icons", false, true]], "both words in the body");
  await page.fill("#search", "shadow microphone");
  expectEqual(await state(), [["clip-frame", false, true], ["clip-audio", false, true], ["clip-icons", false, true]], "words in different sections match none");
  await page.fill("#search", "");
  expectEqual(await state(), [["clip-frame", true, false], ["clip-audio", true, false], ["clip-icons", true, false]], "stored state back");
});

test("language switch re-renders without a reload and sets lang", async ({ page, url }) => {
  await openHarness(page, url, "controls");
  const marker = await page.evaluate(() => (window.__same = Math.random()));
  await page.evaluate(() => T.setLocalePreference("ko-KR"));
  expectEqual(await page.evaluate(() => [document.getElementById("title").textContent, document.getElementById("tp-title").textContent, document.documentElement.lang, window.__same]), ["모양", "프롬프터", "ko-KR", marker], "Korean");
  expectEqual(await page.evaluate(() => localStorage.getItem("tarno-locale")), "ko-KR", "stored");
});

test("themes: tokens per theme, screenshots of the controls page", async ({ page, url, shotsDir }) => {
  const seen = {};
  for (const theme of THEMES) {
    await openHarness(page, url, "controls", `?theme=${theme}`);
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.click("#dd");
    await page.evaluate(() => T.notify("Exported GIF · 3.0 MB", "success"));
    await page.evaluate(() => document.fonts.ready);
    seen[theme] = await page.evaluate(() => {
      const s = getComputedStyle(document.documentElement);
      return [document.documentElement.dataset.theme, s.getPropertyValue("--panel").trim(), s.colorScheme, s.getPropertyValue("--record").trim()];
    });
    await page.screenshot({ path: join(shotsDir, `controls-${theme}.png`) });
  }
  expectEqual(seen, {
    "mono-dark": ["mono-dark", "#111114", "dark", "#e5484d"],
    "mono-light": ["mono-light", "#fff", "light", "#e5484d"],
    graphite: ["graphite", "#171b1f", "dark", "#e5484d"],
    paper: ["paper", "#f7f5f0", "light", "#e5484d"],
    midnight: ["midnight", "#0d121b", "dark", "#e5484d"],
  }, "tokens");
  await page.evaluate(() => document.documentElement.removeAttribute("data-theme"));
  expectEqual(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--panel").trim()), "#111114", "no attribute looks like mono-dark");
  await page.evaluate(() => document.documentElement.setAttribute("data-motion", "reduced"));
  expectEqual(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--dur-3").trim()), "0s", "reduced motion");
});
