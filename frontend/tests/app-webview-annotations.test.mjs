// Annotations in the real program: a mask drawn on the stage of the app's own web view with the
// pointer lands in the core's take, and a frame the core renders for export has it at the same place;
// a text label in each typeface looks on the stage as it does in the export.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake } from "./support/webdriver.mjs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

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
      await app.exec(`const E = __tarnoEditor; return E.take.send("set_frame_preset", { preset: "none" }).then(() => E.take.refreshClip()).then(() => E.playback.scrub(0.5)).then(() => E.selection.pickTool("mask"));`);

      // Press, move and release with the driver's pointer over the light window of the picture.
      const box = await app.exec(`const r = document.querySelector(".overlay").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`);
      const from = { x: 0.3, y: 0.35 };
      const to = { x: 0.55, y: 0.6 };
      const at = (p) => ({ x: box.x + p.x * box.w, y: box.y + p.y * box.h });
      await app.drag(at(from), at(to), at({ x: 0.4, y: 0.45 }));
      await app.until(`__tarnoEditor.take.anns().highlights.length === 1 && __tarnoEditor.selection.tool() === "select"`);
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

/** A PNG file as a pixel reader {width, height, at(x, y) → [r, g, b]}. */
function pngPixels(file) {
  const head = readFileSync(file);
  const width = head.readUInt32BE(16);
  const height = head.readUInt32BE(20);
  const raw = execFileSync("/usr/bin/ffmpeg", ["-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 64 << 20 });
  return { width, height, at: (x, y) => [raw[(y * width + x) * 3], raw[(y * width + x) * 3 + 1], raw[(y * width + x) * 3 + 2]] };
}

/** The mask of yellow label pixels inside box {x, y, w, h} of a reader: its bounds (normalised to the box) and its cells. */
function labelShape(pixel, box) {
  const yellow = ([r, g, b]) => r > 170 && g > 130 && b < 110;
  const cells = [];
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -1;
  let y1 = -1;
  for (let y = Math.round(box.y); y < Math.round(box.y + box.h); y++) {
    for (let x = Math.round(box.x); x < Math.round(box.x + box.w); x++) {
      if (!yellow(pixel(x, y))) continue;
      cells.push([x, y]);
      x0 = Math.min(x0, x);
      y0 = Math.min(y0, y);
      x1 = Math.max(x1, x);
      y1 = Math.max(y1, y);
    }
  }
  if (x1 < 0) return null;
  return { x: (x0 - box.x) / box.w, y: (y0 - box.y) / box.h, w: (x1 + 1 - x0) / box.w, h: (y1 + 1 - y0) / box.h, cells: cells.map(([x, y]) => [(x - x0) / box.w, (y - y0) / box.h]) };
}

/** How much two label shapes overlap once their top-left corners meet, on a grid of `step` (normalised). */
function overlap(a, b, step) {
  const key = ([x, y]) => `${Math.round(x / step)},${Math.round(y / step)}`;
  const sa = new Set(a.cells.map(key));
  const sb = new Set(b.cells.map(key));
  let both = 0;
  for (const k of sa) if (sb.has(k)) both++;
  return both / (sa.size + sb.size - both);
}

test(
  "real web view: a label in each typeface is drawn in that face on the stage, with the shape the export gives it",
  async ({ shotsDir }) => {
    const { app, out } = await startCheckApp("faces");
    const FACES = ["", "Anton", "Bebas Neue", "Poppins", "Permanent Marker", "Shrikhand"];
    const slot = 4 / FACES.length;
    try {
      await openCheckTake(app);
      // One label per face, each shown alone in its own part of the take, in the desktop band under the window.
      await app.exec(
        `const E = __tarnoEditor;
         return E.take.send("set_frame_preset", { preset: "none" }).then(async () => {
           for (const [i, font] of arguments[0].entries()) {
             const id = await E.take.send("add_text", { text: "Display Face", x: 0.03, y: 0.885, t: 0 });
             await E.take.send("update_text", { id, fontSize: 0.075, font });
             await E.take.send("set_annotation_color", { id, r: 1, g: 0.82, b: 0.25 });
             await E.take.send("update_annotation_range", { id, start: i * arguments[1], end: (i + 1) * arguments[1] });
           }
           await E.take.refreshClip();
           await E.take.refresh();
         });`,
        FACES,
        slot,
      );
      // The page has every face at hand before the pictures are taken.
      await app.exec(`return Promise.all(arguments[0].map((f) => document.fonts.load("20px " + (f ? '"' + f + '"' : "Inter")))).then(() => null);`, FACES);

      const stage = [];
      for (const [i, font] of FACES.entries()) {
        const t = (i + 0.5) * slot;
        await app.exec(`return __tarnoEditor.playback.scrub(${t});`);
        // With the label in the stage the page paints the picture under it, once it has one.
        await app.until(`document.querySelectorAll(".overlay text.ann-text").length === 1 && !__tarnoEditor.engine.preview.native`);
        const file = join(shotsDir, `app-typeface-${i}.png`);
        const shot = await app.screenshot(file);
        expectTrue(shot, "a picture of the window");
        const box = await app.exec(`const r = document.querySelector(".stage").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`);
        const shape = labelShape(pngPixels(file).at, box);
        expectTrue(shape, `the ${font || "default"} label is on the stage`);
        stage.push(shape);
      }

      const file = join(out, "faces.mp4");
      await app.exec(`return __TARNO__.invoke("export_mp4", { path: arguments[0], fps: 30, width: ${WIDTH}, quality: 90, audio: false, codec: "h264", bitrateMbps: null });`, file);
      const cell = 2 / HEIGHT;
      for (const [i, font] of FACES.entries()) {
        const exported = labelShape(frameAt(file, (i + 0.5) * slot), { x: 0, y: 0, w: WIDTH, h: HEIGHT });
        expectTrue(exported, `the ${font || "default"} label is in the export`);
        const s = stage[i];
        const near = (a, b) => Math.abs(a - b) <= 0.06 * b + 0.004;
        expectTrue(near(s.w, exported.w) && near(s.h, exported.h), `the ${font || "default"} label's size on the stage ${s.w.toFixed(3)}×${s.h.toFixed(3)} is the export's ${exported.w.toFixed(3)}×${exported.h.toFixed(3)}`);
        const same = overlap(s, exported, cell);
        expectTrue(same > 0.45, `the ${font || "default"} label's letters on the stage match the export's (overlap ${same.toFixed(2)})`);
        if (i > 0) {
          const asDefault = overlap(s, stage[0], cell);
          expectTrue(asDefault < same, `the ${font} label on the stage is not drawn in the default face (overlap with it ${asDefault.toFixed(2)}, with the export ${same.toFixed(2)})`);
        }
      }
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 240000 },
);
