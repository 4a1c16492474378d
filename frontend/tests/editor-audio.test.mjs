// The audio track preview against the simulated core, with a scripted audio engine whose clock the
// test moves: offsets, preview rate, silence in sped-up regions, the 0.12 s slack, clean-up refetches.
import { test, expectEqual, expectTrue, openTakeOf, waitInPage } from "./support/registry.mjs";

/** Installs window.fakeAudio: an engine that records every source it starts. */
async function withFakeEngine(page) {
  await page.evaluate(() => {
    const engine = {
      state: "running",
      currentTime: 100,
      destination: {},
      started: [],
      resume: async () => {},
      createGain: () => ({ gain: { value: 1 }, connect() {} }),
      createBufferSource() {
        const source = {
          buffer: null,
          playbackRate: { value: 1 },
          stopped: false,
          connect() {},
          disconnect() {},
          start: (when, offset) => engine.started.push({ kind: source.buffer.kind, when, offset, rate: source.playbackRate.value, source }),
          stop: () => (source.stopped = true),
        };
        return source;
      },
      // The decoded "sound" lasts one second per 1000 bytes; its kind is read from the first byte.
      decodeAudioData: async (bytes) => {
        const view = new Uint8Array(bytes);
        const duration = bytes.byteLength / 1000;
        return { kind: view[0] === 1 ? "mic" : view[0] === 2 ? "system" : `other-${view[0]}`, duration, sampleRate: 1000, numberOfChannels: 1, getChannelData: () => new Float32Array(bytes.byteLength).fill(0.5) };
      },
    };
    window.fakeAudio = engine;
  });
}

async function storeWith(page, tracks) {
  await page.evaluate(async (tracks) => {
    const core = T.sim.simulationHooks.core();
    core.take.audio = tracks;
    // Each kind's track: 10 s and a tenth per `stamp`, marked by its first byte, answered after `wait` ms.
    window.stamp = 0;
    window.wait = 0;
    T.sim.simulationHooks.answer("audio_track", ({ kind }) => {
      const bytes = new Uint8Array(10000 + window.stamp * 100);
      bytes[0] = kind === "mic" ? 1 : 2;
      return new Promise((r) => setTimeout(() => r(bytes.buffer), window.wait));
    });
    window.edits = 0;
    window.store = T.audioStore.createAudioStore({ onEdit: () => window.edits++, send: T.invokeCommand, engine: () => window.fakeAudio });
    await window.store.load(tracks);
  }, tracks);
}

const started = (page) => page.evaluate(() => fakeAudio.started.filter((s) => !s.source.stopped).map(({ kind, when, offset, rate }) => ({ kind, when, offset, rate })));

test("audio preview: a late track waits for its start, the preview rate sets the playback rate, speed-ups silence, small seeks keep playing", async ({ page, url }) => {
  await openTakeOf(page, url, 10);
  await withFakeEngine(page);
  await storeWith(page, [
    { kind: "mic", offset: 2, gain: 1, muted: false, denoise: false, level: false },
    { kind: "system", offset: 0, gain: 1, muted: false, denoise: false, level: false },
  ]);
  await page.evaluate(() => store.sync(true, 0, 1, 1));
  expectEqual(await started(page), [{ kind: "mic", when: 102, offset: 0, rate: 1 }, { kind: "system", when: 0, offset: 0, rate: 1 }], "the mic begins 2 s later at its own 0");

  // 2.5 s later in both clocks: nothing restarts; a jump of 0.1 s neither; a jump of 0.5 s does.
  await page.evaluate(() => ((fakeAudio.currentTime = 102.5), store.sync(true, 2.5, 1, 1), store.sync(true, 2.6, 1, 1)));
  expectEqual((await started(page)).length, 2, "in step: no restart");
  await page.evaluate(() => store.sync(true, 3.1, 1, 1));
  expectEqual((await started(page)).map((s) => [s.kind, s.offset]), [["mic", 1.1], ["system", 3.1]], "a larger seek restarts at the new place");

  // The engine's clock standing still (its output held up) while the playhead moves on restarts
  // nothing; once the clock moves again, one restart brings the sound to the playhead.
  await page.evaluate(() => [3.2, 3.4, 3.6, 3.8].forEach((t) => store.sync(true, t, 1, 1)));
  expectEqual((await started(page)).map((s) => [s.kind, s.offset]), [["mic", 1.1], ["system", 3.1]], "a held-up clock: no restart");
  await page.evaluate(() => ((fakeAudio.currentTime = 102.6), store.sync(true, 4.0, 1, 1), store.sync(true, 4.02, 1, 1)));
  expectEqual((await started(page)).map((s) => [s.kind, s.offset]), [["mic", 2], ["system", 4]], "one restart once the clock runs");
  // Then the clock races 1 s ahead in a tenth of the playhead's time, catching up: nothing restarts
  // while it does; back at its pace, a source out of step restarts.
  await page.evaluate(() => ((fakeAudio.currentTime = 103.6), store.sync(true, 4.1, 1, 1)));
  expectEqual((await started(page)).map((s) => [s.kind, s.offset]), [["mic", 2], ["system", 4]], "a racing clock: no restart");
  await page.evaluate(() => ((fakeAudio.currentTime = 103.8), store.sync(true, 4.3, 1, 1)));
  expectEqual((await started(page)).map((s) => [s.kind, s.offset]), [["mic", 2.3], ["system", 4.3]], "out of step at its pace: restart");

  // Double preview speed restarts at rate 2; a sped-up region stops everything.
  await page.evaluate(() => store.sync(true, 3.1, 1, 2));
  expectEqual((await started(page)).map((s) => s.rate), [2, 2], "rate 2");
  await page.evaluate(() => store.sync(true, 3.2, 3, 2));
  expectEqual(await started(page), [], "silent in a speed-up");
  await page.evaluate(() => store.sync(true, 20, 1, 1));
  expectEqual(await started(page), [], "nothing past the end of the sound");
});

test("audio preview: a failed fetch leaves that track silent while the other plays; clean-up refetches keep only the last answer; a refused clean-up goes back", async ({ page, url }) => {
  await openTakeOf(page, url, 10);
  await withFakeEngine(page);
  // The first fetch (the mic's) fails; the system track is fetched normally. The editor's own store
  // has fetched the take's tracks by then, so that failure is this store's.
  await waitInPage(page, () => E.audio.tracks().every((t) => E.audio.peaks(t.kind)), undefined, 30000);
  await page.evaluate(() => T.sim.simulationHooks.fail("audio_track", "no such track", 1));
  await storeWith(page, [
    { kind: "mic", offset: 0, gain: 1, muted: false, denoise: false, level: false },
    { kind: "system", offset: 0, gain: 1, muted: false, denoise: false, level: false },
  ]);
  const loaded = await page.evaluate(() => [!!store.peaks("mic"), !!store.peaks("system")]);
  expectEqual(loaded, [false, true], "the mic has no waveform, the system track does");
  await page.evaluate(() => store.sync(true, 1, 1, 1));
  expectEqual((await started(page)).map((s) => s.kind), ["system"], "the other track still plays");

  // Denoise on, then off while the first answer is still slow: only the second answer stays.
  const got = await page.evaluate(async () => {
    window.stamp = 7;
    window.wait = 150;
    const first = store.setDenoise("system", true);
    await new Promise((r) => setTimeout(r, 40));
    window.stamp = 9;
    window.wait = 10;
    const second = store.setDenoise("system", false);
    await Promise.all([first, second]);
    await new Promise((r) => setTimeout(r, 200));
    return { cleaning: store.cleaning("system"), denoise: store.tracks()[1].denoise, edits };
  });
  expectEqual(got, { cleaning: false, denoise: false, edits: 2 }, "both clean-ups counted, the switch where it was put last");
  expectEqual(await page.evaluate(() => store.peaks("system").length), 1090, "the data of the last answer (10.9 s), not the slow first one");
  const calls = await page.evaluate(() => T.sim.simulationHooks.log().filter((e) => e.name === "set_audio_cleanup").map((e) => e.args.denoise));
  expectEqual(calls, [true, false], "both choices sent");

  await page.evaluate(() => T.sim.simulationHooks.fail("set_audio_cleanup", "refused", 1));
  await page.evaluate(() => store.setLevel("system", true));
  expectEqual(await page.evaluate(() => store.tracks()[1].level), false, "a refused clean-up goes back");

  // Gain and mute: local at once, counted as edits; a dragged gain slider sends its first and newest value.
  await page.evaluate(async () => {
    T.sim.simulationHooks.delay("set_audio_track", 60);
    for (let g = 1; g <= 9; g += 0.5) store.setGain("mic", g);
    store.toggleMute("system");
    await new Promise((r) => setTimeout(r, 250));
  });
  expectEqual(await page.evaluate(() => store.tracks().map((t) => [t.gain, t.muted])), [[4, false], [1, true]], "gain limited to 4, mute flipped");
  const sent = await page.evaluate(() => T.sim.simulationHooks.log().filter((e) => e.name === "set_audio_track").map((e) => [e.args.kind, e.args.gain, e.args.muted]));
  expectEqual(sent, [["mic", 1, false], ["system", 1, true], ["mic", 4, false]], "one queue per track, no flood");
});
