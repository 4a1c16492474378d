// Playback on the stage in the real program's web view, with the real engine drawing the pictures.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, displayPixels, displayShot, STAGE_PICTURE } from "./support/webdriver.mjs";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test(
  "real web view: three seconds of playback are painted by the program's own stage over the page (the page paints none), pictures of times the playhead passed, in order, at the stage's size; a display grab shows the picture in the stage's rounded box, with a selected arrow over the stage the page paints the picture under its handles, a notice over the stage is left out of the program's picture and a dialog's backdrop laid over it, without compositing on the processor's OpenGL",
  async ({ shotsDir }) => {
    // An 8 s take at 60 frames a second of a window moving over the desktop, with two zooms. The
    // program starts with a user's surroundings: WebKit's renderer is its own choice.
    const { app } = await startCheckApp("playback", { TARNO_CHECK_MOTION: "1280x720:8", WEBKIT_DISABLE_DMABUF_RENDERER: undefined });
    try {
      await app.until(`document.querySelector(".welcome") !== null && !document.getElementById("splash")`, 60000);
      await app.click(".welcome .btn.quiet");
      await app.click(".coach .btn");
      await app.exec(`return __tarnoEditor.take.loadFinishedClip({ duration: 8, frames: 480, zooms: 2, warning: null });`);
      await app.until(`__tarnoEditor.take.sourceWidth() > 0 && __tarnoEditor.engine.preview.paints > 0`, 30000);
      // The test display's OpenGL is drawn by the processor (llvmpipe), where a composited page shows
      // a few frames a second: the page paints without compositing, which leaves out 3D transforms.
      expectEqual(await app.exec(`return matchMedia("(-webkit-transform-3d)").matches;`), false, "the page is not composited");
      expectEqual(await app.exec(`return __tarnoEditor.engine.preview.native;`), true, "the program draws the stage picture");
      // Every playhead the loop sets and every picture painted, by the page or by the program.
      await app.exec(`
        const E = __tarnoEditor;
        const log = (window.__playback = { playheads: [], pictures: [], pagePaints: 0 });
        const setPlayhead = E.playback.setPlayhead;
        E.playback.setPlayhead = (t) => {
          if (E.playback.playing()) log.playheads.push(t);
          return setPlayhead(t);
        };
        const paint = E.engine.preview.paint.bind(E.engine.preview);
        E.engine.preview.paint = (buffer) => {
          const before = E.engine.preview.paints;
          paint(buffer);
          if (E.engine.preview.paints !== before) log.pagePaints++;
        };
        const painted = E.engine.preview.painted.bind(E.engine.preview);
        E.engine.preview.painted = (frame) => {
          painted(frame);
          log.shown = frame.time;
          if (E.playback.playing()) log.pictures.push({ t: frame.time, w: frame.width, h: frame.height });
        };
        // Each start of the take's sound while playing.
        log.sounds = [];
        const start = AudioBufferSourceNode.prototype.start;
        AudioBufferSourceNode.prototype.start = function (...args) {
          if (E.playback.playing()) log.sounds.push([Math.round(performance.now()), this.context.currentTime, E.playback.playhead()]);
          return start.apply(this, args);
        };
        const dot = document.querySelector(".sb-dot");
        log.dot = [];
        new MutationObserver(() => {
          if (E.playback.playing()) log.dot.push([getComputedStyle(dot).animationName, Number(getComputedStyle(dot).opacity)]);
        }).observe(dot, { attributes: true });
        E.playback.scrub(0.5);
        return null;`);
      // Playback starts from the picture of 0.5 s, once every earlier seek has shown its own.
      await app.until(`window.__playback.shown === 0.5`, 30000);
      const before = await app.exec(`return __TARNO__.invoke("plugin:stage|shown", {});`);
      // Played with its button, as a user does: the web view lets a page's sound start from a press.
      await app.exec(`window.__playback.playheads.push(0.5); return null;`);
      await app.click(".tl-play");
      await sleep(3000);
      // On a busy computer the take's sound can be fetched and decoded after those three seconds:
      // it then starts late, when it is there.
      await app.until(`window.__playback.sounds.length > 0`, 30000).catch(() => {});
      const got = await app.exec(`
        const E = __tarnoEditor;
        if (E.playback.playing()) E.playback.togglePlay();
        const box = document.querySelector(".stage").getBoundingClientRect();
        return { ...window.__playback, stage: [Math.round(box.width * devicePixelRatio), Math.round(box.height * devicePixelRatio)], sourceWidth: E.take.sourceWidth(), aspect: E.take.frameAspect() };`);
      const after = await app.exec(`return __TARNO__.invoke("plugin:stage|shown", {});`);
      const nativePaints = after.painted - before.painted;
      console.log(`     ${got.pictures.length} stage pictures in 3 s (${got.playheads.length} playhead steps), ${nativePaints} painted by the program, ${got.pagePaints} by the page`);
      expectEqual(got.pagePaints, 0, "the page paints no stage picture itself");
      expectTrue(got.pictures.length > 20 && nativePaints >= got.pictures.length, `the program painted the pictures: ${got.pictures.length} told, ${nativePaints} painted`);
      // One frame of the take: 1/60 s.
      const strays = got.pictures.filter((p) => !got.playheads.some((t) => Math.abs(t - p.t) <= 1 / 60 + 1e-6));
      expectEqual(strays, [], "every painted picture shows a time the playhead passed");
      const backwards = got.pictures.filter((p, i) => i > 0 && p.t < got.pictures[i - 1].t);
      expectEqual(backwards, [], "the pictures follow the playhead forward");
      // The core draws the stage's size, not the take's 1280 x 720; the editor still knows the take's.
      const off = got.pictures.filter((p) => Math.abs(p.w - got.stage[0]) > 1 || Math.abs(p.h - got.stage[1]) > 1);
      expectEqual(off.slice(0, 3), [], `pictures at the stage's ${got.stage.join(" x ")}`);
      expectEqual([got.sourceWidth, Math.round(got.aspect * 1000) / 1000], [1280, 1.778], "the take's width and shape");
      const opacity = got.dot.map(([, o]) => o);
      expectTrue(got.dot.length > 10 && Math.min(...opacity) < 0.5 && Math.max(...opacity) > 0.9, `the status dot pulses while playing: ${got.dot.length} changes`);
      expectEqual([...new Set(got.dot.map(([name]) => name))], ["none"], "the dot pulses without a style sheet animation while playing");
      // The web audio clock stands still for a while after the first start when the page is busy,
      // then races to catch up: the sound starts again once after each, never on every frame (some
      // 90 in three seconds). With two busy loops per processor it stood still four times.
      console.log(`     the sound started ${got.sounds.length} times: ${JSON.stringify(got.sounds)}`);
      expectTrue(got.sounds.length >= 1 && got.sounds.length <= 10, `the sound starts and does not restart on every frame: ${got.sounds.length} starts`);

      // Paused, the program's picture of the playhead is on the display inside the stage's rounded box.
      await app.exec(`await __tarnoEditor.playback.scrub(2); return null;`);
      await app.until(`window.__playback.shown === 2`, 30000);
      await sleep(300);
      const geometry = `
        const stage = document.querySelector(".stage").getBoundingClientRect();
        const radius = Math.ceil(parseFloat(getComputedStyle(document.querySelector(".stage")).borderTopLeftRadius));
        return { left: Math.round(stage.left) + screenX, top: Math.round(stage.top) + screenY, radius, screen: [screen.width, screen.height] };`;
      const samples = `
        const p = await ${STAGE_PICTURE};
        const spots = [[0.06, 0.5], [0.5, 0.9], [0.92, 0.12], [0.5, 0.5], [0.2, 0.8], [0.02, 0.03], [0.98, 0.97]];
        const px = (x, y) => { const i = (y * p.width + x) * 4; return [p.data[i], p.data[i + 1], p.data[i + 2]]; };
        return { native: __tarnoEditor.engine.preview.native, time: p.time, size: [p.width, p.height], corner: px(0, 0),
          spots: spots.map(([fx, fy]) => { const x = Math.floor(fx * p.width), y = Math.floor(fy * p.height); return { x, y, rgb: px(x, y) }; }) };`;
      const where = await app.exec(geometry);
      const near = (a, b, d = 10) => a.every((v, i) => Math.abs(v - b[i]) <= d);
      const onDisplay = (grab) => (x, y) => {
        const i = ((where.top + y) * grab.width + where.left + x) * 3;
        return [grab.rgb[i], grab.rgb[i + 1], grab.rgb[i + 2]];
      };
      const paused = await app.exec(samples);
      expectEqual([paused.native, paused.time], [true, 2], "paused, the program shows the playhead's picture");
      let grab = displayPixels(...where.screen);
      expectTrue(grab !== null, "a grab of the display");
      console.log(`     display grab: ${displayShot(join(shotsDir, "app-playback-display.png")) ?? "none"}`);
      let shown = onDisplay(grab);
      const misplaced = paused.spots.filter((s) => !near(shown(s.x, s.y), s.rgb)).map((s) => ({ ...s, shown: shown(s.x, s.y) }));
      expectEqual(misplaced, [], "the display shows the program's picture in the stage");
      console.log(`     stage corner: picture ${paused.corner}, shown ${shown(0, 0)}`);
      expectTrue(where.radius >= 4 && !near(shown(0, 0), paused.corner, 3), `the picture's corner is cut by the stage's rounded box: ${shown(0, 0)} against ${paused.corner}`);

      // A selected arrow is the page's own, over the stage: the page paints the picture under it and
      // the program's picture comes away; the arrow's handles show above the picture.
      await app.exec(`
        const E = __tarnoEditor;
        const id = await E.take.send("add_arrow", { fx: 0.3, fy: 0.3, tx: 0.5, ty: 0.3, t: 2 });
        await E.take.refresh();
        E.selection.setSelected({ kind: "arrow", id });
        await E.playback.pushSeek(2);
        return null;`);
      await app.until(`document.querySelectorAll(".stage .handle").length === 2 && !__tarnoEditor.engine.preview.native && window.__playback.pagePaints > 0`, 10000);
      await sleep(300);
      const edited = await app.exec(samples);
      expectEqual([edited.native, edited.time], [false, 2], "with the arrow the page paints the playhead's picture");
      const handle = await app.exec(`const s = document.querySelector(".stage").getBoundingClientRect(); const h = document.querySelector(".stage .handle").getBoundingClientRect(); return [Math.round(h.left + h.width / 2 - s.left), Math.round(h.top + h.height / 2 - s.top)];`);
      grab = displayPixels(...where.screen);
      console.log(`     display grab with the arrow: ${displayShot(join(shotsDir, "app-playback-arrow.png")) ?? "none"}`);
      shown = onDisplay(grab);
      const under = edited.spots.slice(0, 5).filter((s) => !near(shown(s.x, s.y), s.rgb)).map((s) => ({ ...s, shown: shown(s.x, s.y) }));
      expectEqual(under, [], "the display shows the page's picture in the stage");
      expectTrue(near(shown(...handle), [255, 255, 255], 20), `the arrow's handle shows above the picture: ${shown(...handle)} at ${handle}`);
      // Unselected and out of view again, the program takes the stage back.
      await app.exec(`const E = __tarnoEditor; E.selection.setSelected(null); await E.playback.scrub(6); return null;`);
      await app.until(`__tarnoEditor.engine.preview.native && window.__playback.shown === 6`, 10000);

      // A notice over the stage (a zoom added says so at the stage's top edge) is left out of the
      // program's picture, which goes on drawing around it: the page paints no picture for it.
      const pagePaints = await app.exec(`return window.__playback.pagePaints;`);
      const paintsBefore = await app.exec(`return __tarnoEditor.engine.preview.paints;`);
      await app.exec(`__tarnoEditor.clip.addZoomAt(6); return null;`);
      await app.until(`(() => { const t = document.querySelector(".toast"); return !!t && t.getAnimations().length === 0 && __tarnoEditor.engine.preview.paints > ${paintsBefore}; })()`, 10000);
      await sleep(300);
      const toast = await app.exec(`
        const s = document.querySelector(".stage").getBoundingClientRect(), t = document.querySelector(".toast"), b = t.getBoundingClientRect();
        return { native: __tarnoEditor.engine.preview.native, holes: __tarnoEditor.engine.preview.holes.length, x: Math.round(b.left + 12 - s.left), y: Math.round(b.top + b.height / 2 - s.top), top: Math.round(b.top - s.top),
          bottom: Math.round(b.bottom - s.top), colour: getComputedStyle(t).backgroundColor, pagePaints: window.__playback.pagePaints };`);
      expectTrue(toast.top < 0 || toast.bottom > 0, `the notice crosses the stage: ${JSON.stringify(toast)}`);
      expectEqual([toast.native, toast.holes, toast.pagePaints], [true, 1, pagePaints], "the program draws the picture around the notice, the page paints none");
      const withToast = await app.exec(samples);
      grab = displayPixels(...where.screen);
      console.log(`     display grab with a notice: ${displayShot(join(shotsDir, "app-playback-notice.png")) ?? "none"}`);
      shown = onDisplay(grab);
      const panel = toast.colour.match(/[\d.]+/g).slice(0, 3).map(Number);
      expectTrue(near(shown(toast.x, toast.y), panel, 12), `the notice's own face shows over the stage: ${shown(toast.x, toast.y)} against ${panel}`);
      const around = withToast.spots.slice(0, 5).filter((s) => !near(shown(s.x, s.y), s.rgb)).map((s) => ({ ...s, shown: shown(s.x, s.y) }));
      expectEqual(around, [], "the program's picture around the notice");

      // A dialog over the stage: the program draws on, its box left out and the backdrop's colour
      // laid over the picture around it, as the page lays it over its own.
      await app.click(".tb-export");
      await app.until(`(() => { const d = document.querySelector(".export-dialog"); return !!d && document.getAnimations().every((a) => a.playState !== "running"); })()`, 10000);
      await sleep(300);
      // The backdrop's colour reaches the program a frame after the page drew it, frames that a busy
      // computer spaces out: given a while to come, a veil still short of it is a fault.
      const laid = Math.round((1 - (1 - 0xa8 / 255) ** 2) * 1000);
      await app.until(`Math.round((__tarnoEditor.engine.preview.veil?.a ?? 0) * 1000) === ${laid}`, 10000).catch(() => {});
      const dialog = await app.exec(`
        const s = document.querySelector(".stage").getBoundingClientRect(), d = document.querySelector(".modal-backdrop .dialog").getBoundingClientRect();
        const p = __tarnoEditor.engine.preview;
        return { native: p.native, holes: p.holes.length, veil: p.veil, pagePaints: window.__playback.pagePaints, face: getComputedStyle(document.querySelector(".modal-backdrop .dialog")).backgroundColor,
          paint: document.documentElement.getAttribute("data-paint"), filter: getComputedStyle(document.querySelector(".modal-backdrop")).backdropFilter,
          inside: [Math.round(d.left + 8 - s.left), Math.round(d.top + d.height / 2 - s.top)], left: Math.round(d.left - s.left) };`);
      expectEqual([dialog.native, dialog.holes >= 1, dialog.veil?.a > 0, dialog.pagePaints], [true, true, true, pagePaints], `the program draws on under the dialog: ${JSON.stringify(dialog)}`);
      // Without compositing the backdrop draws no blur: its colour is laid twice (0xa8 of 255 twice).
      expectEqual([dialog.paint, dialog.filter, Math.round(dialog.veil.a * 1000)], ["flat", "none", Math.round((1 - (1 - 0xa8 / 255) ** 2) * 1000)], "the dialog's backdrop without compositing");
      const underDialog = await app.exec(samples);
      grab = displayPixels(...where.screen);
      console.log(`     display grab with a dialog: ${displayShot(join(shotsDir, "app-playback-dialog.png")) ?? "none"}`);
      shown = onDisplay(grab);
      const face = dialog.face.match(/[\d.]+/g).slice(0, 3).map(Number);
      expectTrue(near(shown(...dialog.inside), face, 12), `the dialog's face over the stage: ${shown(...dialog.inside)} against ${face}`);
      const veiled = (rgb) => rgb.map((v, i) => Math.round(v * (1 - dialog.veil.a) + 255 * [dialog.veil.r, dialog.veil.g, dialog.veil.b][i] * dialog.veil.a));
      const dimmed = underDialog.spots.filter((s) => s.x < dialog.left - 4).slice(0, 3);
      const wrong = dimmed.filter((s) => !near(shown(s.x, s.y), veiled(s.rgb), 6)).map((s) => ({ ...s, shown: shown(s.x, s.y), expected: veiled(s.rgb) }));
      expectTrue(dimmed.length > 0, "spots of the stage beside the dialog");
      expectEqual(wrong, [], "the picture beside the dialog under the backdrop's colour");
      await app.keys("\uE00C");
      await app.until(`document.querySelector(".export-dialog") === null && __tarnoEditor.engine.preview.veil === null`, 10000);
      const page = await app.screenshot(join(shotsDir, "app-playback.png"));
      console.log(`     screenshot: ${page ?? "none: the driver gave no picture in time"}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 150000 },
);
