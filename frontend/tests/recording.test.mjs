import { test, expectEqual, expectTrue, freezeClock, waitInPage, openEditor, callsOf } from "./support/registry.mjs";

const hooks = (page, fn, arg) => page.evaluate(fn, arg);
const resetFlow = (page) =>
  page.evaluate(() => {
    E.recording.setRecordPhase("idle");
    E.panels.setShowSource(false);
    E.recording.setRecordTarget(null);
    T.sim.simulationHooks.answer("list_displays", null);
    T.sim.simulationHooks.answer("list_windows", null);
    T.sim.simulationHooks.clearLog();
  });
const names = (page) => page.evaluate(() => T.sim.simulationHooks.log().map((e) => e.name));
const pressKey = (page, init) =>
  page.evaluate((init) => {
    const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    window.dispatchEvent(e);
  }, init);

/** Draws an area on the overlay with the mouse, in page pixels. */
async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
  await page.mouse.move(to.x, to.y);
  await page.mouse.up();
}

test("recording flow: one or two displays and the window mode decide between the picker and the overlay", async ({ page, url }) => {
  await openEditor(page, url);
  const one = [{ name: "DISPLAY-1", index: 1, x: 0, y: 0, w: 1920, h: 1080, primary: true }];
  const cases = [
    // [what, displays (null: the simulation's two), windows (null: the simulation's), mode, expected]
    ["one display, region", one, null, "region", { overlay: { monitorName: "DISPLAY-1" }, listedWindows: false }],
    ["one display, full", one, null, "full", { overlay: { monitorName: "DISPLAY-1" }, listedWindows: false }],
    ["one display without a name", [{ ...one[0], name: "" }], null, "region", { overlay: { monitorName: null }, listedWindows: false }],
    ["one display, window", one, null, "window", { picker: "window", listedWindows: true }],
    ["one display, window, no windows", one, [], "window", { picker: "display", listedWindows: true }],
    ["two displays, region", null, null, "region", { picker: "display", listedWindows: true }],
    ["listing displays fails", "fail", null, "region", { overlay: { monitorName: null }, listedWindows: false }],
  ];
  for (const [what, displays, windows, mode, want] of cases) {
    await resetFlow(page);
    await hooks(page, ([displays, windows]) => {
      const h = T.sim.simulationHooks;
      if (displays === "fail") h.answer("list_displays", () => Promise.reject(new Error("no randr")));
      else if (displays) h.answer("list_displays", () => displays);
      if (windows) h.answer("list_windows", () => windows);
    }, [displays, windows]);
    await page.evaluate((mode) => E.recording.startRecord(mode), mode);
    const got = await page.evaluate(() => ({
      overlay: T.sim.simulationHooks.log().find((e) => e.name === "enter_overlay")?.args ?? null,
      listedWindows: T.sim.simulationHooks.log().some((e) => e.name === "list_windows"),
      picker: E.panels.showSource() ? E.panels.sourceTab() : null,
      phase: E.recording.recordPhase(),
      status: E.engine.status(),
    }));
    if (want.overlay) {
      expectEqual([got.overlay, got.picker, got.phase], [want.overlay, null, "active"], `${what}: straight to the overlay`);
    } else {
      expectEqual([got.overlay, got.picker, got.phase], [null, want.picker, "idle"], `${what}: the picker`);
    }
    expectEqual(got.listedWindows, want.listedWindows, `${what}: windows listed`);
  }
  await resetFlow(page);
});

test("recording flow: six capture settings in order without waiting, then the overlay for the picked window", async ({ page, url, shotsDir }) => {
  await openEditor(page, url);
  await page.evaluate(() => {
    const s = T.settings;
    s.captureFps.set(30);
    s.dndMode.set(true);
    s.cursorMode.set("show");
    s.recordMic.set(true);
    s.micDevice.set("mic-headset");
    s.recordCamera.set(true);
    s.cameraDevice.set("cam-usb");
    s.newFrame.set("studio");
    s.newDenoise.set(false);
    // A slow core: the overlay is asked for before any setting has answered.
    T.sim.simulationHooks.delay("set_capture_fps", 5000);
  });
  await page.evaluate(() => E.recording.startRecord("window"));
  await page.screenshot({ path: `${shotsDir}/source-picker-windows.png` });
  // The tabs, the untitled fallback and the markup-free title.
  await page.evaluate(() => T.sim.simulationHooks.answer("list_windows", () => [{ hwnd: 9, title: "", w: 10, h: 10 }, { hwnd: 4102, title: "<b>Inbox</b>", w: 1280, h: 800 }]));
  await page.evaluate(() => E.panels.setShowSource(false));
  await page.evaluate(() => E.recording.startRecord("window"));
  const titles = await page.evaluate(() => [...document.querySelectorAll(".source-list.windows .source-title")].map((e) => e.textContent));
  expectEqual(titles, ["Untitled window", "<b>Inbox</b>"], "window titles as text");
  await page.click(".seg-btn >> text=Displays");
  const displays = await page.evaluate(() => [...document.querySelectorAll(".source-list.displays .source-entry")].map((e) => e.textContent));
  expectEqual(displays, ["Display 1Primary1920 × 1080", "Display 22560 × 1440"], "display entries");
  await page.screenshot({ path: `${shotsDir}/source-picker-displays.png` });
  await page.click(".seg-btn >> text=Windows");
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  await page.click(".source-entry >> text=<b>Inbox</b>");
  await waitInPage(page, () => T.sim.simulationHooks.log().some((e) => e.name === "enter_overlay" && e.ok));
  const flow = ["set_capture_fps", "set_dnd_mode", "set_capture_cursor", "set_capture_audio", "set_capture_camera", "set_take_defaults", "enter_overlay"];
  const log = await page.evaluate((flow) => {
    const entries = T.sim.simulationHooks.log().map((e) => ({ name: e.name, args: e.args, ok: e.ok }));
    // The first six calls are the settings; the selector's own camera start may come before the overlay.
    return [...entries.slice(0, 6), entries.find((e) => e.name === "enter_overlay")];
  }, flow);
  expectEqual(log.map((e) => e.name), flow, "order");
  expectEqual(log.map((e) => e.args), [
    { fps: 30 },
    { on: true },
    { show: true, smooth: false },
    { mic: true, micDevice: "mic-headset", system: false },
    { on: true, device: "cam-usb" },
    { defaults: { clicks: true, keys: true, frame: "studio", denoise: false } },
    { windowHwnd: 4102 },
  ], "arguments");
  expectEqual(log[0].ok, null, "the first setting is still on its way when the overlay answers");
  expectEqual(await page.evaluate(() => [E.panels.showSource(), E.recording.recordPhase(), E.recording.recordTarget(), E.engine.status()]), [false, "active", { kind: "window", hwnd: 4102, label: "<b>Inbox</b>" }, "Choose the area to record…"], "flow state");
  const face = await page.evaluate(() => ({
    chips: document.querySelectorAll(".hud-chip").length,
    size: document.querySelector(".hud-size").textContent,
    hint: document.querySelector(".region-hint").textContent,
    full: document.querySelector(".region-face").classList.contains("full"),
    record: !document.querySelector(".hud-record").disabled,
  }));
  expectEqual(face, { chips: 0, size: "Window", hint: "Recording window: <b>Inbox</b>", full: true, record: true }, "a window target's face");
});

test("recording flow: a dirty take asks first, Cancel leaves it; a clean one is replaced without asking; a failed overlay reports", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo&onedisplay");
  // The demo take's sound is fetched one track after the other; a busy browser fetches the last after a while.
  await waitInPage(page, () => T.sim.simulationHooks.log().filter((e) => e.name === "audio_track").length >= E.audio.tracks().length);
  await page.evaluate(() => {
    E.take.setDirty(true);
    T.sim.simulationHooks.confirm(false);
    T.sim.simulationHooks.clearLog();
  });
  await page.evaluate(() => E.recording.startRecord());
  expectEqual([await names(page), await page.evaluate(() => [E.playback.hasClip(), E.take.dirty(), E.recording.recordPhase()])], [[], [true, true, "idle"]], "cancelled: nothing listed, take untouched");

  await page.evaluate(() => {
    E.take.setDirty(false);
    T.sim.simulationHooks.confirm(false);
    // Started from the palette while settings were open: neither stays under the overlay.
    E.panels.setShowPalette(true);
    E.panels.setSettingsTab("general");
  });
  await page.evaluate(() => E.recording.startRecord());
  expectEqual(await page.evaluate(() => [E.recording.recordPhase(), T.sim.simulationHooks.core().confirmAnswers.length]), ["active", 1], "a clean take: no question asked");
  expectEqual(await page.evaluate(() => [E.panels.showPalette(), E.panels.settingsTab()]), [false, null], "palette and settings closed by the overlay");
  await page.evaluate(() => E.recording.onRecordCancel());
  expectEqual(await page.evaluate(() => [E.recording.recordPhase(), E.playback.hasClip(), E.engine.status()]), ["idle", true, "Recording cancelled"], "cancel keeps the open take");

  await page.evaluate(() => {
    T.sim.simulationHooks.core().confirmAnswers.length = 0;
    T.sim.simulationHooks.fail("enter_overlay", "#no-recording", 1);
  });
  await page.evaluate(() => E.recording.startRecord());
  const got = await page.evaluate(() => [E.recording.recordPhase(), E.engine.status(), [...document.querySelectorAll(".toast")].map((n) => n.textContent).join("|")]);
  expectEqual(got[0], "idle", "phase back to idle");
  expectEqual(got[1], "Error: #no-recording", "raw error in the status line");
  expectTrue(got[2].includes("Could not start: ") && !got[2].includes("#no-recording"), `translated error in the notice: ${got[2]}`);
});

test("loading a take: the low-disk warning, the summary line, the trim start as first seek, only the newest film strip", async ({ page, url }) => {
  await openEditor(page, url);
  const got = await page.evaluate(async () => {
    const h = T.sim.simulationHooks;
    await T.invokeCommand("recover_session", {});
    await E.take.loadFinishedClip({ duration: 14.4, frames: 432, zooms: 2, warning: '#disk-low {"minutes":12,"free":"3.1 GB"}' });
    const warned = E.engine.status();
    await T.invokeCommand("set_trim", { start: 2.5, end: 12 });
    h.clearLog();
    // The first take's film strip answers after the second one's.
    // Pictures the film strip can show: one pixel, told apart by a comment field.
    const old = "data:image/gif;base64,R0lGODlhAQABAAAAACH+A29sZAAsAAAAAAEAAQAAAgA7";
    const fresh = "data:image/gif;base64,R0lGODlhAQABAAAAACH+A25ldwAsAAAAAAEAAQAAAgA7";
    let releaseFirst;
    h.answer("thumbnails", () => new Promise((r) => (releaseFirst = () => r([old]))));
    await E.take.loadFinishedClip({ duration: 14.4, frames: 432, zooms: 1, warning: null });
    h.answer("thumbnails", () => [fresh]);
    await E.take.loadFinishedClip({ duration: 14.4, frames: 432, zooms: 1, warning: null });
    await new Promise((r) => setTimeout(r, 0));
    releaseFirst();
    await new Promise((r) => setTimeout(r, 0));
    return { warned, summary: E.engine.status(), seek: h.log().find((e) => e.name === "seek").args, playhead: E.playback.playhead(), thumbs: E.take.thumbs().map((t) => (t === fresh ? "new" : t === old ? "old" : t)), dirty: E.take.dirty() };
  });
  expectTrue(got.warned.startsWith("Your disk was low on space when recording started, about 12 minutes fit (3.1 GB free)."), `low-disk text: ${got.warned}`);
  expectEqual([got.summary, got.seek, got.playhead, got.thumbs, got.dirty], ["Recorded 14.4s · 1 zoom", { t: 2.5 }, 2.5, ["new"], false], "second load");
});

test("loading a take: saved while its first picture is sought, and an edit made meanwhile stays unsaved", async ({ page, url }) => {
  await openEditor(page, url);
  const got = await page.evaluate(async () => {
    const h = T.sim.simulationHooks;
    await T.invokeCommand("recover_session", {});
    // Every picture asked for once the take's state is in stays on its way.
    const held = [];
    let stateIn = false;
    const refreshClip = E.take.refreshClip;
    E.take.refreshClip = async () => {
      await refreshClip();
      stateIn = true;
    };
    h.answer("seek", () => (stateIn ? new Promise((r) => held.push(r)) : null));
    const loading = E.take.loadFinishedClip({ duration: 14.4, frames: 432, zooms: 1, warning: null });
    while (held.length === 0) await new Promise((r) => setTimeout(r, 5));
    E.take.refreshClip = refreshClip;
    const whileSought = E.take.dirty();
    await E.take.send("add_cut", { start: 1, end: 1.5 });
    await E.take.refreshClip();
    h.answer("seek", null);
    for (const release of held) release(null);
    await loading;
    return [whileSought, E.take.dirty()];
  });
  expectEqual(got, [false, true], "unsaved while the first picture is sought, then after the edit made then");
});

test("region selector: the whole road in the simulation, Enter ignored in the countdown, pause not counted, a failed stop keeps the timer", async ({ page, url, shotsDir }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&nowelcome&onedisplay");
  await freezeClock(page);
  await page.evaluate(() => T.settings.recordMic.set(true));
  await page.evaluate(() => E.recording.startRecord("region"));
  await waitInPage(page, () => document.querySelector(".region-backdrop")?.naturalWidth === 960);
  expectEqual(await page.evaluate(() => document.querySelector(".hud-record").disabled), true, "nothing to record before an area");
  await drag(page, { x: 200, y: 150 }, { x: 640, y: 480 });
  // The simulation's still is 960 wide on a 1100 px page.
  const sx = 960 / 1100;
  const sy = 540 / 720;
  const tag = await page.evaluate(() => document.querySelector(".region-size-tag").textContent);
  expectEqual(tag, `${Math.round(440 * sx)} × ${Math.round(330 * sy)} px`, "size read-out in physical pixels");
  await page.screenshot({ path: `${shotsDir}/region-selector-area.png` });
  await page.evaluate(() => T.sim.simulationHooks.clearLog());

  await pressKey(page, { key: "Enter", code: "Enter" });
  await waitInPage(page, () => document.querySelector(".countdown-ring")?.textContent === "3");
  const setRegion = (await callsOf(page, "set_region"))[0].args;
  expectEqual(setRegion, { x: Math.round(200 * sx), y: Math.round(150 * sy), w: Math.round(440 * sx), h: Math.round(330 * sy) }, "set_region in physical pixels");
  expectEqual((await names(page)).filter((n) => ["set_region", "enter_stopbar", "show_region_border", "preview_port"].includes(n)), ["set_region", "enter_stopbar", "show_region_border", "preview_port"], "confirm order");
  await page.screenshot({ path: `${shotsDir}/stopbar-countdown.png` });
  await pressKey(page, { key: "Enter", code: "Enter" });
  await pressKey(page, { key: "x", code: "KeyX", ctrlKey: true, shiftKey: true });
  await page.clock.runFor(2000);
  expectEqual(await page.evaluate(() => [document.querySelector(".countdown-ring").textContent, T.sim.simulationHooks.log().filter((e) => e.name === "start_recording" || e.name === "finish_recording").length]), ["1", 0], "Enter and the stop key do nothing in the countdown");
  await page.clock.runFor(1000);
  await waitInPage(page, () => document.querySelector(".stopbar.live") !== null);
  expectEqual((await callsOf(page, "set_zoom_amount"))[0].args, { amount: 1.8 }, "zoom amount before the start");

  await page.clock.runFor(5000);
  expectEqual(await page.evaluate(() => document.querySelector(".elapsed").textContent), "0:05", "five seconds recorded");
  await page.screenshot({ path: `${shotsDir}/stopbar-recording.png` });
  await page.click(".pause-btn");
  await waitInPage(page, () => document.querySelector(".stopbar.paused") !== null);
  await page.clock.runFor(3000);
  const pausedShot = await page.evaluate(() => [document.querySelector(".elapsed").textContent, document.querySelector(".stopbar-state").textContent, document.querySelector(".stopbar-levels .meter-fill").style.width]);
  expectEqual(pausedShot, ["0:05", "Paused", "0%"], "paused: the time freezes, the level shows 0");
  await page.screenshot({ path: `${shotsDir}/stopbar-paused.png` });
  await page.click(".pause-btn");
  await waitInPage(page, () => document.querySelector(".stopbar.paused") === null);
  await page.clock.runFor(2000);
  expectEqual(await page.evaluate(() => document.querySelector(".elapsed").textContent), "0:07", "resumed from the shown time");

  await page.evaluate(() => T.sim.simulationHooks.fail("finish_recording", "disk gone", 1));
  await page.click(".stop-btn");
  await waitInPage(page, () => document.querySelector(".stopbar.live") !== null && [...document.querySelectorAll(".toast")].some((n) => n.textContent.includes("Stop failed, still recording: disk gone")));
  await page.clock.runFor(1000);
  expectEqual(await page.evaluate(() => document.querySelector(".elapsed").textContent), "0:08", "a failed stop keeps counting");

  await pressKey(page, { key: "x", code: "KeyX", ctrlKey: true, shiftKey: true });
  await waitInPage(page, () => E.recording.recordPhase() === "idle" && E.playback.hasClip());
  const after = await page.evaluate(() => ({ duration: E.playback.duration(), notices: [...document.querySelectorAll(".toast")].map((n) => n.textContent).join("|"), phase: E.recording.recordPhase(), mic: T.sim.simulationHooks.log().filter((e) => e.name === "set_mic_check").at(-1).args }));
  expectEqual(after.duration, 8, "the take is as long as what was recorded, pause left out");
  expectTrue(after.notices.includes("Recording loaded: 8.0s, 1 zoom"), `success toast: ${after.notices}`);
  expectEqual(after.mic, { on: false, device: null }, "the microphone check ends with the overlay");
});

test("region selector: storing stopped mid-take: the stop bar says so and its time stands; every warning of the take at the end", async ({ page, url, shotsDir }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&nowelcome&onedisplay");
  await freezeClock(page);
  await page.evaluate(() => T.settings.countdown.set(0));
  await page.evaluate(() => E.recording.startRecord("full"));
  await waitInPage(page, () => document.querySelector(".region-face") !== null);
  await pressKey(page, { key: "Enter", code: "Enter" });
  await waitInPage(page, () => document.querySelector(".stopbar.live") !== null);
  await page.clock.runFor(4000);
  const cut = '#disk-cut-short {"frames":120,"reason":"low on space, ~300 MB left"}';
  const gap = '#audio-incomplete {"detail":"Mic: audio write: No space left on device (os error 28); 2.0 s of sound not written"}';
  await page.evaluate((cut) => T.sim.simulationHooks.emit("recording-warning", cut), cut);
  const cutText = "Recording was cut short to protect your disk, low on space, ~300 MB left. Kept the 120 frames captured before that.";
  await waitInPage(page, (text) => [...document.querySelectorAll(".toast")].some((n) => n.textContent.includes(text)), cutText);
  await page.clock.runFor(3000);
  const bar = await page.evaluate(() => ({
    cut: document.querySelector(".stopbar.cut") !== null,
    live: document.querySelector(".stopbar.live") !== null,
    dot: document.querySelector(".live-dot") !== null,
    state: document.querySelector(".stopbar-state").textContent,
    elapsed: document.querySelector(".elapsed").textContent,
    pause: document.querySelector(".pause-btn").disabled,
    stop: document.querySelector(".stop-btn").disabled,
  }));
  expectEqual(bar, { cut: true, live: false, dot: false, state: "Cut short", elapsed: "0:04", pause: true, stop: false }, "the stop bar once storing stopped");
  await page.screenshot({ path: `${shotsDir}/stopbar-cut-short.png` });

  await page.evaluate(([cut, gap]) => {
    T.sim.simulationHooks.answer("finish_recording", (args, core) => ({ ...core.finishRecording(), duration: 4, warning: cut, warnings: [cut, gap] }));
  }, [cut, gap]);
  await page.click(".stop-btn");
  await waitInPage(page, () => E.recording.recordPhase() === "idle" && E.playback.hasClip());
  await page.evaluate(() => T.sim.simulationHooks.answer("finish_recording", null));
  const gapText = "Part of the sound was not recorded (Mic: audio write: No space left on device (os error 28); 2.0 s of sound not written). The rest of the take's sound is kept.";
  await waitInPage(page, (text) => [...document.querySelectorAll(".toast")].some((n) => n.textContent.includes(text)), gapText);
  expectEqual(await page.evaluate(() => E.engine.status()), cutText, "the weightiest warning in the status line");
});

test("region selector: Escape cancels the countdown; a failed start cancels the flow; a failed confirm goes back to choosing", async ({ page, url }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&nowelcome&onedisplay");
  await freezeClock(page);
  const start = async () => {
    await page.evaluate(() => E.recording.startRecord("full"));
    await waitInPage(page, () => document.querySelector(".region-face") !== null);
  };
  await start();
  await pressKey(page, { key: "Enter", code: "Enter" });
  await waitInPage(page, () => document.querySelector(".countdown") !== null);
  expectEqual((await callsOf(page, "set_region"))[0].args, {}, "full display: set_region with no area");
  const note = await page.evaluate(() => document.querySelector(".countdown-note").textContent);
  expectTrue(note.endsWith("hides from the recording"), `full-screen note: ${note}`);
  await pressKey(page, { key: "Escape", code: "Escape" });
  await waitInPage(page, () => E.recording.recordPhase() === "idle");
  await page.clock.runFor(5000);
  expectEqual([(await callsOf(page, "start_recording")).length, (await callsOf(page, "cancel_record_flow")).length, await page.evaluate(() => E.engine.status())], [0, 1, "Recording cancelled"], "cancelled before the start");

  await page.evaluate(() => T.settings.countdown.set(0));
  await page.evaluate(() => T.sim.simulationHooks.fail("start_recording", "capture refused", 1));
  await start();
  await pressKey(page, { key: "Enter", code: "Enter" });
  await waitInPage(page, () => E.recording.recordPhase() === "idle");
  expectEqual([(await callsOf(page, "cancel_record_flow")).length, await page.evaluate(() => E.engine.status())], [2, "Recording failed: capture refused"], "a failed start");

  await page.evaluate(() => T.sim.simulationHooks.fail("enter_stopbar", "no window", 1));
  await start();
  await pressKey(page, { key: "Enter", code: "Enter" });
  await waitInPage(page, () => [...document.querySelectorAll(".toast")].some((n) => n.textContent === "Could not start recording: no window"));
  expectEqual(await page.evaluate(() => [E.recording.recordPhase(), document.querySelector(".region-face") !== null]), ["active", true], "back to choosing");
  await page.evaluate(() => E.recording.setRecordPhase("idle"));

  // Escape while the confirm's answers are still awaited: nothing of the confirm follows the cancel.
  await page.evaluate(() => T.settings.countdown.set(3));
  for (const slow of ["set_region", "enter_stopbar", "set_zoom_amount"]) {
    await page.evaluate((slow) => (T.sim.simulationHooks.delay(slow, 400), T.sim.simulationHooks.clearLog()), slow);
    await start();
    await pressKey(page, { key: "Enter", code: "Enter" });
    if (slow === "set_zoom_amount") await page.clock.runFor(3000);
    await waitInPage(page, (slow) => T.sim.simulationHooks.log().some((e) => e.name === slow && e.end === null), slow);
    await pressKey(page, { key: "Escape", code: "Escape" });
    await waitInPage(page, () => E.recording.recordPhase() === "idle");
    await page.clock.runFor(5000);
    const log = await page.evaluate(() => T.sim.simulationHooks.log().map((e) => e.name));
    const after = log.slice(log.indexOf("cancel_record_flow") + 1).filter((n) => ["enter_stopbar", "show_region_border", "set_panel_size", "start_recording", "cancel_record_flow"].includes(n));
    expectEqual([after, await page.evaluate(() => [document.querySelector(".record-layer") === null, E.engine.status()])], [[], [true, "Recording cancelled"]], `Escape while ${slow} is awaited`);
    await page.evaluate((slow) => T.sim.simulationHooks.delay(slow, 0), slow);
  }
});

test("region geometry: minimum sizes, fixed aspects from the press point, presets, clamping and scale factors", async ({ page, url }) => {
  await openEditor(page, url);
  const got = await page.evaluate(() => {
    const R = T.region;
    const page = { w: 1000, h: 600 };
    const one = { sx: 1, sy: 1 };
    const two = { sx: 2, sy: 2 };
    const a = { x: 100, y: 100, w: 300, h: 200 };
    return {
      hits: [[100, 100], [250, 100], [400, 300], [111, 205], [250, 250], [50, 50], [89, 89], [87, 87]].map(([x, y]) => R.hitTest(a, { x, y })),
      cursors: [R.cursorFor({ mode: "resize", hx: 1, hy: 1 }), R.cursorFor({ mode: "resize", hx: 1, hy: -1 }), R.cursorFor({ mode: "resize", hx: 0, hy: 1 }), R.cursorFor({ mode: "resize", hx: -1, hy: 0 })],
      // Drawn upwards and to the left with 16:9: the press point is the bottom-right corner.
      drawnUp: R.drawnArea({ x: 500, y: 400 }, { x: 340, y: 390 }, 16 / 9, page),
      // Dragged past the page: held inside it.
      drawnOut: R.drawnArea({ x: 900, y: 500 }, { x: 1400, y: 900 }, null, page),
      drawnOutAspect: R.drawnArea({ x: 100, y: 500 }, { x: 900, y: 590 }, 1, page),
      freeMin: R.resizedArea(a, 1, 1, { x: 105, y: 105 }, null, page, two),
      freePast: R.resizedArea(a, -1, 0, { x: 900, y: 200 }, null, page, one),
      aspectMin: R.resizedArea({ x: 100, y: 100, w: 160, h: 90 }, 1, 1, { x: 101, y: 101 }, 16 / 9, page, one),
      aspectTall: R.resizedArea({ x: 100, y: 100, w: 90, h: 160 }, 1, 0, { x: 101, y: 101 }, 9 / 16, page, one),
      moved: R.movedArea(a, { x: 200, y: 200 }, { x: 2000, y: -500 }, page),
      preset: R.presetArea(16 / 9, page),
      presetTall: R.presetArea(9 / 16, page),
      small: [R.tooSmallToKeep({ w: 3, h: 50 }), R.tooSmallToKeep({ w: 4, h: 4 }), R.bigEnoughToRecord({ w: 7, h: 7 }), R.bigEnoughToRecord({ w: 8, h: 8 })],
      scaled: R.toPhysical({ x: 10, y: 20, w: 400, h: 300 }, { sx: 1.5, sy: 1.5 }, { w: 640, h: 360 }),
      clipped: R.toPhysical({ x: -20, y: 300, w: 400, h: 300 }, { sx: 1.5, sy: 1.5 }, { w: 640, h: 360 }),
    };
  });
  expectEqual(got.hits, [
    { mode: "resize", hx: -1, hy: -1 },
    { mode: "resize", hx: 0, hy: -1 },
    { mode: "resize", hx: 1, hy: 1 },
    { mode: "resize", hx: -1, hy: 0 },
    { mode: "move" },
    { mode: "new" },
    { mode: "resize", hx: -1, hy: -1 },
    { mode: "new" },
  ], "hit test: handles reach 12 px past the edge");
  expectEqual(got.cursors, ["nwse-resize", "nesw-resize", "ns-resize", "ew-resize"], "cursors");
  expectEqual(got.drawnUp, { x: 340, y: 400 - 90, w: 160, h: 90 }, "fixed aspect drawn upwards covers the press point");
  expectEqual(got.drawnOut, { x: 900, y: 500, w: 100, h: 100 }, "a free area stays on the page");
  expectEqual(got.drawnOutAspect, { x: 100, y: 500, w: 100, h: 100 }, "a fixed-aspect area is kept short enough to fit");
  expectEqual(got.freeMin, { x: 100, y: 100, w: 32, h: 32 }, "64 physical px at scale 2");
  expectEqual(got.freePast, { x: 336, y: 100, w: 64, h: 200 }, "a side dragged past its anchor leaves the minimum, never flips");
  expectEqual(got.aspectMin, { x: 100, y: 100, w: 64 * (16 / 9), h: 64 }, "16:9: the height minimum times the aspect wins");
  expectEqual([got.aspectTall.w, got.aspectTall.h], [64, 64 / (9 / 16)], "9:16: the width minimum wins");
  expectEqual(got.moved, { x: 700, y: 0, w: 300, h: 200 }, "moving is clamped to the page");
  expectEqual(got.preset, { x: 170, y: 75, w: 660, h: 371 }, "16:9 preset: 0.66 of the width, lifted by 40");
  expectEqual(got.presetTall, { x: 170, y: 0, w: 660, h: 1173 }, "9:16 preset taller than the page starts at the top");
  expectEqual(got.small, [true, false, false, true], "discard below 4 px, confirm from 8×8");
  expectEqual(got.scaled, { x: 15, y: 30, w: 600, h: 450 }, "a 150 % display");
  expectEqual(got.clipped, { x: 0, y: 450, w: 570, h: 90 }, "an area past the display's edge is cut to the display");
});

test("region selector: presets and Full on the page, a 150 % still, tiny areas vanish", async ({ page, url, shotsDir }) => {
  await page.setViewportSize({ width: 640, height: 360 });
  await openEditor(page, url, "?mock&nowelcome&onedisplay");
  await page.evaluate(() => E.recording.startRecord("region"));
  await waitInPage(page, () => document.querySelector(".region-backdrop")?.naturalWidth === 960);
  await drag(page, { x: 100, y: 60 }, { x: 103, y: 200 });
  expectEqual(await page.evaluate(() => document.querySelector(".region-area")), null, "a 3 px wide area vanishes on release");
  await drag(page, { x: 100, y: 40 }, { x: 107, y: 47 });
  expectEqual(await page.evaluate(() => [!!document.querySelector(".region-area"), document.querySelector(".hud-record").disabled]), [true, true], "7×7 is kept but cannot be recorded");
  await drag(page, { x: 20, y: 20 }, { x: 420, y: 320 });
  expectEqual(await page.evaluate(() => document.querySelector(".hud-size").textContent), "600 × 450 px", "400×300 page px on a 1.5× still");
  await page.click("[data-preset='16:9']");
  expectEqual(await page.evaluate(() => [document.querySelector(".region-area").style.width, document.querySelector("[data-preset='16:9']").getAttribute("aria-pressed")]), ["422px", "true"], "16:9 proposes a centred area");
  await page.screenshot({ path: `${shotsDir}/region-selector-preset.png` });
  await page.click("[data-preset='full']");
  const full = await page.evaluate(() => [document.querySelector(".region-area"), document.querySelector(".hud-size").textContent, document.querySelector(".region-face").classList.contains("full")]);
  expectEqual(full, [null, "Full", true], "Full removes the area");
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  await page.click(".hud-record");
  await waitInPage(page, () => T.sim.simulationHooks.log().some((e) => e.name === "set_region"));
  expectEqual((await callsOf(page, "set_region"))[0].args, {}, "Full sends no area");
});

test("home view: cards, options summary and panel, audio and camera menus by device list, recents search, recovery card", async ({ page, url, shotsDir }) => {
  await openEditor(page, url);
  const home = await page.evaluate(() => ({
    title: document.querySelector("#home-title").textContent,
    cards: [...document.querySelectorAll(".source-card")].map((c) => [c.dataset.mode, c.classList.contains("primary")]),
    summary: document.querySelector(".options-button").textContent,
    note: document.querySelector(".home-takes-note").textContent,
    recovery: document.querySelector(".recovery-card")?.textContent,
    footer: !!document.querySelector(".home-footer"),
  }));
  expectEqual(home.title, "Record something worth showing.", "title");
  expectEqual(home.cards, [["region", true], ["full", false], ["window", false]], "source cards");
  expectEqual(home.summary, "60 fps · 1.8× zoom · 3s countdown", "options summary with the defaults");
  expectTrue(home.note.includes("clears older takes"), "the note about older takes");
  expectTrue(home.recovery.includes("8.4s with the edits you made"), `recovery card: ${home.recovery}`);
  expectTrue(home.footer, "the footer without recents");
  await page.screenshot({ path: `${shotsDir}/home.png` });

  await page.click(".options-button");
  await page.click(".home-options .seg-btn >> text=Off");
  await page.click(".home-options .seg-btn >> text=None");
  await page.click(".home-options .seg-btn >> text=24 fps");
  expectEqual(await page.evaluate(() => document.querySelector(".options-button").textContent), "24 fps · No zoom · No countdown", "summary follows the panel");
  await page.screenshot({ path: `${shotsDir}/home-options.png` });

  const menu = () => page.evaluate(() => [...document.querySelectorAll(".menu .menu-item")].map((b) => [b.querySelector(".menu-label").textContent, b.getAttribute("aria-checked"), b.disabled]));
  const lastAudio = async () => (await callsOf(page, "set_capture_audio")).at(-1).args;
  // No microphone at all: a default entry, and system sound stays possible.
  await page.evaluate(() => T.sim.simulationHooks.answer("list_audio_devices", () => ({ inputs: [], has_output: false })));
  await page.click(".audio-picker .picker");
  expectEqual(await menu(), [["Off", "true", false], ["Default microphone", "false", false], ["Record system sound", "false", false]], "no inputs");
  await page.click(".menu-item >> text=Default microphone");
  expectEqual(await lastAudio(), { mic: true, micDevice: null, system: false }, "default microphone");
  // Inputs but no output; a stored device no longer listed ticks the default, the stored id is still sent.
  await page.evaluate(() => {
    T.settings.micDevice.set("gone");
    T.sim.simulationHooks.answer("list_audio_devices", () => ({ inputs: [{ id: "a", name: "USB Mic", is_default: false }, { id: "b", name: "Built-in", is_default: true }], has_output: false }));
  });
  await page.click(".audio-picker .picker");
  expectEqual(await menu(), [["Off", "false", false], ["USB Mic", "false", false], ["Built-in (default)", "true", false], ["Record system sound", "false", true]], "inputs without an output");
  await page.click(".menu-item >> text=Off");
  expectEqual(await lastAudio(), { mic: false, micDevice: "gone", system: false }, "Off keeps the stored device");
  await page.click(".audio-picker .picker");
  await page.click(".menu-item >> text=USB Mic");
  expectEqual([await lastAudio(), await page.evaluate(() => document.querySelector(".audio-picker .picker").textContent)], [{ mic: true, micDevice: "a", system: false }, "Mic"], "a listed input");

  await page.evaluate(() => T.sim.simulationHooks.answer("list_cameras", () => []));
  await page.click(".camera-picker .picker");
  expectEqual(await menu(), [["Off", "true", false], ["No camera found", null, true]], "no camera");
  await page.keyboard.press("Escape");
  await page.evaluate(() => T.sim.simulationHooks.answer("list_cameras", null));
  await page.click(".camera-picker .picker");
  await page.click(".menu-item >> text=Integrated Camera");
  expectEqual((await callsOf(page, "set_capture_camera")).at(-1).args, { on: true, device: "cam-front" }, "the first camera is stored by id");

  // Recents: the search field from four entries on.
  const seed = (n) =>
    page.evaluate((n) => E.project.setRecents(Array.from({ length: n }, (_, i) => ({ dir: `/p/Take ${i}.tarno`, name: `Take ${i}.tarno`, thumb: null, ts: Date.now() - 60000 }))), n);
  await seed(3);
  expectEqual(await page.evaluate(() => [!!document.querySelector(".home-recents input"), document.querySelector(".recent-name").textContent]), [false, "Take 0"], "three recents: no search");
  await seed(4);
  await page.fill(".home-recents input", "  take 3 ");
  expectEqual(await page.evaluate(() => [...document.querySelectorAll(".recent-name")].map((e) => e.textContent)), ["Take 3"], "search ignores case and blanks");
  await page.fill(".home-recents input", "zzz");
  expectEqual(await page.evaluate(() => document.querySelector(".home-recents p").textContent), "No projects match \u201czzz\u201d.", "no match");
  await page.fill(".home-recents input", "");
  await page.screenshot({ path: `${shotsDir}/home-recents.png` });
  await page.click(".recovery-card");
  await waitInPage(page, () => E.playback.hasClip());
  expectEqual(await page.evaluate(() => E.engine.status()), "Recovered 14.4s. Don't forget to export.", "recovery from the card");
});

test("region selector: level polling every 70 ms with a decaying peak, the camera bubble from the latest activation only", async ({ page, url }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&nowelcome&onedisplay");
  await freezeClock(page);
  await page.evaluate(() => {
    const s = T.settings;
    s.recordMic.set(true);
    s.recordCamera.set(true);
    const answers = [0.8, 0.1, 0.1];
    T.sim.simulationHooks.answer("audio_levels", () => ({ mic: answers.shift() ?? 0, system: 0 }));
  });
  await page.evaluate(() => E.recording.startRecord("region"));
  await waitInPage(page, () => document.querySelector(".region-hud") !== null);
  const width = () => page.evaluate(() => Number.parseFloat(document.querySelector(".audio-picker .meter-fill").style.width));
  await page.clock.runFor(70);
  await waitInPage(page, async () => Number.parseFloat(document.querySelector(".audio-picker .meter-fill").style.width) > 0);
  const first = await width();
  await page.clock.runFor(70);
  await waitInPage(page, (w) => Number.parseFloat(document.querySelector(".audio-picker .meter-fill").style.width) !== w, first);
  expectEqual([first, await width()], [Math.round(Math.sqrt(0.8) * 100), Math.round(Math.sqrt(0.8 * 0.72) * 100)], "0.8, then 0.8 × 0.72 beats 0.1");
  expectEqual((await callsOf(page, "set_mic_check"))[0].args, { on: true, device: null }, "microphone check while choosing");

  // Camera: switched off and on again before the first start finished; only the second feeds the bubble.
  await page.evaluate(() => {
    T.settings.recordCamera.set(false);
    T.settings.recordCamera.set(true);
  });
  await page.clock.runFor(700);
  await page.clock.runFor(700);
  await waitInPage(page, () => document.querySelector(".cam-bubble img") !== null);
  const starts = (await callsOf(page, "set_camera_preview")).map((e) => e.args.on);
  expectEqual(starts, [true, false, true], "preview on, off, on");
  await page.evaluate(() => E.recording.setRecordPhase("idle"));
  expectEqual((await callsOf(page, "set_camera_preview")).at(-1).args, { on: false }, "the preview stops with the overlay");
});
