// Take-wide edit actions against the simulated core: where new zooms, speed regions and cuts land
// near the end of a take, trim clamps, the look switches' queues, failures and their texts.
import { test, expectEqual, expectTrue, openEditor, openTakeOf, callsOf, waitInPage, argsOf } from "./support/registry.mjs";

const toasts = (page) => page.evaluate(() => [...document.querySelectorAll(".toast-text")].map((t) => t.textContent));
const round = (v) => Math.round(v * 1000) / 1000;

test("clip edits near the end of a 10 s take: zoom placeholder and core answer, speed, cut and trim spans", async ({ page, url }) => {
  await openTakeOf(page, url, 10);
  // A core slower than two display frames: the placeholder shows in the second.
  await page.evaluate(() => T.sim.simulationHooks.delay("add_zoom", 150));
  const placeholder = await page.evaluate(async () => {
    E.clip.addZoomAt(10);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())));
    return { zooms: E.take.zooms().map((z) => [z.start, z.end, z.mode, z.style]), sel: E.selection.selZoom(), status: E.engine.status() };
  });
  expectEqual(placeholder, { zooms: [[9.5, 10, "Auto", "Smooth"]], sel: 0, status: "Zoom added. Drag its edges to retime." }, "placeholder");
  await page.evaluate(() => E.take.settled());
  expectEqual(await argsOf(page, "add_zoom"), [{ t: 10 }], "the unclamped time is sent");
  expectEqual(await page.evaluate(() => E.selection.selZoom()), 0, "the core's zoom holding t is selected");
  expectTrue((await toasts(page)).includes("Zoom added. Ctrl+Z undoes it."), "the first zoom tells about undo");

  const got = await page.evaluate(async () => {
    E.playback.setPlayhead(9.8);
    await E.clip.addSpeedAtPlayhead();
    const speedSel = E.selection.selSpeed();
    E.playback.setPlayhead(9.9);
    await E.clip.addCutAtPlayhead();
    const cutSel = [E.selection.selCut(), E.selection.selSpeed(), E.selection.selZoom()];
    await E.clip.commitTrim(5, 5.1);
    const a = E.take.trim();
    await E.clip.commitTrim(9.95, 10);
    const b = E.take.trim();
    return { speedSel, cutSel, a, b, status: E.engine.status() };
  });
  expectEqual(await argsOf(page, "add_speed"), [{ start: 9.5, end: 10, factor: 3 }], "speed near the end");
  expectEqual(await argsOf(page, "add_cut"), [{ start: 9.8, end: 10 }], "cut near the end");
  expectEqual([got.speedSel, got.cutSel], [0, [0, null, null]], "each add selects its item and clears the others");
  expectEqual((await argsOf(page, "set_trim")).map((a) => [round(a.start), round(a.end)]), [[4.9, 5.1], [9.8, 10]], "trim spans sent");
  expectEqual([got.a, got.b].map((t) => [round(t.start), round(t.end)]), [[4.9, 5.1], [9.8, 10]], "trim spans kept");
  expectEqual(round(await page.evaluate(() => E.playback.playhead())), 9.8, "a playhead outside the kept span goes to its start");

  // An answer within two display frames: no placeholder, the list changes once, and the
  // picture is asked for before the answer is taken in.
  await page.evaluate(() => T.sim.simulationHooks.delay("add_zoom", 0));
  const quick = await page.evaluate(async () => {
    const calls = [];
    const [setZooms, pushSeek] = [E.take.setZooms, E.playback.pushSeek];
    E.take.setZooms = (list) => (calls.push(`zooms ${list.length}`), setZooms(list));
    E.playback.pushSeek = (t) => (calls.push("seek"), pushSeek(t));
    try {
      await E.clip.addZoomAt(2);
    } finally {
      Object.assign(E, { setZooms, pushSeek });
    }
    return { calls, sel: E.selection.selZoom(), status: E.engine.status() };
  });
  expectEqual(quick, { calls: ["seek", "zooms 2"], sel: 0, status: "Zoom added. Drag its edges to retime." }, "a quick answer");
});

test("clip edits: a take shorter than the shortest trim sends no trim; a second zoom shows no hint", async ({ page, url }) => {
  await openTakeOf(page, url, 0.15);
  await page.evaluate(() => E.clip.commitTrim(0, 0.1));
  expectEqual(await argsOf(page, "set_trim"), [], "nothing sent");
  expectEqual(await page.evaluate(() => E.take.trim()), null, "the trim stays");
  await page.evaluate(() => localStorage.setItem("tarno-hint-zoom-undo", "1"));
  await page.evaluate(() => E.clip.addZoomAt(0));
  expectTrue(!(await toasts(page)).includes("Zoom added. Ctrl+Z undoes it."), "hint shown once only");
});

test("clip edits: failures of adds keep the list, drag edits reload, and each family says so in its own words", async ({ page, url }) => {
  await openTakeOf(page, url, 10);
  const hooks = (name, text) => page.evaluate(([n, t]) => T.sim.simulationHooks.fail(n, t, 1), [name, text]);
  await hooks("add_zoom", "no zoom here");
  await page.evaluate(() => E.clip.addZoomAt(2));
  expectEqual(await page.evaluate(() => [E.take.zooms().length, E.selection.selZoom()]), [0, null], "placeholder removed");
  expectTrue((await toasts(page)).includes("Could not add zoom: no zoom here"), "zoom add toast");

  await page.evaluate(() => E.clip.addZoomAt(2));
  await hooks("update_zoom", "bad span");
  await page.evaluate(() => E.clip.applyZoomEdit(0, 3, 2, 2));
  expectTrue((await toasts(page)).includes("Zoom edit failed: bad span"), "zoom edit toast");
  expectTrue((await callsOf(page, "clip_state")).length > 0, "a failed drag edit reloads the take");

  const statusAfter = async (name, text, run) => {
    await hooks(name, text);
    await page.evaluate(run);
    return page.evaluate(() => E.engine.status());
  };
  expectEqual(
    [
      await statusAfter("add_speed", "x1", () => E.clip.addSpeedAtPlayhead()),
      await statusAfter("add_cut", "x2", () => E.clip.addCutAtPlayhead()),
      await statusAfter("delete_zoom", "x3", async () => (E.selection.setSelZoom(0), E.clip.deleteSelectedZoom())),
    ],
    ["Could not add speed region: x1", "Could not cut: x2", "Zoom delete failed: x3"],
    "status texts carry the raw error",
  );

  // The click sound has its own failure text, and its value goes back.
  await hooks("set_click_sound", "no sound");
  await page.evaluate(() => E.clip.toggleClickSound());
  await waitInPage(page, () => [...document.querySelectorAll(".toast-text")].some((t) => t.textContent.startsWith("Click sound failed")));
  expectEqual(await page.evaluate(() => E.take.clickSound()), false, "reverted");
  expectTrue(!(await toasts(page)).some((t) => t.startsWith("Click ripples failed")), "not the ripple text");
});

test("clip edits: three quick motion-blur clicks send at most two commands and keep the last value; sliders do not flood", async ({ page, url }) => {
  await openTakeOf(page, url, 10);
  await page.evaluate(() => T.sim.simulationHooks.delay("set_motion_blur", 100));
  await page.evaluate(async () => {
    E.clip.toggleMotionBlur();
    E.clip.toggleMotionBlur();
    E.clip.toggleMotionBlur();
    await new Promise((r) => setTimeout(r, 300));
    await E.take.settled();
  });
  const sent = await argsOf(page, "set_motion_blur");
  expectTrue(sent.length <= 2, `at most two: ${JSON.stringify(sent)}`);
  expectEqual([sent.at(-1).on, await page.evaluate(() => E.take.motionBlur())], [false, false], "the last click wins");

  await page.evaluate(() => E.clip.addZoomAt(2));
  await page.evaluate(() => E.take.settled());
  await page.evaluate(() => T.sim.simulationHooks.delay("update_zoom", 80));
  const shown = await page.evaluate(async () => {
    for (let a = 12; a <= 40; a++) E.clip.queueZoomEdit(0, E.take.zooms()[0].start, E.take.zooms()[0].end, a / 10);
    const shown = E.take.zooms()[0].amount;
    await new Promise((r) => setTimeout(r, 250));
    await E.take.settled();
    return shown;
  });
  const amounts = (await argsOf(page, "update_zoom")).map((a) => a.amount);
  expectEqual(shown, 4, "the mirror follows the slider at once");
  expectEqual([amounts.length, amounts.at(-1)], [2, 4], "the first and the newest value only");
  expectEqual(await page.evaluate(() => E.take.zooms()[0].amount), 4, "the core's answer holds the last value");
});

test("clip edits: skim idle toggles, frame preset fills in a backdrop, auto zoom with nothing found, filler cuts offered disabled", async ({ page, url }) => {
  await openTakeOf(page, url, 14);
  const got = await page.evaluate(async () => {
    const wait = async () => {
      await new Promise((r) => setTimeout(r, 50));
      await E.take.settled();
    };
    E.playback.setPlayhead(1);
    await E.clip.addSpeedAtPlayhead();
    E.clip.toggleSkim();
    const cleared = E.take.speed().length;
    await wait();
    const off = E.engine.status();
    E.clip.toggleSkim();
    await wait();
    const planned = [E.take.speed().length, E.engine.status()];

    E.clip.applyFramePreset("studio");
    const bgAtOnce = E.take.bgPreset();
    await wait();
    return { cleared, off, planned, bgAtOnce, frameStatus: E.engine.status() };
  });
  expectEqual(got.cleared, 0, "a hand-made region is cleared too");
  expectEqual(got.off, "Idle stretches back to normal speed", "clear status");
  expectEqual(got.planned, [2, "2 idle stretches will play at 3×"], "auto speed status");
  expectEqual(got.bgAtOnce, "graphite", "studio without a named backdrop shows graphite at once");
  expectEqual(got.frameStatus, "Frame: Studio", "frame status");
  expectEqual((await argsOf(page, "clear_speed")).length, 1, "one clear sent");

  await page.evaluate(() => T.sim.simulationHooks.answer("plan_zoom_auto", () => []));
  await page.evaluate(() => E.clip.planZoomAuto());
  expectEqual(await page.evaluate(() => E.engine.status()), "No click activity found to plan zooms from", "auto zoom none");
  expectTrue((await toasts(page)).includes("Auto-planned 0 zooms"), "the toast still counts 0");

  await page.evaluate(() => E.clip.planFillerCuts());
  expectEqual(await argsOf(page, "plan_filler_cuts"), [], "the filler planner the core lacks is never called");
});

test("zoom card: the fixed point shows its crosshair, the aim and feel buttons and the strength slider reach the core", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  // The demo's second zoom is aimed at (0.62, 0.4).
  await page.evaluate(async () => {
    E.playback.scrub(7);
    E.selection.setSelZoom(1);
    await E.take.settled();
    T.sim.simulationHooks.clearLog();
  });
  expectEqual(await page.locator(".focus-reticle").count(), 1, "crosshair shown for a fixed point");
  const card = page.locator('[data-card="zoom"]');
  await card.locator(".seg-btn", { hasText: "Snappy" }).click();
  await card.locator(".seg-btn", { hasText: "Slow" }).click();
  await card.locator(".seg-btn", { hasText: "Follow pointer" }).click();
  await page.evaluate(() => E.take.settled());
  expectEqual(await argsOf(page, "set_zoom_style"), [{ index: 1, style: "Snappy" }, { index: 1, style: "Slow" }], "feel");
  expectEqual(await argsOf(page, "set_zoom_focus"), [{ index: 1 }], "follow the pointer");
  expectEqual([await page.evaluate(() => E.clip.selZoomFocus()), await page.locator(".focus-reticle").count()], [null, 0], "no fixed point, no crosshair");
  await card.locator('input[type="range"]').fill("3");
  await page.evaluate(() => E.take.settled());
  expectEqual((await argsOf(page, "update_zoom")).map((a) => [a.index, a.amount]), [[1, 3]], "strength");
});

test("clip edits: every edit of the take's look asks for the stage's picture right after its command, before the frame is read back", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const EDITS = [
    ["set_frame_preset", () => E.clip.applyFramePreset("studio")],
    ["set_background_preset", () => E.clip.applyBackground("ocean")],
    ["set_frame_style", () => E.clip.applyFrameStyle({ padding: 0.12 })],
    ["set_background_custom", () => E.clip.applyBackgroundCustom("#30c040", "#102030", 90)],
    ["set_background_image", () => E.clip.chooseBackdropPicture()],
    ["set_cursor_style", () => E.clip.setCursorSize(2.5)],
    ["set_camera_overlay", () => E.clip.updateCamera({ size: 0.35 })],
    ["set_show_clicks", () => E.clip.toggleClicks()],
  ];
  const orders = {};
  for (const [command, edit] of EDITS) {
    orders[command] = await page.evaluate(async ([command, edit]) => {
      T.sim.simulationHooks.clearLog();
      // eslint-disable-next-line no-eval
      (0, eval)(`(${edit})`)();
      await new Promise((r) => setTimeout(r, 50));
      await E.take.settled();
      const names = T.sim.simulationHooks.log().map((e) => e.name);
      const at = names.indexOf(command);
      return names.slice(at, at + 2);
    }, [command, edit.toString()]);
  }
  for (const [command] of EDITS) expectEqual(orders[command], [command, "seek"], `${command}: the seek right after it`);
});

test("the status line: each action with words of its own says them, over whatever the line read before", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo&captions");
  await page.evaluate(() => {
    const h = T.sim.simulationHooks;
    h.answer("plan_zoom_auto", () => [{ start: 1, end: 2.6, amount: 1.8, mode: "Auto", style: "Smooth" }]);
    h.answer("plan_silence_cuts", () => ({ cuts: [{ start: 1, end: 2 }], added: 1 }));
    h.answer("plan_ai_cuts", () => ({ cuts: [], added: 0 }));
    h.answer("translate_captions", () => 3);
  });
  // Each row: what the user does (in the page), and the words the line reads after it.
  const ACTIONS = [
    ["E.clip.addZoomAt(2)", "Zoom added. Drag its edges to retime."],
    ["(E.selection.setSelZoom(0), E.clip.applyZoomFocus({ x: 0.3, y: 0.4 }))", "Zoom aimed at the crosshair"],
    ["(E.selection.setSelZoom(0), E.clip.applyZoomFocus(null))", "Zoom follows the pointer"],
    ["E.clip.planZoomAuto()", "Auto-planned 1 zoom at 1.8×. Ctrl+Z restores your manual zooms."],
    ["(E.playback.setPlayhead(3), E.clip.addSpeedAtPlayhead())", "Speed region added. Drag it to retime."],
    ["E.clip.toggleSkim()", "Idle stretches back to normal speed"],
    ["(E.playback.setPlayhead(5), E.clip.addCutAtPlayhead())", "Section cut. Drag the band to adjust."],
    ["E.clip.deleteSelectedCut()", "Section restored"],
    ["E.clip.planSilenceCuts()", "Cut 1 silent stretch"],
    ["E.clip.planAiCuts()", "The model found nothing worth cutting"],
    ["E.clip.applyCrop({ x: 0.1, y: 0.1, w: 0.8, h: 0.8 })", "Crop applied. Annotations kept their on-screen placement."],
    ["E.clip.applyCrop(null)", "Crop reset to full frame."],
    ['E.clip.applyFramePreset("subtle")', "Frame: Subtle"],
    ['E.clip.applyBackground("ocean")', "Backdrop: Ocean"],
    ["E.clip.chooseBackdropPicture()", "Backdrop: your picture"],
    ['E.clip.applyFramePreset("none")', "Frame removed. Edge to edge export."],
    ["E.clip.toggleClicks()", "Click ripples off"],
    ["E.clip.toggleClicks()", "Mouse clicks will ripple in the GIF"],
    ["E.clip.toggleClickSound()", "Click sounds on"],
    ["E.clip.toggleClickSound()", "Click sounds off"],
    ["E.clip.toggleKeys()", "Keystroke overlay off"],
    ["E.clip.toggleKeys()", "Shortcuts you pressed will show as chips (plain typing never does)"],
    ["E.clip.translateCaptions()", "Translated 3 cues"],
    ["E.take.doUndo()", "Undone"],
    ["E.take.doRedo()", "Redone"],
    ['(E.selection.setSelected({ kind: "text", id: E.take.anns().texts[0].id }), E.annotations.duplicateSelected())', "Duplicated. Drag the copy into place."],
    ['E.annotations.reorderSelected("forward")', "Brought forward"],
    ['E.annotations.reorderSelected("backward")', "Sent backward"],
    ['E.annotations.reorderSelected("front")', "Brought to front"],
    ['E.annotations.reorderSelected("back")', "Sent to back"],
    ["E.annotations.copySelected()", "Copied 1 annotation"],
    ["E.annotations.pasteClipboard()", "Pasted 1 annotation"],
    ["(E.annotations.selectCaption(E.captions.list()[0].id), E.annotations.deleteSelectedCaption())", "Caption deleted"],
  ];
  const got = [];
  for (const [action] of ACTIONS) {
    got.push(
      await page.evaluate(async (action) => {
        E.engine.setStatus("(before)");
        // eslint-disable-next-line no-eval
        await (0, eval)(action);
        // Switches and looks go through queues that answer after the call returns: up to 5 s.
        for (let i = 0; i < 200 && E.engine.status() === "(before)"; i++) {
          await new Promise((r) => setTimeout(r, 25));
          await E.take.settled();
        }
        return E.engine.status();
      }, action),
    );
  }
  expectEqual(
    ACTIONS.map(([action], i) => `${action} → ${got[i]}`),
    ACTIONS.map(([action, status]) => `${action} → ${status}`),
    "the status after each action",
  );
});
