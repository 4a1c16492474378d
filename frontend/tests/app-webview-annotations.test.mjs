// Annotations in the real program: a mask drawn on the stage of the app's own web view with the
// pointer lands in the core's take, and a frame the core renders for export has it at the same place.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake } from "./support/webdriver.mjs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";

const WIDTH = 1280;
const HEIGHT = 720;

/** The frame at `t` seconds of a video as rows of RGB bytes. */
function frameAt(file, t) {
  const raw = execFileSync("/usr/bin/ffmpeg", ["-v", "error", "-ss", String(t), "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 64 << 20 });
  return (x, y) => [raw[(y * WIDTH + x) * 3], raw[(y * WIDTH + x) * 3 + 1], raw[(y * WIDTH + x) * 3 + 2]];
}

/** The bounding box, normalised, of the pixels that pass `dark`. */
function boundsOf(pixel, dark) {
  let x0 = WIDTH;
  let y0 = HEIGHT;
  let x1 = -1;
  let y1 = -1;
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      if (!dark(pixel(x, y))) continue;
      x0 = Math.min(x0, x);
      y0 = Math.min(y0, y);
      x1 = Math.max(x1, x);
      y1 = Math.max(y1, y);
    }
  }
  return x1 < 0 ? null : { x: x0 / WIDTH, y: y0 / HEIGHT, w: (x1 + 1 - x0) / WIDTH, h: (y1 + 1 - y0) / HEIGHT };
}

test(
  "real web view: a mask drawn on the stage with the pointer is in the core's take and in the exported frame at the same place",
  async ({ shotsDir }) => {
    const { app, out } = await startCheckApp("annot");
    try {
      await openCheckTake(app);
      await app.exec(`const E = __tarnoEditor; return E.send("set_frame_preset", { preset: "none" }).then(() => E.refreshClip()).then(() => E.scrub(0.5)).then(() => E.pickTool("mask"));`);

      // Press, move and release with the driver's pointer over the light window of the picture.
      const box = await app.exec(`const r = document.querySelector(".overlay").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`);
      const from = { x: 0.3, y: 0.35 };
      const to = { x: 0.55, y: 0.6 };
      const at = (p) => ({ x: box.x + p.x * box.w, y: box.y + p.y * box.h });
      await app.drag(at(from), at(to), at({ x: 0.4, y: 0.45 }));
      await app.until(`__tarnoEditor.anns().highlights.length === 1 && __tarnoEditor.tool() === "select"`);
      const drawn = await app.exec(`return __TARNO__.invoke("list_annotations", {}).then((l) => l.highlights);`);
      expectEqual(drawn.length, 1, "the core has the mask");
      const rect = drawn[0].rect;
      const near = (a, b, tol) => Math.abs(a - b) <= tol;
      const tol = 2 / box.w + 0.002;
      expectTrue(near(rect.x, from.x, tol) && near(rect.y, from.y, tol) && near(rect.w, to.x - from.x, tol) && near(rect.h, to.y - from.y, tol), `the drawn place in the core: ${JSON.stringify(rect)} (stage ${box.w}×${box.h})`);
      expectEqual([drawn[0].shape, drawn[0].range.start], ["Mask", 0.5], "a mask from the playhead");
      const shot = await app.screenshot(join(shotsDir, "app-mask-drawn.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);

      // The core renders the take for export; at 1 s the mask hides that part of the window.
      const file = join(out, "mask.mp4");
      await app.exec(`return __TARNO__.invoke("export_mp4", { path: arguments[0], fps: 30, width: ${WIDTH}, quality: 80, audio: false, codec: "h264", bitrateMbps: null });`, file);
      const pixel = frameAt(file, 1.0);
      const found = boundsOf(pixel, ([r, g, b]) => r < 40 && g < 40 && b < 40);
      const px = 3 / WIDTH;
      expectTrue(found && near(found.x, rect.x, px) && near(found.y, rect.y, 3 / HEIGHT) && near(found.w, rect.w, 2 * px) && near(found.h, rect.h, 6 / HEIGHT), `the exported frame's black area ${JSON.stringify(found)} is the drawn ${JSON.stringify(rect)}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);
