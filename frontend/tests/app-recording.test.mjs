// Recording from the page in the real program: its own web view, the real engine, a window manager,
// pointer and keys through the X server (xdotool), a window moving while it records.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startApp, displayShot, STAGE_PICTURE } from "./support/webdriver.mjs";
import { execFile, execFileSync, spawn } from "node:child_process";
import { readdirSync, statSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { xdotool, searchWindows, startLogo, openHome, readOnly, windowGeometry, mainWindowId, untilElapsed } from "./support/app-flows.mjs";
import { forEachStoredFrame, rgbAt } from "./support/frame-store.mjs";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// What the user sees on the whole display (the overlay, the stop bar and other programs' windows).
const shot = (shotsDir, name) => console.log(`     screenshot: ${displayShot(join(shotsDir, name)) ?? `none for ${name}`}`);

const elapsedSeconds = (app) =>
  app.exec(`const [m, s] = document.querySelector(".elapsed").textContent.split(":").map(Number); return m * 60 + s;`);

test(
  "real program: the home view's pickers list the engine's microphones, cameras, display and windows",
  async ({ shotsDir }) => {
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    let logo = null;
    try {
      logo = await startLogo();
      await openHome(app);
      const core = await app.exec(`return Promise.all([__TARNO__.invoke("list_audio_devices", {}), __TARNO__.invoke("list_cameras", {})]);`);
      expectTrue(core[0].inputs.some((i) => i.name === "Virtual Microphone"), `the test services' microphone: ${JSON.stringify(core[0])}`);

      await app.click(".audio-picker .picker");
      await app.until(`document.querySelectorAll(".menu .menu-item").length > 2`);
      const items = await app.exec(`return [...document.querySelectorAll(".menu .menu-item .menu-label")].map((e) => e.textContent);`);
      const input = core[0].inputs.find((i) => i.name === "Virtual Microphone");
      const label = input.is_default ? `${input.name} (default)` : input.name;
      expectTrue(items.includes(label), `the engine's input in the menu: ${JSON.stringify(items)}`);
      await app.exec(`[...document.querySelectorAll(".menu .menu-item")].find((b) => b.textContent === arguments[0]).click();`, label);
      await app.until(`document.querySelector(".audio-picker .picker-text")?.textContent === "Mic"`);

      await app.click(".camera-picker .picker");
      await app.until(`document.querySelectorAll(".menu .menu-item").length >= 2`);
      const cams = await app.exec(`return [...document.querySelectorAll(".menu .menu-item .menu-label")].map((e) => e.textContent);`);
      expectEqual(cams.slice(1), core[1].length ? core[1].map((c) => c.name) : ["No camera found"], "the engine's cameras");
      await app.exec(`document.querySelector(".menu .menu-item").click();`);
      await app.until(`document.querySelector(".menu") === null`);
      shot(shotsDir, "app-home.png");

      await app.click(".source-card[data-mode=window]");
      await app.until(`[...document.querySelectorAll(".source-list.windows .source-title")].some((e) => e.textContent === "xlogo")`);
      shot(shotsDir, "app-source-picker.png");
      await app.click(".source-picker .seg-btn:first-of-type");
      const displays = await app.exec(`return [...document.querySelectorAll(".source-list.displays .source-entry")].map((e) => e.textContent);`);
      // Xvfb names no primary output.
      expectEqual(displays, ["Display 11920 × 1080"], "the test display");
      await app.click(".source-picker .dialog-head .ibtn");
      await app.until(`document.querySelector(".source-picker") === null`);
    } finally {
      logo?.end();
      await app.close();
    }
  },
  { timeoutMs: 120000 },
);

test(
  "real program: pick the display, draw a region, count down, record while a window moves, pause, resume, stop, edit the take",
  async ({ shotsDir }) => {
    // The stop bar's live picture and the stage paint at the display's rate only without DMA-BUF.
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    let logo = null;
    let mover = null;
    try {
      logo = await startLogo();
      await openHome(app);

      // The window card lists the display and the open windows; the user picks the display.
      await app.click(".source-card[data-mode=window]");
      await app.until(`[...document.querySelectorAll(".source-list.windows .source-title")].some((e) => e.textContent === "xlogo")`);
      await app.click(".source-picker .seg-btn:first-of-type");
      await app.until(`document.querySelectorAll(".source-list.displays .source-entry").length === 1`);
      await app.click(".source-list.displays .source-entry");

      // The overlay covers the display with its still picture.
      await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0 && innerWidth === 1920`, 20000);
      const overlay = await app.exec(`return [innerWidth, innerHeight, document.querySelector(".region-backdrop").naturalWidth];`);
      expectEqual(overlay, [1920, 1080, 1920], "the overlay covers the display, its still at display size");

      // Drawn with the real pointer, around the window that will move.
      xdotool("mousemove", 60, 80);
      xdotool("mousedown", 1);
      for (const [x, y] of [[200, 200], [400, 320], [700, 520]]) xdotool("mousemove", x, y);
      xdotool("mouseup", 1);
      await app.until(`document.querySelector(".region-size-tag")?.textContent === "640 × 440 px"`);
      shot(shotsDir, "app-region-selector.png");
      const looks = (pairs) => app.exec(`return ${JSON.stringify(pairs)}.map(([sel, prop]) => { const e = document.querySelector(sel); return e ? getComputedStyle(e)[prop] : null; });`);
      const red = "rgb(229, 72, 77)";
      expectEqual(
        await looks([[".region-area", "borderTopColor"], [".region-handle", "borderTopColor"], [".region-size-tag", "backgroundColor"], [".hud-record", "height"]]),
        [red, red, red, "40px"],
        "the selection's border, handles and size tag are red; the record button is 40 px high",
      );
      // The page notes each number of the countdown as it shows, and when the take goes live.
      await app.exec(`window.__seen = [];
        new MutationObserver(() => {
          const ring = document.querySelector(".countdown-ring");
          if (ring && !window.__ringLook) {
            const num = getComputedStyle(ring.querySelector(".countdown-num"));
            window.__ringLook = [getComputedStyle(ring).width, getComputedStyle(ring).animationName, num.fontSize];
          }
          const now = ring ? ring.textContent : document.querySelector(".stopbar.live") ? "live" : null;
          if (now !== null && __seen.at(-1)?.[0] !== now) __seen.push([now, performance.now()]);
        }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });`);
      xdotool("key", "Return");

      await app.until(`document.querySelector(".countdown-ring") !== null`, 15000);
      shot(shotsDir, "app-stop-bar-countdown.png");
      await app.until(`document.querySelector(".stopbar.live") !== null`, 15000);
      const seen = await app.exec(`return __seen;`);
      expectEqual(await app.exec(`return window.__ringLook ?? null;`), ["78px", "ring-spin", "32px"], "the countdown's spinning 78 px ring and its 32 px number");
      const at = Object.fromEntries(seen);
      expectEqual(seen.map(([text]) => text).filter((t) => t !== "Go"), ["3", "2", "1", "live"], "the countdown's numbers, then the take");
      expectTrue(at.live - at["3"] > 2900, `three seconds of countdown: ${JSON.stringify(seen)}`);

      // The window moves about inside the area until the stop (the capture sends a frame per change).
      let step = 0;
      mover = setInterval(() => {
        step++;
        execFile("/usr/bin/xdotool", ["windowmove", logo.id, String(100 + (step % 10) * 40), String(120 + (step % 5) * 50)], () => {});
      }, 150);
      await untilElapsed(app, 5, 30000);
      shot(shotsDir, "app-stop-bar.png");
      const liveLook = await looks([[".live-dot", "animationName"], [".stopbar-preview", "borderTopColor"], [".stop-btn", "backgroundColor"], [".stop-square", "width"]]);
      expectTrue(
        liveLook[0] === "live-blink" && /^rgba\(229, 72, 77, 0\.4/.test(liveLook[1]) && liveLook[2] === red && liveLook[3] === "12px",
        `live: a blinking dot, the preview's red border, the red stop button with its white square: ${JSON.stringify(liveLook)}`,
      );
      // The stop bar is its own small panel in the display's corner, wholly on the display.
      const bar = await app.exec(`return [innerWidth, innerHeight, screenX, screenY];`);
      console.log(`     stop bar window: ${JSON.stringify(bar)}`);
      expectEqual(bar.slice(0, 2), [384, 300], "the stop bar's size");
      expectTrue(bar[2] >= 0 && bar[3] >= 0 && bar[2] + bar[0] <= 1920 && bar[3] + bar[1] <= 1080, `the stop bar lies on the display: ${JSON.stringify(bar)}`);

      // The pause lies between each click's asking and its answer, which a busy computer spreads.
      const pauseAsked = Date.now();
      await app.click(".pause-btn");
      await app.until(`document.querySelector(".stopbar.paused") !== null`);
      const pausedAt = await elapsedSeconds(app);
      const pauseStart = Date.now();
      await sleep(2500);
      expectEqual(await elapsedSeconds(app), pausedAt, "the time stands while paused");
      shot(shotsDir, "app-stop-bar-paused.png");
      const pausedLook = await looks([[".live-dot", "backgroundColor"], [".live-dot", "animationName"], [".stopbar-preview", "borderTopColor"], [".pause-btn", "backgroundColor"], [".stop-btn", "height"]]);
      expectTrue(
        pausedLook[0] === "rgb(240, 180, 41)" && pausedLook[1] === "none" && /^rgba\(240, 180, 41, 0\.4/.test(pausedLook[2]) && pausedLook[3] === "rgb(240, 180, 41)" && pausedLook[4] === "40px",
        `paused: a still amber dot, the preview's amber border, the amber pause button, the 40 px stop button: ${JSON.stringify(pausedLook)}`,
      );
      const paused = (Date.now() - pauseStart) / 1000;
      await app.click(".pause-btn");
      await app.until(`document.querySelector(".stopbar.paused") === null`);
      const pausedAtMost = (Date.now() - pauseAsked) / 1000;
      await app.until(`(() => { const [m, s] = document.querySelector(".elapsed").textContent.split(":").map(Number); return m * 60 + s >= ${pausedAt + 1}; })()`);
      const shown = await elapsedSeconds(app);
      await app.click(".stop-btn");
      clearInterval(mover);

      // The editor opens on the new take, with its picture on the stage.
      await app.until(`document.querySelector(".workspace .stage-canvas") !== null && __tarnoEditor.playback.hasClip()`, 60000);
      const [state, status] = await app.exec(`return Promise.all([__TARNO__.invoke("clip_state", {}), document.querySelector(".sb-text").textContent]);`);
      // The pause stays in the stored frames as one cut; what is left is the time the stop bar showed.
      const cut = state.cuts.length === 1 ? state.cuts[0].end - state.cuts[0].start : NaN;
      const kept = state.duration - cut;
      const figures = `take ${state.duration} s, cuts ${JSON.stringify(state.cuts)}, shown ${shown} s, paused ${paused}-${pausedAtMost} s`;
      expectTrue(cut > paused - 0.5 && cut < pausedAtMost + 0.5 && state.cuts[0].start > pausedAt - 1, `the pause is one cut: ${figures}`);
      expectTrue(kept >= shown - 1 && kept <= shown + 2, `the take without the pause is the time shown: ${figures}`);
      expectTrue(status.startsWith("Recorded "), `status line: ${status}`);
      await app.until(`(async () => {
        const p = await ${STAGE_PICTURE};
        if (!p || p.width < 16) return false;
        const d = p.data;
        let lit = 0;
        for (let i = 0; i < d.length; i += 64) if (d[i] + d[i + 1] + d[i + 2] > 60) lit++;
        return lit > 20;
      })()`, 30000);
      shot(shotsDir, "app-editor-after-take.png");
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-60).join("\n")}`);
      throw e;
    } finally {
      clearInterval(mover);
      logo?.end();
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);

/** A PNG's pixels as RGB through ImageMagick: {width, at(x, y) → 0xRRGGBB}. */
function pngPixels(file) {
  const [width, height] = execFileSync("/usr/bin/identify", ["-format", "%w %h", file], { encoding: "utf8" }).split(" ").map(Number);
  const raw = execFileSync("/usr/bin/convert", [file, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20 });
  return { width, height, at: (x, y) => (raw[(y * width + x) * 3] << 16) | (raw[(y * width + x) * 3 + 1] << 8) | raw[(y * width + x) * 3 + 2] };
}

/** Points on a grid inside a rectangle {x, y, w, h}, 12 pixels in from its edges. */
function insidePoints(r) {
  const points = [];
  for (let i = 0; i <= 4; i++) for (let j = 0; j <= 4; j++) points.push([Math.round(r.x + 12 + ((r.w - 24) * i) / 4), Math.round(r.y + 12 + ((r.h - 24) * j) / 4)]);
  return points;
}

test(
  "real program: a full-display take keeps the stop bar and the teleprompter on the display and out of every stored frame",
  async ({ shotsDir }) => {
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    // One flat window of another program across the display, under both panels wherever they sit,
    // moving sideways all the take.
    const colour = 0x3080c0;
    let logo = null;
    let mover = null;
    try {
      await openHome(app);
      logo = await startLogo({ geometry: "1900x1040+0+0", colour: "#3080c0" });
      await app.click(".source-card[data-mode=full]");
      await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0 && document.querySelector(".region-face.full") !== null && innerWidth === 1920`, 20000);
      await app.exec(`[...document.querySelectorAll(".region-hud .hud-btn")].find((b) => b.textContent.includes("Teleprompter")).click(); return null;`);
      const prompter = searchWindows(["--name", "Teleprompter"])[0];
      xdotool("mousemove", 4, 4);
      xdotool("key", "Return");
      await app.until(`document.querySelector(".stopbar.live") !== null`, 20000);

      let step = 0;
      mover = setInterval(() => {
        step++;
        execFile("/usr/bin/xdotool", ["windowmove", logo.id, String((step % 5) * 5), "0"], () => {});
      }, 100);
      await untilElapsed(app, 3, 20000);

      // Where the panels are, and what the display shows there meanwhile.
      // Where the X server has the bar (the page's screenX and screenY read 0, 0 once on a busy computer).
      const { x, y, w, h } = windowGeometry(mainWindowId());
      const bar = { x, y, w, h };
      const geometry = xdotool("getwindowgeometry", "--shell", prompter);
      const g = Object.fromEntries(geometry.split("\n").map((l) => l.split("=")));
      const tp = { x: Number(g.X), y: Number(g.Y), w: Number(g.WIDTH), h: Number(g.HEIGHT) };
      console.log(`     stop bar ${JSON.stringify(bar)}, teleprompter ${JSON.stringify(tp)}`);
      // The lower right corner is the teleprompter's: the bar takes the lower left one, where it was put
      // while hidden (the window manager took it up where it had stood before the full screen).
      expectEqual([bar.x, bar.y + bar.h], [24, 1080 - 24], "the stop bar in the display's lower left corner");
      const shotFile = displayShot(join(shotsDir, "app-full-take-panels-shown.png"));
      console.log(`     screenshot: ${shotFile}`);
      expectTrue(shotFile !== null, "an X screenshot during the take");
      const shown = pngPixels(shotFile);
      // The stop bar's live preview shows the window itself, so only the points on its drag strip and its
      // controls (the grid's top and bottom rows) must differ; the bar may cover a corner of the teleprompter.
      const problems = [];
      const chrome = insidePoints(bar).filter(([, y]) => y < bar.y + 22 || y > bar.y + bar.h - 46);
      for (const [what, points, least] of [["stop bar", chrome, chrome.length], ["teleprompter", insidePoints(tp), 20]]) {
        const covered = points.filter(([x, y]) => shown.at(x, y) !== colour).length;
        if (covered < least) problems.push(`the ${what} is not on the display over the window: ${covered} of ${points.length} points`);
      }

      await app.click(".stop-btn");
      clearInterval(mover);
      await app.until(`document.querySelector(".workspace .stage-canvas") !== null && __tarnoEditor.playback.hasClip()`, 60000);

      // Every stored frame shows the window where the panels were.
      const takes = join(app.home, "cache/com.tarno.desktop/temp/tarno-recovery");
      const take = readdirSync(takes).map((d) => join(takes, d)).sort((a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs)[0];
      const wrong = [];
      const count = forEachStoredFrame(take, (frame) => {
        for (const [what, r] of [["stop bar", bar], ["teleprompter", tp]]) {
          const off = insidePoints(r).filter(([x, y]) => rgbAt(frame, x, y) !== colour);
          if (off.length) wrong.push(`frame ${frame.index}: ${off.length} points of the ${what} are not the window (${rgbAt(frame, ...off[0]).toString(16)})`);
        }
      });
      console.log(`     ${count} stored frames checked`);
      expectTrue(count >= 5, `frames were stored: ${count}`);
      expectEqual([...problems, ...wrong.slice(0, 5)], [], "panels missing from the display or shown in the take");
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-60).join("\n")}`);
      throw e;
    } finally {
      clearInterval(mover);
      logo?.end();
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);

test(
  "real program: a take whose folder refuses its project file opens with that warning in words",
  async ({ shotsDir }) => {
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    let folder = null;
    try {
      await openHome(app);
      await app.click(".source-card[data-mode=full]");
      await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 20000);
      xdotool("key", "Return");
      await app.until(`document.querySelector(".stopbar.live") !== null`, 30000);
      // From now on the take's folder takes no new file, so the finished take's project.json fails.
      const takes = join(app.home, "cache/com.tarno.desktop/temp/tarno-recovery");
      const names = readdirSync(takes);
      expectEqual(names.length, 1, "one take folder");
      folder = join(takes, names[0]);
      readOnly(folder, true);
      await sleep(1500);
      await app.click(".stop-btn");
      await app.until(`__tarnoEditor.playback.hasClip() && document.querySelector(".sb-text")?.textContent.startsWith("The recording")`, 60000);
      const status = await app.exec(`return document.querySelector(".sb-text").textContent;`);
      expectTrue(
        /^The recording is open, but its project file could not be written, so save the project before you quit \(.*project\.json.*\)\.$/.test(status),
        `the status line: ${status}`,
      );
      shot(shotsDir, "app-take-project-not-saved.png");
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-40).join("\n")}`);
      throw e;
    } finally {
      if (folder) readOnly(folder, false);
      await app.close();
    }
  },
  { timeoutMs: 120000 },
);

test(
  "real program: system sound playing when the take starts is in the take from its first picture",
  async ({ shotsDir }) => {
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    const dir = mkdtempSync(join(tmpdir(), "tarno-tone-"));
    let tone = null;
    try {
      await openHome(app);
      await app.click(".audio-picker .picker");
      await app.until(`[...document.querySelectorAll(".menu .menu-item")].some((b) => b.textContent.includes("Record system sound"))`);
      await app.exec(`[...document.querySelectorAll(".menu .menu-item")].find((b) => b.textContent.includes("Record system sound")).click();`);
      await app.until(`document.querySelector(".audio-picker .picker-text")?.textContent === "System sound"`);

      // A tone is already playing on the computer's output when the user starts the take.
      const wav = join(dir, "tone.wav");
      execFileSync("sox", ["-n", "-r", "48000", "-c", "2", wav, "synth", "60", "sine", "440", "vol", "0.5"]);
      const env = { ...process.env };
      if (!env.PULSE_SERVER && env.XDG_RUNTIME_DIR) env.PULSE_SERVER = `unix:${join(env.XDG_RUNTIME_DIR, "pulse/native")}`;
      tone = spawn("paplay", ["--device=sysaudio", wav], { env, stdio: "ignore" });
      await sleep(800);
      await app.click(".source-card[data-mode=full]");
      await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 20000);
      xdotool("key", "Return");
      await app.until(`document.querySelector(".stopbar.live") !== null`, 30000);
      await sleep(1500);
      await app.click(".stop-btn");
      await app.until(`__tarnoEditor.playback.hasClip()`, 60000);

      const takes = join(app.home, "cache/com.tarno.desktop/temp/tarno-recovery");
      const names = readdirSync(takes);
      expectEqual(names.length, 1, "one take folder");
      const raw = execFileSync("/usr/bin/ffmpeg", ["-v", "error", "-i", join(takes, names[0], "system.wav"), "-ac", "1", "-f", "s16le", "-"], { maxBuffer: 64 << 20 });
      const samples = new Int16Array(raw.buffer, raw.byteOffset, raw.length >> 1);
      // The file starts at the take's first tick; the screen starts after it.
      const first = samples.findIndex((s) => Math.abs(s) > 3000);
      console.log(`     the tone is heard from ${(first / 48000).toFixed(3)} s of ${(samples.length / 48000).toFixed(2)} s`);
      expectTrue(first >= 0 && first < 0.05 * 48000, `the tone from the take's start: first heard at sample ${first}`);
      shot(shotsDir, "app-take-system-sound.png");
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-40).join("\n")}`);
      throw e;
    } finally {
      tone?.kill();
      rmSync(dir, { recursive: true, force: true });
      await app.close();
    }
  },
  { timeoutMs: 120000 },
);
