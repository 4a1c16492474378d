// The crop editor: its rectangle rules, opening and closing against the simulated core's demo take,
// the pointer gestures on the handles and the keys.
import { test, expectEqual, expectTrue, waitInPage, openEditor, callsOf } from "./support/registry.mjs";

const round = (r) => r && Object.fromEntries(Object.entries(r).map(([k, v]) => [k, Math.round(v * 1e5) / 1e5]));
const settle = (page) => page.evaluate(() => E.take.settled());
/** The commands the page sent since the log was cleared, but seeks. */
// Seeks, the waveform's read of the take's sound (it can land late on a loaded machine) and the
// autosave of edits made before (its timer can come round meanwhile) change nothing.
const READS = ["seek", "audio_track", "persist_edits"];
const sentBesidesSeek = (page) => page.evaluate((reads) => T.sim.simulationHooks.log().filter((e) => !reads.includes(e.name)).map((e) => e.name), READS);

test("crop rules: centred crops, fitting a lock, resizing limits and locks, the size label, cursors", async ({ page, url }) => {
  await openEditor(page, url, "?mock&nowelcome");
  const got = await page.evaluate(() => {
    const { centeredCrop, fitCropToLock, resizeCrop, moveCrop, cropSizeLabel, handleCursor, isFullFrame } = T.crop;
    const wide = 16 / 9;
    const full = { x: 0, y: 0, w: 1, h: 1 };
    return {
      square: centeredCrop(1, wide),
      wider: centeredCrop(21 / 9, wide),
      tall: fitCropToLock({ x: 0.5, y: 0, w: 0.5, h: 1 }, 9 / 16, wide),
      tallAtEdge: fitCropToLock({ x: 0, y: 0.6, w: 0.3, h: 0.4 }, 9 / 16, wide),
      leftPastRight: resizeCrop({ x: 0.2, y: 0.2, w: 0.5, h: 0.5 }, -1, 0, 0.9, 0, null, wide),
      topPastBottom: resizeCrop({ x: 0.2, y: 0.2, w: 0.5, h: 0.5 }, 0, -1, 0, 0.9, null, wide),
      rightPastEdge: resizeCrop({ x: 0.2, y: 0.2, w: 0.5, h: 0.5 }, 1, 1, 0.9, 0.9, null, wide),
      squareRight: resizeCrop({ x: 0.1, y: 0.1, w: 0.3375, h: 0.6 }, 1, 0, 0.05, 0, 1, wide),
      squareTooLow: resizeCrop({ x: 0.1, y: 0.1, w: 0.3375, h: 0.6 }, 1, 0, 0.3, 0, 1, wide),
      squareTop: resizeCrop({ x: 0.1, y: 0.3, w: 0.3375, h: 0.6 }, 0, -1, 0, -0.2, 1, wide),
      moved: moveCrop({ x: 0.5, y: 0.5, w: 0.4, h: 0.4 }, 0.5, -0.8),
      label: cropSizeLabel({ x: 0.22, y: 0, w: 0.5625, h: 1 }, wide),
      cursors: [[0, -1], [-1, 0], [-1, -1], [1, -1]].map(([hx, hy]) => handleCursor(hx, hy)),
      full: [isFullFrame({ x: 0.001, y: 0.001, w: 0.998, h: 0.998 }), isFullFrame({ x: 0.003, y: 0, w: 0.997, h: 1 }), isFullFrame(full)],
    };
  });
  expectEqual(round(got.square), { x: 0.21875, y: 0, w: 0.5625, h: 1 }, "1:1 on 16:9");
  expectEqual(round(got.wider), { x: 0, y: 0.11905, w: 1, h: 0.7619 }, "a ratio wider than the picture uses the whole width");
  expectEqual(round(got.tall), { x: 0.5918, y: 0, w: 0.31641, h: 1 }, "9:16 fits full height around the old centre");
  expectEqual(round(got.tallAtEdge), { x: 0, y: 0.05185, w: 0.3, h: 0.94815 }, "and is kept inside the picture");
  expectEqual(round(got.leftPastRight), { x: 0.65, y: 0.2, w: 0.05, h: 0.5 }, "the left edge stops 0.05 before the right");
  expectEqual(round(got.topPastBottom), { x: 0.2, y: 0.65, w: 0.5, h: 0.05 }, "the top edge stops 0.05 above the bottom");
  expectEqual(round(got.rightPastEdge), { x: 0.2, y: 0.2, w: 0.8, h: 0.8 }, "the far edges stop at the picture");
  expectEqual(round(got.squareRight), { x: 0.1, y: 0.1, w: 0.3875, h: 0.68889 }, "1:1: the right handle grows the height so output pixels stay square");
  expectEqual(got.squareTooLow, null, "a locked drag that pushes the bottom out of the picture is ignored");
  expectEqual(round(got.squareTop), { x: 0.1, y: 0.1, w: 0.45, h: 0.8 }, "1:1: the top handle sets the width from the height");
  expectEqual(round(got.moved), { x: 0.6, y: 0, w: 0.4, h: 0.4 }, "moving keeps the size inside the picture");
  expectEqual(got.label, "56% × 100% · 1.00:1", "the size label");
  expectEqual(got.cursors, ["ns-resize", "ew-resize", "nwse-resize", "nesw-resize"], "handle cursors");
  expectEqual(got.full, [true, false, true], "what counts as the full frame");
});

test("crop editor: opening and cancelling changes nothing (frame style, crop, annotations, history), and the stage shows the whole recording meanwhile", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  // A custom frame no preset matches, and a crop on a square canvas, whose picture is on the stage:
  // the composed picture's shape does not tell the recording's.
  await page.evaluate(async () => {
    await E.take.send("set_frame_style", { padding: 0.1, cornerRadius: 0.05, shadow: 0.4, shadowBlur: 0.02 });
    await E.take.send("set_canvas_aspect", { aspect: "Square" });
    await E.take.send("set_crop", { x: 0.1, y: 0.1, w: 0.5, h: 0.8 });
    await E.take.refreshClip();
    await E.take.refresh();
    E.playback.pushSeek(E.playback.playhead());
  });
  await waitInPage(page, () => Math.abs(E.take.frameAspect() - 1) < 0.01);
  // The shape the editor opens in, before any picture of the whole recording came.
  expectEqual(await page.evaluate(() => Math.round(E.crop.sourceAspect() * 1000) / 1000), 1.778, "the recording's shape under a square canvas");
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  const before = await page.evaluate(() => ({
    undo: T.sim.simulationHooks.core().undoStack.length,
    take: JSON.stringify(T.sim.simulationHooks.core().take),
  }));
  await page.keyboard.press("r");
  await waitInPage(page, () => document.querySelector(".stage-wrap.cropping .crop-rect") !== null);
  const open = await page.evaluate(() => ({
    edit: E.selection.cropEdit(),
    draft: E.selection.cropDraft(),
    overlay: document.querySelector(".overlay").classList.contains("hidden"),
    bar: [...document.querySelectorAll(".crop-bar button")].map((b) => b.textContent),
    aspect: Math.round(E.take.frameAspect() * 1000) / 1000,
  }));
  expectEqual(open.edit, { prevCrop: { x: 0.1, y: 0.1, w: 0.5, h: 0.8 }, prevFrame: "studio" }, "what the editor remembers");
  expectEqual(open.draft, { x: 0.1, y: 0.1, w: 0.5, h: 0.8 }, "the rectangle starts at the crop");
  expectEqual([open.overlay, open.aspect], [true, 1.778], "annotations hidden, the stage takes the recording's shape");
  expectEqual(open.bar, ["Free", "16:9", "4:3", "1:1", "4:5", "9:16", "Reset", "Cancel", "Apply crop"], "the bar");
  await waitInPage(page, () => T.sim.simulationHooks.log().some((e) => e.name === "seek" && e.args.whole === true));

  await page.click('.crop-bar button:text("Cancel")');
  await settle(page);
  await waitInPage(page, () => !document.querySelector(".stage-wrap.cropping"));
  const after = await page.evaluate(() => ({
    undo: T.sim.simulationHooks.core().undoStack.length,
    take: JSON.stringify(T.sim.simulationHooks.core().take),
    lastSeek: T.sim.simulationHooks.log().filter((e) => e.name === "seek").at(-1).args,
  }));
  expectEqual(await sentBesidesSeek(page), [], "nothing but seeks was sent");
  expectEqual(after.undo, before.undo, "no undo step");
  expectTrue(after.take === before.take, "the take is as it was, its frame style and crop too");
  expectEqual(after.lastSeek.whole, undefined, "the stage is back to the composed picture");

  // Applying the untouched rectangle sends nothing either.
  await page.keyboard.press("r");
  await waitInPage(page, () => E.selection.cropEdit() !== null);
  await page.keyboard.press("Enter");
  await settle(page);
  expectEqual([await sentBesidesSeek(page), await page.evaluate(() => E.selection.cropEdit())], [[], null], "Enter applies the unchanged crop: nothing to send");
});

test("crop editor: applying sends one crop, the near-full rectangle removes it, the untouched full frame sends nothing", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const run = (draft) =>
    page.evaluate(async (draft) => {
      T.sim.simulationHooks.clearLog();
      const undo = T.sim.simulationHooks.core().undoStack.length;
      E.crop.beginCropEdit();
      if (draft) E.selection.setCropDraft(draft);
      await E.crop.finishCropEdit(true);
      await E.take.settled();
      const sent = T.sim.simulationHooks.log().filter((e) => e.name === "set_crop").map((e) => e.args);
      return { sent, crop: E.take.crop(), steps: T.sim.simulationHooks.core().undoStack.length - undo };
    }, draft);
  expectEqual(await run(null), { sent: [], crop: null, steps: 0 }, "the untouched full frame on a take without crop");
  expectEqual(await run({ x: 0.2, y: 0.1, w: 0.5, h: 0.6 }), { sent: [{ x: 0.2, y: 0.1, w: 0.5, h: 0.6 }], crop: { x: 0.2, y: 0.1, w: 0.5, h: 0.6 }, steps: 1 }, "a rectangle: one step");
  const removed = await run({ x: 0.001, y: 0.001, w: 0.998, h: 0.998 });
  expectEqual([removed.sent, removed.crop], [[{}], null], "nearly the full frame removes the crop");
  const lists = await page.evaluate(() => T.sim.simulationHooks.log().map((e) => e.name));
  expectTrue(lists.includes("list_annotations"), `the annotations are read back after a crop: ${lists}`);
});

test("crop editor gestures: handles stop short of the opposite edge, a locked drag keeps the ratio, the lock is kept for the next opening", async ({ page, url, shotsDir }) => {
  await openEditor(page, url, "?mock&demo");
  await page.evaluate(() => E.crop.beginCropEdit());
  await waitInPage(page, () => document.querySelector(".crop-rect") !== null);
  const stage = await page.locator(".stage").boundingBox();
  // A few pixels inside the rectangle: handles on the picture's edge are half outside the stage.
  const handleAt = async (hx, hy) => {
    const b = await page.locator(`.crop-handle[data-handle="${hx},${hy}"]`).boundingBox();
    return { x: b.x + b.width / 2 - hx * 3, y: b.y + b.height / 2 - hy * 3 };
  };
  const drag = async (from, to) => {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await page.mouse.up();
  };
  const left = await handleAt(-1, 0);
  await drag(left, { x: stage.x + stage.width + 40, y: left.y });
  expectEqual(round(await page.evaluate(() => E.selection.cropDraft())), { x: 0.95, y: 0, w: 0.05, h: 1 }, "the left handle stops 0.05 before the right edge");

  await page.click('.crop-bar button:text("Reset")');
  await page.click('.crop-lock:text("1:1")');
  expectEqual(round(await page.evaluate(() => E.selection.cropDraft())), { x: 0.21875, y: 0, w: 0.5625, h: 1 }, "1:1 fitted at once");
  // The rectangle itself moves; its size stays.
  const mid = { x: stage.x + stage.width / 2, y: stage.y + stage.height / 2 };
  await drag(mid, { x: mid.x - stage.width * 0.1, y: mid.y });
  const moved = round(await page.evaluate(() => E.selection.cropDraft()));
  expectTrue(Math.abs(moved.x - 0.11875) < 0.003 && moved.w === 0.5625 && moved.h === 1, `moved by a tenth: ${JSON.stringify(moved)}`);
  // Shrinking with the bottom-right corner keeps the output square.
  const corner = await handleAt(1, 1);
  await drag(corner, { x: corner.x - stage.width * 0.2, y: corner.y });
  const square = await page.evaluate(() => {
    const r = E.selection.cropDraft();
    return Math.round(((r.w * E.take.frameAspect()) / r.h) * 1000) / 1000;
  });
  expectEqual(square, 1, "still square");
  const label = await page.textContent(".crop-size");
  expectTrue(label.endsWith("· 1.00:1"), `the size label follows: ${label}`);
  await page.screenshot({ path: `${shotsDir}/crop-editor.png` });

  await page.keyboard.press("Escape");
  await waitInPage(page, () => E.selection.cropEdit() === null);
  await page.evaluate(() => E.crop.beginCropEdit());
  await waitInPage(page, () => document.querySelector(".crop-lock.on") !== null);
  expectEqual(await page.textContent(".crop-lock.on"), "1:1", "the lock is kept for the next opening");
});
