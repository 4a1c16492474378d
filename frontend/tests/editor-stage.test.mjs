import { test, expectEqual, expectTrue, waitInPage, openEditor } from "./support/registry.mjs";
import { createRequire } from "node:module";

const { PNG } = createRequire(import.meta.url)("playwright-core/lib/utilsBundle");

const frame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

test("stage: annotations in view by time, ghosts with handles, one-decimal stroke paths, the edited text left out", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await page.evaluate(() => E.playback.scrub(1.5));
  await frame(page);
  const at15 = await page.evaluate(() => ({
    groups: [...document.querySelectorAll(".overlay .ann")].map((g) => `${g.classList[1]}:${g.dataset.id}`),
    text: document.querySelector(".ann-text tspan").textContent,
    plate: !!document.querySelector(".text-plate"),
    heads: document.querySelectorAll(".ann-arrow polygon").length,
  }));
  expectEqual(at15, { groups: ["ann-arrow:102", "ann-text:101"], text: "Click here first", plate: true, heads: 1 }, "at 1.5 s the text and the arrow show");

  const ghost = await page.evaluate(async () => {
    E.selection.setSelected({ kind: "stroke", id: 104 });
    await new Promise((r) => requestAnimationFrame(r));
    const g = document.querySelector('.ann-stroke[data-id="104"]');
    const d = g.querySelector(".pen-stroke").getAttribute("d");
    return { opacity: g.getAttribute("opacity"), handles: g.querySelectorAll(".handle").length, outline: !!g.querySelector(".sel-outline"), oneDecimal: d.split(/[ML ]+/).filter(Boolean).every((n) => /^-?\d+(\.\d)?$/.test(n)) };
  });
  expectEqual(ghost, { opacity: "0.35", handles: 4, outline: true, oneDecimal: true }, "a selected stroke outside its time");

  const editing = await page.evaluate(async () => {
    E.selection.setSelected(null);
    E.selection.setEditingText(101);
    await new Promise((r) => requestAnimationFrame(r));
    const area = document.querySelector("textarea.text-edit");
    return { drawn: !!document.querySelector('.ann-text'), area: [area.getAttribute("aria-label"), area.value, document.activeElement === area] };
  });
  expectEqual(editing, { drawn: false, area: ["Label text", "Click here first", true] }, "the edited text is the text area only");

  const dot = await page.evaluate(async () => {
    E.selection.setEditingText(null);
    const id = await T.invokeCommand("add_stroke", { points: [[0.5, 0.5]], color: { r: 1, g: 0, b: 0, a: 1 }, thickness: 0.01, t: 1.5 });
    await E.take.refresh();
    await new Promise((r) => requestAnimationFrame(r));
    const d = document.querySelector(`.ann-stroke[data-id="${id}"] .pen-stroke`).getAttribute("d");
    const [x1, y1, x2, y2] = d.match(/-?[\d.]+/g).map(Number);
    return [Math.round((x2 - x1) * 100) / 100, y2 - y1, document.querySelector(`.ann-stroke[data-id="${id}"] .pen-stroke`).getAttribute("stroke-linecap")];
  });
  expectEqual(dot, [0.01, 0, "round"], "a one-point stroke is a tiny round segment");
});

test("stage: safe areas only on a vertical frame, guides, the tool hint, and the crop editor hiding the overlay", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const layers = () => page.evaluate(() => ({
    toggle: !!document.querySelector(".stage-safe-toggle"),
    zones: document.querySelectorAll(".stage-safe").length,
    guides: document.querySelectorAll(".stage-guides .guide").length,
    hint: document.querySelector(".stage-hint span")?.textContent ?? null,
    overlayHidden: document.querySelector(".overlay").classList.contains("hidden"),
  }));
  await page.evaluate(() => T.layoutFlags.safeArea.set(true));
  expectEqual(await layers(), { toggle: false, zones: 0, guides: 0, hint: null, overlayHidden: false }, "16:9: no safe areas whatever the flag");
  await page.evaluate(() => T.invokeCommand("set_canvas_aspect", { aspect: "Vertical" }));
  await waitInPage(page, () => Math.abs(E.take.frameAspect() - 9 / 16) < 0.02);
  expectEqual(await layers(), { toggle: true, zones: 2, guides: 0, hint: null, overlayHidden: false }, "9:16 follows the flag");
  await page.click(".stage-safe-toggle");
  await page.keyboard.press("g");
  await page.evaluate(() => E.selection.pickTool("zoom"));
  expectEqual(await layers(), { toggle: true, zones: 0, guides: 6, hint: "Drag a box over what to zoom into, or click a spot. It starts at the playhead.", overlayHidden: false }, "toggle off, guides on, zoom hint");
  expectEqual(await page.getAttribute(".overlay", "class"), "overlay tool-zoom", "zoom cursor class");
  await page.evaluate(() => E.selection.setCropEdit({ prevCrop: null, prevFrame: "subtle" }));
  expectEqual(await layers(), { toggle: false, zones: 0, guides: 0, hint: null, overlayHidden: true }, "the crop editor hides the rest");
});

test("stage: the rubber band of a zoom gesture shows the aimed box and its amount", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const got = await page.evaluate(async () => {
    E.selection.setDrag({ mode: "create-zoom", start: { x: 0.2, y: 0.2 }, cur: { x: 0.7, y: 0.4 } });
    await new Promise((r) => requestAnimationFrame(r));
    const r = document.querySelector(".zoom-draft rect");
    const { w, h } = E.stage.stage();
    return { label: document.querySelector(".zoom-draft text").textContent, width: Math.round((Number(r.getAttribute("width")) / w) * 1000) / 1000, height: Math.round((Number(r.getAttribute("height")) / h) * 1000) / 1000 };
  });
  expectEqual(got, { label: "2.0×", width: 0.5, height: 0.5 }, "a drag half the width wide zooms 2×");
});

test("stage shadow: the picture laid around the stage looks like the box shadow it stands for, in every theme", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await waitInPage(page, () => document.querySelector(".stage.shadow-picture"));
  expectEqual(
    await page.evaluate(() => T.stageShadow.outerShadows("0 1px 0 #ffffff08 inset, 0 8px 24px rgba(20, 20, 28, 0.06), 0 0 0 1px #000")),
    [{ x: 0, y: 8, blur: 24, spread: 0, color: "rgba(20, 20, 28, 0.06)" }, { x: 0, y: 0, blur: 0, spread: 1, color: "#000" }],
    "outer shadows only, colours with commas",
  );
  // Two stage-like boxes on the panel colour, 540 px apart: the drawn shadow and the picture.
  await page.evaluate(() => {
    const layer = document.createElement("div");
    layer.id = "shadow-test";
    layer.style.cssText = "position:fixed;inset:0;z-index:99999;background:var(--panel-2)";
    for (const [i, css] of ["box-shadow:var(--shadow-stage)", "border-image:var(--stage-shadow-picture)"].entries()) {
      const box = document.createElement("div");
      box.style.cssText = `position:absolute;left:${130 + i * 540}px;top:130px;width:280px;height:270px;border-radius:var(--r-md);background:var(--stage-a);${css}`;
      layer.append(box);
    }
    document.body.append(layer);
  });
  for (const theme of await page.evaluate(() => T.THEMES.map((t) => t.id))) {
    await page.evaluate((id) => document.documentElement.setAttribute("data-theme", id), theme);
    await frame(page);
    const shots = [];
    for (const x of [0, 540]) shots.push(PNG.sync.read(await page.screenshot({ clip: { x, y: 20, width: 540, height: 560 } })));
    let worst = 0;
    let total = 0;
    for (let i = 0; i < shots[0].data.length; i += 4)
      for (let k = 0; k < 3; k++) {
        const d = Math.abs(shots[0].data[i + k] - shots[1].data[i + k]);
        worst = Math.max(worst, d);
        total += d;
      }
    const mean = total / (shots[0].data.length * 0.75);
    expectTrue(worst <= 3 && mean < 0.05, `${theme}: the picture differs from the drawn shadow by at most ${worst} levels, ${mean.toFixed(3)} on average`);
  }
});

test("stage: a text typed in place keeps its field and its words when a list asked for before its add answers after it", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const got = await page.evaluate(async () => {
    const hooks = T.sim.simulationHooks;
    let answerList;
    const held = new Promise((r) => (answerList = r));
    // The list as it is before the text is added, answered only once the add has been.
    await E.playback.scrub(1);
    const before = await T.invokeCommand("list_annotations", {});
    hooks.answer("list_annotations", async () => {
      hooks.answer("list_annotations", null);
      await held;
      return before;
    });
    const late = E.take.refresh();
    E.stage.placeText({ x: 0.3, y: 0.3 });
    window.dispatchEvent(new PointerEvent("pointerup"));
    await new Promise((r) => requestAnimationFrame(r));
    const area = document.querySelector("textarea.text-edit");
    area.value = "typed";
    area.dispatchEvent(new InputEvent("input", { bubbles: true }));
    while (!(E.selection.editingText() > 0)) await new Promise((r) => setTimeout(r, 10));
    answerList();
    await late;
    await E.annotations.editsIdle();
    await new Promise((r) => requestAnimationFrame(r));
    const now = document.querySelector("textarea.text-edit");
    return { editing: E.selection.editingText() > 0, sameField: now === area, focused: document.activeElement === area, text: E.stage.editingTextAnn()?.text ?? null };
  });
  expectEqual(got, { editing: true, sameField: true, focused: true, text: "typed" }, "the field stays open with what was typed");
});

test("stage cover for the program's own picture: floating layers and dialogs as holes, dialog backdrops as one veil, anything in the stage hands it back", async ({ page, url }) => {
  await openEditor(page, url, "?mock&nowelcome");
  const cover = () =>
    page.evaluate(() => {
      const { holes, veil } = T.stage.stageCover(document.getElementById("probe-stage"));
      const round = (v) => Math.round(v * 1000) / 1000;
      return { holes: holes && holes.map((h) => [h.x, h.y, h.width, h.height, h.radius]), veil: veil && [veil.r, veil.g, veil.b, veil.a].map(round) };
    });
  await page.evaluate(() => {
    const add = (html) => document.body.insertAdjacentHTML("beforeend", html);
    add(`<div id="probe-stage" style="position:fixed;left:100px;top:100px;width:400px;height:200px"><div class="stage-clip"><svg class="overlay"></svg></div></div>`);
    // A notice crossing the stage's top edge, a menu beside it.
    add(`<div class="toast" style="position:fixed;left:200px;top:80px;width:100px;height:40px;border-radius:8px;animation:none;padding:0;min-height:0"></div>`);
    add(`<div class="menu" style="position:fixed;left:600px;top:100px;width:50px;height:50px"></div>`);
  });
  expectEqual(await cover(), { holes: [[200, 80, 100, 40, 8]], veil: null }, "the notice that crosses is a hole, the menu beside is not");

  // Two dialogs' backdrops, one over the other, and the top one's dialog.
  await page.evaluate(() => {
    document.body.insertAdjacentHTML("beforeend", `<div class="modal-backdrop" style="position:fixed;inset:0;background:rgba(0,0,0,0.5);animation:none"></div>`);
    document.body.insertAdjacentHTML("beforeend", `<div class="modal-backdrop" style="position:fixed;inset:0;background:rgba(255,0,0,0.5);opacity:0.5;animation:none"><div class="dialog" style="position:fixed;left:150px;top:150px;width:100px;height:60px;border-radius:12px;animation:none"></div></div>`);
  });
  // Black at a half, then red at a quarter over it: alpha 0.625, red 0.25 / 0.625.
  expectEqual(await cover(), { holes: [[200, 80, 100, 40, 8], [150, 150, 100, 60, 12]], veil: [0.4, 0, 0, 0.625] }, "the dialog a hole, the backdrops one colour");
  expectEqual(
    await page.evaluate(() => [T.stage.cssColour("rgb(255, 0, 51)"), T.stage.cssColour("color(srgb 1 0 0.2 / 0.5)"), T.stage.cssColour("color(display-p3 1 0 0)"), T.stage.cssColour("transparent"), T.stage.veilOf([])]),
    [[1, 0, 0.2, 1], [1, 0, 0.2, 0.5], [0, 0, 0, 0], [0, 0, 0, 0], null],
    "colours",
  );

  // Something of the page's own in the stage: the page paints the picture.
  await page.evaluate(() => document.querySelector("#probe-stage svg.overlay").insertAdjacentHTML("beforeend", `<g class="ann"></g>`));
  expectEqual(await cover(), { holes: null, veil: null }, "an annotation in the stage");
});
