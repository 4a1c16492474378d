// The inspector: the scrub field, the tabs following the selection, the resizer and the Selection
// tab's cards, against the simulated core's demo take.
import { test, expectEqual, expectTrue, waitInPage, openEditor, callsOf, argsOf } from "./support/registry.mjs";

const settle = (page) => page.evaluate(async () => {
  await E.annotations.editsIdle();
  await E.take.settled();
});
// The tab follows a change of the selection in a display frame of its own.
const followed = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));

test("scrub field: shown text, typed entries, snapping", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const got = await page.evaluate(() => [
    T.scrubText(1.2, { step: 0.05, suffix: "s" }),
    T.scrubText(0.006, { step: 0.001, displayScale: 100, suffix: "%" }),
    T.scrubText(null, { step: 0.05 }),
    T.scrubText(3, { step: 1 }),
    T.parseScrubEntry("1,5s", { step: 0.05, min: 0, max: 20 }),
    T.parseScrubEntry("1,5s", { step: 0.05, min: 0, max: 10 }),
    T.parseScrubEntry("s", { step: 0.05, min: 0, max: 20 }),
    T.parseScrubEntry("4.5%", { step: 0.005, min: 0.02, max: 0.2, displayScale: 100 }),
    T.snapScrub(0.1 + 0.2, { step: 0.05, min: 0, max: 1 }),
  ]);
  expectEqual(got, ["1.20s", "0.6%", "-", "3", 15, 10, null, 0.045, 0.3], "display, parsing and snapping");
});

test("scrub field in the inspector: a 2 px drag types, Shift and Ctrl scale a drag, nothing is sent before release, keys step", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await page.evaluate(() => E.playback.scrub(1.5));
  await page.evaluate(() => E.selection.setSelected({ kind: "text", id: 101 }));
  const appears = page.getByRole("spinbutton", { name: "Appears", exact: true });
  await appears.waitFor();
  const box = await appears.boundingBox();
  const y = box.y + box.height / 2;
  const x = box.x + box.width / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 2, y);
  await page.mouse.up();
  await waitInPage(page, () => document.activeElement?.classList.contains("scrub-input"));
  expectEqual(await page.evaluate(() => document.activeElement.value), "0.60", "a tiny drag opens text entry with the number");
  await page.keyboard.press("Escape");

  const dragBy = async (modifier) => {
    await page.evaluate(() => T.sim.simulationHooks.clearLog());
    if (modifier) await page.keyboard.down(modifier);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 20, y, { steps: 4 });
    const before = (await callsOf(page, "update_annotation_range")).length;
    await page.mouse.up();
    if (modifier) await page.keyboard.up(modifier);
    await settle(page);
    const sent = await argsOf(page, "update_annotation_range");
    await page.evaluate(() => T.invokeCommand("undo", {}).then(() => E.take.refresh()));
    return [before, sent.map((a) => Math.round(a.start * 100) / 100)];
  };
  // 14.4 s over 320 px: 0.045 s per pixel from 0.6 s.
  expectEqual(await dragBy(null), [0, [1.5]], "plain: 20 px is 0.9 s, sent on release only");
  expectEqual(await dragBy("Shift"), [0, [7.8]], "Shift: eight times as far");
  expectEqual(await dragBy("Control"), [0, [0.75]], "Ctrl: 0.15 times as far");

  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  await appears.focus();
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Shift+ArrowUp");
  await settle(page);
  expectEqual((await argsOf(page, "update_annotation_range")).map((a) => Math.round(a.start * 100) / 100), [0.65, 1.15], "a step, ten steps");
  await page.keyboard.press("7");
  expectEqual(await page.evaluate(() => [document.activeElement.className, document.activeElement.value]), ["scrub-input", "7"], "a digit opens entry with it");
  await page.keyboard.press("Enter");
  await settle(page);
  expectEqual((await argsOf(page, "update_annotation_range")).at(-1).start, 7, "typed and committed");
});

test("inspector panel: the tab follows the selection and the tool, a hand-picked tab holds, the resizer's limits", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const tab = () => page.evaluate(() => document.querySelector('.insp-tab[aria-selected="true"]').textContent);
  const card = () => page.evaluate(() => document.querySelector(".sel-inspector [data-card]")?.dataset.card ?? null);
  expectEqual(await tab(), "Clip", "nothing selected: Clip");
  await page.evaluate(() => E.selection.setSelected({ kind: "arrow", id: 102 }));
  await followed(page);
  expectEqual([await tab(), await card()], ["Selection", "annotation"], "an annotation: Selection");
  await page.click('.insp-tab:text("Clip")');
  expectEqual(await tab(), "Clip", "picked by hand");
  await page.evaluate(() => E.selection.setSelected(null));
  await followed(page);
  expectEqual(await tab(), "Clip", "cleared: Clip");
  await page.evaluate(() => E.selection.pickTool("pen"));
  await followed(page);
  expectEqual([await tab(), await card()], ["Selection", "pen"], "the pen's card");
  await page.evaluate(() => E.selection.pickTool("arrow"));
  expectEqual(await card(), "tool", "another tool's card");
  await page.evaluate(() => E.selection.pickTool("select"));
  await followed(page);
  await page.click('.insp-tab:text("Selection")');
  expectEqual(await card(), "empty", "the empty state");

  const handle = await page.locator(".insp-resizer").boundingBox();
  await page.mouse.move(handle.x + 4, handle.y + 100);
  await page.mouse.down();
  await page.mouse.move(100, handle.y + 100, { steps: 3 });
  await page.mouse.up();
  const wide = await page.evaluate(() => [T.layoutFlags.inspectorW(), Math.round(document.querySelector(".inspector").getBoundingClientRect().width), document.body.classList.contains("resizing-x")]);
  expectEqual([wide[0], Math.abs(wide[1] - 1100 * 0.36) <= 3, wide[2]], [520, true, false], `520 at most, and 36 % of the window on top: ${wide}`);
  await page.dblclick(".insp-resizer");
  expectEqual(await page.evaluate(() => T.layoutFlags.inspectorW()), 312, "double-click resets");
});

test("selection cards: fill hides the stroke field, masks have no colour, marker restyles in three steps, typing coalesces, two selected is the multi card", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await page.evaluate(() => E.playback.scrub(5));
  await page.evaluate(() => E.selection.setSelected({ kind: "box", id: 103 }));
  await followed(page);
  const has = (name) => page.getByRole("spinbutton", { name, exact: true }).count();
  expectEqual([await page.evaluate(() => document.querySelector(".title-main").textContent), await has("Stroke")], ["Highlight", 0], "a filled highlight has no stroke width");
  await page.click('.seg-btn:text("Outline")');
  await settle(page);
  expectEqual([await has("Stroke"), await page.evaluate(() => document.querySelector(".title-main").textContent)], [1, "Box"], "outline brings it back");

  const mask = await page.evaluate(async () => {
    const id = await T.invokeCommand("add_mask", { x: 0.1, y: 0.6, w: 0.2, h: 0.2, t: 5 });
    await E.take.refresh();
    E.selection.setSelected({ kind: "box", id });
    return id;
  });
  expectEqual(await page.evaluate(() => [document.querySelector(".title-main").textContent, !!document.querySelector('[data-sect="ann-color"]'), !!document.querySelector('[data-sect="ann-mask"]')]), ["Hide", false, true], "a mask: no colour, the cover choice");
  await page.click('.seg-btn:text("Pixelate")');
  await settle(page);
  expectEqual(await argsOf(page, "set_mask_style"), [{ id: mask, style: "pixelate" }], "the style word in lower case");

  await page.evaluate(() => E.playback.scrub(9));
  await page.evaluate(() => E.selection.setSelected({ kind: "stroke", id: 104 }));
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  await page.click('[data-sect="ann-stroke"] .seg-btn:text("Marker")');
  await settle(page);
  const order = (await page.evaluate(() => T.sim.simulationHooks.log().map((e) => e.name))).filter((n) => n.startsWith("set_annotation"));
  expectEqual(order, ["set_annotation_color", "set_annotation_opacity", "set_annotation_style"], "colour, opacity, style");
  expectEqual(await page.evaluate(() => [E.annotations.selectedStroke().color.a, E.annotations.selectedStroke().thickness, document.querySelector(".title-main").textContent]), [0.45, 0.024, "Marker"], "the marker look");

  await page.evaluate(() => E.playback.scrub(1.5));
  await page.evaluate(() => E.selection.setSelected({ kind: "text", id: 101 }));
  await page.evaluate(() => T.sim.simulationHooks.delay("update_text", 400));
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  await page.click(".ann-textfield");
  await page.keyboard.press("Control+a");
  await page.keyboard.type("Quick brown fox");
  await settle(page);
  const sent = await argsOf(page, "update_text");
  expectTrue(sent.length < 8 && sent.at(-1).text === "Quick brown fox", `typing is coalesced: ${JSON.stringify(sent)}`);
  expectEqual(await page.evaluate(() => T.sim.simulationHooks.core().take.texts[0].text), "Quick brown fox", "the last text is stored");

  await page.evaluate(() => E.selection.setSelExtra(new Set(["arrow:102"])));
  expectEqual(await page.evaluate(() => [document.querySelector(".sel-inspector [data-card]").dataset.card, document.querySelector(".sel-card .btn.danger").textContent]), ["multi", "Delete 2 annotations"], "the multi card");
});

test("screens: the stage and the Selection tab with each kind of annotation selected", async ({ page, url, shotsDir }) => {
  await openEditor(page, url, "?mock&demo");
  const ids = await page.evaluate(async () => {
    const t = 5;
    const add = (name, args) => T.invokeCommand(name, { ...args, t });
    const ids = {
      box: await add("add_box", { x: 0.06, y: 0.1, w: 0.2, h: 0.18 }),
      ellipse: await add("add_ellipse", { x: 0.3, y: 0.1, w: 0.16, h: 0.18 }),
      spotlight: await add("add_spotlight", { x: 0.55, y: 0.55, w: 0.2, h: 0.2 }),
      mask: await add("add_mask", { x: 0.06, y: 0.62, w: 0.2, h: 0.14 }),
      pixelate: await add("add_mask", { x: 0.3, y: 0.62, w: 0.2, h: 0.14 }),
      text: await add("add_text", { text: "<b>not bold</b> & kept as text", x: 0.3, y: 0.4 }),
      arrow: await add("add_arrow", { fx: 0.8, fy: 0.15, tx: 0.62, ty: 0.3 }),
      stroke: await add("add_stroke", { points: [[0.8, 0.5], [0.85, 0.42], [0.9, 0.5], [0.95, 0.42]], color: { r: 1, g: 0.86, b: 0.18, a: 0.45 }, thickness: 0.024 }),
    };
    await T.invokeCommand("set_mask_style", { id: ids.pixelate, style: "pixelate" });
    await E.take.refresh();
    await E.playback.scrub(5.5);
    return ids;
  });
  expectEqual(await page.evaluate(() => [document.querySelectorAll(".ann-text b").length, [...document.querySelectorAll(".ann-text tspan")].map((s) => s.textContent).join("")]), [0, "<b>not bold</b> & kept as text"], "a text with markup stays text");
  for (const [name, id] of Object.entries({ ...ids, highlight: 103 })) {
    const kind = { text: "text", arrow: "arrow", stroke: "stroke" }[name] ?? "box";
    await page.evaluate(([kind, id]) => E.selection.setSelected({ kind, id }), [kind, id]);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({ path: `${shotsDir}/selected-${name}.png` });
  }
  await page.evaluate(() => E.selection.setSelected(null));
  await page.evaluate(() => E.selection.pickTool("pen"));
  await page.screenshot({ path: `${shotsDir}/selected-none-pen-tool.png` });
});
