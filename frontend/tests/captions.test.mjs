// The captions store and the Captions section of the Clip tab against the simulated core: the job
// (one at a time, progress texts, late events, cancellation, failures), edits and their queues,
// saving .srt, and what the section shows for each state of the take and the model.
import { test, expectEqual, expectTrue, waitInPage, openEditor, callsOf, argsOf, freezeClock } from "./support/registry.mjs";
import { join } from "node:path";

const section = (page) => page.locator('[data-sect="clip-captions"]');
const notices = (page) => page.evaluate(() => T.currentNotices().map((n) => `${n.kind}: ${n.text}`));

test("caption job texts and fractions, the caption at a time", async ({ page, url }) => {
  await openEditor(page, url, "?mock&nowelcome");
  const got = await page.evaluate(() => {
    const s = T.captionsStore;
    const jobs = [
      { step: "download", done: 142_000_000, total: 190_000_000 },
      { step: "listen", done: 42.6, total: 100 },
      { step: "start", done: 0, total: 0 },
      { step: "other", done: 5, total: 4 },
    ];
    const store = s.createCaptionsStore();
    store.adopt([
      { id: 1, text: "a", range: { start: 0, end: 3 } },
      { id: 2, text: "b", range: { start: 2, end: 4 } },
    ]);
    return {
      texts: jobs.map(s.jobText),
      fractions: jobs.map(s.jobFraction),
      at: [1, 2.5, 3.5, 4].map((t) => store.at(t)?.id ?? null),
      style: store.style(),
    };
  });
  expectEqual(
    got.texts,
    ["Downloading the speech model… 142 of 190 MB", "Listening to your recording… 43%", "Getting ready…", "Getting ready…"],
    "job lines",
  );
  expectEqual(got.fractions, [142 / 190, 0.426, 0, 1], "fractions, capped at 1");
  expectEqual(got.at, [1, 2, 2, null], "overlapping captions: the later one in the list");
  expectEqual(got.style, { visible: true, size: 0.045, position: "bottom" }, "the default style without one");
});

test("captions job: two quick starts make one job, progress feeds the bar, a late event does not bring it back, status reloads", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo&nowelcome");
  await page.evaluate(() => {
    T.settings.captionPrompt.set("   ");
    T.settings.captionModel.set("base");
    T.settings.captionLanguage.set("de");
    T.sim.simulationHooks.clearLog();
    // Holds the job at its start until the busy bar has been seen.
    T.sim.simulationHooks.delay("generate_captions", new Promise((go) => (window.goOn = go)));
  });
  await page.evaluate(() => {
    window.first = E.captions.generate();
    E.captions.generate();
  });
  expectEqual(await page.evaluate(() => E.captions.job()), { step: "start", done: 0, total: 0 }, "the job starts at once");
  await section(page).locator(".cap-bar.busy").waitFor();
  await page.evaluate(() => window.goOn());
  await waitInPage(page, () => E.captions.job()?.step === "download");
  expectEqual(await section(page).locator(".cap-bar.busy").count(), 0, "no busy look once progress comes");
  await section(page).getByText(/^Downloading the speech model… \d+ of 60 MB$/).waitFor();
  await page.evaluate(() => window.first);
  expectEqual(await argsOf(page, "generate_captions"), [{ language: "de", model: "base", prompt: null }], "one job; a blank prompt is null");
  expectEqual(await page.evaluate(() => [E.captions.job(), E.captions.list().length > 0, E.take.dirty()]), [null, true, true], "done: the list, the take changed");
  const count = await page.evaluate(() => E.captions.list().length);
  expectTrue((await notices(page)).includes(`success: ${count} captions added. Click one on the timeline to fix a word.`), "the added notice");
  expectEqual((await argsOf(page, "captions_status")).at(-1), { modelId: "base" }, "the status reloads for the chosen model");
  expectEqual(await page.evaluate(() => E.captions.status().model_ready), true, "the model is there now");

  await page.evaluate(() => T.sim.simulatedCore.emit("captions-progress", { step: "listen", done: 50, total: 100 }));
  await page.waitForTimeout(50);
  expectEqual([await page.evaluate(() => E.captions.job()), await section(page).locator(".cap-job").count()], [null, 0], "a late event is ignored");
});

test("captions job: a cancel is silent, a failure is shown for longer", async ({ page, url }) => {
  // The simulated job's steps and the notices' lengths go by the page's clock, which stands still
  // between the test's steps: a busy machine cannot let the job end before the Cancel is clicked.
  await page.clock.install();
  await openEditor(page, url, "?mock&demo&nowelcome");
  await freezeClock(page);
  await page.evaluate(() => {
    window.run = E.captions.generate();
  });
  await page.clock.runFor(150);
  await waitInPage(page, () => E.captions.job()?.step === "download");
  await section(page).getByRole("button", { name: "Cancel", exact: true }).click();
  await page.clock.runFor(150);
  await page.evaluate(() => window.run);
  expectEqual([await page.evaluate(() => E.captions.job()), await notices(page)], [null, []], "cancelled quietly");
  expectEqual((await callsOf(page, "cancel_captions")).length, 1, "one cancel sent");

  await page.evaluate(() => T.sim.simulationHooks.fail("generate_captions", "#captions-no-speech", 1));
  await page.evaluate(() => E.captions.generate());
  const [shown] = await notices(page);
  expectTrue(shown?.startsWith("error: ") && !shown.includes("#"), `the translated failure: ${shown}`);
  // Error notices get 6 s plus the shared extra; it is still up after the ordinary length.
  await page.clock.runFor(6500);
  expectEqual((await notices(page)).length, 1, "still shown past 6 s");
});

test("caption edits: text through a latest-wins queue, a swapped range re-sorts, failures name the edit, adding reloads the list", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo&captions&nowelcome");
  const ids = await page.evaluate(() => E.captions.list().map((c) => c.id));
  await page.evaluate(() => T.sim.simulationHooks.delay("set_caption_text", 150));
  await page.evaluate(async (id) => {
    T.sim.simulationHooks.clearLog();
    const typed = ["H", "He", "Hel", "Hell", "Hello"].map((t) => E.captions.setText(id, t));
    await Promise.all(typed);
  }, ids[0]);
  expectEqual((await argsOf(page, "set_caption_text")).map((a) => a.text), ["H", "Hello"], "the first at once, then only the last");
  expectEqual(await page.evaluate(() => E.captions.list()[0].text), "Hello", "shown at once");

  const last = ids.at(-1);
  await page.evaluate((id) => E.captions.setRange(id, 0.3, 0), last);
  expectEqual((await argsOf(page, "set_caption_range")).at(-1), { id: last, start: 0, end: 0.3 }, "start and end swapped");
  expectEqual(await page.evaluate(() => E.captions.list()[0].id), last, "re-sorted by start");

  await page.evaluate(() => T.sim.simulationHooks.fail("delete_caption", "locked", 1));
  await page.evaluate((id) => E.captions.remove(id), ids[1]);
  expectTrue((await notices(page)).includes("error: Delete caption failed: locked"), "the failed edit is named");
  expectEqual(await page.evaluate((id) => E.captions.list().some((c) => c.id === id), ids[1]), false, "the local removal stays");

  const added = await page.evaluate(() => E.captions.add(13, "new"));
  expectEqual(await page.evaluate((id) => E.captions.list().some((c) => c.id === id && c.text === "new"), added), true, "the core's list after adding");
  await page.evaluate(() => T.sim.simulationHooks.fail("add_caption", "no room", 1));
  expectEqual(await page.evaluate(() => E.captions.add(1, "")), null, "a failed add answers null");
  expectTrue((await notices(page)).includes("error: Could not add a caption: no room"), "and says so");
});

test("captions section: no sound, an old processor, a model to download, a running job, hidden captions", async ({ page, url, shotsDir }) => {
  await openEditor(page, url, "?mock&demo&captions&nowelcome");
  const addButton = () => section(page).getByRole("button", { name: "Add caption" });

  await page.evaluate(() => E.audio.adopt([]));
  await section(page).getByText("This take has no sound to make captions from. You can still type them in with Add caption.").waitFor();
  expectEqual(await section(page).locator("select").count(), 0, "no quality or language without sound");
  expectTrue(!(await addButton().isDisabled()), "adding by hand stays");
  await page.evaluate(() => E.take.refreshClip());

  await page.evaluate(() => T.sim.simulationHooks.answer("captions_status", () => ({ supported: false, model_ready: false, model_bytes: 1 })));
  await page.evaluate(() => E.captions.loadStatus());
  await section(page).getByText("Making captions needs a newer processor (most PCs from 2015 on). You can still type them in with Add caption.").waitFor();

  await page.evaluate(() =>
    T.sim.simulationHooks.answer("captions_status", ({ modelId }) => ({ supported: true, model_ready: modelId !== "turbo", model_bytes: modelId === "turbo" ? 574_039_000 : 190_000_000 })),
  );
  await page.evaluate(() => E.captions.loadStatus());
  await section(page).getByText("TARNO listens to your narration on this computer. Nothing is uploaded.").waitFor();
  await section(page).getByRole("combobox", { name: "Recognition quality" }).selectOption({ label: "Best — 574 MB" });
  await section(page).getByText("The first time, TARNO downloads its speech model (574 MB). After that, captions are made on this computer. Nothing is uploaded.").waitFor();
  expectEqual(await page.evaluate(() => T.settings.captionModel()), "turbo", "the choice is stored");
  await page.screenshot({ path: join(shotsDir, "captions-section.png") });

  await page.evaluate(() => {
    window.run = E.captions.generate();
  });
  await section(page).locator(".cap-job").waitFor();
  expectTrue(await addButton().isDisabled(), "no adding while a job runs");
  expectEqual(await section(page).getByRole("button", { name: "Remove all captions" }).count(), 0, "no clearing while a job runs");
  await page.screenshot({ path: join(shotsDir, "captions-job.png") });
  await page.evaluate(() => E.captions.cancel());
  await page.evaluate(() => window.run);

  await section(page).getByRole("switch", { name: "Show captions" }).click();
  await waitInPage(page, () => E.captions.style().visible === false);
  for (const [role, name] of [["switch", "Bilingual captions"], ["slider", "Caption size"]]) {
    expectTrue(await section(page).getByRole(role, { name }).isDisabled(), `${name} disabled while hidden`);
  }
  expectTrue(await section(page).getByRole("button", { name: "Top", exact: true }).isDisabled(), "position disabled while hidden");
  expectTrue(!(await section(page).getByRole("button", { name: "Translate captions" }).isDisabled()), "translate stays");
  await waitInPage(page, async () => (await T.invokeCommand("clip_state", {})).caption_style.visible === false);
});

test("captions section: a translation reloads the list so the bilingual view has the new lines; .srt saving", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo&captions&nowelcome");
  expectEqual(await page.evaluate(() => E.captions.list().every((c) => !c.translation)), true, "no translations yet");
  await section(page).getByRole("button", { name: "Translate captions" }).click();
  await waitInPage(page, () => E.captions.list().length > 0 && E.captions.list().every((c) => String(c.translation).startsWith("[EN] ")));

  await page.evaluate(() => T.sim.simulationHooks.save(null));
  await section(page).getByRole("button", { name: "Save .srt" }).click();
  await page.waitForTimeout(100);
  expectEqual((await callsOf(page, "export_srt")).length, 0, "a cancelled dialog writes nothing");
  await section(page).getByRole("button", { name: "Save .srt" }).click();
  await page.getByText("Captions saved. Upload the .srt next to your video.").waitFor();
  expectEqual(await page.evaluate(() => T.sim.simulationHooks.saveDialogs().at(-1)), { defaultPath: "captions.srt", filters: [{ name: "Subtitles", extensions: ["srt"] }] }, "the dialog's proposal");
  expectEqual((await argsOf(page, "export_srt")).map((a) => a.path), ["/home/demo/Videos/captions.srt"], "the chosen path");

  await section(page).getByRole("button", { name: "Remove all captions" }).click();
  await waitInPage(page, () => E.captions.list().length === 0);
  expectEqual((await callsOf(page, "clear_captions")).length, 1, "cleared in the core");
  expectTrue(await section(page).getByRole("button", { name: "Save .srt" }).isDisabled(), "nothing to save");
});
