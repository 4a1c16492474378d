// The editor's figures in the real program and its real web view: while playing, stage pictures and
// page frames a second, the seeks' answers, the web process's and the program's processor time, the
// longest wait between two pictures, how far the pictures trail the playhead and the sound the
// playhead; while scrubbing the timeline with the pointer, pictures a second and how long after the
// pointer stops the picture of its last place is painted; for a zoom and a frame style edit, the time
// from the edit to its picture, for a box dragged on the stage from each pointer move to the frame
// that shows it and from the release to the picture; for typing into on-stage text, the display
// frames from each key to the frame that shows its character.
//
//   node bench/editor/editor_bench.mjs [--rounds N] [--size 1920x1080] [--seconds 60] [--play 6]
//        [--profile DIR] [--css RULES] [--noseek] [--play-only] [--edits-only] [--test-env] [VAR=VALUE,...@]EXE [EXE...]
//
// Each EXE is a build's tarno-editor-check, started with the environment a user's program has (the
// page tests' WEBKIT_DISABLE_DMABUF_RENDERER=1 only with --test-env); variables before an @ are
// added for that EXE alone. With two (before and after) the rounds alternate between them, so both
// see the same load. --play-only measures playback alone, --edits-only the edits and typing alone. Needs the test services' display (scripts/services.sh). Prints
// min / median / max per figure and build, and the machine's load.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir, loadavg } from "node:os";
import { join } from "node:path";
import { startApp } from "../../frontend/tests/support/webdriver.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// "VAR=VALUE,VAR=VALUE@path" or "path": the executable and the variables it is started with.
function exeSpec(text) {
  const at = text.lastIndexOf("@");
  if (at < 0) return { label: text, path: text, env: {} };
  const env = {};
  for (const pair of text.slice(0, at).split(",").filter(Boolean)) {
    const eq = pair.indexOf("=");
    if (eq <= 0) throw new Error(`not VAR=VALUE: ${pair}`);
    env[pair.slice(0, eq)] = pair.slice(eq + 1);
  }
  return { label: text, path: text.slice(at + 1), env };
}

function options(argv) {
  const o = { rounds: 3, size: "1920x1080", seconds: 60, profile: null, exes: [], play: 6, css: [], js: [], noseek: false, playOnly: false, testEnv: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--rounds") o.rounds = Number(argv[++i]);
    else if (a === "--size") o.size = argv[++i];
    else if (a === "--seconds") o.seconds = Number(argv[++i]);
    else if (a === "--play") o.play = Number(argv[++i]);
    else if (a === "--profile") o.profile = argv[++i];
    else if (a === "--css") o.css.push(argv[++i]);
    else if (a === "--noseek") o.noseek = true;
    else if (a === "--js") o.js.push(readFileSync(argv[++i], "utf8"));
    else if (a === "--play-only") o.playOnly = true;
    else if (a === "--edits-only") o.editsOnly = true;
    else if (a === "--test-env") o.testEnv = true;
    else o.exes.push(exeSpec(a));
  }
  if (!o.exes.length) throw new Error("name at least one tarno-editor-check");
  return o;
}

// The page side: counts display frames, and logs each painted stage picture (by the page or by the
// program's own stage) with its time, the playhead then and when it was painted.
const INSTRUMENT = `
  const E = __tarnoEditor;
  if (!window.__bench) {
    const b = (window.__bench = { frames: [], paints: [], inputs: [] });
    const count = (now) => { b.frames.push(now); requestAnimationFrame(count); };
    requestAnimationFrame(count);
    const p = E.engine.preview;
    // A picture of the program's own stage counts from when the program drew it.
    const log = (t, at = performance.now()) => b.paints.push({ at, t, playhead: E.playback.playhead(), w: p.size.w, h: p.size.h });
    if (p.painted) {
      // Pictures painted by the page or by the program's own stage.
      const painted = p.painted.bind(p);
      p.painted = (frame) => {
        painted(frame);
        log(frame.time, frame.shownAt);
      };
    } else {
      const paint = p.paint.bind(p);
      p.paint = (buffer) => {
        const before = p.paints;
        paint(buffer);
        if (p.paints === before) return;
        const n = buffer.byteLength;
        log(Number(new DataView(buffer, n - 8, 8).getBigUint64(0, true)) / 1e9);
      };
    }
    // The bridge is frozen: seeks are timed at the playback member, counting the calls that sent one
    // (the others only leave a pending time and answer at once).
    b.sounds = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      b.sounds.push(performance.now());
      return start.apply(this, args);
    };
    b.seeks = [];
    b.seekCalls = [];
    const push = E.playback.pushSeek;
    E.playback.pushSeek = async (t) => {
      const at = performance.now();
      b.seekCalls.push(at);
      await push(t);
      const took = performance.now() - at;
      if (took > 0.2) b.seeks.push({ at, took });
    };
    for (const kind of ["pointerdown", "pointermove", "keydown"])
      window.addEventListener(kind, (e) => b.inputs.push({ kind, at: performance.now() }), { capture: true });
  }
  return true;`;

function stats(values) {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return null;
  return { min: v[0], median: v[Math.floor(v.length / 2)], max: v[v.length - 1] };
}

function descendants(pid) {
  let out = [];
  try {
    const kids = readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
    for (const k of kids) out.push(k, ...descendants(k));
  } catch {
    // gone
  }
  return out;
}

function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

// CPU seconds a thread has run (the scheduler's count).
function threadCpu(pid, tid = pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "utf8").split(" ")[0]) / 1e9;
  } catch {
    return NaN;
  }
}

// CPU seconds of all threads of a process.
function processCpu(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).reduce((sum, tid) => sum + threadCpu(pid, tid), 0);
  } catch {
    return NaN;
  }
}

function webProcessOf(app) {
  // The web process is the program's child.
  return descendants(app.pid).find((pid) => processName(pid).startsWith("WebKitWebProces")) ?? null;
}

async function openMotionTake(app, seconds) {
  await app.until(`document.querySelector(".welcome") !== null && !document.getElementById("splash")`, 120000);
  await app.click(".welcome .btn.quiet");
  await app.click(".coach .btn");
  await app.exec(`return __tarnoEditor.take.loadFinishedClip({ duration: ${seconds}, frames: ${seconds * 60}, zooms: 2, warning: null });`);
  await app.until(`document.querySelector(".workspace .overlay") !== null && __tarnoEditor.take.sourceWidth() > 0`, 60000);
  await app.exec(INSTRUMENT);
}

async function measurePlayback(app, seconds, profile) {
  await app.exec(`__tarnoEditor.playback.scrub(1); return null;`);
  await sleep(1000);
  let perf = null;
  if (profile) {
    const pids = [webProcessOf(app), app.pid].filter(Boolean).join(",");
    perf = spawn("perf", ["record", "-g", "-F", "499", "-p", pids, "-o", join(profile, `play-${Date.now()}.data`)], { stdio: "ignore" });
    await sleep(300);
  }
  const web = webProcessOf(app);
  // The program's main thread runs its UI (GTK) loop.
  const cpu0 = { main: threadCpu(web), web: processCpu(web), app: processCpu(app.pid), ui: threadCpu(app.pid) };
  const start = await app.exec(`
    const b = window.__bench; const E = __tarnoEditor;
    b.mark = performance.now(); b.paints.length = 0; b.frames.length = 0; b.seeks.length = 0; b.sounds.length = 0;
    E.playback.togglePlay();
    return b.mark;`);
  await sleep(seconds * 1000);
  const got = await app.exec(`
    const b = window.__bench; const E = __tarnoEditor;
    const end = performance.now();
    if (E.playback.playing()) E.playback.togglePlay();
    return { start: b.mark, end, paints: b.paints.slice(), frames: b.frames.slice(), seeks: b.seeks.slice(), sounds: b.sounds.filter((at) => at >= b.mark).length };`);
  const cpu1 = { main: threadCpu(web), web: processCpu(web), app: processCpu(app.pid), ui: threadCpu(app.pid) };
  if (perf) {
    perf.kill("SIGINT");
    await new Promise((r) => perf.on("exit", r));
  }
  const span = (got.end - got.start) / 1000;
  const paints = got.paints.filter((p) => p.at >= got.start);
  const gaps = paints.slice(1).map((p, i) => p.at - paints[i].at);
  // How far behind the playhead each painted picture is (the playhead runs on real time).
  const behind = paints.map((p) => (p.playhead - p.t) * 1000);
  const frames = got.frames.filter((f) => f >= got.start).length;
  return {
    pictures_per_s: paints.length / span,
    seeks_per_s: got.seeks.length / span,
    seek_answer_ms: stats(got.seeks.map((x) => x.took))?.median ?? NaN,
    web_main_cpu: (cpu1.main - cpu0.main) / span,
    web_cpu: (cpu1.web - cpu0.web) / span,
    app_cpu: (cpu1.app - cpu0.app) / span,
    main_ms_per_frame: ((cpu1.main - cpu0.main) * 1000) / Math.max(frames, 1),
    main_ms_per_picture: ((cpu1.main - cpu0.main) * 1000) / Math.max(paints.length, 1),
    app_ms_per_picture: ((cpu1.app - cpu0.app) * 1000) / Math.max(paints.length, 1),
    ui_ms_per_picture: ((cpu1.ui - cpu0.ui) * 1000) / Math.max(paints.length, 1),
    page_frames_per_s: got.frames.filter((f) => f >= got.start).length / span,
    longest_wait_ms: gaps.length ? Math.max(...gaps) : span * 1000,
    behind_median_ms: stats(behind)?.median ?? NaN,
    // The sound's players start once; each further start is a jump back into step with the playhead.
    sound_starts: got.sounds,
    size: paints.length ? `${paints.at(-1).w}x${paints.at(-1).h}` : "-",
  };
}

// A pointer drag along the timeline over about a second, then a rest: pictures painted a second
// while dragging (and the pointer's moves a second), and the time from the last pointer move to the paint of the picture of its place.
async function measureScrub(app) {
  await app.exec(`__tarnoEditor.playback.scrub(1); return null;`);
  await sleep(1000);
  const box = await app.exec(`const r = document.querySelector(".tl-track").getBoundingClientRect(); return [r.left, r.top, r.width, r.height];`);
  const [left, top, width, height] = box;
  const y = top + Math.min(12, height / 2);
  await app.exec(`const b = window.__bench; b.paints.length = 0; b.inputs.length = 0; return null;`);
  // A move a display frame (a mouse reports at least as often): the pointer leaves room for 60 seeks a second.
  const steps = 60;
  const moves = [];
  for (let i = 0; i <= steps; i++) moves.push({ type: "pointerMove", x: left + width * (0.1 + (0.6 * i) / steps), y, duration: 16 });
  await app.pointer([moves[0], { type: "pointerDown" }, ...moves.slice(1), { type: "pause", duration: 50 }, { type: "pointerUp" }]);
  await sleep(1500);
  const got = await app.exec(`const b = window.__bench; return { paints: b.paints.slice(), inputs: b.inputs.filter((i) => i.kind === "pointermove"), playhead: __tarnoEditor.playback.playhead() };`);
  if (got.inputs.length < 2) return { scrub_pictures_per_s: NaN, scrub_moves_per_s: NaN, scrub_last_ms: NaN };
  const first = got.inputs[0].at;
  const last = got.inputs.at(-1).at;
  const during = got.paints.filter((p) => p.at >= first && p.at <= last).length;
  const final = got.paints.find((p) => p.at >= last && Math.abs(p.t - got.playhead) < 1e-6);
  // The pointer's own rate bounds the pictures: one seek per move at most.
  const span = (last - first) / 1000;
  return { scrub_pictures_per_s: during / span, scrub_moves_per_s: (got.inputs.length - 1) / span, scrub_last_ms: final ? final.at - last : NaN };
}

// The time from an edit to the first picture painted after the first seek asked for since the
// edit (no other seek is in flight then).
async function measureEdits(app) {
  await app.exec(`__tarnoEditor.playback.scrub(4); return null;`);
  await sleep(1000);
  const timed = async (call) =>
    app.exec(`
      const E = __tarnoEditor, b = window.__bench;
      const at = performance.now();
      await (${call});
      const end = performance.now() + 5000;
      while (performance.now() < end) {
        const asked = b.seekCalls.find((x) => x >= at);
        const p = asked !== undefined && b.paints.find((x) => x.at >= asked);
        if (p) return p.at - at;
        await new Promise((r) => setTimeout(r, 2));
      }
      return NaN;`);
  const zoom = await timed(`E.clip.addZoomAt(4)`);
  await sleep(300);
  const style = await timed(`(E.clip.applyFrameStyle({ padding: 0.06 }), E.annotations.editsIdle?.())`);
  await sleep(300);
  return { edit_zoom_ms: zoom, edit_style_ms: style, ...(await measureAnnotationMove(app)) };
}

// Dragging a box on the stage with the pointer: for each pointer move, the time to the display
// frame after the one that drew the box at its new place (the next frame's start is when that
// drawing is done), and from the release to the picture of the seek it asks for.
async function measureAnnotationMove(app) {
  const id = await app.exec(`
    const E = __tarnoEditor;
    E.selection.setTool("select");
    const id = await E.take.send("add_box", { x: 0.55, y: 0.2, w: 0.2, h: 0.2, t: E.playback.playhead() });
    await E.take.refresh();
    return id;`);
  await app.until(`document.querySelector('.stage .overlay g.ann[data-id="${id}"]') !== null`, 10000);
  await sleep(300);
  const [x, y] = await app.exec(`const r = document.querySelector('.stage .overlay g.ann[data-id="${id}"] rect').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
  await app.exec(`
    const b = window.__bench;
    b.moves = [];
    b.drawn = [];
    b.frameStarts = [];
    b.released = null;
    const group = document.querySelector('.stage .overlay g.ann[data-id="${id}"]');
    b.moveObserver = new MutationObserver(() => b.drawn.push(performance.now()));
    b.moveObserver.observe(group, { subtree: true, attributes: true });
    const mark = (e) => { if (e.type === "pointermove") b.moves.push(performance.now()); else b.released = performance.now(); };
    window.addEventListener("pointermove", mark, { capture: true });
    window.addEventListener("pointerup", mark, { capture: true });
    b.stopMarks = () => { window.removeEventListener("pointermove", mark, { capture: true }); window.removeEventListener("pointerup", mark, { capture: true }); b.moveObserver.disconnect(); };
    const each = () => { b.frameStarts.push(performance.now()); if (b.moves) requestAnimationFrame(each); };
    requestAnimationFrame(each);
    return null;`);
  const steps = 20;
  const moves = [];
  for (let i = 1; i <= steps; i++) moves.push({ type: "pointerMove", x: Math.round(x - 9 * i), y: Math.round(y + 4 * i), duration: 33 });
  await app.pointer([{ type: "pointerMove", x: Math.round(x), y: Math.round(y) }, { type: "pointerDown" }, { type: "pause", duration: 100 }, ...moves, { type: "pause", duration: 100 }, { type: "pointerUp" }]);
  await sleep(1500);
  const got = await app.exec(`
    const b = window.__bench;
    b.stopMarks();
    const out = { moves: b.moves, drawn: b.drawn, frames: b.frameStarts, released: b.released, seekCalls: b.seekCalls.slice(), paints: b.paints.map((p) => p.at) };
    b.moves = null;
    return out;`);
  const shown = got.moves.map((at) => {
    const drawn = got.drawn.find((d) => d >= at);
    const after = drawn === undefined ? undefined : got.frames.find((f) => f > drawn);
    return after === undefined ? NaN : after - at;
  });
  const asked = got.released === null ? undefined : got.seekCalls.find((s) => s >= got.released);
  const picture = asked === undefined ? undefined : got.paints.find((p) => p >= asked);
  return {
    move_shown_ms_median: stats(shown)?.median ?? NaN,
    move_shown_ms_max: stats(shown)?.max ?? NaN,
    move_release_picture_ms: picture === undefined ? NaN : picture - got.released,
  };
}

// Typing into a text placed on the stage: for each key, the display frames from the key to the
// frame that shows its character (1 is the next frame).
async function measureTyping(app) {
  await app.exec(`__tarnoEditor.selection.setTool("text"); return null;`);
  const [x, y] = await app.exec(`const r = document.querySelector(".stage .overlay").getBoundingClientRect(); return [r.left + r.width * 0.3, r.top + r.height * 0.3];`);
  await app.pointer([{ type: "pointerMove", x, y }, { type: "pointerDown" }, { type: "pointerUp" }]);
  await app.until(`document.activeElement?.classList?.contains("text-edit")`, 10000);
  await app.exec(`
    const b = window.__bench;
    b.typed = [];
    // While typing, the text field shows the text in place: a character counts as shown once the field
    // holds it and is wide enough for the whole text.
    const shown = () => {
      const area = document.querySelector(".stage .text-edit");
      return area && area.scrollWidth <= area.clientWidth + 1 ? area.value : "";
    };
    let frame = 0;
    const keys = [];
    window.addEventListener("keydown", (e) => { if (e.key.length === 1) keys.push({ key: e.key, frame, at: performance.now() }); }, { capture: true });
    const each = () => {
      frame++;
      const text = shown();
      while (keys.length && text.split(keys[0].key).length - 1 > b.typed.filter((t) => t.key === keys[0].key).length) {
        const k = keys.shift();
        b.typed.push({ key: k.key, frames: frame - k.frame, ms: performance.now() - k.at });
      }
      if (b.typing !== false) requestAnimationFrame(each);
    };
    requestAnimationFrame(each);
    return null;`);
  await app.keys(..."qwertyuiopzxcvbnm");
  await sleep(1500);
  const typed = await app.exec(`const b = window.__bench; b.typing = false; return b.typed;`);
  await app.keys("\uE00C");
  return {
    typing_frames_max: typed.length ? Math.max(...typed.map((t) => t.frames)) : NaN,
    typing_ms_median: stats(typed.map((t) => t.ms))?.median ?? NaN,
    typing_shown: typed.length,
  };
}

async function run() {
  const o = options(process.argv.slice(2));
  const [w, h] = o.size.split("x").map(Number);
  const results = o.exes.map(() => []);
  for (let round = 0; round < o.rounds; round++) {
    for (let k = 0; k < o.exes.length; k++) {
      const takeDir = mkdtempSync(join(tmpdir(), "tarno-bench-take-"));
      const loadBefore = loadavg()[0];
      const app = await startApp({
        windowManager: true,
        exe: o.exes[k].path,
        env: {
          TARNO_CHECK_TAKE: takeDir,
          TARNO_CHECK_MOTION: `${w}x${h}:${o.seconds}`,
          ...(o.testEnv ? { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } : {}),
          ...o.exes[k].env,
        },
      });
      try {
        await openMotionTake(app, o.seconds);
        for (const css of o.css) await app.exec(`const s = document.createElement("style"); s.textContent = arguments[0]; document.head.append(s); return null;`, css);
        for (const js of o.js) await app.exec(js);
        if (o.noseek) await app.exec(`__tarnoEditor.playback.pushSeek = async () => {}; return null;`);
        const play = o.editsOnly ? {} : await measurePlayback(app, o.play, o.profile);
        const scrub = o.editsOnly || o.playOnly ? {} : await measureScrub(app);
        const rest = o.playOnly ? {} : { ...scrub, ...(await measureEdits(app)), ...(await measureTyping(app)) };
        const all = { ...play, ...rest, load: loadBefore };
        results[k].push(all);
        console.log(`round ${round + 1} ${o.exes[k].label}: ${JSON.stringify(all)}`);
      } finally {
        await app.close();
        rmSync(takeDir, { recursive: true, force: true });
      }
    }
  }
  const figures = Object.keys(results[0][0]).filter((key) => typeof results[0][0][key] === "number");
  for (const key of figures) {
    const cells = results.map((r) => {
      const s = stats(r.map((x) => x[key]));
      return s ? `${s.min.toFixed(1)} / ${s.median.toFixed(1)} / ${s.max.toFixed(1)}` : "-";
    });
    console.log(`${key.padEnd(22)} ${cells.map((c) => c.padEnd(26)).join("")}`);
  }
  console.log(`load average after: ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
}

await run();
