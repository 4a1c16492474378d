import { test, expectEqual, expectTrue, freezeClock, waitInPage, openEditor, callsOf } from "./support/registry.mjs";

test("the mirror follows the core, unchanged annotations keep their identity, failed reads keep the mirror", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const got = await page.evaluate(async () => {
    const before = E.take.anns();
    await T.invokeCommand("update_box", { id: 103, x: 0.5, y: 0.3, w: 0.24, h: 0.16 });
    await E.take.refresh();
    const after = E.take.anns();
    const kept = [after.texts[0] === before.texts[0], after.arrows[0] === before.arrows[0], after.strokes[0] === before.strokes[0]];
    const replaced = after.highlights[0] !== before.highlights[0] && after.highlights[0].rect.x === 0.5;
    const mirror = [E.playback.duration(), E.take.zooms().length, E.take.speed(), E.take.cuts(), E.take.framePreset(), E.take.bgPreset(), E.take.crop(), E.audio.tracks().map((t) => t.kind), E.take.cameraOverlay().shape];
    // A core that leaves optional fields out: the documented defaults apply.
    T.sim.simulationHooks.answer("clip_state", () => ({ duration: 3, trim: null, speed_regions: [], cuts: [], zooms: [], show_clicks: false, show_keys: false, crop: null, frame_preset: "none", background_preset: null }));
    await E.take.refreshClip();
    const defaults = [E.take.clickSound(), E.take.motionBlur(), E.take.pointerCaptured(), E.take.cursorStyle(), E.take.cameraOverlay(), E.take.frameInfo(), E.audio.tracks()];
    T.sim.simulationHooks.answer("clip_state", null);
    T.sim.simulationHooks.fail("clip_state", "boom", 1);
    T.sim.simulationHooks.fail("list_annotations", "boom", 1);
    const anns = E.take.anns();
    await E.take.refreshClip();
    await E.take.refresh();
    return { kept, replaced, mirror, defaults, failedKept: E.take.anns() === anns && E.take.zooms().length === 0 };
  });
  expectEqual(got.kept, [true, true, true], "unchanged records are the same objects");
  expectTrue(got.replaced, "the changed record is replaced");
  expectEqual(got.mirror, [14.4, 2, [{ start: 9.8, end: 11.6, factor: 3 }], [{ start: 12.6, end: 13.4 }], "subtle", "graphite", null, ["mic", "system"], "circle"], "mirror of clip_state");
  expectEqual(got.defaults, [false, true, true, null, null, null, []], "defaults for absent fields");
  expectTrue(got.failedKept, "failed refreshes keep the mirror");
});

test("autosave: every 8 s only after an edit, never while recording, again after an edit made during a persist", async ({ page, url }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&demo");
  await freezeClock(page);
  const persists = async () => (await callsOf(page, "persist_edits")).length;
  const edit = () => page.evaluate(async () => {
    await E.take.send("add_cut", { start: 1, end: 1.5 });
    await E.take.refreshClip();
  });

  await page.clock.runFor(8000);
  expectEqual(await persists(), 0, "a freshly loaded take is not persisted");
  await edit();
  await page.clock.runFor(8000);
  expectEqual(await persists(), 1, "one persist at the tick after an edit");
  await page.clock.runFor(16000);
  expectEqual(await persists(), 1, "nothing more without edits");

  await page.evaluate(() => E.recording.setRecordPhase("active"));
  await edit();
  await page.clock.runFor(16000);
  expectEqual(await persists(), 1, "no persist while recording");
  await page.evaluate(() => E.recording.setRecordPhase("idle"));
  await page.clock.runFor(8000);
  expectEqual(await persists(), 2, "the edit made while recording is persisted after it");

  // A persist held in flight while another edit comes in.
  await page.evaluate(() => T.sim.simulationHooks.answer("persist_edits", () => new Promise((r) => (window.releasePersist = r))));
  await edit();
  await page.clock.runFor(8000);
  expectEqual(await persists(), 3, "the persist is on its way");
  const noted = await page.evaluate(() => E.take.editGeneration);
  await edit();
  await page.evaluate(() => {
    T.sim.simulationHooks.answer("persist_edits", null);
    window.releasePersist(null);
  });
  await waitInPage(page, (g) => E.take.persistedGeneration === g, noted);
  expectTrue(await page.evaluate(() => E.take.persistedGeneration !== E.take.editGeneration), "the later edit is not counted as persisted");
  await page.clock.runFor(8000);
  expectEqual(await persists(), 4, "the next tick persists again");
  await waitInPage(page, () => E.take.persistedGeneration === E.take.editGeneration);
  await page.clock.runFor(8000);
  expectEqual(await persists(), 4, "then it is quiet");
});

test("undo and redo: statuses, nothing without a take, failures, and every edit around them in order", async ({ page, url }) => {
  await page.clock.install();
  await openEditor(page, url, "?mock&nowelcome");
  await freezeClock(page);
  await page.evaluate(() => E.take.doUndo());
  expectEqual((await callsOf(page, "undo")).length, 0, "no undo without a take");
  await page.evaluate(() => E.boot.openDemo());
  const statuses = await page.evaluate(async () => {
    const out = [];
    await E.take.doUndo();
    out.push(E.engine.status());
    await E.take.send("add_zoom", { t: 1 });
    await E.take.doUndo();
    out.push(E.engine.status(), E.take.zooms().length);
    await E.take.doRedo();
    out.push(E.engine.status(), E.take.zooms().length);
    await E.take.doRedo();
    out.push(E.engine.status());
    T.sim.simulationHooks.fail("undo", "core went away", 1);
    await E.take.doUndo();
    out.push(E.engine.status());
    T.sim.simulationHooks.fail("redo", "core went away", 1);
    await E.take.doRedo();
    out.push(E.engine.status());
    return out;
  });
  expectEqual(statuses, ["Nothing to undo", "Undone", 2, "Redone", 3, "Nothing to redo", "Undo failed: core went away", "Redo failed: core went away"], "statuses");

  // A slow edit, then Ctrl+Z, then another edit: each waits for the one before.
  await page.evaluate(() => {
    T.sim.simulationHooks.clearLog();
    T.sim.simulationHooks.delay("add_zoom", 500);
    window.zoomsBefore = E.take.zooms().length;
    E.take.send("add_zoom", { t: 5 });
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", code: "KeyZ", ctrlKey: true, bubbles: true }));
    E.take.send("add_cut", { start: 2, end: 3 });
  });
  await page.clock.runFor(600);
  await waitInPage(page, () => T.sim.simulationHooks.log().filter((e) => e.name === "add_cut" && e.end !== null).length === 1);
  const log = await page.evaluate(() => T.sim.simulationHooks.log().filter((e) => ["add_zoom", "undo", "add_cut"].includes(e.name)).map((e) => [e.name, e.start, e.end]));
  expectEqual(log.map((e) => e[0]), ["add_zoom", "undo", "add_cut"], "order sent");
  expectTrue(log[1][1] >= log[0][2] && log[2][1] >= log[1][2], `each starts after the one before has answered: ${JSON.stringify(log)}`);
  await page.evaluate(() => E.take.refreshAll());
  const after = await page.evaluate(() => [E.take.zooms().length - window.zoomsBefore, E.take.cuts().some((k) => k.start === 2)]);
  expectEqual(after, [0, true], "the undo took back the slow zoom, the later cut stays");

  // An undo whose picture is slow to come and a redo right after it: the status line says the redo.
  const redone = await page.evaluate(async () => {
    const h = T.sim.simulationHooks;
    let release;
    h.delay("seek", new Promise((r) => (release = r)));
    const undo = E.take.doUndo();
    await E.take.doRedo();
    const early = E.engine.status();
    release();
    await undo;
    h.delay("seek", 0);
    return [early, E.engine.status()];
  });
  expectEqual(redone, ["Redone", "Redone"], "the redo's status stands once the undo's picture came");
});

test("bundles and recents: open names the project, saving remembers it, failures report raw and translated texts", async ({ page, url }) => {
  await openEditor(page, url, "?mock&nowelcome");
  const opened = await page.evaluate(async () => {
    await E.project.onOpenProject();
    return [E.project.projectName(), E.playback.hasClip(), E.engine.status(), E.project.recents().map((r) => r.name), E.take.dirty()];
  });
  expectEqual(opened, ["Demo Take", true, "Project opened", ["Demo Take.tarno"], false], "opened");
  // A long copy of the take's frames shows its progress in the status line until the open answers.
  const copying = await page.evaluate(async () => {
    const h = T.sim.simulationHooks;
    let release;
    h.answer("open_project_bundle", (args, core) => {
      h.emit("bundle-progress", { done: 150, total: 600 });
      return new Promise((r) => (release = () => r(core.loadTake(core.take))));
    });
    const opening = E.project.onOpenProject();
    await new Promise((r) => setTimeout(r, 50));
    const during = E.engine.status();
    release();
    await opening;
    h.answer("open_project_bundle", null);
    return [during, E.engine.status()];
  });
  expectEqual(copying, ["Copying the take… 25%", "Project opened"], "progress while the frames are copied");
  const saved = await page.evaluate(async () => {
    E.project.setProjectName("Q3: sales / review");
    E.take.setDirty(true);
    await E.project.onSaveProject();
    const args = T.sim.simulationHooks.log().find((e) => e.name === "save_project_bundle").args;
    return [args.dir, E.take.dirty(), E.engine.status(), E.project.recents()[0].dir, typeof E.project.recents()[0].thumb];
  });
  expectEqual(saved, ["/home/demo/Videos/Q3-sales-review.tarno", false, "Saved /home/demo/Videos/Q3-sales-review.tarno", "/home/demo/Videos/Q3-sales-review.tarno", "string"], "saved");
  const failed = await page.evaluate(async () => {
    T.sim.simulationHooks.fail("open_project_bundle", "#no-recording", 2);
    await E.project.onOpenProject();
    const status = E.engine.status();
    const toast = [...document.querySelectorAll(".toast.error .toast-text")].map((t) => t.textContent);
    E.project.rememberRecent("/gone/Old.tarno");
    await E.project.openRecent("/gone/Old.tarno");
    return [status, toast, E.project.recents().some((r) => r.dir === "/gone/Old.tarno")];
  });
  expectEqual(failed, ["Open failed: #no-recording", ["Could not open project: There is nothing recorded yet."], false], "failures; an unopenable recent is removed when asked");
});

test("project helpers: safe names, recents order and pictures, folder names from either separator", async ({ page, url }) => {
  await openEditor(page, url);
  const got = await page.evaluate(() => {
    const p = T.project;
    const names = ["Q3: sales  review", "!!!", "", "ok_name.v2-final", "Ünïcode café"].map(p.safeName);
    let list = [];
    for (let i = 1; i <= 7; i++) list = p.withRecent(list, `/p/${i}`, `pic${i}`, i);
    const seven = list.map((e) => e.dir);
    list = p.withRecent(list, "/p/4", undefined, 99);
    return {
      names,
      seven,
      moved: [list[0].dir, list[0].thumb, list[0].ts, list.length],
      segments: ["C:\\Users\\me\\Videos\\Demo.tarno\\", "/home/me/a/b/", "plain"].map(p.lastSegment),
      unreadable: (localStorage.setItem("tarno-recents", "{not json"), p.readRecentList()),
      filtered: (localStorage.setItem("tarno-recents", JSON.stringify([{ name: "no dir" }, { dir: "/x", name: "x" }])), p.readRecentList().map((e) => e.dir)),
    };
  });
  expectEqual(got.names, ["Q3-sales-review", "tarno", "tarno", "ok_name.v2-final", "n-code-caf"], "safeName");
  expectEqual(got.seven, ["/p/7", "/p/6", "/p/5", "/p/4", "/p/3", "/p/2"], "a seventh drops the oldest");
  expectEqual(got.moved, ["/p/4", "pic4", 99, 6], "a known folder moves to the front with its picture");
  expectEqual(got.segments, ["Demo.tarno", "b", "plain"], "last segments");
  expectEqual([got.unreadable, got.filtered], [[], ["/x"]], "unreadable recents and entries without a folder");
});

test("recovery storage and the application update report through the status line", async ({ page, url }) => {
  await openEditor(page, url);
  const got = await page.evaluate(async () => {
    await E.project.refreshStorage();
    const bytes = E.panels.recoveryBytes();
    await E.project.clearStorage();
    const cleared = [E.engine.status(), E.panels.clearingStorage()];
    const statuses = [];
    E.engine.setUpdate({
      version: "9.9.9",
      async downloadAndInstall(on) {
        statuses.push(E.engine.status());
        on({ event: "Started", data: { contentLength: 400 } });
        on({ event: "Progress", data: { chunkLength: 100 } });
        statuses.push(E.engine.status());
        on({ event: "Progress", data: { chunkLength: 300 } });
        statuses.push(E.engine.status());
        on({ event: "Finished" });
        statuses.push(E.engine.status());
      },
    });
    await E.project.runUpdate();
    const failing = { version: "2.0.0", downloadAndInstall: async () => { throw new Error("signature mismatch"); } };
    E.engine.setUpdating(false);
    E.engine.setUpdate(failing);
    await E.project.runUpdate();
    return { bytes, cleared, statuses, failed: [E.engine.status(), E.engine.updating()] };
  });
  expectEqual(got.bytes, 412589056, "recovery bytes");
  expectEqual(got.cleared, ["Cleared 393.5 MB of recovery data", false], "cleared");
  expectEqual(got.statuses, ["Downloading update v9.9.9…", "Downloading update… 25%", "Downloading update… 100%", "Update downloaded. Restarting…"], "update statuses");
  expectEqual(got.failed, ["Update failed: signature mismatch", false], "update failure");
});
