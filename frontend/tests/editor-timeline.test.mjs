// The timeline against the simulated core: its scale and tick tables, snapping, drags inside their
// room with their minimum lengths, the zoom-lane click, hidden items, Ctrl+wheel zoom, context menus
// and the waveform of a known WAV.
import { test, expectEqual, expectTrue, openEditor, openTakeOf, waitInPage, argsOf, frames } from "./support/registry.mjs";

const round = (v) => Math.round(v * 1000) / 1000;

/** The page x of source time t on the track, and a y inside `lane`. */
async function at(page, t, lane = ".tl-zoomlane") {
  const track = await page.locator(".tl-track").boundingBox();
  const box = await page.locator(lane).first().boundingBox();
  const duration = await page.evaluate(() => E.playback.duration());
  return { x: track.x + (t / duration) * track.width, y: box.y + box.height / 2 };
}

/** Presses at `from` (page point), moves by dx pixels in steps, releases. */
async function dragBy(page, from, dx, { alt = false, steps = 5 } = {}) {
  if (alt) await page.keyboard.down("Alt");
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx, from.y, { steps });
  await frames(page);
  await page.mouse.up();
  if (alt) await page.keyboard.up("Alt");
  await page.evaluate(() => E.take.settled());
  await frames(page);
}

test("timeline tables: ticks and steps per scale, no ticks for an empty take, the snapping grid, drags clamped to their room", async ({ page, url }) => {
  await openEditor(page, url);
  const tables = await page.evaluate(() => {
    const s = T.timelineScale;
    const ticks = (d, pps) => s.tickMarks(d, pps);
    const summary = (d, pps) => {
      const list = ticks(d, pps);
      return { step: s.tickStep(d, pps), minor: s.minorStep(s.tickStep(d, pps), pps), count: list.length, majors: list.filter((t) => t.major).map((t) => t.t), mids: list.filter((t) => t.mid).length };
    };
    return {
      at100: summary(10, 100),
      at80: summary(14.4, 80),
      at5: summary(120, 5),
      empty: ticks(0, 0).length,
      labels: [s.tickLabel(0, 1), s.tickLabel(75, 15), s.tickLabel(2.25, 0.25), s.tickLabel(1.5, 0.5)],
      grids: [[100, s.snapGrid(100)], [20, s.snapGrid(20)], [5, s.snapGrid(5)], [40, s.snapGrid(40)], [0, s.snapGrid(0)]],
      clamps: [
        s.clampSegDrag("move", { start: 2, end: 3 }, 5, 0.2, 0, 4),
        s.clampSegDrag("move", { start: 2, end: 3 }, -5, 0.2, 1, 4),
        s.clampSegDrag("r", { start: 2, end: 3 }, 5, 0.2, 0, 3.5),
        s.clampSegDrag("l", { start: 2, end: 3 }, 5, 0.2, 0, 4),
        s.clampSegDrag("r", { start: 2, end: 3 }, -5, 0.1, 0, 4),
      ],
      swallowed: [
        s.isSwallowed({ start: 2, end: 3 }, null, 10, s.mergedCuts([{ start: 1, end: 2.5 }, { start: 2.5, end: 4 }])),
        s.isSwallowed({ start: 2, end: 3 }, null, 10, s.mergedCuts([{ start: 1, end: 2.5 }])),
        s.isSwallowed({ start: 8, end: 9 }, { start: 0, end: 7 }, 10, []),
        s.isSwallowed({ start: 5, end: 5 }, null, 10, []),
      ],
    };
  });
  expectEqual(tables.at100, { step: 1, minor: 0.2, count: 51, majors: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10], mids: 0 }, "10 s at 100 px/s");
  expectEqual([tables.at80.step, tables.at80.minor, tables.at80.count], [2, 0.4, 37], "14.4 s at 80 px/s: 2 s majors, 0.4 s minors");
  expectEqual([tables.at5.step, tables.at5.minor], [30, 6], "120 s at 5 px/s");
  expectEqual(tables.empty, 0, "a take of 0 seconds draws no ticks");
  expectEqual(tables.labels, ["0:00", "1:15", "0:02.25", "0:01.50"], "labels; steps below a second tell their ticks apart");
  expectEqual(tables.grids, [[100, 0.25], [20, 0.5], [5, 5], [40, 0.25], [0, 1]], "grid per scale");
  expectEqual(
    tables.clamps,
    [{ start: 3, end: 4 }, { start: 1, end: 2 }, { start: 2, end: 3.5 }, { start: 2.8, end: 3 }, { start: 2, end: 2.1 }],
    "move keeps the length in the room, handles stop at the room and the minimum",
  );
  expectEqual(tables.swallowed, [true, false, true, true], "cuts merged when touching, outside the trim, empty ranges");
});

test("timeline drags: a zoom handle stops at the next zoom, a body keeps its length, a cut shrinks to 0.1 s and a zoom to 0.2 s", async ({ page, url }) => {
  await openTakeOf(page, url, 10);
  await page.evaluate(async () => {
    const core = T.sim.simulationHooks.core();
    core.take.zooms = [
      { start: 1, end: 2, amount: 2, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" },
      { start: 4, end: 5, amount: 2, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" },
    ];
    core.take.cuts = [{ start: 7, end: 8 }];
    await E.take.refreshClip();
    T.settings.snapping.set(false);
    T.sim.simulationHooks.clearLog();
  });
  const seg = (sel, i) => page.locator(sel).nth(i);
  const handle = async (sel, i, side) => {
    const box = await seg(sel, i).locator(`.tl-handle.${side}`).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const body = async (sel, i) => {
    const box = await seg(sel, i).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const pps = await page.evaluate(() => E.timeline.pxPerSec());

  await dragBy(page, await handle(".tl-seg.zoom", 0, "r"), 4 * pps);
  await dragBy(page, await body(".tl-seg.zoom", 1), -1.5 * pps);
  await dragBy(page, await handle(".tl-seg.zoom", 1, "l"), 3 * pps);
  await dragBy(page, await handle(".tl-seg.cut", 0, "l"), 3 * pps);
  const zooms = (await argsOf(page, "update_zoom")).map((a) => [a.index, round(a.start), round(a.end)]);
  expectEqual(zooms[0], [0, 1, 4], "the right handle stops at the next zoom's start");
  expectEqual([zooms[1][0], round(zooms[1][2] - zooms[1][1])], [1, 1], "the body keeps its length");
  expectTrue(zooms[1][1] >= 4 - 1e-6, `and stays after its neighbour: ${zooms[1]}`);
  expectEqual(round(zooms[2][2] - zooms[2][1]), 0.2, "a zoom shrinks to 0.2 s");
  expectEqual((await argsOf(page, "update_cut")).map((a) => round(a.end - a.start)), [0.1], "a cut shrinks to 0.1 s");

  // A handle released without a move still sends the unchanged range; a body click selects and seeks.
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  const h = await handle(".tl-seg.zoom", 0, "l");
  await page.mouse.click(h.x, h.y);
  await page.evaluate(() => E.take.settled());
  expectEqual((await argsOf(page, "update_zoom")).map((a) => [round(a.start), round(a.end)]), [[1, 4]], "unchanged range sent");
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  const b = await body(".tl-seg.zoom", 0);
  await page.mouse.click(b.x, b.y);
  await page.evaluate(() => E.take.settled());
  expectEqual([(await argsOf(page, "update_zoom")).length, await page.evaluate(() => [E.selection.selZoom(), E.playback.playhead()])], [0, [0, 1]], "click selects and seeks");
});

test("timeline snapping: 0.08 s at 100 px/s onto an edge with its line, 0.12 s near the playhead, a sticky line, Alt bypasses", async ({ page, url }) => {
  await openTakeOf(page, url, 10);
  await page.evaluate(async () => {
    const core = T.sim.simulationHooks.core();
    core.take.cuts = [{ start: 3.03, end: 3.5 }];
    await E.take.refreshClip();
    E.timeline.setTlScale(100);
  });
  await frames(page);
  const got = await page.evaluate(() => {
    E.timeline.beginSnapGesture("z0");
    const edge = E.timeline.snapProbes([3.1], "z0", false);
    const far = E.timeline.snapProbes([3.2], "z0", false);
    E.timeline.endSnapGesture();
    E.playback.setPlayhead(6.03);
    E.timeline.beginSnapGesture("z0");
    const nearPlayhead = E.timeline.snapProbes([6.14], "z0", false);
    const held = E.timeline.snapProbes([5.93], "z0", false);
    const released = E.timeline.snapProbes([5.8], "z0", false);
    E.timeline.endSnapGesture();
    const bypass = E.timeline.snapProbes([3.1], "z0", true);
    const r = (h) => h && { offset: Math.round(h.offset * 1000) / 1000, line: Math.round(h.line * 1000) / 1000 };
    return [r(edge), r(far), r(nearPlayhead), r(held), r(released), bypass];
  });
  expectEqual(
    got,
    [{ offset: -0.07, line: 3.03 }, { offset: 0.05, line: 3.25 }, { offset: -0.11, line: 6.03 }, { offset: 0.1, line: 6.03 }, { offset: -0.05, line: 5.75 }, null],
    "edge, grid, playhead, sticky, released to the grid, bypass",
  );
  // Dragged through the page: the zoom's right edge lands on the cut's start, and the line shows.
  await page.evaluate(async () => {
    T.sim.simulationHooks.core().take.zooms = [{ start: 1, end: 2, amount: 2, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" }];
    E.playback.setPlayhead(0);
    await E.take.refreshClip();
    T.sim.simulationHooks.clearLog();
  });
  await frames(page);
  const box = await page.locator(".tl-seg.zoom .tl-handle.r").boundingBox();
  const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 102, from.y, { steps: 4 });
  await frames(page);
  expectEqual(await page.locator(".tl-snap").count(), 1, "the snap line shows while snapped");
  await page.mouse.up();
  await page.evaluate(() => E.take.settled());
  expectEqual((await argsOf(page, "update_zoom")).map((a) => round(a.end)), [3.03], "snapped onto the cut's start");
  expectEqual(await page.locator(".tl-snap").count(), 0, "the line goes with the release");
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  const box2 = await page.locator(".tl-seg.zoom .tl-handle.r").boundingBox();
  await dragBy(page, { x: box2.x + box2.width / 2, y: box2.y + box2.height / 2 }, 6, { alt: true });
  expectEqual((await argsOf(page, "update_zoom")).map((a) => round(a.end)), [3.09], "Alt: no snapping");
});

test("timeline clicks: the empty zoom lane adds a zoom, a 6 px move only scrubs; Ctrl+wheel zooms about the pointer up to 200 px/s and back to fit", async ({ page, url }) => {
  await openTakeOf(page, url, 10);
  const p = await at(page, 4);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x + 6, p.y, { steps: 2 });
  await page.mouse.up();
  await page.evaluate(() => E.take.settled());
  expectEqual((await argsOf(page, "add_zoom")).length, 0, "a 6 px move only scrubs");
  expectTrue(Math.abs((await page.evaluate(() => E.playback.playhead())) - 4) < 0.2, "the playhead followed");
  await page.mouse.click(p.x, p.y);
  await page.evaluate(() => E.take.settled());
  expectEqual((await argsOf(page, "add_zoom")).map((a) => Math.round(a.t * 10) / 10), [4], "a click adds a zoom there");

  const fit = await page.evaluate(() => E.timeline.fitPps());
  const anchor = await at(page, 5, ".tl-ruler");
  await page.mouse.move(anchor.x, anchor.y);
  await page.keyboard.down("Control");
  await page.mouse.wheel(0, -300);
  await frames(page, 3);
  const zoomed = await page.evaluate(() => E.timeline.tlScale());
  expectTrue(Math.abs(zoomed - fit * Math.exp(0.45)) < 0.5, `one notch multiplies by exp(0.45): ${zoomed} from ${fit}`);
  const under = await page.evaluate((x) => E.timeline.timeFromClientX(x), anchor.x);
  expectTrue(Math.abs(under - 5) < 0.05, `the time under the pointer stays: ${under}`);
  for (let i = 0; i < 12; i++) await page.mouse.wheel(0, -400);
  await frames(page, 3);
  expectEqual(await page.evaluate(() => E.timeline.tlScale()), 200, "never beyond 200 px/s");
  for (let i = 0; i < 16; i++) await page.mouse.wheel(0, 400);
  await page.keyboard.up("Control");
  await frames(page, 3);
  expectEqual(await page.evaluate(() => E.timeline.tlScale()), null, "below the fit scale it is fit again");
});

test("timeline: a zoom inside a cut or outside the trim is hidden; the context menus act on their item; the trim handle commits", async ({ page, url }) => {
  await openTakeOf(page, url, 10);
  await page.evaluate(async () => {
    const core = T.sim.simulationHooks.core();
    core.take.zooms = [
      { start: 1, end: 2, amount: 2, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" },
      { start: 3.2, end: 3.6, amount: 2, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" },
      { start: 9, end: 9.8, amount: 2, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" },
    ];
    core.take.cuts = [{ start: 3, end: 4 }];
    core.take.trim = { start: 0, end: 8.5 };
    core.take.speed = [{ start: 5, end: 6, factor: 2 }];
    await E.take.refreshClip();
    T.sim.simulationHooks.clearLog();
  });
  expectEqual(await page.locator(".tl-seg.zoom").evaluateAll((els) => els.map((e) => e.classList.contains("swallowed"))), [false, true, true], "hidden zooms");

  await page.locator(".tl-seg.zoom").first().click({ button: "right" });
  await page.locator(".menu-item", { hasText: "2.5×" }).click();
  await page.evaluate(() => E.take.settled());
  expectEqual((await argsOf(page, "update_zoom")).map((a) => [a.index, a.start, a.end, a.amount]), [[0, 1, 2, 2.5]], "zoom menu amount");
  await page.locator(".tl-seg.speed").click({ button: "right" });
  await page.locator(".menu-item", { hasText: "4×" }).click();
  await page.locator(".tl-seg.cut").click({ button: "right" });
  await page.locator(".menu-item", { hasText: "Restore this section" }).click();
  await page.evaluate(() => E.take.settled());
  expectEqual((await argsOf(page, "update_speed")).map((a) => a.factor), [4], "speed menu factor");
  expectEqual((await argsOf(page, "delete_cut")).map((a) => a.index), [0], "cut menu restores");

  // The empty timeline's menu seeks first and trims from there.
  const p = await at(page, 2.5, ".tl-effects");
  await page.mouse.click(p.x, p.y, { button: "right" });
  await page.locator(".menu-item", { hasText: "Set trim start here" }).click();
  await page.evaluate(() => E.take.settled());
  const [trim] = await argsOf(page, "set_trim");
  expectEqual([Math.round(trim.start * 10) / 10, trim.end], [2.5, 8.5], "trim start at the clicked time");

  // The end handle dragged left past the start stops 0.2 s after it.
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  const handle = await page.locator(".tl-trim.end").boundingBox();
  await dragBy(page, { x: handle.x + handle.width / 2, y: handle.y + 20 }, -9 * (await page.evaluate(() => E.timeline.pxPerSec())));
  expectEqual((await argsOf(page, "set_trim")).map((a) => [round(a.start), round(a.end - a.start)]), [[round(trim.start), 0.2]], "the kept span stays 0.2 s");
});

test("timeline waveform: a known WAV gives its peaks and bars; muted and cut sound is drawn as not playing", async ({ page, url }) => {
  await openTakeOf(page, url, 4);
  const got = await page.evaluate(async () => {
    // One second of silence, one second at 0.5, then 0.25: 8 kHz mono, 16-bit.
    const rate = 8000;
    const samples = [...Array(rate).fill(0), ...Array(rate).fill(0.5), ...Array(2 * rate).fill(0.25)];
    const bytes = new ArrayBuffer(44 + samples.length * 2);
    const v = new DataView(bytes);
    const text = (o, s) => [...s].forEach((ch, i) => v.setUint8(o + i, ch.charCodeAt(0)));
    text(0, "RIFF"); v.setUint32(4, 36 + samples.length * 2, true); text(8, "WAVE"); text(12, "fmt ");
    v.setUint32(16, 16, true); v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, rate, true);
    v.setUint32(28, rate * 2, true); v.setUint16(32, 2, true); v.setUint16(34, 16, true); text(36, "data");
    v.setUint32(40, samples.length * 2, true);
    samples.forEach((s, i) => v.setInt16(44 + i * 2, Math.round(s * 32767), true));
    T.sim.simulationHooks.answer("audio_track", () => bytes);
    const core = T.sim.simulationHooks.core();
    core.take.audio = [{ kind: "mic", offset: 0, gain: 1, muted: false, denoise: false, level: false }];
    await E.take.refreshClip();
    const until = async (f) => { for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 10)); };
    await until(() => E.audio.peaks("mic"));
    const peaks = E.audio.peaks("mic");
    const s = T.timelineScale;
    const bars = (track, cuts = []) => s.waveBars({ peaks, width: 400, height: 40, ratio: 1, duration: 4, track, trim: null, cuts, speed: [] });
    const plain = bars({ gain: 1, muted: false, offset: 0 });
    const late = bars({ gain: 1, muted: false, offset: 1 });
    return {
      length: peaks.length,
      samples: [peaks[50], Math.round(peaks[150] * 100) / 100, Math.round(peaks[350] * 100) / 100],
      first: Math.round(plain[0].x),
      heights: [Math.round(plain.find((b) => b.x >= 100 && b.x < 200).h), Math.round(plain.find((b) => b.x >= 300).h)],
      lateFirst: Math.round(late[0].x),
      muted: bars({ gain: 1, muted: true, offset: 0 }).every((b) => !b.plays),
      cut: bars({ gain: 1, muted: false, offset: 0 }, [{ start: 3, end: 4 }]).filter((b) => !b.plays).every((b) => b.x >= 296),
      drawn: Number(document.querySelector(".tl-wave")?.dataset.bars ?? 0),
      none: s.waveBars({ peaks, width: 400, height: 40, ratio: 1, duration: 0, track: { gain: 1 }, trim: null, cuts: [], speed: [] }).length,
    };
  });
  expectEqual(got.length, 400, "one peak per 10 ms");
  expectEqual(got.samples, [0, 0.5, 0.25], "peaks of the silent, loud and quiet seconds");
  expectTrue(got.first >= 99 && got.first <= 102, `no bars over the silence: ${got.first}`);
  expectEqual(got.heights, [Math.round(Math.sqrt(0.5) * 36), 18], "bar heights follow the square root of the peak");
  expectTrue(got.lateFirst >= 198 && got.lateFirst <= 202, `an offset of 1 s moves the sound: ${got.lateFirst}`);
  expectTrue(got.muted && got.cut, "muted and cut sound is not playing sound");
  expectTrue(got.drawn > 0, "the lane's canvas drew bars");
  expectEqual(got.none, 0, "no waveform for a take of 0 seconds");
});

test("timeline screens: the demo take with zooms, cuts, speed and captions, zoomed in, compact notes, collapsed", async ({ page, url, shotsDir }) => {
  await page.emulateMedia({ reducedMotion: "reduce" });
  await openEditor(page, url, "?mock&demo&captions");
  await page.evaluate(async () => {
    await E.playback.scrub(7.2);
    E.selection.setSelZoom(1);
    await E.take.settled();
  });
  await waitInPage(page, () => document.querySelectorAll(".tl-film-cell").length > 0 && Number(document.querySelector(".tl-wave")?.dataset.bars ?? 0) > 0);
  await frames(page, 3);
  await page.screenshot({ path: `${shotsDir}/timeline-demo.png` });
  await page.locator(".timeline").screenshot({ path: `${shotsDir}/timeline-demo-panel.png` });
  expectEqual(
    await page.evaluate(() => [".tl-seg.zoom", ".tl-seg.speed", ".tl-seg.cut", ".tl-seg.ann", ".tl-seg.caption", ".tl-wave"].map((s) => document.querySelectorAll(s).length)),
    [2, 1, 1, 4, await page.evaluate(() => E.captions.list().length), 2],
    "every lane shows the demo's items",
  );
  await page.evaluate(() => {
    E.timeline.applyScaleAnchored(80, 7.2, 300);
    T.layoutFlags.compactNotes.set(true);
  });
  await frames(page, 3);
  await page.locator(".timeline").screenshot({ path: `${shotsDir}/timeline-zoomed-compact.png` });
  await page.evaluate(() => T.layoutFlags.timelineOpen.set(false));
  await frames(page);
  await page.screenshot({ path: `${shotsDir}/timeline-collapsed.png` });
});

test("timeline panel: the top edge resizes within its limits and resets on double-click; zoom buttons, Fit, and the view follows the playhead", async ({ page, url }) => {
  await openTakeOf(page, url, 10);
  const edge = await page.locator(".tl-resize").boundingBox();
  const grab = { x: edge.x + 200, y: edge.y + edge.height - 2 };
  await page.mouse.move(grab.x, grab.y);
  await page.mouse.down();
  await page.mouse.move(grab.x, grab.y - 100, { steps: 3 });
  const during = await page.evaluate(() => document.body.classList.contains("resizing-y"));
  await page.mouse.up();
  expectEqual([during, await page.evaluate(() => T.layoutFlags.timelineH())], [true, 400], "100 px up, the body marked while dragging");
  expectEqual(Math.round((await page.locator(".timeline").boundingBox()).height), 400, "the panel is that tall");
  await page.mouse.move(grab.x, grab.y - 100);
  await page.mouse.down();
  await page.mouse.move(grab.x, grab.y - 600, { steps: 3 });
  await page.mouse.up();
  expectEqual(await page.evaluate(() => [T.layoutFlags.timelineH(), document.body.classList.contains("resizing-y")]), [560, false], "at most 560");
  await page.locator(".tl-resize").dblclick();
  expectEqual(await page.evaluate(() => T.layoutFlags.timelineH()), 300, "double-click resets");

  const fit = await page.evaluate(() => E.timeline.fitPps());
  await page.locator('.tl-tools [aria-label="Zoom timeline in (Ctrl+scroll)"]').click();
  await frames(page, 2);
  expectTrue(Math.abs((await page.evaluate(() => E.timeline.tlScale())) - fit * 1.6) < 1e-6, "zoom in multiplies by 1.6");
  await page.locator(".tl-fit").click();
  expectEqual(await page.evaluate(() => E.timeline.tlScale()), null, "Fit goes back to fit");

  await page.evaluate(() => E.timeline.setTlScale(200));
  await frames(page, 2);
  await page.evaluate(() => E.playback.scrub(6));
  await frames(page, 2);
  const view = await page.evaluate(() => ({ left: E.refs.el.tlScroll.scrollLeft, width: E.refs.el.tlScroll.clientWidth }));
  expectTrue(Math.abs(6 * 200 - view.left - 0.4 * view.width) < 2, `the playhead sits at 40 % of the view: ${JSON.stringify(view)}`);

  await page.locator('.tl-tools [aria-label="Collapse timeline"]').click();
  expectEqual([await page.locator(".tl-body").count(), await page.locator(".tl-head").count()], [0, 1], "collapsed: the head stays");
});
