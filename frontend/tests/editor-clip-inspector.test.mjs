// The Clip tab of the inspector against the simulated core's demo take: the search, the badges, the
// frame and backdrop controls, the crop chips, the camera section and what each control sends.
import { test, expectEqual, expectTrue, waitInPage, openEditor, argsOf, clearLog } from "./support/registry.mjs";

const openSections = (page) => page.evaluate(() => [...document.querySelectorAll(".insp-clip .sect.open")].map((s) => s.dataset.sect));
const badges = (page) =>
  page.evaluate(() => Object.fromEntries([...document.querySelectorAll(".insp-clip .sect")].map((s) => [s.dataset.sect, s.querySelector(".sect-badge")?.textContent ?? null])));
const pressed = (page, selector) => page.evaluate((sel) => [...document.querySelectorAll(sel)].filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.textContent || b.getAttribute("aria-label")), selector);
/** Waits for a section's badge to show `text`: the badges follow in a display frame of their own. */
const badgeShows = (page, id, text) =>
  waitInPage(page, ([id, text]) => document.querySelector(`.sect[data-sect=${id}] .sect-badge`)?.textContent === text, [id, text]);
/** Opens a section by its head, unless it is open. */
const open = async (page, id) => {
  if (!(await openSections(page)).includes(id)) await page.click(`.sect[data-sect=${id}] .sect-toggle`);
};
/** Moves a slider through `values` as a drag does: one input event each. */
const dragSlider = (page, label, values) =>
  page.evaluate(
    ([label, values]) => {
      const input = document.querySelector(`input[type=range][aria-label="${label}"]`);
      for (const v of values) {
        input.value = String(v);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      }
    },
    [label, values],
  );

test("clip tab search: Ctrl+F focuses it, a word opens only its sections, no match says so with a clear button, Escape and leaving the tab clear it", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  const search = page.getByRole("searchbox", { name: "Search clip settings" });
  expectEqual(await openSections(page), ["clip-captions"], "all closed at first but the captions");
  await search.fill("pad");
  await page.click(".stage-wrap");
  await page.keyboard.press("Control+f");
  expectEqual(await page.evaluate(() => [document.activeElement?.getAttribute("aria-label"), getSelection().toString() || document.activeElement.value.slice(document.activeElement.selectionStart, document.activeElement.selectionEnd)]), ["Search clip settings", "pad"], "Ctrl+F focuses and selects the search");
  await search.fill("shadow");
  expectEqual(await openSections(page), ["clip-frame"], "shadow: only the frame");
  await search.fill("xyz");
  await waitInPage(page, () => document.querySelector(".clip-nomatch") !== null);
  expectEqual([await openSections(page), await page.textContent(".clip-nomatch .ann-note")], [[], "Nothing matches “xyz”."], "nothing matches");
  await page.click('.clip-nomatch button:text("Clear search")');
  expectEqual([await search.inputValue(), await page.locator(".clip-nomatch").count()], ["", 0], "the clear button");
  await search.fill("webcam");
  expectEqual(await openSections(page), ["clip-camera"], "a keyword of the camera");
  await search.press("Escape");
  expectEqual([await search.inputValue(), await page.evaluate(() => T.sectionSearch())], ["", ""], "Escape clears the field and the search");
  await search.fill("mirror");
  await page.evaluate(() => E.selection.setSelected({ kind: "text", id: 101 }));
  await page.waitForSelector(".sel-inspector");
  await page.evaluate(() => E.selection.setSelected(null));
  await page.waitForSelector(".insp-clip");
  expectEqual([await page.evaluate(() => T.sectionSearch()), await page.getByRole("searchbox").inputValue()], ["", ""], "leaving the tab clears the search");
});

test("clip tab badges and frame: a custom frame presses no card, None hides the backdrop, a frame with no named backdrop takes graphite at once, shadow sliders disabled by padding", async ({ page, url, shotsDir }) => {
  await openEditor(page, url, "?mock&demo");
  // The demo's frame (padding 0.04, radius 0.02, shadow 0.5) is no preset.
  expectEqual(await badges(page), {
    "clip-frame": "Custom",
    "clip-crop": "Full",
    "clip-zoom": "2 zooms",
    "clip-pacing": "12.4s",
    "clip-audio": "2 tracks",
    "clip-captions": null,
    "clip-pointer": "Smooth",
    "clip-camera": "On",
    "clip-overlays": "Clicks · Keys",
    "clip-info": null,
  }, "badges of the demo take");
  await open(page, "clip-frame");
  expectEqual(await pressed(page, ".frame-card"), [], "no frame card pressed for a custom frame");

  await page.locator(".frame-card", { hasText: "None" }).click();
  await page.evaluate(() => E.take.settled());
  await badgeShows(page, "clip-frame", "None");
  expectEqual([await page.locator(".backdrop-swatches").count(), (await badges(page))["clip-frame"]], [0, "None"], "None hides the backdrop controls");
  const disabled = () => page.evaluate(() => ["Shadow strength", "Shadow softness"].map((l) => document.querySelector(`input[aria-label="${l}"]`).disabled));
  expectEqual(await disabled(), [true, true], "padding 0: shadow and softness disabled");

  // Plain black: no named backdrop any more.
  await page.evaluate(async () => {
    await E.take.send("set_background_custom", { from: { r: 0, g: 0, b: 0 }, angle: 0 });
    await E.take.refreshClip();
  });
  await page.locator(".frame-card", { hasText: "Subtle" }).click();
  expectEqual(await pressed(page, ".backdrop-swatch"), ["Backdrop Graphite"], "Subtle without a named backdrop shows graphite at once");
  await page.evaluate(() => E.take.settled());
  expectEqual([await pressed(page, ".frame-card"), await disabled()], [["Subtle"], [false, false]], "the preset card pressed, shadow sliders on");
  await page.screenshot({ path: `${shotsDir}/clip-inspector-frame.png` });
  await dragSlider(page, "Shadow strength", [0]);
  await page.evaluate(() => E.take.settled());
  expectEqual(await disabled(), [false, true], "shadow 0: softness disabled");
});

test("clip tab sliders go through one queue: dragging padding from 0 to 0.2 has at most one frame style in flight, the last carries 0.2", async ({ page, url }) => {
  await openEditor(page, url, "?mock&demo");
  await open(page, "clip-frame");
  await page.evaluate(() => {
    const core = T.sim.simulationHooks.core();
    let inFlight = 0;
    window.maxInFlight = 0;
    T.sim.simulationHooks.answer("set_frame_style", async (args, c) => {
      inFlight++;
      window.maxInFlight = Math.max(window.maxInFlight, inFlight);
      await new Promise((r) => setTimeout(r, 60));
      inFlight--;
      Object.assign(c.take.frame, { padding: args.padding });
      return null;
    });
    T.sim.simulationHooks.clearLog();
    return core.take.frame.padding;
  });
  const values = Array.from({ length: 41 }, (_, i) => Math.round(i * 0.005 * 1000) / 1000);
  await dragSlider(page, "Padding", values);
  await waitInPage(page, () => T.sim.simulationHooks.log().filter((e) => e.name === "set_frame_style").length > 0);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 200)).then(() => E.take.settled()));
  const sent = await argsOf(page, "set_frame_style");
  expectTrue(sent.length >= 1 && sent.length <= 3, `a few sends for 41 movements: ${sent.length}`);
  expectEqual([sent.at(-1).padding, await page.evaluate(() => window.maxInFlight)], [0.2, 1], "the last is 0.2, never two at once");
  expectEqual(Object.keys(sent[0]), ["padding", "cornerRadius", "shadow", "shadowBlur"], "the whole style each time");
});

test("clip tab crop, camera and switches: 1:1 on 16:9 applies the centred square and shows pressed, no camera section without a camera, avoid the cursor on then off", async ({ page, url, shotsDir }) => {
  await openEditor(page, url, "?mock&demo");
  await open(page, "clip-crop");
  await clearLog(page);
  await page.click('.crop-chips button:text("1:1")');
  await page.evaluate(() => E.take.settled());
  expectEqual(await argsOf(page, "set_crop"), [{ x: 0.21875, y: 0, w: 0.5625, h: 1 }], "1:1 on 16:9");
  await waitInPage(page, () => document.querySelector('.crop-chips button[aria-pressed="true"]')?.textContent === "1:1");
  await badgeShows(page, "clip-crop", "1:1");
  expectEqual([(await badges(page))["clip-crop"], await page.textContent('.sect[data-sect=clip-crop] .ann-note')], ["1:1", "Showing 56% × 100% of the recording."], "badge and note follow");
  await page.click('.crop-chips button:text("Full")');
  await page.evaluate(() => E.take.settled());
  expectEqual([(await argsOf(page, "set_crop")).at(-1), await page.evaluate(() => E.take.crop())], [{}, null], "Full removes the crop");
  await page.click('.sect[data-sect=clip-crop] button:text("Adjust on canvas…")');
  expectEqual(await page.evaluate(() => !!E.selection.cropEdit()), true, "the button opens the crop editor");
  await page.keyboard.press("Escape");

  await open(page, "clip-camera");
  await clearLog(page);
  const avoid = page.getByRole("switch", { name: "Avoid the cursor" });
  await avoid.click();
  await avoid.click();
  await page.evaluate(() => E.take.settled());
  expectEqual((await argsOf(page, "set_camera_auto_place")).map((a) => a.on), [true, false], "on, then off");
  await open(page, "clip-zoom");
  await open(page, "clip-pointer");
  await page.screenshot({ path: `${shotsDir}/clip-inspector.png` });

  await page.evaluate(async () => {
    T.sim.simulationHooks.core().take.camera = null;
    await E.take.refreshClip();
  });
  expectEqual(await page.locator(".sect[data-sect=clip-camera]").count(), 0, "no camera, no section");
});
