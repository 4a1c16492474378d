// The timeline in the real program: a zoom added with a click on its lane, a cut and a speed region
// from the header's buttons and a zoom retimed by its handle, all read back from the core's take;
// undo and redo from the title bar bring the core and the page's mirror back in step.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake } from "./support/webdriver.mjs";
import { join } from "node:path";

const near = (a, b, tol) => Math.abs(a - b) <= tol;

test(
  "real web view: zoom, cut and speed region added from the timeline are in the core's take; a handle drag retimes; undo and redo match the core; a caption moves",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("timeline");
    const core = () => app.exec(`return __TARNO__.invoke("clip_state", {}).then((s) => ({ zooms: s.zooms, cuts: s.cuts, speed: s.speed_regions }));`);
    const mirror = () => app.exec(`const E = __tarnoEditor; return { zooms: E.take.zooms(), cuts: E.take.cuts(), speed: E.take.speed() };`);
    const spans = (list) => list.map((i) => [Math.round(i.start * 100) / 100, Math.round(i.end * 100) / 100]);
    try {
      await openCheckTake(app);
      await app.until(`document.querySelector(".tl-track") !== null && __tarnoEditor.take.sourceWidth() > 0 && __tarnoEditor.take.thumbs().length > 0`, 30000);

      // Page points of source times on a lane of the track.
      const geometry = await app.exec(`
        const box = (s) => { const r = document.querySelector(s).getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; };
        return { track: box(".tl-track"), zoomLane: box(".tl-zoomlane"), ruler: box(".tl-ruler"), duration: __tarnoEditor.playback.duration() };`);
      const at = (t, lane) => ({ x: Math.round(geometry.track.x + (t / geometry.duration) * geometry.track.w), y: Math.round(lane.y + lane.h / 2) });
      const click = (p) => app.pointer([{ type: "pointerMove", ...p }, { type: "pointerDown" }, { type: "pause", duration: 60 }, { type: "pointerUp" }]);

      // A click on the empty zoom lane adds a zoom there.
      await click(at(0.8, geometry.zoomLane));
      await app.until(`__tarnoEditor.take.zooms().length === 1 && __tarnoEditor.selection.selZoom() === 0`);
      // A click on the ruler moves the playhead; the header's buttons cut and speed up from it.
      await click(at(2, geometry.ruler));
      await app.until(`Math.abs(__tarnoEditor.playback.playhead() - 2) < 0.05`);
      await app.click(".tl-add-cut");
      await app.until(`__tarnoEditor.take.cuts().length === 1`);
      await click(at(3, geometry.ruler));
      await app.until(`Math.abs(__tarnoEditor.playback.playhead() - 3) < 0.05`);
      await app.click(".tl-add-speed");
      await app.until(`__tarnoEditor.take.speed().length === 1`);
      await app.exec(`return __tarnoEditor.take.settled();`);

      const added = await core();
      expectEqual(added.zooms.length, 1, "one zoom in the core");
      expectTrue(near(added.zooms[0].start, 0.8, 0.05), `the zoom starts where the lane was clicked: ${JSON.stringify(added.zooms)}`);
      expectTrue(added.cuts.length === 1 && near(added.cuts[0].start, 2, 0.05) && near(added.cuts[0].end - added.cuts[0].start, 1, 0.06), `a cut of 1 s at the playhead: ${JSON.stringify(added.cuts)}`);
      expectTrue(added.speed.length === 1 && near(added.speed[0].start, 3, 0.05) && added.speed[0].factor === 3, `a speed region from the playhead at 3×: ${JSON.stringify(added.speed)}`);
      expectEqual(JSON.stringify(await mirror()), JSON.stringify(added), "the page's mirror is the core's answer");
      expectEqual(await app.exec(`return [...document.querySelectorAll(".tl-seg")].map((e) => e.classList[1]).sort();`), ["cut", "speed", "zoom"], "each shows on its lane");

      // The zoom's right handle dragged by half a second.
      const handle = await app.exec(`const r = document.querySelector(".tl-seg.zoom .tl-handle.r").getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
      const halfSecond = Math.round((0.5 / geometry.duration) * geometry.track.w);
      await app.drag(handle, { x: handle.x + halfSecond, y: handle.y }, { x: handle.x + Math.round(halfSecond / 2), y: handle.y });
      await app.until(`__tarnoEditor.timeline.zoomDrag() === null`);
      await app.exec(`return __tarnoEditor.take.settled();`);
      const retimed = await core();
      const grown = retimed.zooms[0].end - added.zooms[0].end;
      // Snapping may pull the edge onto a grid line or the cut's start within 8 pixels.
      const snapSlack = 8 / (geometry.track.w / geometry.duration) + 0.02;
      expectTrue(near(grown, 0.5, snapSlack), `the core's zoom grew by about 0.5 s: ${added.zooms[0].end} to ${retimed.zooms[0].end}`);
      expectTrue(near(retimed.zooms[0].start, added.zooms[0].start, 1e-6), "its start stayed");

      // Undo from the title bar takes back the retime in the core and in the page; redo puts it back.
      await app.click(".titlebar [data-kbd='Ctrl+Z']");
      await app.until(`document.querySelector(".sb-text").textContent === "Undone"`);
      const undone = await core();
      expectEqual(spans(undone.zooms), spans(added.zooms), "undo: the zoom's old range in the core");
      expectEqual(JSON.stringify(await mirror()), JSON.stringify(undone), "undo: the page shows the core's take");
      await app.click(".titlebar [data-kbd='Ctrl+Z']");
      await app.until(`document.querySelector(".sb-text").textContent === "Undone" && __tarnoEditor.take.speed().length === 0`);
      expectEqual((await core()).speed, [], "a second undo takes back the speed region");
      await app.click(".titlebar [data-kbd='Ctrl+Y']");
      await app.until(`document.querySelector(".sb-text").textContent === "Redone" && __tarnoEditor.take.speed().length === 1`);
      await app.click(".titlebar [data-kbd='Ctrl+Y']");
      await app.until(`document.querySelector(".sb-text").textContent === "Redone" && Math.abs(__tarnoEditor.take.zooms()[0].end - ${retimed.zooms[0].end}) < 1e-6`);
      const redone = await core();
      expectEqual(spans(redone.zooms), spans(retimed.zooms), "redo: the retimed zoom is back in the core");
      expectEqual(JSON.stringify(await mirror()), JSON.stringify(redone), "redo: the page shows the core's take");
      // An undo and a redo right after it, as keys typed fast give them: once the undo's picture has
      // come, the status line still says the redo.
      const quick = await app.exec(`const E = __tarnoEditor; const undo = E.take.doUndo(); return E.take.doRedo().then(() => undo).then(() => E.engine.status());`);
      expectEqual(quick, "Redone", "the status after an undo and a redo sent together");

      // A caption on its lane, moved by its body with the pointer: the core has the new range.
      await app.exec(`return __tarnoEditor.captions.add(0.2, "Open the menu");`);
      await app.until(`document.querySelector(".tl-seg.caption") !== null`);
      const before = await app.exec(`return __TARNO__.invoke("clip_state", {}).then((s) => s.captions[0].range);`);
      const cap = await app.exec(`const r = document.querySelector(".tl-seg.caption").getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
      const tenth = (0.4 / geometry.duration) * geometry.track.w;
      await app.drag(cap, { x: cap.x + Math.round(tenth), y: cap.y }, { x: cap.x + Math.round(tenth / 2), y: cap.y });
      await app.until(`__tarnoEditor.timeline.captionDrag() === null`);
      await app.exec(`return __tarnoEditor.take.settled();`);
      await app.until(`__TARNO__.invoke("clip_state", {}).then((s) => s.captions[0].range.start !== ${before.start})`);
      const after = await app.exec(`return __TARNO__.invoke("clip_state", {}).then((s) => s.captions[0].range);`);
      expectTrue(near(after.start - before.start, 0.4, snapSlack) && near(after.end - after.start, before.end - before.start, 1e-3), `the caption moved by about 0.4 s in the core: ${JSON.stringify(before)} to ${JSON.stringify(after)}`);

      const shot = await app.screenshot(join(shotsDir, "app-timeline-edits.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);

test(
  "real web view: the microphone's waveform comes from the core's WAV; its lane head mutes it in the core",
  async ({ shotsDir }) => {
    // With this switch the check take has a microphone track: a steady tone with noise at 0.3.
    const { app } = await startCheckApp("timeline-audio", { TARNO_CHECK_CAPTIONS: "1" });
    try {
      await openCheckTake(app);
      await app.until(`__tarnoEditor.audio.peaks("mic") !== null && Number(document.querySelector(".tl-wave")?.dataset.bars ?? 0) > 0`, 30000);
      const wave = await app.exec(`
        const peaks = __tarnoEditor.audio.peaks("mic");
        let top = 0;
        for (const p of peaks) top = Math.max(top, p);
        return { count: peaks.length, top, bars: Number(document.querySelector(".tl-wave").dataset.bars), lane: document.querySelector(".tl-headcell.wave span").textContent };`);
      expectEqual([wave.count, wave.lane], [400, "Mic"], "one peak per 10 ms of the 4 s track, on the Mic lane");
      expectTrue(wave.top > 0.2 && wave.top < 0.6, `the tone's loudness: ${wave.top}`);
      expectTrue(wave.bars > 50, `bars across the lane: ${wave.bars}`);

      await app.click(".tl-mute");
      await app.until(`__tarnoEditor.audio.tracks()[0].muted === true`);
      await app.until(`__TARNO__.invoke("clip_state", {}).then((s) => s.audio[0].muted === true)`);
      const shot = await app.screenshot(join(shotsDir, "app-timeline-waveform-muted.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
      expectEqual(await app.exec(`return document.querySelector(".tl-mute").getAttribute("aria-label");`), "Unmute Microphone", "the head offers to unmute");
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);
