// The export dialog against the simulated core's demo take: the name offered, per-format records,
// presets and platforms, the estimate's debounce, the codec and sound rules, the fit search, every
// phase of an export (cancelled save dialog, cancel, failure, done) and the file actions.
import { test, expectEqual, expectTrue, waitInPage, openEditor, callsOf, argsOf } from "./support/registry.mjs";
import { join } from "node:path";

const dialog = (page) => page.locator(".export-dialog");
const phase = (page) => page.evaluate(() => document.querySelector(".export-dialog")?.dataset.phase ?? null);

async function openExport(page, url, query = "?mock&demo&nowelcome", before) {
  await openEditor(page, url, query);
  if (before) await page.evaluate(before);
  await page.evaluate(() => E.panels.setShowExport(true));
  await dialog(page).waitFor();
}
const pick = (page, name) => dialog(page).getByRole("button", { name, exact: true }).click();
const setRange = (page, label, value) =>
  dialog(page)
    .getByRole("slider", { name: label, exact: true })
    .evaluate((el, v) => {
      el.value = String(v);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);

test("export plan: the name offered, fit candidates, the pressed platform, ratio labels, the .srt beside, the MP4 estimate", async ({ page, url }) => {
  await openEditor(page, url, "?mock&nowelcome");
  const got = await page.evaluate(() => {
    const p = T.exportPlan;
    return {
      names: ["My take (final)!", "!!! ...", "", "Démo_1.2"].map(p.exportBaseName),
      fit: p.fitCandidates(1100, 80).slice(0, 9).map((c) => `${c.width}@${c.quality}`),
      fitSmall: p.fitCandidates(300, 45).map((c) => `${c.width}@${c.quality}`),
      platforms: [16 / 9, 9 / 16, 0.75, 1, 1.6, 4 / 3].map(p.pressedPlatform),
      ratios: [9 / 16, 0.75, 1, 16 / 9].map(p.ratioLabel),
      srt: ["/v/a.b/take.mp4", "/v/a.b/take", "/v/take.final.gif"].map(p.srtBeside),
      limits: [0, 200, 1920, 5000].map(p.widthLimit),
      // 1000 × 563 at 30 fps, quality 85: t = 0.16; with sound for 10 s.
      mp4: Math.round(p.mp4Estimate({ width: 1000, fps: 30, quality: 85, autoBitrate: true, bitrateMbps: 8, aspect: 16 / 9, seconds: 10, withAudio: true })),
      manual: p.mp4Estimate({ width: 1000, fps: 30, quality: 85, autoBitrate: false, bitrateMbps: 500, aspect: 16 / 9, seconds: 1, withAudio: false }),
    };
  });
  expectEqual(got.names, ["My-take-final", "...", "tarno", "Démo_1.2"], "names: runs replaced, ends trimmed, the slug when nothing is left");
  expectEqual(got.fit, ["1100@80", "1000@80", "900@80", "800@80", "700@80", "600@80", "500@80", "400@80", "1100@75"], "widths falling under the current one, then the next quality");
  expectEqual(got.fitSmall, ["400@45", "300@45", "400@75", "300@75", "400@65", "300@65", "400@55", "300@55"], "a width under 400 still tries 400; each quality once");
  expectEqual(got.platforms, ["bilibili", "douyin", "xhs", "pdd", "original", "original"], "the first matching row");
  expectEqual(got.ratios, ["9:16", "3:4", "1:1", "16:9"], "ratio labels");
  expectEqual(got.srt, ["/v/a.b/take.srt", "/v/a.b/take.srt", "/v/take.final.srt"], "only the file's last extension");
  expectEqual(got.limits, [3840, 400, 1920, 3840], "width limits");
  expectEqual(got.mp4, Math.round(((1000 * 563 * 30 * 0.16) / 8) * 10 + 240000), "auto bitrate estimate with sound");
  expectEqual(got.manual, 25_000_000, "a manual rate is capped at 200 Mbps");
});

test("export dialog: each format keeps its own settings, presets fill them, GIF caps the frame rate, a platform sets the canvas", async ({ page, url }) => {
  await openExport(page, url);
  const stored = () => page.evaluate(() => [T.settings.exportGif(), T.settings.exportMp4()]);
  expectEqual(await page.evaluate(() => document.querySelector(".export-output").textContent), "1000 × 563 · 12.4s", "the GIF default: readme at the demo's length");

  await pick(page, "High quality 20 fps · 1280px");
  await pick(page, "MP4 Smaller and smoother: Slack, X, YouTube");
  expectEqual(await page.evaluate(() => document.querySelector(".export-output").textContent.split(" · ")[0]), "1000 × 563", "MP4 starts from its own default");
  await pick(page, "Bilibili 16:9");
  await pick(page, "GIF Loops anywhere: READMEs, docs, chat");
  const [gif, mp4] = await stored();
  expectEqual([gif.preset, gif.fps, gif.width, gif.quality], ["hq", 20, 1280, 95], "GIF's record came back");
  expectEqual([mp4.preset, mp4.fps, mp4.quality, mp4.autoBitrate], ["custom", 60, 92, true], "MP4 took the platform's 60 fps");

  await pick(page, "Bilibili 16:9");
  expectEqual((await stored())[0].fps, 30, "a 60 fps platform sets 30 on a GIF");
  expectEqual((await argsOf(page, "set_canvas_aspect")).map((a) => a.aspect), ["Widescreen", "Widescreen"], "the platform's canvas");
  await pick(page, "Douyin 9:16");
  expectEqual(await page.evaluate(() => T.layoutFlags.safeArea()), true, "Douyin turns the safe areas on");

  await pick(page, "Custom Tune every setting");
  expectEqual(await page.evaluate(() => T.settings.exportAdvanced()), true, "custom opens the advanced mode and keeps it");
  const fpsMax = await dialog(page).getByRole("slider", { name: "Frame rate", exact: true }).getAttribute("max");
  expectEqual(fpsMax, "30", "the GIF frame-rate slider stops at 30");
  await setRange(page, "Max width", 640);
  expectEqual((await stored())[0].width, 640, "a slider change is stored");
});

test("export dialog: three width changes within the delay send one estimate; a stale answer is dropped; a failure reads Unavailable", async ({ page, url }) => {
  await openExport(page, url, "?mock&demo&nowelcome", () => T.settings.exportAdvanced.set(true));
  const estimate = () => page.evaluate(() => document.querySelector(".export-estimate").textContent);
  await waitInPage(page, () => document.querySelector(".export-estimate").textContent.startsWith("≈"));
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  // The three changes in one script, so that a slow browser cannot space them wider than the delay,
  // and the estimate read in it too, before the delay can have run out.
  const cleared = await dialog(page)
    .getByRole("slider", { name: "Max width", exact: true })
    .evaluate(async (el) => {
      for (const w of [900, 800, 700]) {
        el.value = String(w);
        el.dispatchEvent(new Event("input", { bubbles: true }));
      }
      await Promise.resolve();
      return document.querySelector(".export-estimate").textContent;
    });
  expectEqual(cleared, "Estimating…", "cleared at once");
  await waitInPage(page, () => document.querySelector(".export-estimate").textContent.startsWith("≈"));
  expectEqual((await argsOf(page, "estimate_gif")).map((a) => a.width), [700], "one request, for the last width");

  // An answer that comes after a newer change is not shown.
  await page.evaluate(() => T.sim.simulationHooks.delay("estimate_gif", 600));
  await setRange(page, "Max width", 600);
  await page.waitForTimeout(450);
  await page.evaluate(() => T.sim.simulationHooks.delay("estimate_gif", 0));
  await setRange(page, "Max width", 500);
  await page.waitForTimeout(800);
  const shown = await estimate();
  const want = await page.evaluate(async () => `≈ ${T.formatBytes(await T.invokeCommand("estimate_gif", { fps: 15, width: 500, quality: 80 }))}`);
  expectEqual(shown, want, "the newest request's answer");

  await page.evaluate(() => T.sim.simulationHooks.fail("estimate_gif", "boom", 1));
  await setRange(page, "Max width", 520);
  await waitInPage(page, () => document.querySelector(".export-estimate").textContent === "Unavailable");
});

test("export dialog: HEVC missing shows H.264 and exports it; muted tracks export without sound and hide the switch, unless click sounds are on", async ({ page, url }) => {
  await openExport(page, url, "?mock&demo&nowelcome", async () => {
    T.settings.exportFormat.set("mp4");
    T.settings.exportAdvanced.set(true);
    T.settings.exportMp4.set({ preset: "custom", fps: 30, width: 1280, quality: 90, autoBitrate: true, bitrateMbps: 8, codec: "hevc" });
    for (const kind of ["mic", "system"]) await T.invokeCommand("set_audio_track", { kind, gain: 1, muted: true });
    await E.take.refreshClip();
  });
  const hevc = dialog(page).getByRole("radio", { name: "H.265 / HEVC (smaller files)" });
  await waitInPage(page, () => document.querySelector('.export-codecs [aria-checked="true"]')?.textContent.startsWith("H.264"));
  expectTrue(await hevc.isDisabled(), "HEVC cannot be picked");
  await dialog(page).getByText("This PC has no HEVC encoder, so only H.264 is available.").waitFor();
  expectEqual(await dialog(page).getByRole("switch", { name: "Include audio" }).count(), 0, "no sound switch for a silent take");
  await pick(page, "Export MP4");
  await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "done", undefined, 8000);
  const [args] = await argsOf(page, "export_mp4");
  expectEqual([args.codec, args.audio, args.bitrateMbps, args.width], ["h264", false, null, 1280], "H.264, no sound, automatic rate");
  await dialog(page).getByText("H264 · ").waitFor();

  // Click sounds alone are sound: the switch shows and the export asks for it.
  await pick(page, "Done");
  await waitInPage(page, () => document.querySelector(".export-dialog") === null);
  await page.evaluate(() => E.clip.toggleClickSound());
  await waitInPage(page, () => E.take.clickSound());
  await page.evaluate(() => E.panels.setShowExport(true));
  await dialog(page).getByRole("switch", { name: "Include audio" }).waitFor();
  await pick(page, "Export MP4");
  await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "done", undefined, 8000);
  expectEqual((await argsOf(page, "export_mp4")).at(-1).audio, true, "the clicks go into the file");
});

test("export dialog: fitting a GIF under a size finds the first pair, or says the size cannot be reached and changes nothing", async ({ page, url }) => {
  await openExport(page, url, "?mock&demo&nowelcome", () => T.settings.exportAdvanced.set(true));
  const budget = dialog(page).getByRole("spinbutton", { name: "Size budget in MB" });
  const fit = dialog(page).getByRole("button", { name: "Fit", exact: true });
  expectTrue(await fit.isDisabled(), "no budget, no fit");
  // Sizes: 1 MB per 100 px of width above 300 at quality 80, half that at lower qualities.
  await page.evaluate(() =>
    T.sim.simulationHooks.answer("estimate_gif", ({ width, quality }) => ((width - 300) / 100) * 1048576 * (quality >= 80 ? 1 : 0.5)),
  );
  await budget.fill("3");
  await fit.click();
  await page.getByText("Fitted to about 3.0 MB at 600px").waitFor();
  const gif = await page.evaluate(() => T.settings.exportGif());
  expectEqual([gif.width, gif.quality, gif.preset], [600, 80, "custom"], "the largest width at the current quality");

  // The dialog's own estimate of the fitted settings follows the fit after a delay: it is in before
  // the log is cleared, so only the next fit's calls are counted.
  await page.waitForTimeout(700);
  await waitInPage(page, () => document.querySelector(".export-estimate")?.textContent.startsWith("≈"));
  await page.evaluate(() => T.sim.simulationHooks.answer("estimate_gif", () => 1e12));
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  await budget.fill("0.5");
  await fit.click();
  await page.getByText("Could not reach that size. Try a lower frame rate.").waitFor();
  expectEqual((await callsOf(page, "estimate_gif")).length, 3 * 5, "three widths up to 600 at five qualities");
  const after = await page.evaluate(() => T.settings.exportGif());
  expectEqual([after.width, after.quality], [600, 80], "nothing changed");
});

test("export dialog: a cancelled save dialog sends nothing; Escape cancels an export; a failure offers Try again; the done phase's actions", async ({ page, url, shotsDir }) => {
  await openExport(page, url, "?mock&demo&captions&nowelcome", () => E.project.setProjectName("My take (final)!"));
  await page.evaluate(() => T.sim.simulationHooks.save(null));
  await pick(page, "Export GIF");
  await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "configure");
  const [offered] = await page.evaluate(() => T.sim.simulationHooks.saveDialogs());
  expectEqual(offered, { defaultPath: "My-take-final.gif", filters: [{ name: "GIF", extensions: ["gif"] }] }, "the name and filter offered");
  expectEqual((await callsOf(page, "export_gif")).length, 0, "nothing exported");

  // Escape while exporting cancels; the dialog stays, back at the settings. The export lasts long
  // enough (54 s unless cancelled) for a busy browser to press Escape while it runs.
  await page.evaluate(() => T.sim.simulationHooks.answer("export_gif", async ({ path }, c) => (await c.runExport(600), path)));
  await pick(page, "Export GIF");
  await page.getByRole("progressbar", { name: "Export progress" }).waitFor();
  expectEqual(await page.evaluate(() => document.activeElement?.textContent), "Exporting GIF", "the phase's heading has the focus");
  await page.keyboard.press("Escape");
  await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "configure");
  expectEqual([(await callsOf(page, "cancel_export")).length, await page.evaluate(() => E.engine.status())], [1, "Export cancelled"], "cancelled, not failed");
  await page.evaluate(() => T.sim.simulationHooks.answer("export_gif", null));

  await page.evaluate(() => T.sim.simulationHooks.fail("export_gif", "#disk-too-low", 1));
  await pick(page, "Export GIF");
  await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "error");
  const errorText = await page.evaluate(() => document.querySelector(".export-error").textContent);
  expectTrue(errorText.length > 0 && !errorText.startsWith("#"), `the described error: ${errorText}`);
  expectTrue((await page.evaluate(() => E.engine.status())).startsWith("Export failed: "), "status line");
  await pick(page, "Try again");
  // Progress shows, unless a busy browser looks only once the export is done.
  await waitInPage(page, () => Number(document.querySelector(".export-ring")?.getAttribute("aria-valuenow")) > 0 || document.querySelector(".export-dialog")?.dataset.phase === "done", undefined, 30000);
  await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "done", undefined, 30000);
  const path = "/home/demo/Videos/My-take-final.gif";
  expectEqual([await page.evaluate(() => E.engine.status()), await page.evaluate(() => E.take.dirty())], [`Exported ${path}`, false], "status and the take marked saved");
  expectEqual((await argsOf(page, "export_gif")).at(-1), { path, fps: 15, width: 1000, quality: 80 }, "the GIF's arguments");

  await pick(page, "Copy file");
  await dialog(page).getByText("Copied! Paste it into Slack, Discord, or a GitHub comment.").waitFor();
  await page.screenshot({ path: join(shotsDir, "export-done-gif.png") });

  // The .srt next to it goes through the save dialog at the video's name, which asks before it
  // replaces a file; a cancelled one writes nothing.
  await page.evaluate(() => T.sim.simulationHooks.save(null));
  await pick(page, "Save captions next to it (.srt)");
  await page.waitForTimeout(100);
  expectEqual((await callsOf(page, "export_srt")).length, 0, "cancelled: no file");
  await pick(page, "Save captions next to it (.srt)");
  await dialog(page).getByRole("button", { name: "Saved My-take-final.srt" }).waitFor();
  expectEqual(await page.evaluate(() => T.sim.simulationHooks.saveDialogs().at(-1).defaultPath), "/home/demo/Videos/My-take-final.srt", "proposed beside the video");
  expectEqual((await argsOf(page, "export_srt")).map((a) => a.path), ["/home/demo/Videos/My-take-final.srt"], "written there");
  expectTrue(await dialog(page).getByRole("button", { name: "Saved My-take-final.srt" }).isDisabled(), "saved once");

  await pick(page, "Done");
  await waitInPage(page, () => document.querySelector(".export-dialog") === null);
});

test("export dialog: Escape closes while configuring, does nothing while the save dialog is open; the backdrop closes only outside an export", async ({ page, url }) => {
  await openExport(page, url);
  await page.mouse.click(5, 5);
  await waitInPage(page, () => document.querySelector(".export-dialog") === null);
  await page.evaluate(() => E.panels.setShowExport(true));
  await page.evaluate(() => T.sim.simulationHooks.answer("export_gif", () => new Promise(() => {})));
  // The save dialog stays open until the test answers it.
  await page.evaluate(() => T.sim.simulationHooks.save(new Promise((r) => (window.releaseSave = r))));
  await pick(page, "Export GIF");
  await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "starting");
  await page.keyboard.press("Escape");
  await page.mouse.click(5, 5);
  expectEqual(await phase(page), "starting", "Escape and the backdrop leave the save step alone");
  await page.evaluate(() => window.releaseSave("/tmp/x.gif"));
  await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "exporting");
  await page.mouse.click(5, 5);
  expectEqual(await phase(page), "exporting", "the backdrop does not close a running export");
});

for (const [theme, locale] of [
  ["mono-dark", "en-US"],
  ["paper", "de-DE"],
]) {
  test(`export dialog screens: every phase in ${theme} / ${locale}`, async ({ page, url, shotsDir }) => {
    await page.addInitScript((tag) => localStorage.setItem("tarno-locale", tag), locale);
    await openExport(page, url, `?mock&demo&captions&nowelcome&theme=${theme}`);
    const shot = (name) => page.screenshot({ path: join(shotsDir, `export-${name}-${theme}-${locale}.png`) });
    await waitInPage(page, () => !document.querySelector(".export-estimate").textContent.includes("…"));
    await shot("quick");
    await dialog(page).locator(".export-format").nth(1).click();
    await dialog(page).locator(".seg-btn").nth(1).click();
    await shot("advanced-mp4");
    await page.evaluate(() => T.sim.simulationHooks.save(new Promise((r) => (window.releaseSave = r))));
    await dialog(page).locator(".export-go").click();
    await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "starting");
    await shot("starting");
    await page.evaluate(() => T.sim.simulationHooks.fail("export_mp4", "encoder exploded", 1));
    await page.evaluate(() => window.releaseSave("/tmp/take.mp4"));
    await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "error");
    await shot("error");
    await dialog(page).locator(".export-phase .btn.record").click();
    // The simulated export's two seconds can pass before a busy browser looks: then there is no
    // exporting phase left to take a picture of.
    await waitInPage(page, () => Number(document.querySelector(".export-ring")?.getAttribute("aria-valuenow")) >= 30 || document.querySelector(".export-dialog")?.dataset.phase === "done", undefined, 30000);
    if (await page.evaluate(() => document.querySelector(".export-dialog")?.dataset.phase === "exporting")) await shot("exporting");
    await waitInPage(page, () => document.querySelector(".export-dialog")?.dataset.phase === "done", undefined, 8000);
    await shot("done");
  });
}
