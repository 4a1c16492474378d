// The recording road in the real program on a busy computer: loops of the test's own keep every
// processor busy, and the window manager answers late once. From the home's Region card through the
// countdown to a take a quick stop-key press ends; from the editor holding it to a take stopped with
// the Stop button after presses on the program's own windows; and one more, whose stop key is held
// until the editor is back.
import { test, expectTrue } from "./support/registry.mjs";
import { startApp, displayShot, displayPixels, STAGE_PICTURE } from "./support/webdriver.mjs";
import { startLogo, openHome, windowGeometry, mainWindowId, xdotool, searchWindows, busyProcessors, stackingOrder, watchWindow, stillShare } from "./support/app-flows.mjs";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `check` (a function) until it answers a truthy value, for at most `ms`; answers the last value. */
async function within(ms, check) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value || Date.now() > end) return value;
    await sleep(100);
  }
}

/**
 * Notes on the page what the user sees of a take: when each countdown number, "Go", the live panel
 * and the finalizing panel came (wall-clock milliseconds), when the time shown became each second,
 * and whether a box of the page under the panel overflows it (the web view draws the scroll bars of
 * such a box over every layer).
 */
const NOTE_TAKE = `window.__take = { seen: [], ticks: {}, scrollers: [] };
  const note = () => {
    const t = Date.now();
    const ring = document.querySelector(".countdown-ring");
    const state = ring ? ring.textContent : document.querySelector(".stopbar.live") ? "live" : document.querySelector(".stopbar")?.querySelector(".stopbar-state")?.textContent ?? null;
    if (state !== null && __take.seen.at(-1)?.[0] !== state) __take.seen.push([state, t]);
    const shown = document.querySelector(".elapsed")?.textContent;
    if (shown && !(shown in __take.ticks)) __take.ticks[shown] = t;
    if (document.querySelector(".stopbar")) {
      for (const e of document.querySelectorAll("body *")) {
        const s = getComputedStyle(e);
        if (s.visibility !== "hidden" && /(auto|scroll)/.test(s.overflowX + s.overflowY) && (e.scrollWidth > e.clientWidth || e.scrollHeight > e.clientHeight)) {
          if (!__take.scrollers.includes(e.className)) __take.scrollers.push(e.className);
        }
      }
    }
  };
  window.__takeObserver?.disconnect();
  window.__takeObserver = new MutationObserver(note);
  __takeObserver.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  return null;`;

/** Notes every text the inspector shows while a take that has sound is being opened. */
const NOTE_OPENING = `window.__opening = [];
  window.__openingObserver?.disconnect();
  window.__openingObserver = new MutationObserver(() => {
    if (!__tarnoEditor.playback.hasClip()) return;
    const text = document.querySelector(".inspector")?.textContent ?? "";
    for (const said of ["Silent", "This take is silent", "no sound to make captions"]) if (text.includes(said) && !__opening.includes(said)) __opening.push(said);
  });
  __openingObserver.observe(document.body, { subtree: true, childList: true, characterData: true });
  return null;`;

/** The newest take folder's project document. */
function newestProject(app) {
  const takes = join(app.home, "cache/com.tarno.desktop/temp/tarno-recovery");
  const take = readdirSync(takes).map((d) => join(takes, d)).filter((d) => statSync(d).isDirectory()).sort((a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs)[0];
  return JSON.parse(readFileSync(join(take, "project.json"), "utf8"));
}

/** Waits for the countdown, then for the live panel; answers the page's notes of the take so far. */
async function untilLive(app) {
  await app.until(`document.querySelector(".stopbar .countdown") !== null`, 60000);
  await app.until(`document.querySelector(".stopbar.live") !== null`, 60000);
  return app.exec(`return __take;`);
}

/** How many programs record from the sound server's sources now (the virtual microphone's own stream is none). */
const soundStreams = () =>
  execFileSync("pactl", ["list", "short", "source-outputs"], { encoding: "utf8" })
    .split("\n")
    .filter((l) => l.trim() && l.split("\t")[2] !== "-").length;

/** The page's expression for the seconds the stop bar shows. */
const SHOWN = `(() => { const [m, s] = (document.querySelector(".elapsed")?.textContent ?? "0:00").split(":"); return Number(m) * 60 + Number(s); })()`;

/** What the stop bar showed at wall-clock `t`, in seconds, from the page's notes of when it showed each second. */
function shownAt(notes, t) {
  const [text, since] = Object.entries(notes.ticks).filter(([, at]) => at <= t).sort((a, b) => b[1] - a[1])[0];
  const [m, s] = text.split(":").map(Number);
  return m * 60 + s + (t - since) / 1000;
}

const at = (notes, state) => notes.seen.find(([s]) => s === state)?.[1];

test(
  "real program on a busy computer: the region selector over what lies under it and under the teleprompter, a take from Go to a quick stop-key press, the editor opened as a whole; from the editor, a take stopped with its button and one whose stop key is held past the editor's return",
  async ({ shotsDir }) => {
    const shot = (name) => console.log(`     screenshot: ${displayShot(join(shotsDir, name)) ?? `none for ${name}`}`);
    const problems = [];
    const check = (ok, what) => {
      if (!ok) problems.push(what);
    };
    // A flat window of another program under the program's, the colour of the desktop under it.
    const blue = [0x30, 0x80, 0xc0];
    let logo = await startLogo({ geometry: "1800x1000+60+40", colour: "#3080c0" });
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    const wm = app.windowManagerPid;
    let busy = null;
    try {
      await openHome(app);
      // Microphone and system sound on, a three-second countdown.
      await app.reload(
        `localStorage.setItem("tarno-pref:record-mic", "true"); localStorage.setItem("tarno-pref:record-system", "true"); localStorage.setItem("tarno-pref:countdown", "3")`,
      );
      await app.until(`document.querySelector(".source-card") !== null && __tarnoEditor.recording.recordPhase() === "idle"`, 30000);
      // A take of a window that has gone: the sound sources brought up for it stop with the error.
      await app.exec(`return __TARNO__.invoke("set_capture_audio", { mic: true, micDevice: null, system: true });`);
      const gone = await app.exec(`return __TARNO__.invoke("enter_overlay", { windowHwnd: 4194303 }).then(() => "opened", (e) => String(e?.message ?? e));`);
      check(gone !== "opened", "a take of a window that has gone does not start");
      await within(3000, () => soundStreams() > 0);
      const open = await within(10000, () => soundStreams() === 0);
      check(open, `no sound source stays open after a take that could not start: ${soundStreams()} streams, ${gone}`);
      busy = busyProcessors(1);

      // The window manager lets the main window go two seconds late: the still waits for it.
      process.kill(wm, "SIGSTOP");
      try {
        await app.click(".source-card[data-mode=region]");
        await app.until(`__tarnoEditor.recording.recordPhase() === "active"`);
        await sleep(2000);
      } finally {
        process.kill(wm, "SIGCONT");
      }
      await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 60000);
      const share = await stillShare(app, { x: 200, y: 200, w: 400, h: 300 }, blue);
      check(share > 0.9, `the still shows the window under the program, not the program: ${share.toFixed(2)} of it is that window`);
      shot("app-road-region-still.png");

      // The teleprompter opened from the selector stands over it.
      await app.exec(`[...document.querySelectorAll(".hud-btn")].find((b) => b.querySelector("[data-icon=script]")).click(); return null;`);
      const prompter = Number(searchWindows(["--name", "Teleprompter"])[0]);
      const main = Number(mainWindowId());
      const order = await within(5000, () => {
        const now = stackingOrder();
        return now.indexOf(prompter) > now.indexOf(main) ? now : null;
      });
      check(order !== null, `the teleprompter is over the region selector: stacking ${JSON.stringify(stackingOrder())}, main ${main}, teleprompter ${prompter}`);
      shot("app-road-teleprompter-over-selector.png");

      // Record the whole display.
      await app.exec(`[...document.querySelectorAll(".hud-chip")].find((b) => b.textContent === "Full").click(); return null;`);
      await app.exec(NOTE_TAKE);
      const panel = watchWindow(main);
      xdotool("mousemove", 4, 4);
      await app.click(".hud-record");
      let notes = await untilLive(app);
      shot("app-road-live.png");
      const sizes = await panel.stop();
      check(sizes.every((s) => s === "1920x1080" || s === "384x300"), `the overlay turns into the panel without a size between: ${JSON.stringify(sizes)}`);
      check(notes.scrollers.length === 0, `no box under the panel overflows it: ${JSON.stringify(notes.scrollers)}`);
      const goToLive = at(notes, "live") - at(notes, "Go");
      console.log(`     from Go to the live panel: ${goToLive} ms`);
      // The take itself begins at Go (its length is checked against the press below); the panel turns
      // live once the start's answer is back, and the start waits up to 3 s for the sound sources'
      // first sound, which the busy computer and the tests beside this one delay further.
      check(goToLive < 5000, `the take is live right after Go: ${goToLive} ms (${JSON.stringify(notes.seen)})`);

      // A quick press of the stop key, 5 ms down, three seconds into the take.
      await app.until(`${SHOWN} >= 3`, 30000);
      await app.exec(NOTE_OPENING);
      const finish = watchWindow(main);
      const pressedAt = Date.now();
      xdotool("keydown", "--delay", "0", "ctrl+shift+x", "sleep", "0.005", "keyup", "--delay", "0", "ctrl+shift+x");
      const stopped = await within(5000, () => app.exec(`return document.querySelector(".stopbar.live") === null;`));
      check(stopped, "a quick press of the stop key ends the take");
      if (!stopped) await app.click(".stop-btn");
      await app.until(`__tarnoEditor.playback.hasClip() && __tarnoEditor.recording.recordPhase() === "idle"`, 90000);
      await app.until(`__tarnoEditor.audio.tracks().length === 2`, 60000);
      const restored = await finish.stop();
      check(restored.every((s) => s === "384x300" || s === "1920x1080"), `the panel turns into the editor without a size between: ${JSON.stringify(restored)}`);
      notes = await app.exec(`return __take;`);
      const opening = await app.exec(`return __opening;`);
      check(opening.length === 0, `the editor says the take's parts load, never that it is silent: ${JSON.stringify(opening)}`);
      const [state, dirty] = await app.exec(`return Promise.all([__TARNO__.invoke("clip_state", {}), __tarnoEditor.take.dirty()]);`);
      const shownAtPress = shownAt(notes, pressedAt);
      const goToPress = (pressedAt - at(notes, "Go")) / 1000;
      console.log(`     take ${state.duration.toFixed(3)} s, from Go to the press ${goToPress.toFixed(3)} s, shown at the press ${shownAtPress.toFixed(3)} s`);
      // Within what the busy computer takes to hand the start and the stop on.
      // It ends at the press, and begins at Go or, on a busy computer, by the live panel.
      check(
        state.duration < goToPress + 0.6 && state.duration > goToPress - goToLive / 1000 - 0.6,
        `the take lasts from Go to the press: ${state.duration} s against ${goToPress} s, live ${goToLive} ms after Go`,
      );
      // The panel counts from Go too, so a take the busy computer began late is shorter by that lag.
      check(
        state.duration < shownAtPress + 0.6 && state.duration > shownAtPress - goToLive / 1000 - 0.6,
        `the take lasts as long as the panel showed: ${state.duration} s against ${shownAtPress} s, live ${goToLive} ms after Go`,
      );
      check(!dirty && state.speed_regions.length === 0, `the stop key edits nothing: dirty ${dirty}, speed regions ${JSON.stringify(state.speed_regions)}`);

      // From the editor holding that take: the selector shows what lies under the program where the
      // stage was, not the take's picture. The window under it is green now.
      await app.until(`(async () => !!(await ${STAGE_PICTURE}))()`, 30000);
      const stage = await app.exec(`const r = document.querySelector(".stage").getBoundingClientRect(); return { x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) };`);
      logo.end();
      logo = await startLogo({ geometry: "1800x1000+60+40", colour: "#40a040" });
      const green = [0x40, 0xa0, 0x40];
      await app.click(".tb-record");
      await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 60000);
      const origin = windowGeometry(String(main));
      const shown = await within(5000, () => {
        const screen = displayPixels(1920, 1080);
        if (!screen) return null;
        let same = 0;
        let all = 0;
        for (let i = 1; i < 10; i++) {
          for (let j = 1; j < 10; j++) {
            const x = origin.x + stage.x + Math.round((stage.w * i) / 10);
            const y = origin.y + stage.y + Math.round((stage.h * j) / 10);
            const p = (y * 1920 + x) * 3;
            all++;
            if ([0, 1, 2].every((k) => Math.abs(screen.rgb[p + k] - green[k]) < 40)) same++;
          }
        }
        return same / all > 0.8 ? same / all : null;
      });
      shot("app-road-selector-from-editor.png");
      check(shown !== null, "where the stage was, the selector shows what lies under the program, not the take's picture");

      // A take with presses on the program's own windows: in the teleprompter (a click and Enter)
      // and the Stop button; one click on the other program's window.
      await app.exec(`[...document.querySelectorAll(".hud-chip")].find((b) => b.textContent === "Full").click(); return null;`);
      await app.exec(NOTE_TAKE);
      await app.click(".hud-record");
      notes = await untilLive(app);
      const tp = windowGeometry(String(prompter));
      xdotool("mousemove", tp.x + tp.w / 2, tp.y + tp.h / 2, "click", "1");
      xdotool("key", "Return");
      await sleep(300);
      xdotool("mousemove", 300, 300, "click", "1");
      // Stopped three seconds or more after that click, so that its zoom is over by then however late
      // the busy computer let it come.
      // The time shown counts from "Go"; the take's own clock from its start, which a busy computer
      // hands on up to the live panel's lag later.
      const lag = (at(notes, "live") - at(notes, "Go")) / 1000;
      const clickShown = await app.exec(`return ${SHOWN};`);
      await app.until(`${SHOWN} >= ${Math.max(4, clickShown + 3 + lag)}`, 30000);
      const bar = windowGeometry(String(main));
      const button = await app.exec(`const r = document.querySelector(".stop-btn").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
      const clickedAt = Date.now();
      xdotool("mousemove", Math.round(bar.x + button[0]), Math.round(bar.y + button[1]), "click", "1");
      await app.until(`__tarnoEditor.playback.hasClip() && __tarnoEditor.recording.recordPhase() === "idle"`, 90000);
      notes = await app.exec(`return __take;`);
      const second = await app.exec(`return __TARNO__.invoke("clip_state", {});`);
      const goToClick = (clickedAt - at(notes, "Go")) / 1000;
      console.log(`     take ${second.duration.toFixed(3)} s, from Go to the Stop button ${goToClick.toFixed(3)} s`);
      // It ends at the press, and begins at Go or, on a busy computer, by the live panel.
      check(
        second.duration < goToClick + 0.6 && second.duration > goToClick - lag - 0.6,
        `the take lasts from Go to the Stop button: ${second.duration} s against ${goToClick} s, live ${lag} s after Go`,
      );
      const project = newestProject(app);
      const clicks = project.events.filter((e) => "Click" in e).map((e) => e.Click.t);
      check(clicks.length === 1, `one click shows: the other program's, not those on the program's own windows: ${JSON.stringify(clicks)}`);
      check(!project.key_taps.some((k) => k.label === "Enter"), `a key typed into the teleprompter makes no key chip: ${JSON.stringify(project.key_taps)}`);
      const zooms = await app.exec(`return __TARNO__.invoke("plan_zoom_auto", { amount: 2 });`);
      // The other program's click zooms for a while; nothing runs on to the Stop button at the end.
      check(zooms.length > 0 && zooms.every((z) => z.end < second.duration - 0.5), `no zoom at the Stop button: ${JSON.stringify(zooms)} in ${second.duration} s`);
      await app.exec(`__tarnoEditor.take.setDirty(false); return null;`);

      // The stop key held past the editor's return, Ctrl and Shift let go first: its letter repeats
      // and acts on nothing.
      await app.click(".tb-record");
      await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 60000);
      await app.exec(`[...document.querySelectorAll(".hud-chip")].find((b) => b.textContent === "Full").click(); return null;`);
      await app.click(".hud-record");
      await app.until(`document.querySelector(".stopbar.live") !== null`, 60000);
      xdotool("keydown", "ctrl+shift+x");
      try {
        await app.until(`__tarnoEditor.playback.hasClip() && __tarnoEditor.recording.recordPhase() === "idle" && document.querySelector(".workspace") !== null`, 90000);
        xdotool("keyup", "ctrl+shift");
        await sleep(1200);
      } finally {
        xdotool("keyup", "ctrl+shift+x");
      }
      await sleep(300);
      const [third, thirdDirty] = await app.exec(`return Promise.all([__TARNO__.invoke("clip_state", {}), __tarnoEditor.take.dirty()]);`);
      check(!thirdDirty && third.speed_regions.length === 0, `the held stop key edits nothing: dirty ${thirdDirty}, speed regions ${JSON.stringify(third.speed_regions)}`);
      shot("app-road-editor-after-held-key.png");
      for (const problem of problems) console.log(`     problem: ${problem}`);
      expectTrue(problems.length === 0, `${problems.length} problems`);
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-40).join("\n")}`);
      throw e;
    } finally {
      busy?.stop();
      try {
        process.kill(wm, "SIGCONT");
      } catch {
        // gone
      }
      logo.end();
      await app.close();
    }
  },
  // Five takes and the editor between them: with two busy loops per processor it took near 300 s.
  { timeoutMs: 480000 },
);
