// The recording road's times in the real program on a busy computer, for two builds side by side:
// loops of the bench's own keep every processor busy, and the window manager answers late once per
// round. Per round and build, one take of the whole display with the microphone and system sound and
// a three-second countdown, ended with the stop key:
//   withdraw_ms  from the click on the Region card until the program saw its window gone (its log);
//                "gave up" when it took the still without (the wait was bounded)
//   still_ok     whether the region selector's still shows the window under the program
//   go_start_ms  from "Go" on the screen to the take's first tick
//   go_frame_ms  from "Go" to the take's first stored frame
//   stop_end_ms  from the press of the stop key to the take's end (its last tick)
//
//   node bench/recording/road_bench.mjs [--rounds N] [--late MS] BEFORE_EXE AFTER_EXE
//
// Each EXE is a build's app/main/tarno. Needs the test services' display (scripts/services.sh).
// The page's wall clock is mapped to the program's performance counter (CLOCK_MONOTONIC) through
// this process's own reading of both. Prints min / median / max per figure and build, the ratio of
// the medians (after / before) and the machine's load.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { startApp } from "../../frontend/tests/support/webdriver.mjs";
import { startLogo, openHome, xdotool, busyProcessors, stillShare, untilElapsed } from "../../frontend/tests/support/app-flows.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function options(argv) {
  const o = { rounds: 3, late: 2000, exes: [] };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--rounds") o.rounds = Number(argv[++i]);
    else if (argv[i] === "--late") o.late = Number(argv[++i]);
    else o.exes.push(argv[i]);
  }
  if (o.exes.length !== 2) throw new Error("name two builds' tarno: before and after");
  return o;
}

// Wall-clock milliseconds to CLOCK_MONOTONIC nanoseconds, as read now.
function monotonicOf() {
  const mono = process.hrtime.bigint();
  const wall = BigInt(Date.now()) * 1_000_000n;
  return (wallMs) => Number(BigInt(Math.round(wallMs * 1000)) * 1000n + (mono - wall));
}

function newestTake(home) {
  const takes = join(home, "cache/com.tarno.desktop/temp/tarno-recovery");
  return readdirSync(takes).map((d) => join(takes, d)).filter((d) => statSync(d).isDirectory()).sort((a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs)[0];
}

const NOTE = `window.__seen = [];
  new MutationObserver(() => {
    const ring = document.querySelector(".countdown-ring");
    const now = ring ? ring.textContent : document.querySelector(".stopbar.live") ? "live" : null;
    if (now !== null && __seen.at(-1)?.[0] !== now) __seen.push([now, Date.now()]);
  }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  return null;`;

async function round(exe, late) {
  const app = await startApp({ windowManager: true, exe, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
  const logo = await startLogo({ geometry: "1800x1000+60+40", colour: "#3080c0" });
  const wm = app.windowManagerPid;
  try {
    await openHome(app);
    await app.exec(
      `localStorage.setItem("tarno-pref:record-mic", "true"); localStorage.setItem("tarno-pref:record-system", "true"); localStorage.setItem("tarno-pref:countdown", "3"); location.reload();`,
    );
    await sleep(500);
    await app.until(`document.querySelector(".source-card") !== null && __tarnoEditor.recording.recordPhase() === "idle"`, 30000);
    const clicked = Date.now();
    process.kill(wm, "SIGSTOP");
    try {
      await app.click(".source-card[data-mode=region]");
      await sleep(late);
    } finally {
      process.kill(wm, "SIGCONT");
    }
    await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 60000);
    const still_ok = (await stillShare(app, { x: 200, y: 200, w: 400, h: 300 }, [0x30, 0x80, 0xc0])) > 0.9;
    const lines = app.log().split("\n").filter((l) => Date.parse(l.slice(0, 27)) >= clicked - 50);
    const gone = lines.map((l) => /main window off the screen after (\d+) ms/.exec(l)).find(Boolean);
    const gaveUp = !gone && lines.some((l) => /main window still on screen \d+ ms after hiding it$/.test(l));
    const withdraw_ms = gone ? Number(gone[1]) : NaN;
    await app.exec(`[...document.querySelectorAll(".hud-chip")].find((b) => b.textContent === "Full").click(); return null;`);
    await app.exec(NOTE);
    xdotool("mousemove", 4, 4);
    await app.click(".hud-record");
    await app.until(`document.querySelector(".stopbar.live") !== null`, 60000);
    await untilElapsed(app, 3, 30000);
    const toMono = monotonicOf();
    const pressed = Date.now();
    xdotool("keydown", "ctrl+shift+x", "sleep", "0.15", "keyup", "ctrl+shift+x");
    await app.until(`__tarnoEditor.playback.hasClip() && __tarnoEditor.recording.recordPhase() === "idle"`, 90000);
    const seen = Object.fromEntries(await app.exec(`return __seen;`));
    const take = newestTake(app.home);
    const clock = JSON.parse(readFileSync(join(take, "audio.json"), "utf8"));
    const first = Number(readFileSync(join(take, "index.bin")).readBigInt64LE(0));
    const duration = (await app.exec(`return __TARNO__.invoke("clip_state", {});`)).duration;
    const go = toMono(seen.Go);
    return {
      withdraw_ms,
      gave_up: gaveUp,
      still_ok,
      go_start_ms: (clock.start_qpc - go) / 1e6,
      go_frame_ms: (first - go) / 1e6,
      stop_end_ms: (clock.start_qpc + duration * 1e9 - toMono(pressed)) / 1e6,
    };
  } finally {
    try {
      process.kill(wm, "SIGCONT");
    } catch {
      // gone
    }
    logo.end();
    await app.close();
  }
}

function stats(values) {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return null;
  return { min: v[0], median: v[Math.floor(v.length / 2)], max: v[v.length - 1] };
}

const o = options(process.argv.slice(2));
const busy = busyProcessors(1);
const results = [[], []];
console.log(`load average before: ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
try {
  for (let r = 0; r < o.rounds; r++) {
    for (const [i, exe] of o.exes.entries()) {
      const got = await round(exe, o.late);
      console.log(`round ${r + 1} ${i ? "after" : "before"}: ${JSON.stringify(got)}`);
      results[i].push(got);
    }
  }
} finally {
  busy.stop();
}
const figures = ["withdraw_ms", "go_start_ms", "go_frame_ms", "stop_end_ms"];
const show = (s) => (s ? `${s.min.toFixed(0)} / ${s.median.toFixed(0)} / ${s.max.toFixed(0)}` : "-");
for (const f of figures) {
  const [before, after] = results.map((runs) => stats(runs.map((x) => x[f])));
  const ratio = before && after && before.median !== 0 ? (after.median / before.median).toFixed(2) : "-";
  console.log(`${f.padEnd(12)} before ${show(before).padEnd(22)} after ${show(after).padEnd(22)} ratio ${ratio}`);
}
for (const [i, runs] of results.entries()) {
  console.log(`${i ? "after " : "before"}: the wait gave up ${runs.filter((x) => x.gave_up).length} of ${runs.length}, the still showed the window under the program ${runs.filter((x) => x.still_ok).length} of ${runs.length}`);
}
console.log(`load average after: ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
