import { test, expectEqual, expectTrue, waitInPage, openEditor } from "./support/registry.mjs";

const key = (page, init, target = "window") =>
  page.evaluate(([init, target]) => {
    const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    (target === "window" ? window : document.querySelector(target)).dispatchEvent(e);
    return e.defaultPrevented;
  }, [init, target]);

test("title bar, rail and status bar without a take: take actions disabled, take-only parts absent", async ({ page, url }) => {
  await openEditor(page, url);
  const got = await page.evaluate(() => ({
    disabled: [...document.querySelectorAll(".titlebar [data-kbd='Ctrl+Z'], .titlebar [data-kbd='Ctrl+Y'], .tb-export")].map((b) => b.disabled),
    absent: [".tb-name", ".tb-panels", ".workspace", ".sb-item [data-icon=film]"].map((s) => document.querySelector(s) === null),
    status: document.querySelector(".sb-status").getAttribute("aria-live"),
    fps: document.querySelector(".statusbar .sb-button").textContent,
    logo: (() => { const s = document.querySelector(".tb-brand svg"); return [s.getAttribute("viewBox"), s.getAttribute("width"), s.querySelector("path").getAttribute("stroke-width"), s.querySelector("circle").getAttribute("r"), s.querySelector("circle").getAttribute("fill")]; })(),
    maximize: document.querySelector(".tb-win[data-maximized]").dataset.maximized,
    controls: [...document.querySelectorAll(".tb-win")].map((b) => b.getAttribute("aria-label")),
  }));
  expectEqual(got.disabled, [true, true, true], "undo, redo and export disabled");
  expectEqual(got.absent, [true, true, true, true], "name field, panel toggles, workspace and length absent");
  expectEqual([got.status, got.fps], ["polite", "60 fps"], "status bar");
  expectEqual(got.logo, ["0 0 32 32", "18", "5", "4.6", "#e5484d"], "logo mark");
  expectEqual([got.maximize, got.controls], ["false", ["Minimize", "Maximize", "Close"]], "window controls");
  await page.click(".tb-menu >> text=File");
  const file = await page.evaluate(() => [...document.querySelectorAll(".menu .menu-item")].map((b) => [b.querySelector(".menu-label").textContent, b.disabled]));
  expectEqual(file.find((e) => e[0] === "Save project…")[1] && file.find((e) => e[0] === "Export GIF or MP4…")[1], true, "save and export disabled in the File menu");
  expectTrue(file.some((e) => e[0] === "Recover last session"), "recovery offered while the core has an interrupted take");
});

test("title bar with a take: five recents, the name field, the dirty dot, panel toggles; rail locking", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await page.evaluate(() => { for (let i = 1; i <= 7; i++) E.project.rememberRecent(`/home/me/Videos/take${i}.tarno`); });
  await page.click(".tb-menu >> text=File");
  const recents = await page.evaluate(() => {
    const items = [...document.querySelector(".menu").children];
    const at = items.findIndex((e) => e.textContent === "Recent");
    return items.slice(at + 1).filter((e) => e.classList.contains("menu-item")).map((e) => e.textContent).slice(0, 6);
  });
  expectEqual(recents, ["take7.tarno", "take6.tarno", "take5.tarno", "take4.tarno", "take3.tarno", "Settings…Ctrl+,"], "the first five recents");
  await page.keyboard.press("Escape");

  expectEqual(await page.inputValue(".tb-name"), "Untitled", "no name yet");
  await page.fill(".tb-name", "Launch demo");
  expectEqual(await page.evaluate(() => E.project.projectName()), "Launch demo", "typing names the project");
  await page.fill(".tb-name", "");
  await page.locator(".tb-name").press("Enter");
  expectEqual([await page.inputValue(".tb-name"), await page.evaluate(() => [E.project.projectName(), E.project.safeName()])], ["Untitled", ["", "tarno"]], "a blank name");

  expectEqual(await page.locator(".tb-dirty").count(), 0, "clean after loading");
  // The dot follows in a display frame of its own.
  const followed = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
  await page.evaluate(() => E.take.refreshClip());
  await followed();
  expectEqual(await page.locator(".tb-dirty").count(), 1, "dirty dot after a change");
  await page.evaluate(() => E.project.onSaveProject());
  await followed();
  expectEqual(await page.locator(".tb-dirty").count(), 0, "saving clears it");

  await page.click(".tb-panels [data-kbd='Ctrl+2']");
  expectEqual(await page.locator(".inspector").count(), 0, "the inspector toggle hides it");
  await page.keyboard.press("Control+2");
  expectEqual(await page.locator(".inspector").count(), 1, "Ctrl+2 shows it again");

  for (const id of ["select", "crop"]) await page.dblclick(`.rail-tool[data-tool=${id}]`);
  expectEqual(await page.evaluate(() => !!E.selection.cropEdit()), true, "crop opens the crop editor");
  await page.keyboard.press("Escape");
  await page.dblclick(".rail-tool[data-tool=arrow]");
  const rail = await page.evaluate(() => ({
    lock: E.selection.toolLock(),
    locked: [...document.querySelectorAll(".rail-tool.locked")].map((b) => b.dataset.tool),
    dots: document.querySelectorAll(".rail-lock").length,
    tip: document.querySelector(".rail-tool[data-tool=pen]").dataset.tip,
    pressed: [...document.querySelectorAll(".rail-tool[aria-pressed=true]")].map((b) => b.dataset.tool),
  }));
  expectEqual(rail, { lock: true, locked: ["arrow"], dots: 1, tip: "Drag to draw. Draw as many lines as you like. Double click to keep it armed.", pressed: ["arrow"] }, "only drawing tools lock");
  await page.click(".rail-collapse");
  expectEqual(await page.getAttribute(".rail-collapse", "aria-label"), "Show labels", "compact rail");
});

test("keys: Ctrl+Z in a field is the field's, Ctrl+S without a take only blocks the browser, Delete prefers the zoom", async ({ page, url }) => {
  await openEditor(page, url);
  expectEqual(await key(page, { key: "s", code: "KeyS", ctrlKey: true }), true, "Ctrl+S default prevented");
  expectEqual(await page.evaluate(() => T.sim.simulationHooks.log().some((e) => e.name === "save_project_bundle")), false, "nothing saved without a take");
  await page.evaluate(() => E.boot.openDemo());
  await page.evaluate(() => { const i = document.createElement("input"); i.id = "field"; document.body.append(i); });
  expectEqual(await key(page, { key: "z", code: "KeyZ", ctrlKey: true }, "#field"), false, "Ctrl+Z in a field left alone");
  expectEqual(await page.evaluate(() => T.sim.simulationHooks.log().some((e) => e.name === "undo")), false, "no undo sent");
  const routed = await page.evaluate(() => {
    const calls = [];
    E.clip.deleteSelectedZoom = () => calls.push("zoom");
    E.annotations.deleteSelection = () => calls.push("annotation");
    E.selection.setSelected({ kind: "box", id: 103 });
    E.selection.setSelZoom(0);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Delete", code: "Delete", bubbles: true }));
    E.selection.setSelZoom(null);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Delete", code: "Delete", bubbles: true }));
    return calls;
  });
  expectEqual(routed, ["zoom", "annotation"], "Delete with a zoom and an annotation selected deletes the zoom");
  const reload = await key(page, { key: "r", code: "KeyR", ctrlKey: true });
  expectEqual(reload, true, "the web view's reload is blocked");
});

test("keys: nothing reaches the take or opens a dialog while the recording overlay is up", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await page.evaluate(() => E.recording.setRecordPhase("active"));
  await key(page, { key: " ", code: "Space" });
  await key(page, { key: "z", code: "KeyZ", ctrlKey: true });
  await key(page, { key: "k", code: "KeyK", ctrlKey: true });
  await key(page, { key: "t", code: "KeyT" });
  const got = await page.evaluate(() => [E.playback.playing(), T.sim.simulationHooks.log().some((e) => e.name === "undo"), E.panels.showPalette(), E.selection.tool()]);
  expectEqual(got, [false, false, false, "select"], "playback, undo, palette and tools untouched");
  await page.evaluate(() => E.recording.setRecordPhase("idle"));
  await key(page, { key: "t", code: "KeyT" });
  expectEqual(await page.evaluate(() => E.selection.tool()), "text", "keys work again afterwards");
});

test("keys: a held key repeats only with the modifiers it went down with, and one held while the window was not the editor acts nowhere", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const speeds = () => page.evaluate(() => T.sim.simulationHooks.log().filter((e) => e.name === "add_speed").length);
  // Ctrl+Shift+X held, Ctrl and Shift let go first: the letter repeats bare.
  for (const k of ["Control", "Shift", "KeyX"]) await page.keyboard.down(k);
  await page.keyboard.up("Shift");
  await page.keyboard.up("Control");
  await page.keyboard.down("KeyX");
  await page.keyboard.down("KeyX");
  await page.keyboard.up("KeyX");
  expectEqual(await speeds(), 0, "the bare repeats of a letter held with Ctrl and Shift add no speed region");
  // Held while the recording layer was up, repeating once the editor is back.
  await page.evaluate(() => E.recording.setRecordPhase("active"));
  await page.keyboard.down("KeyT");
  await page.evaluate(() => E.recording.setRecordPhase("idle"));
  await page.keyboard.down("KeyT");
  await page.keyboard.up("KeyT");
  expectEqual(await page.evaluate(() => E.selection.tool()), "select", "a key held across the take picks no tool");
  await page.keyboard.press("KeyX");
  await page.keyboard.press("KeyT");
  await waitInPage(page, () => T.sim.simulationHooks.log().some((e) => e.name === "add_speed"));
  expectEqual([await speeds(), await page.evaluate(() => E.selection.tool())], [1, "text"], "pressed afresh, both keys act");
});

test("texts from the user, files and the core show as text, never as markup", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  // No slash in it: the recent entry is named by the folder's last path segment.
  const markup = '<img src=x onerror="window.pwned=1"><b>bold<b>';
  await page.evaluate((m) => {
    E.project.setProjectName(m);
    E.project.rememberRecent(`/home/me/${m}.tarno`);
    T.sim.simulationHooks.fail("open_project_bundle", `cannot open ${m}`, 1);
  }, markup);
  await page.evaluate(() => E.project.openRecent("/elsewhere/x.tarno").catch(() => {}));
  await page.click(".tb-menu >> text=File");
  const got = await page.evaluate(() => ({
    name: document.querySelector(".tb-name").value,
    recent: [...document.querySelectorAll(".menu .menu-label")].map((l) => l.textContent).find((t) => t.includes("onerror")),
    status: document.querySelector(".sb-text").textContent,
    toast: document.querySelector(".toast.error .toast-text").textContent,
    injected: document.querySelectorAll("img[src=x]").length + [...document.querySelectorAll("b")].filter((b) => b.textContent === "bold").length,
    pwned: window.pwned ?? null,
  }));
  expectEqual(got.name, markup, "project name field");
  expectEqual(got.recent, `${markup}.tarno`, "recent entry");
  expectEqual(got.status, `Open failed: cannot open ${markup}`, "status line");
  expectEqual(got.toast, `Could not open project: cannot open ${markup}`, "toast");
  expectEqual([got.injected, got.pwned], [0, null], "no element made from the texts");
});

test("the recents picture covers what a redaction mask hides", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const got = await page.evaluate(async () => {
    await T.invokeCommand("add_mask", { x: 0.2, y: 0.3, w: 0.3, h: 0.2, t: 5 });
    await E.take.refresh();
    await E.playback.scrub(5);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const sample = async (src, fx, fy) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      const cv = document.createElement("canvas");
      cv.width = img.width;
      cv.height = img.height;
      const ctx = cv.getContext("2d");
      ctx.drawImage(img, 0, 0);
      return [...ctx.getImageData(Math.round(fx * img.width), Math.round(fy * img.height), 1, 1).data].slice(0, 3);
    };
    await E.project.onSaveProject();
    const thumb = E.project.recents()[0].thumb;
    const stage = E.refs.el.canvas.toDataURL("image/png");
    return { size: await new Promise((r) => { const i = new Image(); i.onload = () => r([i.width, i.height]); i.src = thumb; }), inMask: await sample(thumb, 0.35, 0.4), outside: await sample(thumb, 0.6, 0.4), stageUnder: await sample(stage, 0.35, 0.4) };
  });
  expectEqual(got.size, [168, 94], "thumbnail size");
  expectTrue(got.stageUnder[0] > 200, `the stage picture itself shows the window there: ${got.stageUnder}`);
  expectTrue(got.inMask.every((v) => v < 40), `masked area is covered: ${got.inMask}`);
  expectTrue(got.outside[0] > 200, `the rest stays visible: ${got.outside}`);
});
