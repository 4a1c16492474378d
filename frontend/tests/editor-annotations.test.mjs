// Annotation actions and stage editing, driven through the page (real pointer events on the overlay)
// against the simulated core. Demo take at 1.5 s: text 101 at (0.2, 0.18), arrow 102 from
// (0.24, 0.34) to (0.42, 0.52); box 103 {0.52, 0.3, 0.24, 0.16} shows 4.6-8.2 s, stroke 104 8.4-11.2 s.
import { test, expectEqual, expectTrue, waitInPage, openEditor, callsOf, argsOf, clearLog, frames } from "./support/registry.mjs";


async function at(page, t) {
  await page.evaluate((t) => E.playback.scrub(t), t);
  await page.evaluate(() => E.take.settled());
}

/** The page point of a normalised stage point. */
async function point(page, p) {
  const box = await page.locator(".overlay").boundingBox();
  return { x: box.x + p.x * box.width, y: box.y + p.y * box.height };
}

/** A press at `from`, moves to `to`, a frame for the gesture to follow, the release. */
async function drag(page, from, to, { steps = 6, modifiers = [] } = {}) {
  const a = await point(page, from);
  const b = await point(page, to);
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps });
  await frames(page);
  await page.mouse.up();
  for (const m of modifiers) await page.keyboard.up(m);
  await page.evaluate(() => E.take.settled());
  await frames(page);
}

async function click(page, p, modifiers = []) {
  const a = await point(page, p);
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(a.x, a.y);
  for (const m of modifiers) await page.keyboard.up(m);
  await frames(page);
}

const selection = (page) => page.evaluate(() => ({ primary: E.selection.selected(), extra: [...E.selection.selExtra()] }));
const toasts = (page) => page.evaluate(() => [...document.querySelectorAll(".toast-text")].map((t) => t.textContent));
const round = (v) => Math.round(v * 1000) / 1000;

test("annotation edits: one key sends its first and then its newest value, other keys still go out in order, one seek per batch, a failure reloads", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await at(page, 1.5);
  await page.evaluate(() => E.selection.setSelected({ kind: "arrow", id: 102 }));
  await page.evaluate(() => T.sim.simulationHooks.delay("set_annotation_opacity", 120));
  await clearLog(page);
  const local = await page.evaluate(async () => {
    for (let a = 1; a >= 0.2; a -= 0.1) E.annotations.setOpacity(Math.round(a * 100) / 100);
    const shown = E.annotations.selectedColor().a;
    await E.annotations.editsIdle();
    return shown;
  });
  expectEqual(local, 0.2, "the mirror shows the newest value at once");
  expectEqual((await argsOf(page, "set_annotation_opacity")).map((a) => a.a), [1, 0.2], "the first value, then only the last one waiting");
  expectEqual((await callsOf(page, "seek")).length, 2, "one seek per batch");

  // Two items: both colour edits go out, in the order they were made.
  await page.evaluate(() => T.sim.simulationHooks.delay("set_annotation_color", 80));
  await clearLog(page);
  await page.evaluate(async () => {
    E.annotations.setColor("#ff0000");
    E.selection.setSelected({ kind: "text", id: 101 });
    E.annotations.setColor("#00ff00");
    await E.annotations.editsIdle();
  });
  expectEqual((await argsOf(page, "set_annotation_color")).map((a) => [a.id, a.g]), [[102, 0], [101, 1]], "both keys in order");

  // A failed edit reloads the core's record and says so; the next edit still runs.
  await page.evaluate(() => T.sim.simulationHooks.fail("update_text", "text refused", 1));
  const failed = await page.evaluate(async () => {
    E.annotations.editFontSize(0.12);
    E.annotations.editTextStyle({ italic: true });
    await E.annotations.editsIdle();
    return [E.annotations.selectedText().font_size, E.annotations.selectedText().italic];
  });
  expectEqual(failed, [0.05, true], "the failed size is taken back, the style after it landed");
  expectEqual(await toasts(page), ["Edit failed: text refused"], "the failure notice");
});

test("annotation selection: shift-click adds and promotes, delete sends one tagged step per multi-delete, a failed delete says so and keeps the rest", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await page.evaluate(() => T.invokeCommand("add_box", { x: 0.6, y: 0.6, w: 0.2, h: 0.2, t: 1 }).then(() => E.take.refresh()));
  await at(page, 1.5);
  await click(page, { x: 0.22, y: 0.2 });
  await click(page, { x: 0.33, y: 0.43 }, ["Shift"]);
  await click(page, { x: 0.7, y: 0.7 }, ["Shift"]);
  expectEqual(await selection(page), { primary: { kind: "box", id: 201 }, extra: ["text:101", "arrow:102"] }, "each shift-click makes the new item primary");
  expectEqual(await page.evaluate(() => document.querySelector(".inspector .tab-badge")?.textContent ?? null), "3", "the Selection tab counts them");
  await click(page, { x: 0.7, y: 0.7 }, ["Shift"]);
  expectEqual(await selection(page), { primary: { kind: "text", id: 101 }, extra: ["arrow:102"] }, "shift-click on the primary promotes the oldest extra");
  await click(page, { x: 0.33, y: 0.43 }, ["Shift"]);
  expectEqual(await selection(page), { primary: { kind: "text", id: 101 }, extra: [] }, "shift-click on an extra drops it");

  await page.evaluate(() => E.selection.setSelected(null));
  for (const p of [{ x: 0.22, y: 0.2 }, { x: 0.33, y: 0.43 }]) await click(page, p, ["Shift"]);
  await clearLog(page);
  await page.keyboard.press("Delete");
  await page.evaluate(() => E.take.settled());
  expectEqual(await argsOf(page, "delete_annotation"), [{ id: 102, tag: "multidel:1" }, { id: 101, tag: "multidel:1" }], "one tag for the step");
  await page.evaluate(() => E.take.refresh());
  await page.evaluate(async () => {
    const ids = [await T.invokeCommand("add_text", { text: "a", x: 0.1, y: 0.6, t: 1 }), await T.invokeCommand("add_text", { text: "b", x: 0.3, y: 0.6, t: 1 })];
    await E.take.refresh();
    E.selection.setSelected({ kind: "text", id: ids[0] });
    E.selection.setSelExtra(new Set([`text:${ids[1]}`, "box:201"]));
  });
  await page.evaluate(() => T.sim.simulationHooks.fail("delete_annotation", "locked", 1));
  await clearLog(page);
  await page.evaluate(() => E.annotations.deleteSelection());
  expectEqual((await argsOf(page, "delete_annotation")).map((a) => a.tag), ["multidel:2"], "the next multi-delete counts on, and stops at the failure");
  expectEqual(await toasts(page), ["Delete failed: locked"], "a failed delete says so");
  expectEqual((await selection(page)).extra.length, 2, "the selection stays");
});

test("annotation clipboard: a text still being added copies nothing, duplicate waits for its real id, paste selects what it made", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await at(page, 1.5);
  await page.evaluate(() => T.sim.simulationHooks.delay("add_text", 2000));
  await page.evaluate(() => E.selection.pickTool("text"));
  await click(page, { x: 0.5, y: 0.7 });
  await waitInPage(page, () => document.activeElement?.classList.contains("text-edit"));
  await page.keyboard.press("Escape"); // leaves the in-place editor; the text is new, so it goes again
  await waitInPage(page, () => T.sim.simulationHooks.log().some((e) => e.name === "delete_annotation" && e.ok));
  await page.evaluate(() => E.take.settled().then(() => E.take.refresh()));
  expectEqual(await page.evaluate(() => E.take.anns().texts.length), 1, "Escape on a text just placed deletes it");

  await page.evaluate(() => E.selection.pickTool("text"));
  await click(page, { x: 0.5, y: 0.7 });
  const temp = await page.evaluate(() => {
    document.activeElement.blur();
    return [E.selection.selected().id < 0, E.annotations.copySelected(), E.selection.clipboard().length];
  });
  expectEqual(temp, [true, false, 0], "a temporary id copies nothing");
  await clearLog(page);
  await page.evaluate(() => E.annotations.duplicateSelected());
  const real = await page.evaluate(() => E.take.anns().texts.map((t) => t.id));
  expectEqual(await argsOf(page, "duplicate_annotation"), [{ id: real[1] }], "the duplicate went to the real id");
  expectEqual(await page.evaluate(() => [E.selection.selected(), E.engine.status()]), [{ kind: "text", id: real[2] }, "Duplicated. Drag the copy into place."], "the copy is selected");

  await page.evaluate(() => {
    E.selection.setSelected({ kind: "text", id: 101 });
    E.selection.setSelExtra(new Set(["arrow:102"]));
  });
  await page.keyboard.press("Control+c");
  expectEqual(await page.evaluate(() => [E.selection.clipboard().map((i) => `${i.kind}:${i.id}`), E.engine.status()]), [["text:101", "arrow:102"], "Copied 2 annotations"], "copied both");
  await at(page, 6);
  await page.keyboard.press("Control+v");
  await page.evaluate(() => E.take.settled());
  const pasted = await page.evaluate(() => [E.selection.selected(), [...E.selection.selExtra()], E.engine.status(), E.stage.recordOf("text", E.selection.selected().id).range.start]);
  expectEqual(pasted.slice(0, 3), [{ kind: "text", id: real[2] + 1 }, [`arrow:${real[2] + 2}`], "Pasted 2 annotations"], "the first pasted is primary, the second extra");
  expectEqual(round(pasted[3]), 6, "pasted at the playhead");
});

test("placing a text: the core's defaults from the start, the id swapped on answer, a failed add taken back with a notice", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await at(page, 2);
  await page.evaluate(() => T.sim.simulationHooks.delay("add_text", 1500));
  await page.evaluate(() => E.selection.pickTool("text"));
  await click(page, { x: 0.5, y: 0.5 });
  const placed = await page.evaluate(() => {
    const { id, ...record } = E.take.anns().texts.at(-1);
    return { id, record, tool: E.selection.tool(), editing: E.selection.editingText() };
  });
  expectTrue(placed.id < 0 && placed.editing === placed.id, `a temporary id, typed in place at once: ${JSON.stringify(placed)}`);
  expectEqual(placed.tool, "select", "back to select");
  await waitInPage(page, () => document.activeElement?.classList.contains("text-edit"));
  await page.keyboard.type("Hello");
  await page.keyboard.press("Enter");
  await waitInPage(page, () => T.sim.simulationHooks.core().take.texts.at(-1)?.text === "Hello");
  await page.evaluate(async () => {
    await E.take.settled();
    await E.annotations.editsIdle();
    await E.take.refresh();
  });
  const stored = await page.evaluate(() => {
    const { id, ...record } = E.take.anns().texts.at(-1);
    return { id, record, selected: E.selection.selected() };
  });
  expectEqual(stored.record, { ...placed.record, text: "Hello" }, "nothing but the text changed when the core answered");
  expectEqual(stored.selected, { kind: "text", id: stored.id }, "the selection follows the real id");
  expectTrue(stored.id > 0, "a real id");

  await page.evaluate(() => T.sim.simulationHooks.fail("add_text", "no take", 1));
  await page.evaluate(() => E.selection.pickTool("text"));
  await click(page, { x: 0.3, y: 0.8 });
  await page.evaluate(() => E.take.settled());
  await frames(page);
  expectEqual(await page.evaluate(() => [E.take.anns().texts.length, E.selection.selected(), E.selection.editingText()]), [2, null, null], "the failed text is gone");
  expectEqual(await toasts(page), ["Could not add text: no take"], "and the notice says why");
});

test("create gestures: each drawing tool sends its command from the drag, tiny drags add nothing, zoom amounts, the pen smooths and stays", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await at(page, 2);
  const cases = [
    ["arrow", "add_arrow", (a) => [a.fx, a.fy, a.tx, a.ty]],
    ["shape", "add_box", (a) => [a.x, a.y, a.w, a.h]],
    ["highlight", "add_highlighter", (a) => [a.x, a.y, a.w, a.h]],
    ["mask", "add_mask", (a) => [a.x, a.y, a.w, a.h]],
    ["spotlight", "add_spotlight", (a) => [a.x, a.y, a.w, a.h]],
  ];
  for (const [tool, command, shape] of cases) {
    await clearLog(page);
    await page.evaluate((t) => E.selection.pickTool(t), tool);
    await drag(page, { x: 0.7, y: 0.8 }, { x: 0.6, y: 0.6 });
    const sent = await argsOf(page, command);
    const expected = tool === "arrow" ? [0.7, 0.8, 0.6, 0.6] : [0.6, 0.6, 0.1, 0.2];
    expectEqual(sent.map((a) => shape(a).map((v) => Math.round(v * 100) / 100)), [expected], `${tool} sends its geometry`);
    expectEqual(sent[0].t, 2, `${tool} at the playhead`);
    const after = await page.evaluate(() => [E.selection.tool(), E.selection.selected()?.kind]);
    expectEqual(after, ["select", tool === "arrow" ? "arrow" : "box"], `${tool}: the new one selected, back to select`);
  }
  // Tiny drags add nothing; the tool lock keeps the tool.
  await clearLog(page);
  await page.evaluate(() => E.selection.lockTool("shape"));
  await drag(page, { x: 0.3, y: 0.3 }, { x: 0.305, y: 0.5 });
  await page.evaluate(() => E.selection.lockTool("arrow"));
  await drag(page, { x: 0.3, y: 0.3 }, { x: 0.305, y: 0.305 });
  expectEqual([(await callsOf(page, "add_box")).length, (await callsOf(page, "add_arrow")).length, await page.evaluate(() => E.selection.tool())], [0, 0, "arrow"], "no tiny shapes; the lock holds");
  await page.evaluate(() => E.selection.setToolLock(false));

  // Zoom: a click uses the strength; a drag across half the stage zooms 2×.
  for (const [to, amount] of [[{ x: 0.4, y: 0.4 }, 1.8], [{ x: 0.9, y: 0.6 }, 2]]) {
    await clearLog(page);
    // The zoom added before is selected and shows its focus crosshair right there, which would take the press.
    await page.evaluate(() => (E.selection.setSelZoom(null), E.selection.pickTool("zoom")));
    await drag(page, { x: 0.4, y: 0.4 }, to, { steps: 2 });
    const [sent] = await argsOf(page, "add_zoom_aimed");
    expectEqual(Math.round(sent.amount * 100) / 100, amount, `zoom amount for a drag to ${JSON.stringify(to)}`);
    expectEqual(await page.evaluate(() => [E.selection.selZoom() !== null, E.selection.tool(), E.engine.status()]), [true, "select", `Zoom ${amount.toFixed(1)}× added. Drag its ends on the timeline to retime it.`], "the zoom selected");
  }

  // Pen: a zig-zag drawn with many samples is smoothed and thinned; the ends stay; the tool stays.
  await clearLog(page);
  await page.evaluate(() => E.selection.pickTool("pen"));
  const a = await point(page, { x: 0.2, y: 0.6 });
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  for (let i = 1; i <= 40; i++) {
    const p = await point(page, { x: 0.2 + i * 0.01, y: 0.6 + (i % 2 ? 0.004 : -0.004) });
    await page.mouse.move(p.x, p.y);
  }
  await page.mouse.up();
  await page.evaluate(() => E.take.settled());
  const [stroke] = await argsOf(page, "add_stroke");
  const xs = stroke.points.map((p) => p[0]);
  expectEqual([round(stroke.points[0][0]), round(stroke.points.at(-1)[0])], [0.2, 0.6], "first and last point kept");
  expectTrue(stroke.points.length < 20, `the wiggle is smoothed away: ${stroke.points.length} points`);
  expectTrue(xs.every((x, i) => i === 0 || x >= xs[i - 1]), "in order");
  expectEqual([stroke.thickness, stroke.color], [0.006, { r: 0.95, g: 0.25, b: 0.25, a: 1 }], "the pen look");
  expectEqual(await page.evaluate(() => [E.selection.tool(), E.selection.selected()]), ["pen", null], "the pen stays, nothing selected");

  // One press without a move sends its press and release points.
  await clearLog(page);
  await click(page, { x: 0.5, y: 0.9 });
  await page.evaluate(() => E.take.settled());
  expectEqual((await argsOf(page, "add_stroke"))[0].points.map((p) => p.map(round)), [[0.5, 0.9], [0.5, 0.9]], "a dot");
});

test("stage gestures: hit only in time, move with snapping and a group, resize that flips, a failed move cleared with a notice, nudges", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  // The pixel tolerances below are for the stage of a window whose timeline is collapsed.
  await page.evaluate(() => T.layoutFlags.timelineOpen.set(false));
  await at(page, 5);
  // The box 103 {0.52, 0.3, 0.24, 0.16}: its centre to near the stage's centre snaps to 0.5.
  await clearLog(page);
  await drag(page, { x: 0.6, y: 0.35 }, { x: 0.5 - 0.12 + 0.08 + 0.004, y: 0.42 });
  const [moved] = await argsOf(page, "update_box");
  expectEqual([round(moved.x + moved.w / 2), round(moved.w), round(moved.h)], [0.5, 0.24, 0.16], "the centre snapped, size kept");
  expectEqual(await page.evaluate(() => [E.selection.snapX(), E.selection.snapY(), E.selection.drag()]), [null, null, null], "snap lines gone after release");

  // Resize past the opposite corner flips.
  await clearLog(page);
  const box = await page.evaluate(() => E.stage.recordOf("box", 103).rect);
  await drag(page, { x: box.x + box.w, y: box.y + box.h }, { x: box.x - 0.1, y: box.y - 0.05 });
  const [flipped] = await argsOf(page, "update_box");
  expectEqual([flipped.x, flipped.y, flipped.w, flipped.h].map((v) => Math.round(v * 100) / 100), [Math.round((box.x - 0.1) * 100) / 100, Math.round((box.y - 0.05) * 100) / 100, 0.1, 0.05], "flipped over the old corner");

  // A ghost is drawn but not hit: the text 101 (0.6-4.4 s) selected at 5 s.
  await page.evaluate(() => E.selection.setSelected({ kind: "text", id: 101 }));
  await frames(page);
  await click(page, { x: 0.22, y: 0.2 });
  expectEqual(await page.evaluate(() => E.selection.selected()), null, "a click on a ghost selects nothing");

  // Group move at 1.5 s: text and arrow move by the same offset; the arrow stops at the edge alone.
  await at(page, 1.5);
  await page.evaluate(() => {
    E.selection.setSelected({ kind: "arrow", id: 102 });
    E.selection.setSelExtra(new Set(["text:101"]));
  });
  await clearLog(page);
  await drag(page, { x: 0.33, y: 0.43 }, { x: 0.33 - 0.1, y: 0.43 + 0.1 });
  const [arrow] = await argsOf(page, "update_arrow");
  const [text] = await argsOf(page, "update_text");
  expectEqual([arrow.fx, arrow.fy, arrow.tx, arrow.ty].map((v) => Math.round(v * 100) / 100), [0.14, 0.44, 0.32, 0.62], "the arrow moved");
  expectEqual([text.x, text.y].map((v) => Math.round(v * 100) / 100), [0.1, 0.28], "the text moved with it");

  // A failed move is not left half done: the gesture ends, the core's place comes back, a notice.
  await page.evaluate(() => E.selection.setSelected({ kind: "arrow", id: 102 }));
  await page.evaluate(() => T.sim.simulationHooks.fail("update_arrow", "moved away", 1));
  const before = await page.evaluate(() => E.stage.recordOf("arrow", 102).from);
  await drag(page, { x: 0.23, y: 0.53 }, { x: 0.4, y: 0.7 });
  expectEqual(await page.evaluate(() => [E.selection.drag(), E.stage.recordOf("arrow", 102).from]), [null, before], "the gesture is cleared and the arrow where the core has it");
  expectEqual(await toasts(page), ["Move failed: moved away"], "the notice");

  // Nudges: each key press sends its own command at once.
  await clearLog(page);
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Shift+ArrowDown");
  await page.evaluate(() => E.take.settled());
  const nudges = (await argsOf(page, "update_arrow")).map((a) => [a.fx, a.fy].map((v) => Math.round(v * 1000) / 1000));
  expectEqual(nudges, [[round(before[0] + 0.005), round(before[1])], [round(before[0] + 0.005), round(before[1] + 0.02)]], "0.005 and 0.02 with Shift");
});

test("typing in place: double-click opens the editor, Escape restores the old text, spaces delete it, Enter ends", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await at(page, 1.5);
  const open = async () => {
    const p = await point(page, { x: 0.22, y: 0.2 });
    await page.mouse.dblclick(p.x, p.y);
    await waitInPage(page, () => document.activeElement?.classList.contains("text-edit"));
  };
  await open();
  await page.keyboard.type("Typed");
  await page.keyboard.press("Escape");
  await page.evaluate(async () => {
    await E.take.settled();
    await E.annotations.editsIdle();
  });
  expectEqual(await page.evaluate(() => [E.selection.editingText(), E.stage.recordOf("text", 101).text]), [null, "Click here first"], "Escape puts the text back");
  const restore = (await argsOf(page, "update_text")).at(-1);
  expectEqual(restore, { id: 101, text: "Click here first" }, "and sends it back");

  await open();
  await page.keyboard.type("Line one");
  await page.keyboard.press("Shift+Enter");
  await page.keyboard.type("two");
  await page.keyboard.press("Enter");
  await page.evaluate(async () => {
    await E.annotations.editsIdle();
    await E.take.settled();
  });
  expectEqual(await page.evaluate(() => T.sim.simulationHooks.core().take.texts[0].text), "Line one\ntwo", "Enter ends, Shift+Enter made a line");

  await open();
  await page.keyboard.type("   ");
  await page.keyboard.press("Enter");
  await page.evaluate(async () => {
    await E.annotations.editsIdle();
    await E.take.settled();
  });
  expectEqual(await page.evaluate(() => [E.take.anns().texts.length, E.selection.selected()]), [0, null], "only spaces: the text is deleted");
});

test("redaction masks: black is a filled box, pixelate and blur are drawn from the picture under them", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await at(page, 2);
  const ids = await page.evaluate(async () => {
    const add = (x) => T.invokeCommand("add_mask", { x, y: 0.3, w: 0.25, h: 0.3, t: 1.5 });
    const ids = [await add(0.05), await add(0.375), await add(0.7)];
    await T.invokeCommand("set_mask_style", { id: ids[1], style: "pixelate" });
    await T.invokeCommand("set_mask_style", { id: ids[2], style: "blur" });
    await E.take.refresh();
    return ids;
  });
  await frames(page, 4);
  const looks = await page.evaluate((ids) => {
    const runs = (el) => {
      const ctx = el.getContext("2d");
      const row = ctx.getImageData(0, Math.floor(el.height / 2), el.width, 1).data;
      let n = 1;
      for (let i = 4; i < row.length; i += 4) if (row[i] !== row[i - 4] || row[i + 1] !== row[i - 3] || row[i + 2] !== row[i - 2]) n++;
      return { width: el.width, runs: n };
    };
    return ids.map((id) => {
      const rect = document.querySelector(`.ann-box[data-id="${id}"] rect`);
      const canvas = document.querySelector(`.mask-preview[data-id="${id}"]`);
      return { fill: rect.getAttribute("fill"), preview: canvas ? { style: canvas.dataset.style, ...runs(canvas) } : null };
    });
  }, ids);
  expectEqual(looks[0], { fill: "rgba(10, 10, 13, 1)", preview: null }, "black: a filled box");
  expectEqual([looks[1].fill, looks[1].preview.style, looks[2].fill, looks[2].preview.style], ["none", "Pixelate", "none", "Blur"], "the other two are previews");
  // 14-pixel cells of the 1920-wide source on the 960-wide picture: at most one colour per 7 pixels.
  expectTrue(looks[1].preview.runs > 1 && looks[1].preview.runs <= Math.ceil(looks[1].preview.width / 7) + 1, `pixelate cells: ${JSON.stringify(looks[1].preview)}`);
  expectTrue(looks[2].preview.runs > 3, `blur shows the picture, not a flat fill: ${JSON.stringify(looks[2].preview)}`);
});
