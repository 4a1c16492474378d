// The style sheets' animations: each one's keyframes, and the elements each runs on with its
// duration, curve, repeats and delay, in the states that show them; reduced motion; the glass and
// the dialog backdrop where the page paints without compositing.
import { test, expectEqual, expectTrue, waitInPage, openEditor, freezeClock } from "./support/registry.mjs";

const EASE = "cubic-bezier(0.22, 1, 0.36, 1)";
const SPRING = "cubic-bezier(0.3, 1.35, 0.45, 1)";

// The keyframes as the browser reads them back from the built style sheets.
const KEYFRAMES = {
  "fade-in": "0% { opacity: 0; }",
  "modal-in": "0% { opacity: 0; transform: translateY(10px) scale(0.975); }",
  "pop-in": "0% { opacity: 0; transform: translateY(-4px) scale(0.98); }",
  "pop-in-end": "0% { opacity: 0; transform: translate(-100%, -4px) scale(0.98); }",
  "tip-in": "0% { opacity: 0; }",
  "toast-in": "0% { opacity: 0; transform: translateY(-12px) scale(0.96); }",
  "hint-in": "0% { opacity: 0; transform: translate(-50%, -6px); }",
  "slide-in": "0% { opacity: 0; transform: translate(10px); }",
  rise: "0% { opacity: 0; transform: translateY(8px); }",
  "fade-up": "0% { opacity: 0; transform: translateY(6px); }",
  pop: "0% { transform: scale(0.8); } 60% { transform: scale(1.12); } 100% { transform: scale(1); }",
  "grow-x": "0% { opacity: 0; transform: scaleX(0.6); }",
  float: "50% { transform: translateY(-4px); }",
  pulse: "50% { opacity: 0.35; }",
  live: "0% { box-shadow: 0 0 0 0 var(--record-ring); } 70%, 100% { box-shadow: rgba(0, 0, 0, 0) 0px 0px 0px 7px; }",
  "spot-drift": "0% { transform: translate(-60px) scale(1); } 100% { transform: translate(60px, 24px) scale(1.12); }",
  "cap-busy": "0% { transform: translate(-10%); } 100% { transform: translate(240%); }",
  "sel-in": "0% { opacity: 0; }",
  "hint-pop": "0% { opacity: 0; transform: translate(-50%, calc(-50% + 8px)) scale(0.97); }",
  "hud-in": "0% { opacity: 0; transform: translate(-50%, 14px); }",
  "live-blink": "50% { opacity: 0.35; }",
  "ring-spin": "100% { transform: rotate(360deg); }",
  "ring-counter-spin": "100% { transform: rotate(-360deg); }",
  "cam-wait": "50% { opacity: 0.35; }",
};

/** [selector, name, duration, curve, repeats, direction, delay] with the usual ones left out. */
const use = (selector, name, duration, curve, { count = "1", direction = "normal", delay = "0s" } = {}) => ({ selector, want: { name, duration, curve, count, direction, delay } });

/** The animation the first element matching each use's selector runs, as in its computed style. */
async function running(page, uses) {
  const seen = await page.evaluate((selectors) => selectors.map((s) => {
    const el = document.querySelector(s);
    if (!el) return null;
    const c = getComputedStyle(el);
    return { name: c.animationName, duration: c.animationDuration, curve: c.animationTimingFunction, count: c.animationIterationCount, direction: c.animationDirection, delay: c.animationDelay };
  }), uses.map((u) => u.selector));
  for (const [i, u] of uses.entries()) expectEqual(seen[i], u.want, u.selector);
}

test("animations: the keyframes as defined; on the home, its menus, the tooltip, a toast, the welcome with its coach mark and the palette", async ({ page, url }) => {
  await openEditor(page, url, "?mock&nowelcome");
  const defined = await page.evaluate(() => {
    const out = {};
    for (const sheet of document.styleSheets) {
      for (const r of sheet.cssRules) {
        if (r instanceof CSSKeyframesRule) out[r.name] = [...r.cssRules].map((k) => `${k.keyText} { ${k.style.cssText} }`).join(" ");
      }
    }
    return out;
  });
  for (const [name, frames] of Object.entries(KEYFRAMES)) expectEqual(defined[name], frames, `keyframes ${name}`);

  // The home: its parts one after another, the light spot drifting behind them, the live record dot.
  await page.locator(".options-button").click();
  await running(page, [
    use(".home-hero", "rise", "0.32s", EASE),
    use(".source-card:nth-child(1)", "rise", "0.32s", EASE),
    use(".source-card:nth-child(2)", "rise", "0.32s", EASE, { delay: "0.05s" }),
    use(".source-card:nth-child(3)", "rise", "0.32s", EASE, { delay: "0.1s" }),
    use(".home-bar", "rise", "0.32s", EASE),
    use(".home-options", "rise", "0.32s", EASE),
    use(".home-footer", "rise", "0.32s", EASE, { delay: "0.12s" }),
    use(".home-spot", "spot-drift", "14s", "ease-in-out", { count: "infinite", direction: "alternate" }),
    use(".tb-record .rec-dot", "live", "1.8s", "ease-out", { count: "infinite" }),
  ]);
  const spot = await page.evaluate(() => {
    const s = getComputedStyle(document.querySelector(".home-spot"));
    return [s.width, s.height, s.zIndex, /radial-gradient\(.*rgba\(229, 72, 77/.test(s.backgroundImage)];
  });
  expectEqual(spot, ["620px", "320px", "-1", true], "the light spot: a red radial 620 × 320 behind the content");
  await page.evaluate(() => {
    E.engine.setRecoverable(4.2);
    E.project.setRecents([{ dir: "/home/demo/Videos/a.tarno", name: "a.tarno", ts: Date.now() }]);
  });
  await page.locator(".home-recents").waitFor();
  await running(page, [use(".recovery-card", "rise", "0.32s", EASE, { delay: "0.06s" }), use(".home-recents", "rise", "0.32s", EASE, { delay: "0.12s" })]);

  // A menu from the title bar, and the language menu, which stands at its trigger's right edge.
  await page.locator(".tb-menu").first().click();
  await running(page, [use(".menu", "pop-in", "0.2s", EASE)]);
  await page.keyboard.press("Escape");
  await page.locator(".tb-lang").click();
  await running(page, [use(".menu.end", "pop-in-end", "0.2s", EASE)]);
  await waitInPage(page, () => document.querySelector(".menu.end").getAnimations().length === 0);
  const edges = await page.evaluate(() => [document.querySelector(".menu.end").getBoundingClientRect().right, document.querySelector(".tb-lang").getBoundingClientRect().right]);
  expectTrue(Math.abs(edges[0] - edges[1]) < 1, `the language menu's right edge is its trigger's: ${edges}`);
  await page.keyboard.press("Escape");

  await page.locator(".tb-record").hover();
  await page.locator(".tooltip").waitFor();
  await page.evaluate(() => T.notify("Saved", "success"));
  await page.locator(".toast").waitFor();
  await running(page, [use(".tooltip", "tip-in", "0.2s", EASE), use(".toast", "toast-in", "0.32s", SPRING)]);

  await page.evaluate(() => E.panels.setShowWelcome(true));
  await page.locator(".dialog.welcome").waitFor();
  await running(page, [
    use(".welcome-backdrop", "fade-in", "0.2s", EASE),
    use(".dialog.welcome", "modal-in", "0.32s", SPRING),
    use(".welcome-step", "rise", "0.32s", EASE),
  ]);
  await page.locator(".welcome .btn.quiet").click();
  await page.locator(".coach").waitFor();
  await running(page, [use(".coach", "toast-in", "0.32s", SPRING)]);
  await page.evaluate(() => E.panels.setShowPalette(true));
  await page.locator(".dialog.palette").waitFor();
  await running(page, [use(".dialog.palette", "modal-in", "0.32s", SPRING), use(".palette-layer .modal-backdrop", "fade-in", "0.2s", EASE)]);
});

test("animations in the editor: the stage hint and crop bar, the inspector and its parts, the active tool, a new annotation bar, the busy bars and dot", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo&nowelcome");
  await page.locator(".inspector").waitFor();
  await page.locator('.insp-tab:has-text("Selection")').click();
  await page.locator(".sel-empty").waitFor();
  await running(page, [
    use(".inspector", "slide-in", "0.32s", EASE),
    use(".sel-empty", "fade-up", "0.32s", EASE),
    use(".sel-empty-icon", "float", "3.2s", "ease-in-out", { count: "infinite" }),
  ]);
  // The Clip tab: its search, its sections one after another, a section's badge.
  await page.locator('.insp-tab:has-text("Clip")').click();
  await page.locator(".clip-search").waitFor();
  await running(page, [
    use(".clip-search", "fade-up", "0.32s", EASE),
    use(".insp-clip > .sect:nth-of-type(1)", "fade-up", "0.32s", EASE),
    use(".insp-clip > .sect:nth-of-type(2)", "fade-up", "0.32s", EASE, { delay: "0.02s" }),
    use(".insp-clip > .sect:nth-of-type(3)", "fade-up", "0.32s", EASE, { delay: "0.04s" }),
    use(".insp-clip > .sect:nth-of-type(4)", "fade-up", "0.32s", EASE, { delay: "0.06s" }),
    use(".insp-clip > .sect:nth-of-type(5)", "fade-up", "0.32s", EASE, { delay: "0.08s" }),
    use(".insp-clip > .sect:nth-of-type(9)", "fade-up", "0.32s", EASE, { delay: "0.08s" }),
    use(".sect-badge", "fade-in", "0.2s", EASE),
  ]);
  await page.locator(".clip-search-input").fill("zzzz");
  await page.locator(".clip-nomatch").waitFor();
  await running(page, [use(".clip-nomatch", "fade-up", "0.32s", EASE), use(".clip-search-clear", "pop-in", "0.2s", EASE)]);
  await page.locator(".clip-search-input").fill("");
  await page.evaluate(() => E.clip.chooseBackdropPicture());
  await page.locator(".backdrop-picture").waitFor({ state: "attached" });
  await running(page, [use(".backdrop-picture", "fade-up", "0.32s", EASE)]);

  // A tool picked on the rail: its icon pops, the stage shows its hint; then a text placed on the
  // stage gets a new bar that grows from its left edge, and a selection's title comes up.
  await page.locator('.rail-tool[data-tool="text"]').click();
  await page.locator(".stage-hint").waitFor();
  await running(page, [use(".rail-tool.on svg", "pop", "0.32s", SPRING), use(".stage-hint", "hint-in", "0.32s", SPRING)]);
  const bars = await page.locator(".tl-seg.ann").count();
  await page.evaluate(() => E.stage.placeText({ x: 0.3, y: 0.3 }));
  await waitInPage(page, (n) => document.querySelectorAll(".tl-seg.ann").length > n, bars);
  await running(page, [use(".tl-seg.ann:last-of-type", "grow-x", "0.32s", SPRING), use(".inspector .title-block", "fade-up", "0.32s", EASE)]);
  expectEqual(await page.evaluate(() => getComputedStyle(document.querySelector(".tl-seg.ann")).transformOrigin.split(" ")[0]), "0px", "bars grow from their left edge");
  await page.keyboard.press("Escape");
  await page.evaluate(() => E.crop.beginCropEdit());
  await page.locator(".crop-bar").waitFor();
  await running(page, [use(".crop-bar", "hint-in", "0.32s", SPRING)]);
  await page.evaluate(() => E.crop.finishCropEdit(false));

  // The captions job before its first progress, and the status dot while a file dialog is awaited.
  await page.evaluate(() => {
    T.sim.simulationHooks.delay("generate_captions", 2000);
    E.captions.generate();
  });
  await page.locator('[data-sect="clip-captions"] .cap-bar.busy').waitFor();
  await page.evaluate(() => document.querySelector(".sb-dot").classList.add("busy"));
  await running(page, [
    use(".cap-bar.busy .cap-bar-fill", "cap-busy", "1.1s", "ease-in-out", { count: "infinite", direction: "alternate" }),
    use(".sb-dot.busy", "pulse", "1s", "ease-in-out", { count: "infinite" }),
  ]);
  expectEqual(await page.evaluate(() => {
    const fill = document.querySelector(".cap-bar.busy .cap-bar-fill");
    return Math.round((fill.getBoundingClientRect().width / fill.parentElement.getBoundingClientRect().width) * 100);
  }), 30, "the busy bar is 30 % wide");
});

test("animations while recording: the region selector, its hint and bar, the camera bubble waiting, the countdown ring and the live dot", async ({ page, url }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&nowelcome&onedisplay");
  await freezeClock(page);
  await page.evaluate(() => T.settings.recordCamera.set(true));
  await page.evaluate(() => E.recording.startRecord("region"));
  await page.locator(".region-hud").waitFor();
  await page.locator(".cam-bubble.starting").waitFor();
  await running(page, [
    use(".record-layer", "sel-in", "0.2s", "ease"),
    use(".region-hint.centre", "hint-pop", "0.35s", SPRING),
    use(".region-hud", "hud-in", "0.4s", SPRING),
    use(".cam-bubble.starting", "cam-wait", "1.4s", "ease-in-out", { count: "infinite" }),
  ]);
  await page.mouse.move(200, 150);
  await page.mouse.down();
  await page.mouse.move(400, 300);
  await page.mouse.move(640, 480);
  await page.mouse.up();
  await page.evaluate(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", code: "Enter", bubbles: true, cancelable: true })));
  await waitInPage(page, () => document.querySelector(".countdown-ring")?.textContent === "3");
  await running(page, [use(".countdown-ring", "ring-spin", "1s", "linear", { count: "infinite" }), use(".countdown-num", "ring-counter-spin", "1s", "linear", { count: "infinite" })]);
  await page.clock.runFor(3500);
  await waitInPage(page, () => document.querySelector(".stopbar.live") !== null);
  await running(page, [use(".stopbar.live .live-dot", "live-blink", "1.2s", "ease-in-out", { count: "infinite" })]);
});

test("reduced motion stops the light spot and the camera bubble's pulse, shows dialogs at once and keeps the live dots; without compositing the glass and the dialog backdrop lay their colour twice, with no backdrop filter, and the endless ornaments move a few times a second", async ({ page, url }) => {
  await openEditor(page, url, "?mock&nowelcome");
  const look = () =>
    page.evaluate(() => {
      const s = (sel) => getComputedStyle(document.querySelector(sel));
      const bubble = document.createElement("div");
      bubble.className = "cam-bubble starting";
      document.body.append(bubble);
      const out = {
        spot: s(".home-spot").animationName,
        bubble: getComputedStyle(bubble).animationName,
        live: s(".tb-record .rec-dot").animationName,
        dialog: s(".dialog").animationDuration,
        lateCard: s(".source-card:nth-child(3)").animationDelay,
      };
      bubble.remove();
      return out;
    });
  await page.evaluate(() => E.panels.setShowPalette(true));
  await page.locator(".dialog.palette").waitFor();
  expectEqual(await look(), { spot: "spot-drift", bubble: "cam-wait", live: "live", dialog: "0.32s", lateCard: "0.1s" }, "full motion");
  await page.evaluate(() => T.settings.reduceMotion.set(true));
  expectEqual(await look(), { spot: "none", bubble: "none", live: "live", dialog: "0s", lateCard: "0s" }, "reduced motion (the setting)");
  await page.evaluate(() => T.settings.reduceMotion.set(false));
  await page.emulateMedia({ reducedMotion: "reduce" });
  expectEqual(await look(), { spot: "none", bubble: "none", live: "live", dialog: "0s", lateCard: "0s" }, "reduced motion (the system's)");
  await page.emulateMedia({ reducedMotion: "no-preference" });

  // The page marks itself from the desktop layer's bridge; the simulated page is composited.
  expectEqual(await page.evaluate(() => document.documentElement.getAttribute("data-paint")), null, "composited: no mark");
  const glass = () =>
    page.evaluate(() => {
      const hint = document.createElement("div");
      hint.className = "stage-hint";
      document.body.append(hint);
      const read = (el) => {
        const s = getComputedStyle(el);
        return [s.backdropFilter, s.backgroundColor];
      };
      const out = { backdrop: read(document.querySelector(".palette-layer .modal-backdrop")), glass: read(hint) };
      hint.remove();
      return out;
    });
  expectEqual(await glass(), { backdrop: ["blur(3px)", "rgba(4, 4, 6, 0.66)"], glass: ["blur(8px)", "rgba(22, 22, 26, 0.82)"] }, "composited: blurred glass");
  await page.evaluate(() => {
    Object.defineProperty(window, "__TARNO__", { value: { invoke: () => Promise.resolve(null), composited: false }, configurable: true });
    T.markPaintMode();
  });
  expectEqual(await page.evaluate(() => document.documentElement.getAttribute("data-paint")), "flat", "painting without compositing marks the page");
  const flat = await glass();
  const [backdrop, glassy] = await page.evaluate((colours) => colours.map((c) => T.stage.cssColour(c)[3]), [flat.backdrop[1], flat.glass[1]]);
  expectEqual([flat.backdrop[0], flat.glass[0]], ["none", "none"], "no backdrop filter");
  expectTrue(Math.abs(backdrop - (1 - 0.34 * 0.34)) < 0.01 && Math.abs(glassy - (1 - 0.18 * 0.18)) < 0.01, `the colours twice: ${flat.backdrop[1]}, ${flat.glass[1]}`);

  // The style sheet holds the ornaments; their clock moves them along their own animations.
  await page.evaluate(() => E.panels.setShowPalette(false));
  // A pause takes hold in the next frame.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const times = () =>
    page.evaluate(() => [".home-spot", ".tb-record .rec-dot"].map((s) => {
      const [a] = document.querySelector(s).getAnimations();
      return [a.animationName, a.playState, a.currentTime];
    }));
  const held = await times();
  expectEqual(held.map(([name, state]) => [name, state]), [["spot-drift", "paused"], ["live", "paused"]], "held by the style sheet");
  await page.waitForTimeout(300);
  expectEqual((await times()).map(([, , t], i) => t === held[i][2]), [true, true], "still without the clock");
  await page.evaluate(() => (window.stopOrnaments = T.ornaments.startOrnamentClock(E)));
  await waitInPage(page, (before) => [".home-spot", ".tb-record .rec-dot"].every((s, i) => document.querySelector(s).getAnimations()[0].currentTime > before[i] + 100), held.map(([, , t]) => t));
  await page.evaluate(() => window.stopOrnaments());
});
