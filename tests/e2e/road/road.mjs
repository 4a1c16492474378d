// The whole road as a user takes it, in the real program's own web view with the real engine, the
// test services' display, sound server and window manager, and the synthetic camera:
//   record  a region of the display for 10 s while a window moves, the pointer clicks and keys are
//           typed, with the microphone, system sound and the camera;
//   edit    an automatic zoom plan, a cut, a speed region, a text, a blur mask, a backdrop and a frame
//           look; one edit undone; the project saved as a bundle; quit; start again and open it;
//   export  MP4 (H.264), GIF, SRT from captions of the test speech model, and a tutorial from a
//           loopback chat server with its PNG stills of the composed take; each file read back by an
//           outside reader;
//   crash   SIGKILL during a second recording; the next start offers the take back; it plays.
// Prints the time of each step and the program's peak memory, and writes them to road-figures.json.
import { startApp, xdotoolWithin, searchWindows, displayShot, typeIntoChooser, answerSaveDialog, waitForChooser, openExportDialog, closeExportDialog } from "../../../frontend/tests/support/webdriver.mjs";
import { untilElapsed } from "../../../frontend/tests/support/app-flows.mjs";
import { spawn, execFile, execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync, readFileSync, readdirSync, existsSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";

const EXE = process.env.TARNO_ROAD_EXE;
const OUT = process.env.TARNO_ROAD_OUT ?? mkdtempSync(join(tmpdir(), "tarno-road-out-"));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = (cmd, args, options = {}) => execFileSync(cmd, args.map(String), { encoding: "utf8", timeout: 60000, maxBuffer: 256 << 20, ...options });
const xdotool = xdotoolWithin(60000);

// The region drawn on the display, and where the windows the take shows sit inside it.
const REGION = { x: 60, y: 80, w: 640, h: 440 };
const BOARD = { x: 480, y: 330, w: 200, h: 140 };

// --- outside readers ----------------------------------------------------------------------------

function probe(file) {
  return JSON.parse(run("/usr/bin/ffprobe", ["-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json", file]));
}

/** A picture as RGB rows: from a PNG through ImageMagick, or a video's frame at `t` through ffmpeg. */
function pictureOf(file, t = null) {
  let width;
  let height;
  let raw;
  if (t === null) {
    [width, height] = run("/usr/bin/identify", ["-format", "%w %h", file]).split(" ").map(Number);
    raw = execFileSync("/usr/bin/convert", [file, "-depth", "8", "rgb:-"], { maxBuffer: 256 << 20 });
  } else {
    const video = probe(file).streams.find((s) => s.codec_type === "video");
    [width, height] = [video.width, video.height];
    raw = execFileSync("/usr/bin/ffmpeg", ["-v", "error", "-ss", String(t), "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 256 << 20 });
  }
  assert.equal(raw.length, width * height * 3, `${file}: a whole picture`);
  return { width, height, at: (x, y) => [raw[(y * width + x) * 3], raw[(y * width + x) * 3 + 1], raw[(y * width + x) * 3 + 2]] };
}

/** Mean absolute step between neighbouring pixels inside a rectangle given in fractions of the picture. */
function detail(pic, r) {
  const x0 = Math.round(r.x * pic.width);
  const y0 = Math.round(r.y * pic.height);
  const x1 = Math.round((r.x + r.w) * pic.width) - 1;
  const y1 = Math.round((r.y + r.h) * pic.height) - 1;
  let sum = 0;
  let n = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const a = pic.at(x, y);
      const b = pic.at(x + 1, y);
      const c = pic.at(x, y + 1);
      sum += Math.abs(a[1] - b[1]) + Math.abs(a[1] - c[1]);
      n += 2;
    }
  }
  return sum / n;
}

/** The bounding box, in fractions of the picture, of the pixels that pass `keep`; null when none do. */
function boundsOf(pic, keep) {
  let x0 = pic.width;
  let y0 = pic.height;
  let x1 = -1;
  let y1 = -1;
  for (let y = 0; y < pic.height; y++) {
    for (let x = 0; x < pic.width; x++) {
      if (!keep(pic.at(x, y), x, y)) continue;
      x0 = Math.min(x0, x);
      y0 = Math.min(y0, y);
      x1 = Math.max(x1, x);
      y1 = Math.max(y1, y);
    }
  }
  return x1 < 0 ? null : { x: x0 / pic.width, y: y0 / pic.height, w: (x1 + 1 - x0) / pic.width, h: (y1 + 1 - y0) / pic.height };
}

const red = ([r, g, b]) => r > 170 && g < 90 && b < 90;
/** Red pixels in the picture's left half, where the text goes (the camera's picture sits on the right). */
const redText = (pic) => boundsOf(pic, (p, x) => x < pic.width / 2 && red(p));
/**
 * The checker board: the largest connected patch of 8-pixel cells in which light and dark change
 * about every four pixels, across and down (window titles and edges change far less often).
 */
function boardIn(pic) {
  const g = (x, y) => pic.at(x, y)[1];
  const cols = Math.floor((pic.width - 1) / 8);
  const rows = Math.floor((pic.height - 1) / 8);
  const busy = new Uint8Array(cols * rows);
  for (let cy = 0; cy < rows; cy++) {
    for (let cx = 0; cx < cols; cx++) {
      let across = 0;
      let down = 0;
      for (let i = 0; i < 8; i++) {
        for (let j = 0; j < 8; j++) {
          const x = cx * 8 + j;
          const y = cy * 8 + i;
          if (Math.abs(g(x, y) - g(x + 1, y)) > 80) across++;
          if (Math.abs(g(x, y) - g(x, y + 1)) > 80) down++;
        }
      }
      busy[cy * cols + cx] = across >= 10 && down >= 10 ? 1 : 0;
    }
  }
  let best = null;
  const seen = new Uint8Array(cols * rows);
  for (let start = 0; start < busy.length; start++) {
    if (!busy[start] || seen[start]) continue;
    const patch = { n: 0, x0: cols, y0: rows, x1: -1, y1: -1 };
    const queue = [start];
    seen[start] = 1;
    while (queue.length) {
      const at = queue.pop();
      const [cx, cy] = [at % cols, Math.floor(at / cols)];
      patch.n++;
      patch.x0 = Math.min(patch.x0, cx);
      patch.y0 = Math.min(patch.y0, cy);
      patch.x1 = Math.max(patch.x1, cx);
      patch.y1 = Math.max(patch.y1, cy);
      for (const [nx, ny] of [[cx + 1, cy], [cx - 1, cy], [cx, cy + 1], [cx, cy - 1]]) {
        const next = ny * cols + nx;
        if (nx >= 0 && ny >= 0 && nx < cols && ny < rows && busy[next] && !seen[next]) {
          seen[next] = 1;
          queue.push(next);
        }
      }
    }
    if (!best || patch.n > best.n) best = patch;
  }
  if (!best) return null;
  return { x: (best.x0 * 8) / pic.width, y: (best.y0 * 8) / pic.height, w: ((best.x1 + 1 - best.x0) * 8) / pic.width, h: ((best.y1 + 1 - best.y0) * 8) / pic.height };
}
/** Writes a data URL's PNG to file. */
function writePng(url, file) {
  const prefix = "data:image/png;base64,";
  assert.ok(typeof url === "string" && url.startsWith(prefix), `a PNG data URL: ${String(url).slice(0, 40)}`);
  writeFileSync(file, Buffer.from(url.slice(prefix.length), "base64"));
  return file;
}

/** SRT blocks: [{ index, start, end, text }], times in seconds. */
function readSrt(text) {
  const time = (s) => {
    const m = /^(\d\d):(\d\d):(\d\d),(\d\d\d)$/.exec(s.trim());
    assert.ok(m, `an SRT time: ${s}`);
    return Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]) + Number(m[4]) / 1000;
  };
  return text
    .replace(/\r\n/g, "\n")
    .split(/\n\n+/)
    .filter((b) => b.trim())
    .map((block) => {
      const [index, times, ...lines] = block.split("\n");
      const [start, end] = times.split(" --> ").map(time);
      return { index: Number(index), start, end, text: lines.join("\n") };
    });
}

// Rate, frame count and the largest sample of a 16-bit WAV file.
const WAV_READER = `
import sys, wave, array
w = wave.open(sys.argv[1])
data = array.array("h", w.readframes(w.getnframes()))
print(w.getframerate(), w.getnframes(), max((abs(v) for v in data), default=0))
`;

// --- the user's other programs ------------------------------------------------------------------

function startWindow(cmd, args, cls) {
  const child = spawn(cmd, args, { env: process.env, stdio: "ignore" });
  const [id] = searchWindows(["--class", cls]);
  return { id, end: () => child.kill() };
}

/** Sound into the virtual microphone (a voice) and into the system's sink (a tone), in the background. */
function playSounds(seconds) {
  const voice = join(OUT, "voice.wav");
  const tone = join(OUT, "tone.wav");
  run("/usr/bin/espeak-ng", ["-w", voice, "Open the menu, pick save, and the project is stored. Then record again."]);
  run("/usr/bin/sox", ["-n", "-r", "48000", "-c", "2", tone, "synth", seconds, "sine", "440", "vol", "0.3"]);
  const players = [
    spawn("/usr/bin/paplay", [`--device=${process.env.TARNO_MIC_FEED_SINK ?? "micfeed"}`, voice], { env: process.env, stdio: "ignore" }),
    spawn("/usr/bin/paplay", [`--device=${process.env.TARNO_SYSTEM_SINK ?? "sysaudio"}`, tone], { env: process.env, stdio: "ignore" }),
  ];
  return () => players.forEach((p) => p.kill());
}

// --- the program ----------------------------------------------------------------------------------

const figures = { steps: {}, memory: { program: 0, webview: 0 } };
let current = null;

async function start(home) {
  current = await startApp({ windowManager: true, exe: EXE, home, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
  await current.until(`document.querySelector(".sb-text") !== null && !document.getElementById("splash") && document.querySelector(".sb-text").textContent !== ""`, 60000);
  return current;
}

function noteMemory(app) {
  const m = app.memory();
  figures.memory.program = Math.max(figures.memory.program, m.program ?? 0);
  figures.memory.webview = Math.max(figures.memory.webview, m.webview ?? 0);
}

async function stop(app) {
  noteMemory(app);
  await app.close();
  current = null;
}

async function step(name, fn) {
  const t0 = Date.now();
  console.log(`-- ${name}`);
  await fn();
  figures.steps[name] = (Date.now() - t0) / 1000;
  console.log(`   ${name}: ${figures.steps[name].toFixed(1)} s`);
}

const shot = (name) => console.log(`   screenshot: ${displayShot(join(OUT, name)) ?? `none for ${name}`}`);
const invoke = (app, command, args = {}) => app.exec(`return __TARNO__.invoke(arguments[0], arguments[1]);`, command, args);
/** A command sent the way the editor's views send theirs (in order, after every earlier one). */
const send = (app, command, args = {}) => app.exec(`return __tarnoEditor.take.send(arguments[0], arguments[1]).then(async (v) => { await __tarnoEditor.take.refreshClip(); await __tarnoEditor.take.refresh(); return v ?? null; });`, command, args);

/** The home view: the first start's welcome and coach mark dismissed. */
async function openHome(app) {
  await app.until(`document.querySelector(".source-card") !== null || document.querySelector(".welcome") !== null`, 30000);
  if (await app.exec(`return document.querySelector(".welcome") !== null;`)) {
    await app.click(".welcome .btn.quiet");
    await app.until(`document.querySelector(".coach") !== null`);
    await app.click(".coach .btn");
  }
  await app.until(`document.querySelector(".source-card") !== null`);
}

async function chooseMenuItem(app, picker, label) {
  await app.click(`${picker} .picker`);
  await app.until(`[...document.querySelectorAll(".menu .menu-item")].some((b) => b.textContent.includes(${JSON.stringify(label)}))`);
  await app.exec(`[...document.querySelectorAll(".menu .menu-item")].find((b) => b.textContent.includes(arguments[0])).click();`, label);
  await app.until(`document.querySelector(".menu") === null`);
}

/** Runs an entry of the command palette (Ctrl+K) by its label. */
async function palette(app, label) {
  await app.chord("\uE009", "k");
  await app.until(`document.querySelector(".palette-input") !== null`);
  await app.type(".palette-input", label);
  await app.until(`document.querySelector(".palette-item .palette-label")?.textContent === ${JSON.stringify(label)}`);
  await app.keys("\uE007");
  await app.until(`document.querySelector(".palette-input") === null`);
}

/** Moves the playhead to t seconds with a click on the timeline's ruler. */
async function atRuler(app, t) {
  const p = await app.exec(`
    const track = document.querySelector(".tl-track").getBoundingClientRect();
    const ruler = document.querySelector(".tl-ruler").getBoundingClientRect();
    return { x: Math.round(track.left + (arguments[0] / __tarnoEditor.playback.duration()) * track.width), y: Math.round(ruler.top + ruler.height / 2) };`, t);
  await app.pointer([{ type: "pointerMove", ...p }, { type: "pointerDown" }, { type: "pause", duration: 60 }, { type: "pointerUp" }]);
  await app.until(`Math.abs(__tarnoEditor.playback.playhead() - ${t}) < 0.1`);
}

/** From the home view: the display, a region drawn with the pointer, the countdown; answers once live. */
async function startRegionRecording(app) {
  await app.click(".source-card[data-mode=window]");
  await app.until(`document.querySelectorAll(".source-picker .seg-btn").length > 0`);
  await app.click(".source-picker .seg-btn:first-of-type");
  await app.until(`document.querySelectorAll(".source-list.displays .source-entry").length === 1`);
  await app.click(".source-list.displays .source-entry");
  try {
    await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0 && innerWidth === 1920`, 40000);
  } catch (e) {
    const seen = await app.exec(`return [innerWidth, innerHeight, document.querySelector(".region-backdrop")?.naturalWidth ?? null, document.querySelector(".sb-text")?.textContent ?? null, document.body.innerHTML.length];`);
    shot("road-no-overlay.png");
    throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
  }
  xdotool("mousemove", REGION.x, REGION.y);
  xdotool("mousedown", 1);
  xdotool("mousemove", REGION.x + REGION.w / 2, REGION.y + REGION.h / 2);
  xdotool("mousemove", REGION.x + REGION.w, REGION.y + REGION.h);
  xdotool("mouseup", 1);
  await app.until(`document.querySelector(".region-size-tag")?.textContent === "${REGION.w} × ${REGION.h} px"`);
  xdotool("key", "Return");
  await app.until(`document.querySelector(".stopbar.live") !== null`, 20000);
}

/** Moves the window about inside the region's left part, clear of the board, until cleared. */
function moveAbout(id) {
  let moves = 0;
  return setInterval(() => {
    moves++;
    execFile("/usr/bin/xdotool", ["windowmove", id, String(80 + (moves % 8) * 22), String(100 + (moves % 5) * 40)], () => {});
  }, 150);
}

const elapsed = (app) => app.exec(`const [m, s] = document.querySelector(".elapsed").textContent.split(":").map(Number); return m * 60 + s;`);

async function editorWithTake(app) {
  await app.until(`document.querySelector(".workspace .stage-canvas") !== null && __tarnoEditor.playback.hasClip()`, 90000);
  await app.until(`__tarnoEditor.take.sourceWidth() > 0`, 30000);
}

// --- the road -------------------------------------------------------------------------------------

const home = mkdtempSync(join(tmpdir(), "tarno-road-"));
rmSync(OUT, { recursive: true, force: true });
mkdirSync(OUT, { recursive: true });
const bundle = join(OUT, "Road.tarno");
const board = join(OUT, "board.png");
run("/usr/bin/convert", ["-size", "8x8", "xc:white", "-fill", "black", "-draw", "rectangle 0,0 3,3", "-draw", "rectangle 4,4 7,7", "-write", "mpr:tile", "+delete", "-size", `${BOARD.w}x${BOARD.h}`, "tile:mpr:tile", board]);
const windows = [];
let failed = null;
// The root window's properties before the window manager of the test sets its own: the ones it
// leaves behind when it ends (a stale client list) are taken away again, for the tests that follow.
const rootProperties = () => new Set(run("/usr/bin/xprop", ["-root"]).split("\n").map((l) => /^([A-Z_a-z0-9]+)\(/.exec(l)?.[1]).filter(Boolean));
const rootBefore = rootProperties();
// What the edit step leaves, checked after the bundle is opened again and in the exports.
let edited = null;

try {
  assert.ok(EXE && existsSync(EXE), `the program at TARNO_ROAD_EXE: ${EXE}`);

  await step("record", async () => {
    windows.push(startWindow("/usr/bin/xlogo", ["-geometry", "200x160+100+120"], "xlogo"));
    windows.push(startWindow("/usr/bin/display", ["-geometry", `+${BOARD.x}+${BOARD.y}`, "-title", "board", board], "display"));
    const logo = windows[0].id;
    xdotool("windowmove", windows[1].id, BOARD.x, BOARD.y);
    const app = await start(home);
    await openHome(app);
    await chooseMenuItem(app, ".audio-picker", "Virtual Microphone");
    await chooseMenuItem(app, ".audio-picker", "Record system sound");
    await chooseMenuItem(app, ".camera-picker", "Synthetic Camera");
    await app.until(`document.querySelector(".audio-picker .picker-text")?.textContent === "Mic + system"`);

    await startRegionRecording(app);
    const endSounds = playSounds(10);
    const mover = moveAbout(logo);
    try {
      // Clicks on the moving window a few seconds in, then keys typed into it.
      await untilElapsed(app, 3, 20000);
      for (const [x, y] of [[200, 200], [300, 260], [180, 300]]) {
        xdotool("mousemove", x, y);
        xdotool("click", 1);
        await sleep(400);
      }
      xdotool("type", "--delay", "80", "road test");
      shot("road-recording.png");
      await untilElapsed(app, 10, 30000);
      await app.click(".stop-btn");
    } finally {
      clearInterval(mover);
      endSounds();
    }
    await editorWithTake(app);
    const state = await invoke(app, "clip_state");
    console.log(`   take: ${JSON.stringify({ duration: state.duration, zooms: state.zooms?.length, cuts: state.cuts })}`);
    assert.ok(state.duration > 9 && state.duration < 12.5, `about 10 s recorded: ${state.duration}`);
    // The take's folder: its sound files read back by python's wave module, the camera's file.
    const takes = join(home, "cache/com.tarno.desktop/temp/tarno-recovery");
    const take = readdirSync(takes).map((d) => join(takes, d)).find((d) => existsSync(join(d, "project.json")));
    console.log(`   take folder: ${readdirSync(take).join(" ")}`);
    assert.ok(statSync(join(take, "camera.mcam")).size > 0 && state.camera, `the camera's pictures and its bubble: ${JSON.stringify(state.camera)}`);
    for (const name of ["mic.wav", "system.wav"]) {
      const [rate, frames, peak] = run("/usr/bin/python3", ["-c", WAV_READER, join(take, name)]).trim().split(" ").map(Number);
      console.log(`   ${name}: ${rate} Hz, ${(frames / rate).toFixed(2)} s, peak ${peak}`);
      assert.ok(Math.abs(frames / rate - state.duration) < 1, `${name} lasts the take`);
      assert.ok(peak > 1000, `${name} holds the sound played into it`);
    }
    shot("road-editor.png");
  });

  await step("edit", async () => {
    const app = current;
    const state = await invoke(app, "clip_state");
    // Automatic zooms and the frame look from the command palette; a cut and a speed region from the
    // timeline's header at playheads set on its ruler; the backdrop through the editor's own action
    // (the backdrop picker is not built yet).
    await palette(app, "Auto zooms from clicks");
    await app.until(`__tarnoEditor.take.zooms().length > 0`);
    const zooms = (await invoke(app, "clip_state")).zooms;
    await atRuler(app, 7);
    await app.click(".tl-add-cut");
    await app.until(`__tarnoEditor.take.cuts().length === 1`);
    await atRuler(app, 4);
    await app.click(".tl-add-speed");
    await app.until(`__tarnoEditor.take.speed().length === 1`);
    await app.exec(`__tarnoEditor.clip.applyBackground("ocean"); return null;`);
    await palette(app, "Frame: Studio");
    await app.until(`__tarnoEditor.take.framePreset() === "studio"`);
    await app.exec(`return __tarnoEditor.take.settled();`);
    // A moment outside every zoom, before the speed region: the picture shows the whole region at
    // the same time of the output. An export of the look so far is the picture to compare with.
    const free = (t) => zooms.every((z) => t < z.start - 0.6 || t > z.end + 0.6);
    const t = [0.5, 1, 1.5, 2, 2.5].find(free);
    assert.ok(t !== undefined, `a moment without a zoom: ${JSON.stringify(zooms)}`);
    const plain = join(OUT, "before-text-and-mask.mp4");
    await invoke(app, "export_mp4", { path: plain, fps: 30, quality: 90, codec: "h264" });
    const before = pictureOf(plain, t);
    const seen = boardIn(before);
    assert.ok(seen && seen.w > 0.1 && seen.w < 0.5 && seen.h > 0.1 && seen.h < 0.5, `the board in the composed picture: ${JSON.stringify(seen)}`);

    // The mask drawn with the pointer over the board's left half from just before that moment, then
    // made a blur in the inspector's way.
    await atRuler(app, Math.max(0.1, t - 0.3));
    await app.exec(`__tarnoEditor.selection.pickTool("mask");`);
    const stage = await app.exec(`const r = document.querySelector(".overlay").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`);
    const mask = { x: seen.x + 0.01, y: seen.y + 0.01, w: seen.w / 2 - 0.01, h: seen.h - 0.02 };
    const at = (fx, fy) => ({ x: stage.x + fx * stage.w, y: stage.y + fy * stage.h });
    await app.drag(at(mask.x, mask.y), at(mask.x + mask.w, mask.y + mask.h), at(mask.x + mask.w / 2, mask.y + mask.h / 2));
    await app.until(`__tarnoEditor.take.anns().highlights.length === 1 && __tarnoEditor.selection.tool() === "select"`);
    await app.exec(`return __tarnoEditor.annotations.setMaskStyle("blur");`);

    // A text placed with the pointer on the empty top left, typed in place, then made red and large.
    await app.exec(`__tarnoEditor.selection.pickTool("text");`);
    const place = { x: 0.12, y: 0.12 };
    await app.pointer([{ type: "pointerMove", ...at(place.x, place.y) }, { type: "pointerDown" }, { type: "pointerUp" }]);
    await app.until(`document.querySelector("textarea.text-edit") !== null && __tarnoEditor.take.anns().texts.length === 1`);
    await app.until(`__tarnoEditor.take.anns().texts[0].id > 0`);
    await app.exec(`document.querySelector("textarea.text-edit").select();`);
    await app.type("textarea.text-edit", "ROAD\uE007");
    await app.until(`document.querySelector("textarea.text-edit") === null`);
    // Red, large and for the whole take, as the inspector sets them.
    await app.exec(`const E = __tarnoEditor; E.annotations.setColor("#ff0000"); E.annotations.editFontSize(0.08); E.annotations.editRange(0, E.playback.duration()); return E.annotations.editsIdle();`);
    await app.exec(`return __tarnoEditor.take.settled();`);

    // One more edit, taken back with the title bar's undo.
    await atRuler(app, 9);
    await palette(app, "Add speed-up at playhead");
    await app.until(`__tarnoEditor.take.speed().length === 2`);
    await app.exec(`return __tarnoEditor.take.settled();`);
    assert.equal((await invoke(app, "clip_state")).speed_regions.length, 2, "the second speed region");
    await app.click(".titlebar [data-kbd='Ctrl+Z']");
    await app.until(`document.querySelector(".sb-text").textContent === "Undone"`);

    const clip = await invoke(app, "clip_state");
    const anns = await invoke(app, "list_annotations");
    assert.equal(clip.speed_regions.length, 1, `undo took the last speed region back: ${JSON.stringify(clip.speed_regions)}`);
    assert.ok(clip.cuts.length === 1 && Math.abs(clip.cuts[0].start - 7) < 0.1, `the cut at the playhead: ${JSON.stringify(clip.cuts)}`);
    assert.ok(Math.abs(clip.speed_regions[0].start - 4) < 0.1 && clip.speed_regions[0].factor > 1, `the speed region at the playhead: ${JSON.stringify(clip.speed_regions)}`);
    assert.ok(clip.frame.padding >= 0.06 && clip.frame.bg_kind === "gradient", `the studio frame on the ocean backdrop: ${JSON.stringify(clip.frame)}`);
    assert.equal(anns.texts.length, 1, "one text");
    assert.equal(anns.texts[0].text, "ROAD", "the typed text");
    assert.equal(anns.highlights[0].mask_style, "Blur", "a blur mask");
    edited = { t, clip, anns, board: seen, mask: anns.highlights[0].rect, text: anns.texts[0], duration: state.duration, before };
    console.log(`   edits: ${JSON.stringify({ t, zooms: clip.zooms.length, speed: clip.speed_regions, board: seen, mask: edited.mask, text: anns.texts[0].pos })}`);
    const near = (a, b) => Math.abs(a - b) < 0.01;
    assert.ok(near(edited.mask.x, mask.x) && near(edited.mask.y, mask.y) && near(edited.mask.w, mask.w) && near(edited.mask.h, mask.h), `the mask where it was drawn: ${JSON.stringify(edited.mask)} against ${JSON.stringify(mask)}`);
    assert.ok(near(edited.text.pos[0], place.x) && near(edited.text.pos[1], place.y), `the text where it was placed: ${edited.text.pos}`);
    shot("road-edited.png");

    // Saved from the palette into the folder typed into the save dialog.
    await palette(app, "Save project…");
    await typeIntoChooser(bundle);
    await app.until(`!__tarnoEditor.take.dirty() && __tarnoEditor.engine.status().startsWith("Saved")`, 30000);
    assert.ok(existsSync(join(bundle, "project.json")), "the bundle where the user typed");
    await stop(app);

    const again = await start(home);
    await openHome(again);
    if (await again.exec(`return document.querySelector(".recent-open") !== null;`)) await again.click(".recent-open");
    else await again.exec(`return __tarnoEditor.project.openRecent(arguments[0]);`, bundle);
    await editorWithTake(again);
    const reopened = await invoke(again, "clip_state");
    const reanns = await invoke(again, "list_annotations");
    for (const key of ["duration", "cuts", "speed_regions", "zooms", "frame", "camera", "audio"]) assert.deepEqual(reopened[key], clip[key], `the bundle keeps ${key}`);
    assert.deepEqual(reanns, anns, "the bundle keeps the annotations");
  });

  await step("export", async () => {
    const app = current;
    const { t } = edited;
    // What the take lasts once cut and sped up.
    const speedSaved = edited.clip.speed_regions.reduce((sum, s) => sum + (s.end - s.start) * (1 - 1 / s.factor), 0);
    const cut = edited.clip.cuts.reduce((sum, c) => sum + (c.end - c.start), 0);
    const expected = edited.duration - cut - speedSaved;

    // Captions from the Captions section: the model downloaded from the loopback server, the
    // microphone track listened to.
    await app.until(`document.querySelector(".cap-make") !== null`, 15000);
    await app.click(".cap-make");
    await app.until(`__tarnoEditor.captions.job() === null && __tarnoEditor.captions.list().length > 0`, 180000);
    const captions = await app.exec(`return __tarnoEditor.captions.list();`);
    assert.deepEqual(captions, (await invoke(app, "clip_state")).captions, "the section shows the core's captions");
    console.log(`   captions: ${captions.length}, the first ${JSON.stringify(captions[0]).slice(0, 200)}`);

    // MP4 from the export dialog (its High quality preset), saved where the user types.
    const mp4 = join(OUT, "road.mp4");
    await openExportDialog(app, 2, 1);
    await app.click(".export-go");
    await answerSaveDialog(app, mp4);
    await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "done"`, 180000);
    const m = probe(mp4);
    const video = m.streams.find((s) => s.codec_type === "video");
    const sound = m.streams.find((s) => s.codec_type === "audio");
    const [num, den] = video.r_frame_rate.split("/").map(Number);
    const fps = num / den;
    console.log(`   mp4: ${video.width}x${video.height} ${video.codec_name} ${fps} fps ${m.format.duration} s, ${video.nb_read_frames} frames, sound ${sound?.codec_name}`);
    assert.equal(video.codec_name, "h264");
    assert.ok(Math.abs(Number(m.format.duration) - expected) < 0.5, `the MP4 lasts the edited take: ${m.format.duration} against ${expected}`);
    assert.ok(Math.abs(Number(video.nb_read_frames) - expected * fps) < fps * 0.5, `${fps} frames a second: ${video.nb_read_frames}`);
    assert.ok(sound && sound.codec_name === "aac", "the sound track");
    const plain = edited.before;
    assert.ok(Math.abs(video.width / video.height - plain.width / plain.height) < 0.02, `the take's shape: ${video.width}x${video.height}`);
    checkLook(plain, pictureOf(mp4, t), "the MP4 frame");

    // The captions saved beside it from the dialog's done phase: the chooser proposes road.srt.
    const srt = join(OUT, "road.srt");
    await app.click(".export-srt");
    await waitForChooser();
    xdotool("key", "Return");
    await app.until(`document.querySelector(".export-srt")?.textContent === "Saved road.srt"`, 15000);
    const blocks = readSrt(readFileSync(srt, "utf8"));
    // Times on the output timeline: captions inside the cut or of no length are left out.
    console.log(`   srt: ${blocks.length} blocks of ${captions.length} captions`);
    assert.ok(blocks.length >= 1, "captions in the SRT file");
    assert.deepEqual([blocks[0].text, blocks[0].start], [captions[0].text, captions[0].range.start], "the first caption, before any edit moves the time");
    blocks.forEach((b, i) => {
      assert.equal(b.index, i + 1, "numbered from 1");
      assert.ok(captions.some((c) => c.text === b.text), `a caption's text: ${b.text}`);
      assert.ok(b.start < b.end && b.end <= expected + 0.05 && (i === 0 || b.start >= blocks[i - 1].end - 0.001), `times in order inside the take: ${JSON.stringify(b)}`);
    });

    // GIF from the dialog, its Balanced preset.
    await closeExportDialog(app);
    await openExportDialog(app, 1, 0);
    await app.until(`document.querySelector(".export-estimate")?.textContent.startsWith("≈")`, 30000);
    // The stored GIF record, or the Balanced preset's 15 fps when choosing it changed nothing to store.
    const storedGif = await app.exec(`const key = Object.keys(localStorage).find((k) => k.endsWith("pref:export-gif")); return key ? JSON.parse(localStorage.getItem(key)) : null;`);
    const gifFps = storedGif?.fps ?? 15;
    await app.click(".export-go");
    const gif = join(OUT, "road.gif");
    await answerSaveDialog(app, gif);
    await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "done"`, 180000);
    const gm = probe(gif);
    const g = gm.streams[0];
    console.log(`   gif: ${g.width}x${g.height} ${gm.format.duration} s, ${g.nb_read_frames} frames`);
    assert.equal(g.codec_name, "gif");
    assert.ok(Math.abs(g.width / g.height - plain.width / plain.height) < 0.02, `the GIF keeps the take's shape: ${g.width}x${g.height}`);
    // Frames show for whole hundredths of a second with the rounding carried from one to the next
    // (15 fps: 7, 6, 7, ...), repeated pictures lengthening the one before: the GIF lasts the edit.
    assert.ok(Math.abs(Number(gm.format.duration) - expected) < 1.5 / gifFps && Number(g.nb_read_frames) > 20, `the GIF lasts the edited take at ${gifFps} fps: ${gm.format.duration} s against ${expected.toFixed(2)} s, in ${g.nb_read_frames} frames`);
    checkText(pictureOf(gif, t), "the GIF frame");
    await closeExportDialog(app);

    let asked = 0;
    const server = createServer((req, res) => {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        asked++;
        const figures = (body.match(/step-\d\d\.png/g) ?? []).length;
        const content = `# Road test\n\n1. Open the **menu** ![step 1](frames/step-01.png)\n2. Save the project\n`;
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ choices: [{ index: 0, message: { role: "assistant", content } }], figures }));
      });
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    try {
      await invoke(app, "set_pref", { key: "ai-base-url", value: `http://127.0.0.1:${server.address().port}/v1/` });
      await invoke(app, "set_pref", { key: "ai-model", value: "local" });
      // The first caption shortened to the first second, as the captions panel sets a range: its
      // figure is then at a known time, inside the text's range.
      await send(app, "set_caption_range", { id: captions[0].id, start: 0.3, end: 1.0 });
      // The command the Captions section's tutorial button sends once its folder dialog answers (that
      // dialog's location field is not driven here).
      const dir = join(OUT, "tutorial");
      const written = await app.exec(`return __tarnoEditor.take.send("export_tutorial", { dir: arguments[0], title: "Road test", targetLang: "auto" });`, dir);
      console.log(`   tutorial: ${JSON.stringify(written)}`);
      assert.equal(asked, 1, "one request to the chat server");
      assert.ok(readFileSync(written.markdown, "utf8").startsWith("# Road test"), "the Markdown page, the service's answer");
      assert.ok(readFileSync(written.html, "utf8").includes(`<img src="frames/step-01.png" alt="step 1">`), "the HTML page shows the figure");
      // The figures are the PNG stills of the composed take; the first, at the first caption, has the text.
      const frames = readdirSync(join(dir, "frames")).filter((f) => f.endsWith(".png")).sort();
      assert.ok(frames.length >= 1 && frames.length === written.figures, `the figures on disk: ${frames}`);
      for (const f of frames) {
        const still = pictureOf(join(dir, "frames", f));
        assert.equal(`${still.width}x${still.height}`, `${plain.width}x${plain.height}`, `${f}: the composed size`);
      }
      checkText(pictureOf(join(dir, "frames", frames[0])), frames[0]);
    } finally {
      server.close();
    }
    await stop(app);
  });

  await step("crash", async () => {
    const app = await start(home);
    await openHome(app);
    await startRegionRecording(app);
    const mover = moveAbout(windows[0].id);
    try {
      await untilElapsed(app, 4, 20000);
    } finally {
      clearInterval(mover);
    }
    const killedAt = await elapsed(app);
    process.kill(app.pid, "SIGKILL");
    await stop(app);

    const next = await start(home);
    try {
      await next.until(`document.querySelector(".recovery-card") !== null`, 30000);
    } catch (e) {
      const takes = join(home, "cache/com.tarno.desktop/temp/tarno-recovery");
      console.log(`   killed ${app.pid}; recovery folder: ${readdirSync(takes).map((d) => `${d}: ${readdirSync(join(takes, d)).join(" ")}`).join("; ")}`);
      console.log(`   check_recovery: ${JSON.stringify(await invoke(next, "check_recovery").catch((x) => String(x)))}`);
      throw e;
    }
    const offer = await next.exec(`return document.querySelector(".recovery-card").textContent;`);
    console.log(`   offer: ${offer}`);
    await next.click(".recovery-card");
    await editorWithTake(next);
    const state = await invoke(next, "clip_state");
    assert.ok(state.duration > killedAt - 1.5 && state.duration < killedAt + 2, `the take up to the kill: ${state.duration} s, killed at ${killedAt} s shown`);
    // It plays: the playhead moves on its own from the start to the end.
    const played = await next.exec(`
      const E = __tarnoEditor;
      E.playback.scrub(0);
      E.playback.togglePlay();
      return new Promise((done) => setTimeout(() => { const at = E.playback.playhead(); if (E.playback.playing()) E.playback.togglePlay(); done(at); }, 1500));`);
    assert.ok(played > 0.3, `the recovered take plays: the playhead at ${played}`);
    await next.until(`!__tarnoEditor.playback.playing()`);
    const mp4 = join(OUT, "recovered.mp4");
    await invoke(next, "export_mp4", { path: mp4, fps: 30, quality: 60, codec: "h264" });
    assert.ok(Math.abs(Number(probe(mp4).format.duration) - state.duration) < 0.5, "the recovered take exports whole");
    shot("road-recovered.png");
    await stop(next);
  });
} catch (e) {
  failed = e;
  if (current) console.log(`   the program's log:\n${current.log().split("\n").slice(-60).join("\n")}`);
} finally {
  if (current) await stop(current).catch(() => {});
  for (const w of windows) w.end();
  for (const name of rootProperties()) if (!rootBefore.has(name)) run("/usr/bin/xprop", ["-root", "-remove", name]);
  rmSync(home, { recursive: true, force: true });
}

/** The text in red where it was placed and the mask's area blurred, against the picture before them. */
function checkLook(before, after, what) {
  const { mask, board } = edited;
  const maskArea = { x: mask.x + 0.01, y: mask.y + 0.01, w: mask.w - 0.02, h: mask.h - 0.02 };
  const rightHalf = { x: board.x + board.w * 0.6, y: board.y + 0.01, w: board.w * 0.35, h: board.h - 0.02 };
  const sharp = detail(before, maskArea);
  const blurred = detail(after, maskArea);
  assert.ok(sharp > 30 && blurred < sharp / 4, `${what}: the mask's area blurred (detail ${sharp.toFixed(1)} before, ${blurred.toFixed(1)} after)`);
  assert.ok(detail(after, rightHalf) > sharp / 2, `${what}: the board beside the mask stays sharp`);
  assert.equal(redText(before), null, `${what}: nothing red before the text`);
  checkText(after, what);
}

/** The red text where it was placed, about as tall as its size. */
function checkText(pic, what) {
  const { text } = edited;
  const found = redText(pic);
  assert.ok(found && Math.abs(found.x - text.pos[0]) < 0.03 && Math.abs(found.y - text.pos[1]) < 0.06 && found.w > 0.04 && found.h < text.font_size * 1.6, `${what}: the red text at ${JSON.stringify(text.pos)}: ${JSON.stringify(found)}`);
}

writeFileSync(join(OUT, "road-figures.json"), JSON.stringify(figures, null, 2));
const mib = (b) => (b / (1 << 20)).toFixed(0);
console.log(`steps (s): ${Object.entries(figures.steps).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(", ")}`);
console.log(`peak memory: program ${mib(figures.memory.program)} MiB, largest web view process ${mib(figures.memory.webview)} MiB`);
if (failed) {
  console.log(`FAIL ${failed.stack ?? failed}`);
  process.exit(1);
}
console.log("ok   the whole road");
