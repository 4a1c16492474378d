// The first pictures of the program's windows in the real program: from the moment a window maps,
// before its page has painted, it shows the pages' dark background, never a white frame.
import { test, expectTrue } from "./support/registry.mjs";
import { startApp } from "./support/webdriver.mjs";
import { openHome } from "./support/app-flows.mjs";
import { spawn } from "node:child_process";
import { availableParallelism } from "node:os";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Films the test display, reduced to `width` x `height` pixels of `channels` (1 grey, 3 RGB),
 * `fps` pictures a second, until stop() is called; answers the pictures taken. `started` settles
 * once the first picture is in.
 */
function filmDisplay({ width, height, channels = 1, fps = 20 }) {
  const ffmpeg = spawn(
    "ffmpeg",
    ["-loglevel", "error", "-f", "x11grab", "-framerate", String(fps), "-i", process.env.DISPLAY ?? ":0", "-vf", `scale=${width}:${height}`, "-pix_fmt", channels === 1 ? "gray" : "rgb24", "-f", "rawvideo", "-"],
    { stdio: ["ignore", "pipe", "ignore"] },
  );
  const size = width * height * channels;
  const chunks = [];
  let bytes = 0;
  let first;
  const started = new Promise((resolve) => (first = resolve));
  ffmpeg.stdout.on("data", (d) => {
    chunks.push(d);
    bytes += d.length;
    if (bytes >= size) first();
  });
  const ended = new Promise((resolve) => ffmpeg.on("close", resolve));
  return {
    started,
    /** How many whole pictures are in. */
    count() {
      return Math.floor(bytes / size);
    },
    /** The latest whole picture taken, or null. */
    latest() {
      const end = Math.floor(bytes / size) * size;
      if (end === 0) return null;
      // From the last chunks only: the film grows by a picture every frame.
      const parts = [];
      let at = bytes;
      for (let i = chunks.length - 1; i >= 0 && at > end - size; i--) {
        at -= chunks[i].length;
        parts.unshift(chunks[i]);
      }
      return Buffer.concat(parts).subarray(end - size - at, end - at);
    },
    async stop() {
      ffmpeg.kill("SIGINT");
      await ended;
      const all = Buffer.concat(chunks);
      const frames = [];
      for (let at = 0; at + size <= all.length; at += size) frames.push(all.subarray(at, at + size));
      return frames;
    },
  };
}

const W = 160;
const H = 90;

/** The share of a picture's pixels that are light (a white or light grey window). */
const lightShare = (frame) => frame.reduce((n, v) => n + (v > 200 ? 1 : 0), 0) / frame.length;

test("real program: the main window and the teleprompter open on the dark page background, with no white frame", async () => {
  const film = filmDisplay({ width: W, height: H });
  await film.started;
  // From a display with nothing light on it: a program of the test before may still be leaving it.
  const bareBy = Date.now() + 30000;
  while (Date.now() < bareBy && lightShare(film.latest()) > 0) await sleep(100);
  const from = film.count();
  const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
  let frames = [];
  try {
    await openHome(app);
    await app.exec(`return __TARNO__.invoke("open_teleprompter", {});`);
    let handles = [];
    for (let i = 0; i < 100 && handles.length < 2; i++) {
      handles = await app.windows();
      await sleep(100);
    }
    expectTrue(handles.length === 2, "the teleprompter window opened");
    await sleep(1500);
  } finally {
    frames = (await film.stop()).slice(from);
    await app.close();
  }
  expectTrue(frames.length > 40, `the display was filmed (${frames.length} pictures)`);
  const lightest = Math.max(...frames.map(lightShare));
  expectTrue(lightest < 0.1, `no picture shows a light window: at most ${(lightest * 100).toFixed(1)} % light pixels in ${frames.length} pictures`);
});

/**
 * What a picture of the display (RGB, SW x SH) shows: the bare root window (black), the program's
 * window in the pages' background colour, the splash mark at its centre (its white stroke and red
 * dot, dimmed to 60 % at most by its pulse), and the page's own content elsewhere.
 */
const SW = 384;
const SH = 216;
function readPicture(rgb) {
  let background = 0;
  let black = 0;
  let content = 0;
  let white = 0;
  let red = 0;
  for (let y = 0; y < SH; y++) {
    for (let x = 0; x < SW; x++) {
      const i = (y * SW + x) * 3;
      const [r, g, b] = [rgb[i], rgb[i + 1], rgb[i + 2]];
      const centre = Math.abs(x - SW / 2) < 16 && Math.abs(y - SH / 2) < 16;
      if (r + g + b < 12) black++;
      if (Math.abs(r - 0x0e) + Math.abs(g - 0x0e) + Math.abs(b - 0x0f) <= 12) background++;
      else if (!centre && Math.abs(r - 0x0e) + Math.abs(g - 0x0e) + Math.abs(b - 0x0f) > 24) content++;
      if (centre && r > 120 && g > 120 && b > 120 && Math.abs(r - g) < 30) white++;
      if (centre && r > 100 && r - g > 50) red++;
    }
  }
  const all = SW * SH;
  return { root: black > all * 0.9, window: background > all * 0.9, content: content > all * 0.01, mark: white > 0 && red > 0 };
}

test(
  "real program on a busy machine: from the first picture of its window until the page shows the home, the window shows the splash mark",
  async () => {
    // The program's processors (the last two, or all of a smaller machine) kept busy by two loops each.
    const count = availableParallelism();
    const cpus = count > 2 ? [count - 2, count - 1] : [...Array(count).keys()];
    const loops = cpus.flatMap((cpu) => [0, 1].map(() => spawn("/usr/bin/taskset", ["-c", String(cpu), "/bin/sh", "-c", "while :; do :; done"], { stdio: "ignore" })));
    const film = filmDisplay({ width: SW, height: SH, channels: 3, fps: 15 });
    let frames = [];
    let from = 0;
    try {
      await film.started;
      // From a bare display on: a program of the test before may still be leaving it on a busy machine.
      const bareBy = Date.now() + 30000;
      while (Date.now() < bareBy && !readPicture(film.latest()).root) await sleep(100);
      from = film.count();
      const app = await startApp({ windowManager: true, prefix: ["/usr/bin/taskset", "-c", cpus.join(",")], env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
      try {
        await app.until(`document.querySelector(".sb-text")?.textContent === "Ready. Press Record to start." && !document.getElementById("splash")`, 90000);
        // Until the film has the home: on busy processors its first pictures reach the display later
        // (on two processors with the test's four loops and the other tests, more than 30 s later).
        const end = Date.now() + 90000;
        for (let last = film.latest(); Date.now() < end && !(last && readPicture(last).content); last = film.latest()) await sleep(100);
        await sleep(300);
      } finally {
        frames = await film.stop();
        await app.close();
      }
    } finally {
      for (const loop of loops) loop.kill();
    }
    const pictures = frames.slice(from).map(readPicture);
    const mapped = pictures.findIndex((p) => !p.root);
    const home = pictures.findIndex((p, i) => i > mapped && p.content);
    expectTrue(mapped > 0 && home > mapped, `the film shows the display before the window, then the window, then the home (window at picture ${mapped}, home at ${home} of ${pictures.length})`);
    const bare = pictures.slice(mapped, home).map((p, i) => (p.mark ? -1 : mapped + i)).filter((i) => i >= 0);
    expectTrue(
      bare.length === 0,
      `${bare.length} of the ${home - mapped} pictures between the window's first (${(mapped / 15).toFixed(2)} s) and the home (${(home / 15).toFixed(2)} s) show no splash mark, the first at ${(bare[0] / 15).toFixed(2)} s`,
    );
  },
  // Its own waits: a bare display 30 s, the window manager 60 s, the home 90 s, the film 90 s.
  { timeoutMs: 360000 },
);
