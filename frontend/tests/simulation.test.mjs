import { test, expectEqual, expectTrue, openHarness, freezeClock } from "./support/registry.mjs";

test("simulation: the demo take, its clip state and the start-up answers", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(async () => {
    const inv = T.invokeCommand;
    const before = await inv("check_recovery");
    let noTake;
    try {
      await inv("clip_state");
    } catch (e) {
      noTake = e.message;
    }
    const summary = await inv("recover_session");
    const state = await inv("clip_state");
    return {
      before,
      noTake,
      summary,
      after: await inv("check_recovery"),
      keys: Object.keys(state),
      facts: [state.duration, state.frame_preset, state.background_preset, state.zooms.length, state.speed_regions, state.cuts, state.captions.length, state.camera.shape, state.audio.map((a) => a.kind)],
      storage: [await inv("recovery_storage"), await inv("clear_recovery_storage"), await inv("mp4_codecs")],
      displays: (await inv("list_displays")).length,
      shell: [await inv("open_teleprompter"), await inv("close_teleprompter"), await inv("copy_export_to_clipboard", { path: "/home/demo/Videos/take.mp4" })],
      models: await inv("captions_models"),
    };
  });
  expectEqual([got.before, got.noTake, got.after], [8.4, "#no-recording", null], "recovery before and after a take");
  expectEqual(got.summary, { duration: 14.4, frames: 432, zooms: 2, warning: null, warnings: [] }, "summary");
  expectEqual(got.keys, ["duration", "trim", "speed_regions", "cuts", "zooms", "show_clicks", "click_sound", "show_keys", "crop", "frame_preset", "background_preset", "frame", "audio", "cursor", "pointer_captured", "camera", "motion_blur", "captions", "caption_style", "source_width", "source_height"], "clip state keys in order");
  expectEqual(got.facts, [14.4, "subtle", "graphite", 2, [{ start: 9.8, end: 11.6, factor: 3 }], [{ start: 12.6, end: 13.4 }], 0, "circle", ["mic", "system"]], "demo facts");
  expectEqual(got.storage, [{ bytes: 412589056, sessions: 2 }, 412589056, { h264: true, hevc: false }], "storage and codecs");
  expectEqual(got.displays, 2, "two displays");
  expectEqual(got.shell, [null, null, null], "teleprompter and clipboard answers");
  expectEqual(got.models.map((m) => [m.id, m.bytes, m.ready]), [["base", 59707625, false], ["small", 190085487, false], ["turbo", 574041195, false]], "model catalogue in order");
});

test("simulation: undo merges tagged changes within 1200 ms, redo mirrors, untagged steps stay apart", async ({ page, url }) => {
  await page.clock.install();
  await openHarness(page, url, "harness", "?mock");
  await freezeClock(page);
  const drag = async (steps, gapMs) => {
    for (let i = 0; i < steps; i++) {
      await page.evaluate((i) => T.invokeCommand("update_box", { id: 103, x: 0.5 + i * 0.01, y: 0.3, w: 0.24, h: 0.16 }), i);
      await page.clock.runFor(gapMs);
    }
  };
  await page.evaluate(() => T.invokeCommand("open_project_bundle", { path: "/demo" }));
  await drag(10, 200); // a two-second drag
  await page.clock.runFor(2000);
  await drag(3, 200); // a second drag two seconds later
  const got = await page.evaluate(async () => {
    const x = async () => (await T.invokeCommand("list_annotations")).highlights[0].rect.x;
    const end = await x();
    const u1 = await T.invokeCommand("undo");
    const afterOne = await x();
    await T.invokeCommand("undo");
    const afterTwo = await x();
    const more = await T.invokeCommand("undo");
    await T.invokeCommand("redo");
    const redone = await x();
    await T.invokeCommand("add_zoom", { t: 1 });
    const redoAfterEdit = await T.invokeCommand("redo");
    return { end, u1, afterOne, afterTwo, more, redone, redoAfterEdit };
  });
  expectEqual(got.end, 0.52, "last drag position");
  expectEqual([got.u1, got.afterOne], [true, 0.59], "one undo takes back the whole second drag");
  expectEqual([got.afterTwo, got.more], [0.52, false], "a second undo takes back the first drag; then nothing left");
  expectEqual(got.redone, 0.59, "redo");
  expectEqual(got.redoAfterEdit, false, "a new edit empties the redo stack");
});

test("simulation: recording, crop, zoom planning and cut planning", async ({ page, url }) => {
  await page.clock.install();
  await openHarness(page, url, "harness", "?mock");
  await freezeClock(page);
  await page.evaluate(async () => {
    await T.invokeCommand("set_capture_audio", { mic: true, micDevice: null, system: false });
    await T.invokeCommand("set_take_defaults", { defaults: { clicks: true, keys: false, frame: "studio", denoise: true } });
    await T.invokeCommand("start_recording");
  });
  await page.clock.runFor(1000);
  await page.evaluate(() => T.invokeCommand("set_record_paused", { paused: true }));
  await page.clock.runFor(5000);
  await page.evaluate(() => T.invokeCommand("set_record_paused", { paused: false }));
  await page.clock.runFor(1000);
  const got = await page.evaluate(async () => {
    const inv = T.invokeCommand;
    const summary = await inv("finish_recording");
    const state = await inv("clip_state");
    const whole = await inv("set_crop", { x: 0, y: 0, w: 1, h: 1 });
    let partial;
    try {
      await inv("set_crop", { x: 0.1, y: 0.1 });
    } catch (e) {
      partial = e.message;
    }
    await inv("open_project_bundle", { path: "/demo" });
    const zooms = await inv("plan_zoom_auto", { amount: 2 });
    const cut1 = await inv("plan_silence_cuts", {});
    const cut2 = await inv("plan_ai_cuts", {});
    await inv("set_trim", { start: 0.005, end: 14.395 });
    const trim = (await inv("clip_state")).trim;
    return { summary, state: [state.zooms, state.audio.map((a) => [a.kind, a.denoise]), state.show_clicks, state.frame_preset, state.background_preset], crop: T.sim.simulatedCore.take.crop, partial, zooms: zooms.map((z) => [z.start, z.end].map((v) => Math.round(v * 100) / 100)), cuts: [cut1.added, cut2.added, cut2.cuts.length], trim, whole: whole.duration };
  });
  expectEqual(got.summary, { duration: 4, frames: 120, zooms: 1, warning: null, warnings: [] }, "2 s of recording gives a 4 s take");
  expectEqual(got.state, [[{ start: 1, end: 2.2, amount: 1.8, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" }], [["mic", true]], true, "studio", "graphite"], "take from the capture choices");
  expectEqual([got.crop, got.whole, got.partial], [null, 4, "set_crop: provide all of x, y, w, h, or none to reset"], "crop");
  expectEqual(got.zooms, [[0.95, 4.3], [4.75, 6.65], [7.25, 9], [9.65, 11.4], [11.85, 13.6]], "planned zooms merge overlaps");
  expectEqual(got.cuts, [1, 0, 2], "one planned cut, not twice");
  expectEqual(got.trim, null, "a trim over the whole take is no trim");
});

test("simulation: captions and export progress, cancellation, unknown devices of the core", async ({ page, url }) => {
  await page.clock.install();
  await openHarness(page, url, "harness", "?mock");
  await freezeClock(page);
  await page.evaluate(async () => {
    window.progress = [];
    await T.listenEvent("captions-progress", (p) => progress.push(p));
    await T.invokeCommand("open_project_bundle", { path: "/demo" });
    window.run1 = T.invokeCommand("generate_captions", {}).then((v) => ["ok", v.length], (e) => ["failed", e.message]);
  });
  await page.clock.runFor(110 * 3 + 5);
  await page.evaluate(() => T.invokeCommand("cancel_captions"));
  await page.clock.runFor(200);
  const first = await page.evaluate(async () => [await run1, progress.length, (await T.invokeCommand("captions_status")).model_ready]);
  expectEqual(first, [["failed", "cancelled"], 3, false], "cancelled during the download; model still missing");
  await page.evaluate(() => {
    progress.length = 0;
    window.run2 = T.invokeCommand("generate_captions", {}).then((v) => v.length);
  });
  await page.clock.runFor(16 * 110 + 20 * 70 + 100);
  const second = await page.evaluate(async () => [await run2, progress.filter((p) => p.step === "download").length, progress.filter((p) => p.step === "listen").map((p) => p.done).slice(-1)[0], (await T.invokeCommand("captions_status")).model_ready]);
  expectEqual(second, [6, 16, 100, true], "downloads then listens");
  await page.evaluate(() => {
    progress.length = 0;
    window.run3 = T.invokeCommand("generate_captions", {}).then((v) => v.length);
  });
  await page.clock.runFor(20 * 70 + 100);
  expectEqual(await page.evaluate(async () => [await run3, progress.every((p) => p.step === "listen")]), [6, true], "second run skips the download");

  await page.evaluate(async () => {
    window.exportSteps = [];
    await T.listenEvent("export-progress", (p) => exportSteps.push(p.done));
    window.exp = T.invokeCommand("export_mp4", { path: "/out.mp4", fps: 30, width: 1920, quality: 70, bitrateMbps: 8 });
  });
  await page.clock.runFor(24 * 90 + 50);
  const exp = await page.evaluate(async () => [await exp, exportSteps.length, await T.invokeCommand("estimate_gif", { fps: 10, width: 640, quality: 50 })]);
  expectEqual(exp[0], { codec: "h264", bytes: 12400000, audio: true }, "MP4 answer");
  expectEqual(exp[1], 24, "24 progress steps");
  expectTrue(exp[2] > 0, "GIF estimate");
  await page.evaluate(() => {
    window.exp2 = T.invokeCommand("export_gif", { path: "/out.gif", fps: 10, quality: 50 }).catch((e) => e.message);
  });
  await page.clock.runFor(200);
  await page.evaluate(() => T.invokeCommand("cancel_export"));
  await page.clock.runFor(200);
  expectEqual(await page.evaluate(() => exp2), "export cancelled", "export cancellation");
  expectEqual(await page.evaluate(() => T.isCancellation("export cancelled")), true, "counts as a cancellation");
});

test("simulation: preferences through the mock store, the API key only in memory", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(async () => {
    await T.invokeCommand("set_pref", { key: "ai-model", value: "m1" });
    await T.invokeCommand("set_pref", { key: "ai-api-key", value: "secret" });
    const ai = await T.invokeCommand("ai_test_connection");
    return [await T.invokeCommand("get_pref", { key: "ai-model" }), await T.invokeCommand("get_pref", { key: "ai-api-key" }), ai, Object.entries(localStorage).filter(([, v]) => v.includes("secret")).length];
  });
  expectEqual(got, ["m1", "secret", null, 0], "prefs");
});

test("simulation: annotation, look and caption edits follow the simple rules", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(async () => {
    const inv = T.invokeCommand;
    await inv("open_project_bundle", { path: "/demo" });
    const box = await inv("add_box", { x: 0.1, y: 0.1, w: 0.2, h: 0.2, t: 14 });
    await inv("set_annotation_fades", { id: box, fadeIn: 5, fadeOut: 0.1 });
    const list = await inv("list_annotations");
    const boxItem = list.highlights.find((h) => h.id === box);
    const pasted = await inv("paste_annotations", { items: [{ kind: "text", ...list.texts[0] }, { kind: "arrow", ...list.arrows[0] }], at: 5 });
    const after = await inv("list_annotations");
    await inv("set_frame_preset", { preset: "studio" });
    await inv("set_cursor_style", { style: { size: 9, smoothing: -1, hide_idle: true } });
    await inv("set_audio_track", { kind: "mic", gain: 7, muted: true });
    const cap2 = await inv("add_caption", { t: 1.5, text: "second" });
    const cap1 = await inv("add_caption", { t: 1, text: "first" });
    const cap3 = await inv("add_caption", { t: 14.3, text: "last" });
    const translated = await inv("translate_captions", { target: "English" });
    const state = await inv("clip_state");
    const caps = Object.fromEntries(state.captions.map((c) => [c.id, [c.range.start, Math.round(c.range.end * 100) / 100, c.translation]]));
    return {
      boxRange: Object.fromEntries(Object.entries(boxItem.range).map(([k, v]) => [k, Math.round(v * 1000) / 1000])),
      pasted: pasted.map(({ kind, id }) => [kind, [...after.texts, ...after.arrows].find((a) => a.id === id).range.start]),
      look: [state.frame_preset, state.cursor, state.audio[0].gain, state.audio[0].muted],
      caps: [caps[cap1], caps[cap2], caps[cap3]],
      translated,
    };
  });
  expectEqual(got.boxRange, { start: 14, end: 14.5, fade_in: 0.25, fade_out: 0.1 }, "as the core: from t, at least half a second, fades at most half");
  expectEqual(got.pasted, [["text", 5], ["arrow", 5.4]], "paste answers kinds and ids, shifted so the earliest starts at the given time");
  expectEqual(got.look, ["studio", { size: 3, smoothing: 0, hide_idle: true }, 4, true], "look limits");
  expectEqual(got.caps, [[1, 1.5, "[EN] first"], [1.5, 3.5, "[EN] second"], [14.3, 14.5, "[EN] last"]], "caption ends: next caption, the take's end, at least 0.2 s");
  expectEqual(got.translated, 3, "translated count");
});

test("simulation: pictures, camera preview and audio tracks", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(async () => {
    const inv = T.invokeCommand;
    await inv("open_project_bundle", { path: "/demo" });
    const thumbs = await inv("thumbnails", { count: 3, width: 160 });
    const shot = await inv("screenshot");
    const size = (src) => new Promise((r) => { const i = new Image(); i.onload = () => r([i.width, i.height]); i.src = src; });
    const offFrame = await inv("camera_preview_frame");
    await inv("set_camera_preview", { on: true });
    const onFrame = new Uint8Array(await inv("camera_preview_frame"));
    const wav = new DataView(await inv("audio_track", { kind: "system" }));
    const bytesAt = (o, n) => String.fromCharCode(...new Uint8Array(wav.buffer, o, n));
    return {
      thumbs: [thumbs.length, thumbs.every((t) => t.startsWith("data:image/jpeg")), await size(thumbs[0])],
      shot: await size(shot),
      camera: [offFrame.byteLength, onFrame[0], onFrame[1]],
      wav: [bytesAt(0, 4), bytesAt(8, 4), wav.getUint32(24, true), wav.getUint16(34, true), wav.getUint32(40, true)],
    };
  });
  expectEqual(got.thumbs, [3, true, [160, 90]], "thumbnails");
  expectEqual(got.shot, [960, 540], "screenshot");
  expectEqual(got.camera, [0, 0xff, 0xd8], "no bytes while off, a JPEG while on");
  expectEqual(got.wav, ["RIFF", "WAVE", 16000, 16, 14.4 * 16000 * 2], "16 kHz 16-bit WAV as long as the take");
});
