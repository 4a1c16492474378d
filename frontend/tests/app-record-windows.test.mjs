// The program's own windows around a take in the real program under a window manager: the region
// selector over the display with a still of what lies under the program, the editor as it stood after a
// take, the stop bar beside the teleprompter.
import { test, expectTrue, expectEqual } from "./support/registry.mjs";
import { startApp, displayShot } from "./support/webdriver.mjs";
import { startLogo, openHome, windowGeometry, windowStates, mainWindowId, xdotool, searchWindows, stillShare } from "./support/app-flows.mjs";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Waits until the editor is back: the page idle and the window manager showing the main window as
 * neither full screen nor on top, and maximised when `maximised` is set. Answers the window's id.
 */
async function untilEditorBack(app, { maximised = true } = {}) {
  await app.until(`__tarnoEditor.recording.recordPhase() === "idle" && document.querySelector(".source-card, .workspace") !== null`, 60000);
  // The window manager answers late on a busy machine.
  const end = Date.now() + 60000;
  for (;;) {
    let id = null;
    try {
      id = mainWindowId();
    } catch {
      // not shown yet
    }
    const states = id ? windowStates(id) : [];
    const back = id && !states.includes("_NET_WM_STATE_FULLSCREEN") && !states.includes("_NET_WM_STATE_ABOVE");
    if (back && (!maximised || states.includes("_NET_WM_STATE_MAXIMIZED_VERT"))) return id;
    if (Date.now() > end) throw new Error(`the main window did not come back${maximised ? " maximised" : ""}: ${states.join(" ")}`);
    await sleep(100);
  }
}

test(
  "real program: the region selector opened from the home's Region card, again and again, shows what lies under the program",
  async ({ shotsDir }) => {
    // Another program's window (white, with the black logo) under the maximised main window.
    const logo = await startLogo();
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    try {
      await openHome(app);
      xdotool("windowactivate", "--sync", await untilEditorBack(app));
      const g = windowGeometry(logo.id);
      const inside = { x: g.x + 20, y: g.y + 20, w: g.w - 40, h: g.h - 40 };
      const shares = [];
      for (let i = 0; i < 6; i++) {
        await app.click(".source-card[data-mode=region]");
        await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 20000);
        if (i === 0) console.log(`     screenshot: ${displayShot(join(shotsDir, "app-region-still.png")) ?? "none"}`);
        shares.push(Number((await stillShare(app, inside, [255, 255, 255])).toFixed(2)));
        await app.keys("\uE00C");
        await untilEditorBack(app);
      }
      // The logo's white background, not the program's dark page, in every still.
      expectTrue(shares.every((s) => s > 0.3), `the still shows the other window each time: white shares ${JSON.stringify(shares)}`);
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-40).join("\n")}`);
      throw e;
    } finally {
      logo.end();
      await app.close();
    }
  },
  { timeoutMs: 240000 },
);

/**
 * From the open region selector: a take of the whole display, started at once (countdown 0), about
 * a second long, ended with the stop key; waits until the editor has it.
 */
async function recordFromSelector(app) {
  await app.exec(`[...document.querySelectorAll(".hud-chip")].find((b) => b.textContent === "Full").click();`);
  await app.keys("\uE007");
  await app.until(`document.querySelector(".stopbar.live") !== null`, 15000);
  await sleep(1000);
  // Held long enough for the stop key's 30 ms polling to see it.
  xdotool("keydown", "ctrl+shift+x");
  await sleep(150);
  xdotool("keyup", "ctrl+shift+x");
  await app.until(`__tarnoEditor.playback.hasClip() && __tarnoEditor.recording.recordPhase() === "idle"`, 60000);
  // No edit is made; a question about edits would stand between the user and the next start.
  await app.exec(`__tarnoEditor.take.setDirty(false);`);
}

/** Sets the countdown to none (it is read when the page loads) and opens the home view. */
async function openHomeWithoutCountdown(app) {
  await app.until(`document.querySelector(".sb-text") !== null`, 60000);
  await app.reload(`localStorage.setItem("tarno-pref:countdown", "0")`);
  await openHome(app);
}

/**
 * Waits up to `ms` for the overlay: the main window full screen and on top in the window manager's
 * state, over the whole 1920 × 1080 display, and the page that size too. Answers null when it is,
 * else what was seen last.
 */
async function missedCover(app, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const id = mainWindowId();
    const g = windowGeometry(id);
    const states = windowStates(id);
    const seen = { window: [g.x, g.y, g.w, g.h], page: await app.exec(`return [innerWidth, innerHeight];`), states };
    const covers = seen.window.join() === "0,0,1920,1080" && seen.page.join() === "1920,1080";
    if (covers && states.includes("_NET_WM_STATE_FULLSCREEN") && states.includes("_NET_WM_STATE_ABOVE")) return null;
    if (Date.now() > end) return seen;
    await sleep(100);
  }
}

test(
  "real program: the region selector is full screen and on top over the whole display at every start: after takes, from a window the user sized, with a window manager that answers late",
  async () => {
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    const wm = app.windowManagerPid;
    try {
      await openHomeWithoutCountdown(app);
      await untilEditorBack(app, { maximised: false });
      const missed = [];
      for (let i = 0; i < 8; i++) {
        if (i % 2) {
          // The user takes the window out of its maximised state and gives it a size of their own.
          if (await app.exec(`return document.querySelector(".tb-win[aria-label=Maximize]").dataset.maximized === "true";`)) {
            await app.click(".tb-win[aria-label=Maximize]");
            await app.until(`document.querySelector(".tb-win[aria-label=Maximize]").dataset.maximized === "false"`);
          }
          const id = mainWindowId();
          xdotool("windowsize", id, 1100, 720);
          xdotool("windowmove", id, 200 + i * 10, 150);
          await app.until(`innerWidth === 1100 && innerHeight === 720`);
        }
        // Every fourth start meets a busy window manager, which answers two seconds late.
        const late = i % 4 === 3;
        if (late) process.kill(wm, "SIGSTOP");
        try {
          await app.click(".tb-record");
          if (late) {
            await app.until(`__tarnoEditor.recording.recordPhase() === "active"`);
            await sleep(2000);
            process.kill(wm, "SIGCONT");
          }
          await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 20000);
        } finally {
          if (late) process.kill(wm, "SIGCONT");
        }
        const seen = await missedCover(app, 5000);
        if (seen) missed.push({ start: i + 1, late, ...seen });
        // Every third start records a short take of the whole display, which ends with the stop key.
        if (i % 3 === 2) {
          await recordFromSelector(app);
        } else {
          await app.keys("\uE00C");
        }
        await untilEditorBack(app, { maximised: false });
      }
      expectTrue(missed.length === 0, `the overlay was not full screen and on top over the display: ${JSON.stringify(missed)}`);
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-40).join("\n")}`);
      throw e;
    } finally {
      try {
        process.kill(wm, "SIGCONT");
      } catch {
        // gone with the program
      }
      await app.close();
    }
  },
  { timeoutMs: 300000 },
);

/** The window's rectangle once the window manager shows it as `wanted`, else the last one seen. */
async function settledRect(id, wanted, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const g = windowGeometry(id);
    const rect = [g.x, g.y, g.w, g.h];
    if (rect.join() === wanted.join() || Date.now() > end) return rect;
    await sleep(100);
  }
}

/** The title bar's buttons that do not lie wholly inside the window. */
const offWindow = (app) =>
  app.exec(`return [...document.querySelectorAll(".titlebar button")]
    .filter((b) => { const r = b.getBoundingClientRect(); return r.width > 0 && (r.left < 0 || r.right > innerWidth + 0.5); })
    .map((b) => b.getAttribute("aria-label") || b.textContent.trim());`);

test(
  "real program: after a take the editor window comes back as it stood: maximised, at the size and place the user gave it, at its minimum size with every title bar control on it",
  async ({ shotsDir }) => {
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    const shot = (name) => console.log(`     screenshot: ${displayShot(join(shotsDir, name)) ?? "none"}`);
    try {
      await openHomeWithoutCountdown(app);
      let id = await untilEditorBack(app);
      const take = async () => {
        await app.click(".tb-record");
        await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 20000);
        await recordFromSelector(app);
      };

      // Maximised before the take, maximised after it.
      shot("app-restore-maximised-before.png");
      await take();
      id = await untilEditorBack(app);
      expectEqual(await settledRect(id, [0, 0, 1920, 1080]), [0, 0, 1920, 1080], "the maximised editor over the display");
      shot("app-restore-maximised-after.png");

      // A window the user sized and placed comes back there, not maximised.
      await app.click(".tb-win[aria-label=Maximize]");
      await app.until(`document.querySelector(".tb-win[aria-label=Maximize]").dataset.maximized === "false"`);
      for (const [w, h, x, y, name] of [
        [1280, 760, 300, 200, "sized"],
        [880, 560, 120, 90, "minimum"],
      ]) {
        xdotool("windowsize", id, w, h);
        xdotool("windowmove", id, x, y);
        await app.until(`innerWidth === ${w} && innerHeight === ${h}`);
        expectEqual(await settledRect(id, [x, y, w, h]), [x, y, w, h], `the ${name} window before the take`);
        shot(`app-restore-${name}-before.png`);
        await take();
        id = await untilEditorBack(app, { maximised: false });
        expectEqual(await settledRect(id, [x, y, w, h]), [x, y, w, h], `the ${name} window after the take`);
        expectTrue(!windowStates(id).includes("_NET_WM_STATE_MAXIMIZED_VERT"), `the ${name} window is not maximised`);
        expectEqual(await app.exec(`return [innerWidth, innerHeight];`), [w, h], `the page fills the ${name} window`);
        expectEqual(await offWindow(app), [], `title bar controls off the ${name} window`);
        shot(`app-restore-${name}-after.png`);
      }
      // The longest labels of the seven languages fit at the minimum size too.
      await app.click(".tb-lang");
      await app.exec(`[...document.querySelectorAll(".menu .menu-item")].find((b) => b.textContent.includes("Deutsch")).click();`);
      await app.until(`document.querySelector(".tb-record").textContent.includes("Aufnehmen")`);
      expectEqual(await offWindow(app), [], "title bar controls off the window in German");
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-30).join("\n")}`);
      throw e;
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 240000 },
);

const rectOf = (id) => {
  const g = windowGeometry(id);
  return { x: g.x, y: g.y, w: g.w, h: g.h };
};
const apart = (a, b) => a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;

/** The main window's rectangle once it is w × h and has stayed put for a moment, else the last one seen. */
async function settledPanel(w, h, ms = 10000) {
  const end = Date.now() + ms;
  let last = null;
  for (;;) {
    const rect = rectOf(mainWindowId());
    if (rect.w === w && rect.h === h && JSON.stringify(rect) === JSON.stringify(last)) return rect;
    if (Date.now() > end) return rect;
    last = rect;
    await sleep(200);
  }
}

/**
 * Ends a countdown with Esc. On a busy computer the checks made during it can outlast even the
 * longest countdown; the take that began then is stopped with its button.
 */
async function endCountdown(app) {
  await app.keys("\uE00C");
  const ended = await app.until(`__tarnoEditor.recording.recordPhase() === "idle" ? "idle" : document.querySelector(".stopbar.live") ? "live" : null`, 60000);
  if (ended === "live") {
    console.log("     the countdown had ended before Esc: the take is stopped");
    await app.click(".stop-btn");
  }
}

test(
  "real program: the stop bar and the teleprompter never cover each other: where the teleprompter opens, and moved where the larger panel would reach",
  async ({ shotsDir }) => {
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    const shot = (name) => console.log(`     screenshot: ${displayShot(join(shotsDir, name)) ?? "none"}`);
    try {
      // A long countdown: both windows stand on the screen while it runs, and Esc ends it.
      await app.until(`document.querySelector(".sb-text") !== null`, 60000);
      await app.reload(`localStorage.setItem("tarno-pref:countdown", "10")`);
      await openHome(app);
      await untilEditorBack(app, { maximised: false });
      const seen = [];
      const toCountdown = async () => {
        await app.click(".tb-record");
        await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 20000);
        await app.exec(`[...document.querySelectorAll(".hud-btn")].find((b) => b.querySelector("[data-icon=script]")).click();`);
        const [prompter] = searchWindows(["--name", "Teleprompter"], 10000);
        await app.exec(`[...document.querySelectorAll(".hud-chip")].find((b) => b.textContent === "Full").click();`);
        await app.click(".hud-record");
        await app.until(`document.querySelector(".stopbar .countdown") !== null`, 15000);
        return prompter;
      };
      const check = async (what, prompter, w, h, picture) => {
        const bar = await settledPanel(w, h);
        const tp = rectOf(prompter);
        seen.push({ what, bar, teleprompter: tp });
        shot(picture);
        expectTrue(bar.w === w && bar.h === h, `${what}: the stop bar is ${w} × ${h}: ${JSON.stringify(bar)}`);
        expectTrue(apart(bar, tp), `${what}: the stop bar and the teleprompter overlap: ${JSON.stringify(seen.at(-1))}`);
      };

      // Where the teleprompter opens, at the right edge, and moved left and down: clear of the small
      // bar's corner there but not of the larger panel's. Each time at both panel sizes.
      let prompter = null;
      for (const [what, moveTo, picture] of [
        ["where it opens", null, "app-stopbar-teleprompter"],
        ["moved", [1000, 300], "app-stopbar-teleprompter-moved"],
      ]) {
        if (moveTo) xdotool("windowmove", prompter, ...moveTo);
        prompter = await toCountdown();
        if (moveTo) expectEqual(rectOf(prompter).x, moveTo[0], "the teleprompter stays where the user put it");
        await check(`teleprompter ${what}`, prompter, 384, 300, `${picture}.png`);
        await app.click(".stopbar-drag .ibtn");
        await check(`teleprompter ${what}, the larger panel`, prompter, 560, 420, `${picture}-large.png`);
        await app.click(".stopbar-drag .ibtn");
        await settledPanel(384, 300);
        await endCountdown(app);
        await untilEditorBack(app, { maximised: false });
      }
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-30).join("\n")}`);
      throw e;
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);

test(
  "real program: with the larger panel stored, the stop bar comes up in its corner at every start, beside the teleprompter while it is open",
  async ({ shotsDir }) => {
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    try {
      await app.until(`document.querySelector(".sb-text") !== null`, 60000);
      await app.reload(`localStorage.setItem("tarno-pref:countdown", "10"); localStorage.setItem("tarno-pref:panel-large", "true")`);
      await openHome(app);
      await untilEditorBack(app, { maximised: false });
      const [dw, dh] = xdotool("getdisplaygeometry").trim().split(/\s+/).map(Number);
      const seen = [];
      let prompter = null;
      // Four starts on their own, then four with the teleprompter open at the right edge.
      for (let start = 0; start < 8; start++) {
        await app.click(".tb-record");
        await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 20000);
        if (start >= 4) {
          await app.exec(`[...document.querySelectorAll(".hud-btn")].find((b) => b.querySelector("[data-icon=script]")).click();`);
          [prompter] = searchWindows(["--name", "Teleprompter"], 10000);
        }
        await app.exec(`[...document.querySelectorAll(".hud-chip")].find((b) => b.textContent === "Full").click();`);
        await app.click(".hud-record");
        await app.until(`document.querySelector(".stopbar.large .countdown") !== null`, 15000);
        const bar = await settledPanel(560, 420);
        const tp = prompter ? rectOf(prompter) : null;
        seen.push({ start, bar, teleprompter: tp });
        if (start === 0 || start === 4) console.log(`     screenshot: ${displayShot(join(shotsDir, `app-stopbar-large-${start === 0 ? "alone" : "teleprompter"}.png`)) ?? "none"}`);
        const corner = tp ? { x: 24, y: dh - 24 - 420 } : { x: dw - 24 - 560, y: dh - 24 - 420 };
        expectEqual(bar, { ...corner, w: 560, h: 420 }, `start ${start + 1}: the larger panel in its corner (${JSON.stringify(seen)})`);
        if (tp) expectTrue(apart(bar, tp), `start ${start + 1}: the stop bar and the teleprompter overlap: ${JSON.stringify(seen.at(-1))}`);
        await endCountdown(app);
        await untilEditorBack(app, { maximised: false });
      }
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-30).join("\n")}`);
      throw e;
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 240000 },
);
