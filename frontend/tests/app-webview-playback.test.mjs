// Playback on the stage in the real program's web view, with the real engine drawing the pictures.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp } from "./support/webdriver.mjs";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test(
  "real web view: three seconds of playback paint stage pictures of times the playhead passed, in order, at the stage's size, rounded by their own corners under no rounded clip, without compositing on the processor's OpenGL",
  async ({ shotsDir }) => {
    // An 8 s take at 60 frames a second of a window moving over the desktop, with two zooms. The
    // program starts with a user's surroundings: WebKit's renderer is its own choice.
    const { app } = await startCheckApp("playback", { TARNO_CHECK_MOTION: "1280x720:8", WEBKIT_DISABLE_DMABUF_RENDERER: undefined });
    try {
      await app.until(`document.querySelector(".welcome") !== null && !document.getElementById("splash")`, 60000);
      await app.click(".welcome .btn.quiet");
      await app.click(".coach .btn");
      await app.exec(`return __tarnoEditor.loadFinishedClip({ duration: 8, frames: 480, zooms: 2, warning: null });`);
      await app.until(`__tarnoEditor.sourceWidth() > 0 && __tarnoEditor.preview.paints > 0`, 30000);
      // The test display's OpenGL is drawn by the processor (llvmpipe), where a composited page shows
      // a few frames a second: the page paints without compositing, which leaves out 3D transforms.
      expectEqual(await app.exec(`return matchMedia("(-webkit-transform-3d)").matches;`), false, "the page is not composited");
      // Every playhead the loop sets and every picture painted, with the canvas it was painted into.
      await app.exec(`
        const E = __tarnoEditor;
        const log = (window.__playback = { playheads: [], pictures: [] });
        const setPlayhead = E.setPlayhead;
        E.setPlayhead = (t) => {
          if (E.playing()) log.playheads.push(t);
          return setPlayhead(t);
        };
        const paint = E.preview.paint.bind(E.preview);
        // The display frames (their animation time) that paint a picture, move the playhead or
        // change the status dot.
        const frame = () => document.timeline.currentTime;
        log.frames = { pictures: [], playhead: [], dot: [], dotAnimations: [], dotOpacity: [] };
        E.preview.paint = (buffer) => {
          const before = E.preview.paints;
          paint(buffer);
          const cv = E.preview.canvas;
          const t = Number(new DataView(buffer, buffer.byteLength - 8, 8).getBigUint64(0, true)) / 1e9;
          if (E.preview.paints === before) return;
          log.shown = t;
          if (E.playing()) {
            log.pictures.push({ t, w: cv.width, h: cv.height });
            log.frames.pictures.push(frame());
          }
        };
        // Each start of the take's sound while playing.
        log.sounds = [];
        const start = AudioBufferSourceNode.prototype.start;
        AudioBufferSourceNode.prototype.start = function (...args) {
          if (E.playing()) log.sounds.push([Math.round(performance.now()), this.context.currentTime, E.playhead()]);
          return start.apply(this, args);
        };
        const dot = document.querySelector(".sb-dot");
        new MutationObserver(() => E.playing() && log.frames.playhead.push(frame())).observe(document.querySelector(".tl-playhead"), { attributes: true });
        new MutationObserver(() => {
          if (!E.playing()) return;
          log.frames.dot.push(frame());
          log.frames.dotAnimations.push(getComputedStyle(dot).animationName);
          log.frames.dotOpacity.push(Number(getComputedStyle(dot).opacity));
        }).observe(dot, { attributes: true });
        E.scrub(0.5);
        return null;`);
      // Playback starts from the picture of 0.5 s, once every earlier seek has shown its own.
      await app.until(`window.__playback.shown === 0.5`, 30000);
      await app.exec(`window.__playback.playheads.push(0.5); __tarnoEditor.togglePlay(); return null;`);
      await sleep(3000);
      const got = await app.exec(`
        const E = __tarnoEditor;
        if (E.playing()) E.togglePlay();
        const box = document.querySelector(".stage").getBoundingClientRect();
        return { ...window.__playback, stage: [Math.round(box.width * devicePixelRatio), Math.round(box.height * devicePixelRatio)], sourceWidth: E.sourceWidth(), aspect: E.frameAspect() };`);
      console.log(`     ${got.pictures.length} stage pictures painted in 3 s (${got.playheads.length} playhead steps)`);
      expectTrue(got.pictures.length > 0 && got.playheads.length > 0, `pictures while playing: ${JSON.stringify(got).slice(0, 300)}`);
      // One frame of the take: 1/60 s.
      const strays = got.pictures.filter((p) => !got.playheads.some((t) => Math.abs(t - p.t) <= 1 / 60 + 1e-6));
      expectEqual(strays, [], "every painted picture shows a time the playhead passed");
      // Without compositing the web view repaints the box around all of a frame's changes: the
      // playhead and the status dot's pulse move in frames that paint no picture, or after waiting
      // one frame (the playhead) or four (the dot) while every frame paints one.
      const { frames } = got;
      const pictureFrames = new Set(frames.pictures);
      const joined = (times) => new Set(times.filter((t) => pictureFrames.has(t))).size;
      console.log(`     ${pictureFrames.size} picture frames; the playhead moved in ${joined(frames.playhead)} of them, the dot in ${joined(frames.dot)}`);
      expectTrue(new Set(frames.playhead).size > 10, `the playhead moves while playing: ${frames.playhead.length}`);
      expectTrue(joined(frames.playhead) <= pictureFrames.size / 2 + 1, `the playhead moves in at most half of the picture frames: ${joined(frames.playhead)} of ${pictureFrames.size}`);
      expectTrue(joined(frames.dot) <= pictureFrames.size / 5 + 1, `the dot changes in at most a fifth of the picture frames: ${joined(frames.dot)} of ${pictureFrames.size}`);
      const [low, high] = [Math.min(...frames.dotOpacity), Math.max(...frames.dotOpacity)];
      expectTrue(frames.dot.length > 10 && low < 0.5 && high > 0.9, `the status dot pulses while playing: ${frames.dot.length} changes, opacity ${low}-${high}`);
      expectEqual([...new Set(frames.dotAnimations)], ["none"], "the dot pulses without a style sheet animation while playing");
      // The web audio clock stands still for a while after the first start when the page is busy,
      // then races to catch up: the sound starts again once after each, never on every frame.
      console.log(`     the sound started ${got.sounds.length} times: ${JSON.stringify(got.sounds)}`);
      expectTrue(got.sounds.length >= 1 && got.sounds.length <= 4, `the sound starts and does not restart on every frame: ${got.sounds.length} starts`);
      const backwards = got.pictures.filter((p, i) => i > 0 && p.t < got.pictures[i - 1].t);
      expectEqual(backwards, [], "the pictures follow the playhead forward");
      // The core draws the stage's size, not the take's 1280 x 720; the editor still knows the take's.
      const off = got.pictures.filter((p) => Math.abs(p.w - got.stage[0]) > 1 || Math.abs(p.h - got.stage[1]) > 1);
      expectEqual(off.slice(0, 3), [], `pictures at the stage's ${got.stage.join(" x ")}`);
      expectEqual([got.sourceWidth, Math.round(got.aspect * 1000) / 1000], [1280, 1.778], "the take's width and shape");
      // The web view repaints a picture under a rounded clip far slower: the stage's corners are cut
      // out of the picture itself.
      const look = await app.exec(`
        const cv = document.querySelector(".stage-canvas");
        const clips = [];
        for (let e = cv.parentElement; e; e = e.parentElement) {
          const s = getComputedStyle(e);
          if (s.overflow !== "visible" && parseFloat(s.borderTopLeftRadius) > 0) clips.push(e.className);
        }
        const ctx = cv.getContext("2d");
        const alpha = (x, y) => ctx.getImageData(x, y, 1, 1).data[3];
        const stage = document.querySelector(".stage");
        const r = Math.ceil((parseFloat(getComputedStyle(stage).borderTopLeftRadius) * cv.width) / stage.getBoundingClientRect().width);
        const [w, h] = [cv.width - 1, cv.height - 1];
        return { clips, r, corners: [alpha(0, 0), alpha(w, 0), alpha(0, h), alpha(w, h)], inside: [alpha(r, r), alpha(w - r, r), alpha(r, h - r), alpha(w - r, h - r), alpha(w >> 1, h >> 1)] };`);
      expectEqual(look.clips, [], "no rounded clip over the stage picture");
      expectTrue(look.r >= 4, `the stage's corner radius in picture pixels: ${look.r}`);
      expectEqual(look.corners, [0, 0, 0, 0], "the picture's corners are cut away");
      expectEqual(look.inside, [255, 255, 255, 255, 255], "the picture inside its rounded corners is whole");
      const file = await app.screenshot(join(shotsDir, "app-playback.png"));
      console.log(`     screenshot: ${file ?? "none: the driver gave no picture in time"}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 150000 },
);
