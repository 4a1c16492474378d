// The crop editor in the real program: opening it on a cropped take with an annotation and
// cancelling leaves the core's take and history as they were; a crop dragged with the pointer and
// applied is the core's crop and frames the exported video.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, STAGE_PICTURE, displayShot } from "./support/webdriver.mjs";
import { join } from "node:path";
import { execFileSync, spawn } from "node:child_process";

/** The first frame of a video: its size and a reader of RGB pixels. */
function firstFrame(file) {
  const probe = execFileSync("/usr/bin/ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", file]).toString().trim();
  const [width, height] = probe.split(",").map(Number);
  const raw = execFileSync("/usr/bin/ffmpeg", ["-v", "error", "-ss", "1", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 64 << 20 });
  return { width, height, at: (x, y) => [...raw.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)] };
}

test(
  "real web view: the crop editor opened and cancelled changes nothing in the core; a crop dragged and applied is the core's crop and frames the export",
  async ({ shotsDir }) => {
    const { app, out } = await startCheckApp("crop");
    try {
      await openCheckTake(app);
      // A crop whose picture has not come yet: the editor opened at once still takes the recording's
      // shape, whatever the picture on the stage.
      await app.until(`__tarnoEditor.engine.preview.paints > 0`);
      const opened = await app.exec(`const E = __tarnoEditor;
        return E.take.send("set_crop", { x: 0.25, y: 0, w: 0.5, h: 1 }).then(() => E.take.refreshClip()).then(() => {
          E.crop.beginCropEdit();
          const shape = E.take.frameAspect();
          return E.crop.finishCropEdit(false).then(() => shape);
        });`);
      expectTrue(Math.abs(opened - 16 / 9) < 0.01, `the editor opens in the recording's shape before the cropped picture came: ${opened}`);
      // And on a square canvas whose picture is on the stage, a shape that tells nothing of the recording's.
      const square = await app.exec(`const E = __tarnoEditor;
        return E.take.send("set_canvas_aspect", { aspect: "Square" }).then(() => E.take.refreshClip()).then(() => E.playback.pushSeek(0.5))
          .then(() => new Promise((done) => { const look = () => (Math.abs(E.engine.preview.aspect - 1) < 0.01 ? done() : setTimeout(look, 20)); look(); }))
          .then(() => { E.crop.beginCropEdit(); const shape = E.take.frameAspect(); return E.crop.finishCropEdit(false).then(() => shape); })
          .then((shape) => E.take.send("set_canvas_aspect", { aspect: "Original" }).then(() => shape));`);
      expectTrue(Math.abs(square - 16 / 9) < 0.01, `the editor opens in the recording's shape on a square canvas: ${square}`);
      // A take cropped to its middle half with a studio frame, then an arrow at x 0.8 of that crop.
      await app.exec(`const E = __tarnoEditor; return E.take.send("set_frame_preset", { preset: "studio" })
        .then(() => E.take.send("set_crop", { x: 0.25, y: 0, w: 0.5, h: 1 }))
        .then(() => E.take.send("add_arrow", { fx: 0.8, fy: 0.3, tx: 0.8, ty: 0.6, t: 0.5 }))
        .then(() => E.take.refreshClip()).then(() => E.take.refresh()).then(() => E.playback.scrub(1));`);
      // Records come back through the driver with their keys in any order: compared as text in one order.
      const coreState = `const rect = (r) => r && [r.x, r.y, r.w, r.h];
        return Promise.all([__TARNO__.invoke("clip_state", {}), __TARNO__.invoke("list_annotations", {})])
        .then(([s, l]) => ({ crop: rect(s.crop), frame: JSON.stringify(Object.entries(s.frame).sort()), preset: s.frame_preset, arrow: l.arrows[0] && [l.arrows[0].from, l.arrows[0].to] }));`;
      const before = await app.exec(coreState);
      expectEqual([before.crop, before.preset, before.arrow], [[0.25, 0, 0.5, 1], "studio", [[0.8, 0.3], [0.8, 0.6]]], "the take before");

      // The crop button of the tool rail opens the editor over the whole recording.
      await app.click(".rail-tool[data-tool=crop]");
      try {
        await app.until(`document.querySelector(".stage-wrap.cropping .crop-rect") !== null && Math.abs(__tarnoEditor.take.frameAspect() - 16 / 9) < 0.01`);
      } catch (e) {
        const seen = await app.exec(`const E = __tarnoEditor; return { open: !!E.selection.cropEdit(), rect: !!document.querySelector(".stage-wrap.cropping .crop-rect"), frameAspect: E.take.frameAspect(), shown: E.engine.preview.aspect, crop: E.take.crop(), tool: E.selection.tool() };`);
        console.log(`     the crop editor: ${JSON.stringify(seen)}`);
        throw e;
      }
      // The whole picture: the blue desktop at the left edge, which the crop leaves out.
      await app.until(`(async () => { const p = await ${STAGE_PICTURE}; if (!p) return false; const i = (Math.floor(p.height / 2) * p.width + Math.floor(p.width * 0.03)) * 4; const d = p.data; return p.width / p.height > 1.7 && d[i + 2] > d[i] + 60; })()`, 30000);
      const shot = await app.screenshot(join(shotsDir, "app-crop-editor.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
      await app.click('.crop-bar .btn.quiet[data-kbd="Esc"]');
      await app.until(`__tarnoEditor.selection.cropEdit() === null && !document.querySelector(".stage-wrap.cropping")`);
      const after = await app.exec(coreState);
      expectEqual(after, before, "open and cancel: crop, frame style and the arrow as they were");
      // The newest step is still the arrow: one undo takes it away, redo brings it back.
      const history = await app.exec(`return __TARNO__.invoke("undo", {}).then(() => __TARNO__.invoke("list_annotations", {}))
        .then((l) => __TARNO__.invoke("redo", {}).then(() => l.arrows.length));`);
      expectEqual(history, 0, "no undo step was added");

      // Open again and drag the right handle to the picture's right edge with the pointer, then apply.
      // The cropped picture asked for on closing may come after the editor opened again: the stage
      // keeps the recording's shape from the first display frame on.
      const shapes = await app.exec(`const E = __tarnoEditor; document.querySelector(".rail-tool[data-tool=crop]").click();
        const shapes = []; const end = performance.now() + 1500;
        return new Promise((done) => { const look = () => { shapes.push(Math.round(E.take.frameAspect() * 100) / 100); if (performance.now() < end) requestAnimationFrame(look); else done(shapes); }; look(); });`);
      expectTrue(shapes.every((a) => a === 1.78), `the stage's shape while the editor opens again: ${[...new Set(shapes)]}`);
      // The stage takes the recording's shape a frame or two later: the handle sits at x 0.75 of it then.
      await app.until(`(() => { const s = document.querySelector(".stage")?.getBoundingClientRect(); const h = document.querySelector('.crop-handle[data-handle="1,0"]')?.getBoundingClientRect();
        return !!s && !!h && Math.abs(s.width / s.height - 16 / 9) < 0.02 && Math.abs(h.left + h.width / 2 - (s.left + 0.75 * s.width)) < 2; })()`);
      const box = await app.exec(`const s = document.querySelector(".stage").getBoundingClientRect(); const h = document.querySelector('.crop-handle[data-handle="1,0"]').getBoundingClientRect();
        return { right: s.right, hx: h.left + h.width / 2, hy: h.top + h.height / 2 };`);
      const y = Math.round(box.hy);
      await app.drag({ x: Math.round(box.hx - 2), y }, { x: Math.round(box.right + 30), y }, { x: Math.round((box.hx + box.right) / 2), y });
      const draft = await app.exec(`const r = __tarnoEditor.selection.cropDraft(); return [r.x, r.y, r.w, r.h];`);
      expectEqual(draft, [0.25, 0, 0.75, 1], "the rectangle reaches the right edge");
      await app.click(".crop-bar .btn.primary");
      await app.until(`__tarnoEditor.selection.cropEdit() === null && __tarnoEditor.take.crop()?.w === 0.75`);
      const applied = await app.exec(coreState);
      expectEqual([applied.crop, applied.preset], [[0.25, 0, 0.75, 1], "studio"], "the core's crop; the frame kept");
      // The page reads the annotations back once the crop took.
      const mirror = `JSON.stringify(__tarnoEditor.take.anns().arrows.map((a) => [a.from, a.to]))`;
      await app.until(`${mirror} === ${JSON.stringify(JSON.stringify([applied.arrow]))}`, 10000).catch(() => {});
      expectEqual(await app.exec(`return ${mirror};`), JSON.stringify([applied.arrow]), "the page holds the arrow where the core put it");

      // The export shows the source from x 320 to 1280: the red button at 900..1060 lands at 580..740.
      await app.exec(`return __tarnoEditor.take.send("set_frame_preset", { preset: "none" });`);
      const file = join(out, "crop.mp4");
      await app.exec(`return __TARNO__.invoke("export_mp4", { path: arguments[0], fps: 30, width: 960, quality: 80, audio: false, codec: "h264", bitrateMbps: null });`, file);
      const frame = firstFrame(file);
      expectEqual([frame.width, frame.height], [960, 720], "the cropped size");
      const red = frame.at(660, 565);
      const light = frame.at(20, 360);
      expectTrue(red[0] > 180 && red[1] < 110 && red[2] < 110, `the red button at x 660: ${red}`);
      expectTrue(light.every((v) => v > 200), `the light window at the left edge, the desktop left out: ${light}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);

/**
 * What the X server shows of a screen rectangle ({x, y, w, h}) for `seconds` at 25 pictures a
 * second: `started` settles with the first picture, `pictures` with all of them ({w, h, rgb}).
 */
function filmScreen(rect, seconds) {
  const [w, h] = [rect.w - (rect.w % 2), rect.h - (rect.h % 2)];
  const grab = spawn("/usr/bin/ffmpeg", ["-loglevel", "error", "-f", "x11grab", "-framerate", "25", "-video_size", `${w}x${h}`, "-i", `${process.env.DISPLAY}+${rect.x},${rect.y}`, "-t", String(seconds), "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"]);
  const chunks = [];
  let first;
  const started = new Promise((resolve) => (first = resolve));
  grab.stdout.on("data", (d) => {
    chunks.push(d);
    first();
  });
  const pictures = new Promise((resolve) => grab.on("exit", resolve)).then(() => {
    const all = Buffer.concat(chunks);
    const size = w * h * 3;
    const out = [];
    for (let i = 0; i + size <= all.length; i += size) out.push({ w, h, rgb: all.subarray(i, i + size) });
    return out;
  });
  return { started, pictures };
}

/** The share of light pixels (the check take's window) and the width over height of its red button, or null. */
function inPicture(p) {
  let light = 0;
  let red = 0;
  const box = { x0: Infinity, x1: -1, y0: Infinity, y1: -1 };
  for (let y = 0; y < p.h; y += 2) {
    for (let x = 0; x < p.w; x += 2) {
      const i = (y * p.w + x) * 3;
      const [r, g, b] = [p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]];
      if (r > 200 && g > 200 && b > 200) light++;
      if (r > 180 && g < 110 && b < 110) {
        red++;
        box.x0 = Math.min(box.x0, x);
        box.x1 = Math.max(box.x1, x);
        box.y0 = Math.min(box.y0, y);
        box.y1 = Math.max(box.y1, y);
      }
    }
  }
  return { light: light / ((p.w * p.h) / 4), button: red > 20 ? (box.x1 - box.x0 + 2) / (box.y1 - box.y0 + 2) : null };
}

test(
  "real web view: the crop editor opens on the stage's last picture until the whole one comes, never an empty stage; applying 9:16 shows the whole picture in its own shape until the cropped one comes, never squeezed",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("crop-pictures");
    try {
      await openCheckTake(app);
      await app.exec(`const E = __tarnoEditor; E.clip.applyFramePreset("studio"); return E.take.settled().then(() => E.playback.scrub(1));`);
      await app.until(`__tarnoEditor.engine.preview.paintedTime === 1 && __tarnoEditor.take.frameInfo()?.padding > 0`);
      const rectOf = (css) =>
        app.exec(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: Math.round(window.screenX + r.left), y: Math.round(window.screenY + r.top), w: Math.round(r.width), h: Math.round(r.height) };`, css);

      // Opening: every picture the screen shows of the stage has the take's light window in it.
      let film = filmScreen(await rectOf(".stage"), 2.5);
      await film.started;
      await app.exec(`__tarnoEditor.crop.beginCropEdit(); return null;`);
      const opening = (await film.pictures).map(inPicture);
      expectTrue(opening.length >= 20, `pictures of the opening: ${opening.length}`);
      const empty = opening.filter((p) => p.light < 0.1).length;
      expectEqual(empty, 0, `pictures of an empty stage while the editor opens (light shares ${opening.map((p) => p.light.toFixed(2)).join(" ")})`);
      await app.until(`document.querySelector(".stage-wrap.cropping .crop-rect") !== null && Math.abs(__tarnoEditor.engine.preview.paintedTime - 1) < 0.01 && !__tarnoEditor.engine.preview.native`, 30000);
      displayShot(join(shotsDir, "app-crop-opened.png"));

      // Applying 9:16: wherever the red button shows, it has its own shape (160 by 50 pixels).
      await app.exec(`__tarnoEditor.crop.chooseCropLock(9 / 16); return null;`);
      await app.until(`Math.abs(__tarnoEditor.selection.cropDraft().w * 16 / 9 / __tarnoEditor.selection.cropDraft().h - 9 / 16) < 0.01`);
      const area = await rectOf(".stage-wrap");
      film = filmScreen({ ...area, h: area.h - 60 }, 3);
      await film.started;
      await app.exec(`__tarnoEditor.crop.finishCropEdit(true); return null;`);
      const buttons = (await film.pictures).map(inPicture).map((p) => p.button).filter((b) => b !== null);
      expectTrue(buttons.every((b) => b > 2.2), `the red button's width over height while the crop applies: ${buttons.map((b) => b.toFixed(2)).join(" ")}`);
      await app.until(`__tarnoEditor.take.crop() !== null && Math.abs(__tarnoEditor.take.frameAspect() - 9 / 16) < 0.02`, 15000);
      displayShot(join(shotsDir, "app-crop-applied.png"));
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 120000 },
);
