// The first pictures of the program's windows in the real program: from the moment a window maps,
// before its page has painted, it shows the pages' dark background, never a white frame.
import { test, expectTrue } from "./support/registry.mjs";
import { startApp } from "./support/webdriver.mjs";
import { openHome } from "./support/app-flows.mjs";
import { spawn } from "node:child_process";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const W = 160;
const H = 90;

/**
 * Films the test display, reduced to W x H grey pixels, 20 pictures a second, until stop() is
 * called; answers the pictures taken.
 */
function filmDisplay() {
  const ffmpeg = spawn(
    "ffmpeg",
    ["-loglevel", "error", "-f", "x11grab", "-framerate", "20", "-i", process.env.DISPLAY ?? ":0", "-vf", `scale=${W}:${H}`, "-pix_fmt", "gray", "-f", "rawvideo", "-"],
    { stdio: ["ignore", "pipe", "ignore"] },
  );
  const chunks = [];
  ffmpeg.stdout.on("data", (d) => chunks.push(d));
  const ended = new Promise((resolve) => ffmpeg.on("close", resolve));
  return {
    async stop() {
      ffmpeg.kill("SIGINT");
      await ended;
      const all = Buffer.concat(chunks);
      const frames = [];
      for (let at = 0; at + W * H <= all.length; at += W * H) frames.push(all.subarray(at, at + W * H));
      return frames;
    },
  };
}

/** The share of a picture's pixels that are light (a white or light grey window). */
const lightShare = (frame) => frame.reduce((n, v) => n + (v > 200 ? 1 : 0), 0) / frame.length;

test("real program: the main window and the teleprompter open on the dark page background, with no white frame", async () => {
  const film = filmDisplay();
  await sleep(300);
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
    frames = await film.stop();
    await app.close();
  }
  expectTrue(frames.length > 40, `the display was filmed (${frames.length} pictures)`);
  const lightest = Math.max(...frames.map(lightShare));
  expectTrue(lightest < 0.1, `no picture shows a light window: at most ${(lightest * 100).toFixed(1)} % light pixels in ${frames.length} pictures`);
});
