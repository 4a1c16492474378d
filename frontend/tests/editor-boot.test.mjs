import { test, expectEqual, expectTrue, waitInPage } from "./support/registry.mjs";

// The real editor page, simulated; `setup` runs in the page before its first command.
async function bootPage(page, url, query, setup) {
  await page.addInitScript(setup ?? (() => {}));
  await page.addInitScript(() => {
    const steer = window.__steer;
    window.__TARNO_SIM_SETUP__ = (hooks) => {
      window.__sim = hooks;
      steer?.(hooks);
    };
  });
  await page.goto(`${url}/index.html${query}`);
}

const status = (page) => page.evaluate(() => document.querySelector(".sb-text")?.textContent ?? null);
const splash = (page) => page.evaluate(() => { const s = document.getElementById("splash"); return s ? (s.classList.contains("hide") ? "hidden" : "shown") : "gone"; });

test("boot: the splash stays while the engine answers engine-starting, then ready; the welcome opens once", async ({ page, url }) => {
  await page.clock.install({ time: new Date("2026-03-01T10:00:00Z") });
  await page.clock.pauseAt(new Date("2026-03-01T10:01:00Z")); // ahead of the installed clock, however busy the machine
  await bootPage(page, url, "?mock", () => {
    window.__steer = (hooks) => {
      let n = 0;
      hooks.answer("preview_port", () => {
        if (n++ < 6) throw new Error("engine-starting");
        return { port: 0, token: "mock" };
      });
    };
  });
  await waitInPage(page, () => window.__sim?.log().some((e) => e.name === "preview_port"));
  await page.clock.runFor(6 * 150 - 1);
  expectEqual([await splash(page), await page.evaluate(() => __sim.log().filter((e) => e.name === "preview_port").length)], ["shown", 6], "six answers of engine-starting, splash up");
  await page.clock.runFor(1);
  await waitInPage(page, () => document.getElementById("splash")?.classList.contains("hide"));
  await page.clock.runFor(300);
  expectEqual([await splash(page), await status(page)], ["gone", "Ready. Press Record to start."], "ready");
  await waitInPage(page, () => document.querySelector(".welcome") !== null);
  const welcome = await page.evaluate(() => [document.querySelector(".welcome").getAttribute("aria-label"), document.querySelector(".welcome-title").textContent, document.querySelectorAll(".welcome-step").length]);
  expectEqual(welcome, ["Welcome to TARNO", "Screen recordings that zoom where it matters.", 3], "welcome");

  await page.click("text=Look around first");
  const coach = await page.evaluate(() => {
    const b = document.querySelector(".tb-record").getBoundingClientRect();
    const c = getComputedStyle(document.querySelector(".coach"));
    return [Math.round(parseFloat(c.left) - b.left), Math.round(parseFloat(c.top) - b.bottom), document.querySelector(".coach-text").textContent, document.querySelectorAll(".coach kbd").length];
  });
  expectEqual(coach, [0, 12, "Record any time from here, or press CtrlShiftR.", 3], "coach mark under the record button");
  const pref = await page.evaluate(() => __sim.log().filter((e) => e.name === "set_pref").map((e) => e.args));
  expectEqual(pref, [{ key: "seen_welcome", value: "1" }], "the core learns the welcome was seen");
  await page.click("text=Got it");
  expectEqual(await page.locator(".coach").count(), 0, "Got it hides the coach mark");
  await page.reload();
  await page.clock.runFor(1000);
  await waitInPage(page, () => document.querySelector(".sb-text") !== null);
  await page.clock.runFor(1000);
  expectEqual(await page.locator(".welcome").count(), 0, "seen: no welcome after a reload");
});

test("boot: an engine that never starts gives up after 200 tries; health and recovery answers reach the page", async ({ page, url }) => {
  await page.clock.install({ time: new Date("2026-03-01T10:00:00Z") });
  await page.clock.pauseAt(new Date("2026-03-01T10:01:00Z")); // ahead of the installed clock, however busy the machine
  await bootPage(page, url, "?mock&nowelcome", () => {
    window.__steer = (hooks) => hooks.answer("preview_port", () => { throw new Error("engine-starting"); });
  });
  await waitInPage(page, () => window.__sim?.log().some((e) => e.name === "preview_port"));
  await page.clock.runFor(199 * 150 - 1);
  expectEqual(await splash(page), "shown", "still waiting just before the last try");
  await page.clock.runFor(200);
  await waitInPage(page, () => document.querySelector(".sb-text")?.textContent.startsWith("The engine"));
  const calls = await page.evaluate(() => __sim.log().filter((e) => e.name === "preview_port").length);
  expectEqual([calls, await status(page)], [200, "The engine did not start. Restart TARNO and try again."], "failed after 200 tries");
  expectTrue((await splash(page)) !== "shown", "splash hidden");
});

test("boot: no GPU shows the banner until dismissed; the core's welcome flag counts when the page lost its own", async ({ page, url }) => {
  await page.addInitScript(() => localStorage.setItem("tarno-mock-pref-seen_welcome", "1"));
  await bootPage(page, url, "?mock", () => {
    window.__steer = (hooks) => hooks.answer("engine_health", () => ({ gpu: false }));
  });
  await page.waitForSelector(".banner[role=alert]");
  expectEqual(await page.textContent(".banner span"), "Graphics initialisation failed, so preview and export will not work (recording still saves to disk). Update your GPU drivers and restart TARNO.", "banner text");
  await page.click(".banner button");
  expectEqual(await page.locator(".banner").count(), 0, "dismissed");
  await waitInPage(page, () => __sim.log().some((e) => e.name === "get_pref" && e.args.key === "seen_welcome" && e.end !== null));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
  expectEqual(await page.locator(".welcome").count(), 0, "the core's flag keeps the welcome closed");
});

test("boot: demo opens the simulation's take with no welcome; Escape on the welcome shows the coach mark", async ({ page, url }) => {
  await bootPage(page, url, "?mock&demo");
  await page.waitForSelector(".workspace .stage-canvas");
  const got = await page.evaluate(() => [document.querySelector(".welcome"), document.querySelector(".sb-text").textContent, localStorage.getItem("tarno-seen-welcome")]);
  expectEqual(got, [null, "Recorded 14.4s · 2 zooms", "1"], "demo take");
  const other = await page.context().newPage();
  try {
    await other.goto(`${url}/index.html?mock`);
    await other.evaluate(() => localStorage.clear());
    await other.reload();
    await other.waitForSelector(".welcome");
    await other.keyboard.press("Escape");
    await other.waitForSelector(".coach");
    expectEqual(await other.locator(".welcome").count(), 0, "Escape closed the welcome");
  } finally {
    await other.close();
  }
});
