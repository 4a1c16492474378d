import { test, expectEqual, expectTrue, openHarness, waitInPage } from "./support/registry.mjs";

test("teleprompter: scrolling steps, paragraphs, speed and size bounds", async ({ page, url }) => {
  await openHarness(page, url);
  const got = await page.evaluate(() => {
    const { scrollStep, paragraphsOf, createPrompter } = T.prompter;
    const steps = [
      scrollStep(0, 60, 0.5, 1000), // a hidden window's long gap counts as 0.1 s
      scrollStep(10, 60, 0.05, 1000),
      scrollStep(995, 200, 0.1, 1000), // reaches the end
      scrollStep(0, 60, 0.016, 0), // a script shorter than the box
    ];
    const p = createPrompter({ request: () => 1, cancel: () => {}, now: () => 0 });
    const s = T.settings;
    s.teleprompterSpeed.set(198);
    p.faster();
    const faster = s.teleprompterSpeed();
    s.teleprompterSpeed.set(14);
    p.slower();
    const slower = s.teleprompterSpeed();
    s.teleprompterFont.set(17);
    p.smaller();
    const smaller = s.teleprompterFont();
    s.teleprompterFont.set(71);
    p.bigger();
    return {
      steps,
      paragraphs: [paragraphsOf("One\n\nTwo\nthree"), paragraphsOf("a\n\n\n\nb\r\n\r\nc"), paragraphsOf("  \n\n "), paragraphsOf("")],
      bounds: [faster, slower, smaller, s.teleprompterFont()],
      stored: localStorage.getItem("tarno-pref:teleprompter-font"),
    };
  });
  expectEqual(
    got.steps,
    [{ position: 6, ended: false }, { position: 13, ended: false }, { position: 1000, ended: true }, { position: 0, ended: true }],
    "steps",
  );
  expectEqual(got.paragraphs, [["One", "Two\nthree"], ["a", "b", "c"], [], []], "paragraphs");
  expectEqual([got.bounds, got.stored], [[200, 10, 16, 72], "72"], "clamped and stored at once");
});

const LONG = Array.from({ length: 12 }, (_, i) => `Line ${i + 1} of the script, long enough to wrap.`).join("\n\n");

async function openPrompter(page, url, script) {
  await page.goto(`${url}/t/blank.html`);
  await page.evaluate((script) => {
    localStorage.clear();
    if (script !== null) localStorage.setItem("tarno-pref:teleprompter-script", JSON.stringify(script));
    localStorage.setItem("tarno-pref:teleprompter-speed", "200");
  }, script);
  await page.addInitScript(() => (window.__TARNO_SIM_SETUP__ = (hooks) => (window.H = hooks)));
  await page.goto(`${url}/teleprompter.html?mock`);
  await page.waitForFunction(() => window.__tarnoPrompter !== undefined && window.H !== undefined);
}

test("teleprompter page: Space on the box plays and pauses, core events, the end rewinds, editing ignores play", async ({ page, url, shotsDir }) => {
  await openPrompter(page, url, LONG);
  expectEqual(await page.title(), "TARNO · Teleprompter", "title");
  expectEqual(await page.locator(".tp-para").count(), 12, "paragraphs");
  expectEqual(
    await page.evaluate(() => [...document.querySelectorAll(".tp-head .tp-btn")].map((b) => b.title)),
    ["Slower", "Faster", "Smaller text", "Bigger text", "Play", "Back to the start", "Edit script", "Close"],
    "the header buttons' tips are words",
  );
  await page.screenshot({ path: `${shotsDir}/teleprompter-paused.png` });

  await page.focus(".tp-scroll");
  await page.keyboard.press("Space");
  expectEqual(await page.evaluate(() => __tarnoPrompter.playing()), true, "Space on the box plays");
  await waitInPage(page, () => document.querySelector(".tp-scroll").scrollTop > 40);
  await page.keyboard.press("Space");
  const paused = await page.evaluate(() => [__tarnoPrompter.playing(), document.querySelector(".tp-scroll").scrollTop]);
  expectEqual(paused[0], false, "Space again pauses");
  await page.waitForTimeout(150);
  expectEqual(await page.evaluate(() => document.querySelector(".tp-scroll").scrollTop), paused[1], "no scrolling while paused");

  await page.evaluate(() => H.emit("tp://pause"));
  expectEqual(await page.evaluate(() => __tarnoPrompter.playing()), false, "a pause while paused changes nothing");
  await page.evaluate(() => H.emit("tp://play"));
  expectEqual(await page.evaluate(() => __tarnoPrompter.playing()), true, "the core's play");
  await page.screenshot({ path: `${shotsDir}/teleprompter-playing.png` });
  await page.evaluate(() => H.emit("tp://pause"));

  // To the end: playing stops, the box stays there, the next play starts from the top.
  await page.evaluate(() => {
    const box = document.querySelector(".tp-scroll");
    window.__end = box.scrollHeight - box.clientHeight;
  });
  // The lowest place the box is at from the press on, as below.
  await page.evaluate(() => {
    const box = document.querySelector(".tp-scroll");
    window.__lowest = box.scrollTop;
    box.addEventListener("scroll", () => (window.__lowest = Math.min(window.__lowest, box.scrollTop)));
  });
  await page.locator("[data-action=restart]").click();
  expectEqual(await page.evaluate(() => [__tarnoPrompter.playing(), window.__lowest < 40]), [true, true], "restart plays from the top");
  await waitInPage(page, () => !__tarnoPrompter.playing(), undefined, 30000);
  const ended = await page.evaluate(() => [document.querySelector(".tp-scroll").scrollTop, window.__end, __tarnoPrompter.position()]);
  expectTrue(Math.abs(ended[0] - ended[1]) <= 1 && ended[2] === 0, `stopped at the end, rewound for the next play: ${ended}`);
  // The next play starts from the top: the lowest place the box is at from the press on (a busy
  // browser can scroll it on past the top before a look at it).
  await page.evaluate(() => {
    const box = document.querySelector(".tp-scroll");
    window.__lowest = box.scrollTop;
    box.addEventListener("scroll", () => (window.__lowest = Math.min(window.__lowest, box.scrollTop)));
  });
  await page.locator("[data-action=play]").click();
  await waitInPage(page, () => window.__lowest < 40);
  await page.locator("[data-action=play]").click();

  // Editing: the field gets Space as a character, play requests are ignored, typing stores at once.
  await page.dblclick(".tp-para >> nth=0");
  await page.locator(".tp-editor").waitFor();
  expectEqual(await page.locator(".tp-head [data-action=play]").count(), 0, "no transport while editing");
  await page.evaluate(() => H.emit("tp://play"));
  expectEqual(await page.evaluate(() => __tarnoPrompter.playing()), false, "play while editing does nothing");
  await page.fill(".tp-editor", "Hello");
  await page.locator(".tp-editor").press("End");
  await page.keyboard.press("Space");
  await page.keyboard.type("world");
  expectEqual(await page.evaluate(() => [document.querySelector(".tp-editor").value, JSON.parse(localStorage.getItem("tarno-pref:teleprompter-script"))]), ["Hello world", "Hello world"], "Space types a space, stored");
  await page.locator("[data-action=edit]").click();
  expectEqual(await page.locator(".tp-para").allTextContents(), ["Hello world"], "the new script shows");

  await page.locator("[data-action=close]").click();
  expectTrue(await page.evaluate(() => H.log().some((e) => e.name === "close_teleprompter")), "close asks the core");
});

test("teleprompter page: the empty state opens the editor; the script is read when the page loads", async ({ page, url, shotsDir }) => {
  await openPrompter(page, url, null);
  expectEqual(await page.locator(".tp-empty p").textContent(), "No script yet.", "empty state");
  await page.screenshot({ path: `${shotsDir}/teleprompter-empty.png` });
  await page.evaluate(() => localStorage.setItem("tarno-pref:teleprompter-script", JSON.stringify("Written in the editor")));
  expectEqual(await page.locator(".tp-para").count(), 0, "a change elsewhere is not followed");
  await page.click(".tp-cta");
  expectEqual(await page.getAttribute(".tp-editor", "placeholder"), "No script yet.", "the editor opens with its placeholder");
  await page.screenshot({ path: `${shotsDir}/teleprompter-editing.png` });
  await page.reload();
  await page.waitForFunction(() => window.__tarnoPrompter !== undefined);
  expectEqual(await page.locator(".tp-para").allTextContents(), ["Written in the editor"], "read again at load");
});
