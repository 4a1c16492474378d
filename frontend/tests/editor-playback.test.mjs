import { test, expectEqual, expectTrue, freezeClock, waitInPage, openEditor, callsOf } from "./support/registry.mjs";

test("playback steps: cuts skipped, speed times preview rate, exact stop or wrap at the end", async ({ page, url }) => {
  await openEditor(page, url);
  const got = await page.evaluate(() => {
    const step = (o) => T.playback.stepPlayhead({ speed: [], cuts: [], rate: 1, tStart: 0, tEnd: 10, looping: false, ...o });
    const round = (r) => ({ t: Math.round(r.t * 1000) / 1000, stop: r.stop });
    return [
      round(step({ t: 2.1, elapsedMs: 16, cuts: [{ start: 2, end: 3 }] })),
      round(step({ t: 1, elapsedMs: 1000, speed: [{ start: 0, end: 5, factor: 4 }], rate: 0.5 })),
      round(step({ t: 9.99, elapsedMs: 50 })),
      round(step({ t: 9.99, elapsedMs: 50, looping: true, tStart: 2 })),
      round(step({ t: 5, elapsedMs: 100, speed: [{ start: 4, end: 6, factor: 3 }, { start: 4, end: 6, factor: 9 }] })),
    ];
  });
  expectEqual(got, [{ t: 3, stop: false }, { t: 3, stop: false }, { t: 10, stop: true }, { t: 2, stop: false }, { t: 5.3, stop: false }], "steps");
});

test("playback: play skips the demo cut, stops exactly at the end, restarts from the start, loops in the same frame", async ({ page, url }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&demo");
  await freezeClock(page);
  const state = () => page.evaluate(() => [Math.round(E.playback.playhead() * 1000) / 1000, E.playback.playing()]);
  await page.evaluate(() => { E.playback.scrub(12.9); E.playback.togglePlay(); });
  await page.clock.runFor(40);
  expectEqual((await state())[0] >= 13.4 && (await state())[0] < 13.45, true, `inside the cut, the first step lands on its end: ${await state()}`);
  const seeks = (await callsOf(page, "seek")).map((e) => e.args.t);
  expectTrue(seeks.includes(13.4), `a seek at the cut's end: ${seeks}`);
  await page.clock.runFor(2000);
  expectEqual(await state(), [14.4, false], "stopped exactly at the end");
  await page.evaluate(() => E.playback.togglePlay());
  expectEqual(await state(), [0, true], "playing from the end starts again at the start");
  await page.evaluate(() => { E.playback.togglePlay(); E.playback.setLooping(true); E.playback.scrub(14.3); E.playback.togglePlay(); });
  await page.clock.runFor(200);
  const [t, playing] = await state();
  expectTrue(playing && t < 0.25, `looping wraps to the start and keeps playing: ${t}`);
  await page.evaluate(() => E.playback.restart());
  expectEqual(await state(), [0, false], "restart stops at the start");
});

test("playback: speed region and preview rate set how fast the playhead moves", async ({ page, url }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&demo");
  await freezeClock(page);
  await page.evaluate(() => {
    T.settings.previewRate.set(0.5);
    E.take.setSpeed([{ start: 0, end: 8, factor: 4 }]);
    E.playback.scrub(1);
    E.playback.togglePlay();
  });
  await page.clock.runFor(16);
  const t0 = await page.evaluate(() => E.playback.playhead());
  await page.clock.runFor(1000);
  const t1 = await page.evaluate(() => E.playback.playhead());
  expectTrue(Math.abs(t1 - t0 - 2) < 0.05, `about 2 s of source per real second: ${t1 - t0}`);
});

test("seeks are serialised: twenty scrubs during a slow seek send the first and the last", async ({ page, url }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&demo");
  await freezeClock(page);
  await page.evaluate(() => {
    T.sim.simulationHooks.clearLog();
    T.sim.simulationHooks.delay("seek", 800);
    for (let i = 1; i <= 20; i++) E.playback.scrub(i * 0.5);
  });
  await page.clock.runFor(800);
  await waitInPage(page, () => T.sim.simulationHooks.log().filter((e) => e.name === "seek").length === 2);
  await page.clock.runFor(800);
  await waitInPage(page, () => T.sim.simulationHooks.log().every((e) => e.end !== null));
  const seeks = await callsOf(page, "seek");
  expectEqual(seeks.map((e) => e.args.t), [0.5, 10], "the first and the last position");
  expectTrue(seeks[1].start >= seeks[0].end, "never two in flight");
  expectEqual(await page.evaluate(() => E.playback.playhead()), 10, "the playhead shows the last scrub");
});

test("while playing, the next frame's seek goes out before the last one is answered, never a third; once stopped, one at a time again", async ({ page, url }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&demo");
  await freezeClock(page);
  await page.evaluate(() => {
    T.sim.simulationHooks.delay("seek", 40);
    T.sim.simulationHooks.clearLog();
    E.playback.togglePlay();
  });
  await page.clock.runFor(500);
  const sentPlaying = await page.evaluate(() => {
    E.playback.togglePlay();
    return T.sim.simulationHooks.log().filter((e) => e.name === "seek").length;
  });
  await page.evaluate(() => { for (let i = 1; i <= 5; i++) E.playback.scrub(2 + i * 0.5); });
  for (let i = 0; i < 10; i++) await page.clock.runFor(50);
  await waitInPage(page, () => T.sim.simulationHooks.log().every((e) => e.end !== null));
  const seeks = await callsOf(page, "seek");
  const inFlightAt = (at) => seeks.filter((s) => s.start <= at && at < s.end).length;
  const playing = seeks.slice(0, sentPlaying);
  const scrubs = seeks.slice(sentPlaying);
  expectTrue(playing.some((s) => inFlightAt(s.start) === 2), `a seek went out with one in flight: ${JSON.stringify(playing)}`);
  expectEqual(Math.max(...seeks.map((s) => inFlightAt(s.start))), 2, "never three in flight");
  expectTrue(playing.length >= 20, `about one seek a display frame while playing: ${playing.length}`);
  expectEqual(scrubs.at(-1).args.t, 4.5, "the last scrub is drawn");
  expectTrue(scrubs.slice(1).every((s) => inFlightAt(s.start) === 1), `stopped, one at a time: ${JSON.stringify(scrubs)}`);
});

test("seeks name the stage's size and a grown stage asks again; a picture of an earlier seek than the one shown is turned down", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const box = () => page.evaluate(() => [Math.round(E.stage.stage().w * devicePixelRatio), Math.round(E.stage.stage().h * devicePixelRatio)]);
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  await page.evaluate(() => E.playback.scrub(3));
  const first = (await callsOf(page, "seek")).at(-1).args;
  expectEqual([first.t, first.width, first.height], [3, ...(await box())], "the stage's box in device pixels");

  await page.setViewportSize({ width: 1400, height: 900 });
  await waitInPage(page, () => T.sim.simulationHooks.log().filter((e) => e.name === "seek").length === 2);
  const again = (await callsOf(page, "seek")).at(-1).args;
  expectEqual([again.t, again.width, again.height], [3, ...(await box())], "the grown stage's box, at the playhead");

  const accepted = await page.evaluate(async () => {
    await E.playback.pushSeek(4);
    await E.playback.pushSeek(5);
    const ns = (t) => Math.trunc(t * 1e9);
    return [E.engine.preview.accept(ns(5)), E.engine.preview.accept(ns(4)), E.engine.preview.accept(ns(5)), E.engine.preview.accept(ns(7.25))];
  });
  expectEqual(accepted, [true, false, true, true], "after 5 s is shown, 4 s is old; a time no seek asked for passes");

  // The crop editor opened at the playhead asks for the whole recording a nanosecond later: the
  // picture of the seek before, cropped and still on the way, does not reshape the editor's stage.
  const opened = await page.evaluate(async () => {
    E.playback.setPlayhead(6);
    await E.playback.pushSeek(6);
    E.crop.beginCropEdit();
    await new Promise((r) => setTimeout(r, 50));
    const ns = (t) => Math.trunc(t * 1e9);
    return { whole: T.sim.simulationHooks.log().filter((e) => e.name === "seek").at(-1).args, before: E.engine.preview.accept(ns(6)) };
  });
  expectEqual([Math.trunc(opened.whole.t * 1e9), opened.whole.whole, opened.before], [6e9 + 1, true, false], "the whole picture's seek and the cropped one left out");
  const closed = await page.evaluate(async () => {
    const whole = E.engine.preview.accept(6e9 + 1);
    await E.crop.finishCropEdit(false);
    return [whole, E.engine.preview.accept(6e9 + 1), E.engine.preview.accept(6e9)];
  });
  expectEqual(closed, [true, false, true], "while open the whole picture is shown; once closed it is left out and the stage's own kind passes");
});
