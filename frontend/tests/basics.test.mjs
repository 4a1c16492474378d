import { test, expectEqual, expectTrue, waitInPage } from "./support/registry.mjs";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const dist = new URL("../dist", import.meta.url).pathname;

test("build: two pages, three scripts, three style sheets, seven Inter and five display fonts, hashed names", async () => {
  const assets = readdirSync(join(dist, "assets"));
  const hashed = (base, ext) => assets.filter((f) => new RegExp(`^${base}-[A-Za-z0-9_-]{8}\\.${ext}$`).test(f));
  for (const [base, ext] of [["main", "js"], ["teleprompter", "js"], ["tokens", "js"], ["tokens", "css"], ["main", "css"], ["teleprompter", "css"]]) {
    expectEqual(hashed(base, ext).length, 1, `${base}.${ext}`);
  }
  expectEqual(assets.filter((f) => /^inter-.*-wght-normal-[A-Za-z0-9_-]{8}\.woff2$/.test(f)).length, 7, "Inter files");
  for (const face of ["anton", "bebas-neue", "poppins", "permanent-marker", "shrikhand"]) {
    expectEqual(assets.filter((f) => f.startsWith(face) && f.endsWith(".woff2")).length, 1, face);
  }
  const index = readFileSync(join(dist, "index.html"), "utf8");
  const tp = readFileSync(join(dist, "teleprompter.html"), "utf8");
  const tokensJs = hashed("tokens", "js")[0];
  for (const html of [index, tp]) {
    expectTrue(html.includes(`rel="modulepreload" crossorigin href="/assets/${tokensJs}"`), "shared script preloaded");
    expectTrue(html.indexOf("/assets/tokens-") < html.lastIndexOf('rel="stylesheet"'), "tokens css first");
  }
  expectTrue(index.includes('id="splash"') && !tp.includes('id="splash"'), "splash only on the editor page");
});

test("editor page: the splash hides once the simulated engine answers and is removed 300 ms later", async ({ page, url }) => {
  await page.clock.install({ time: new Date("2026-03-01T10:00:00Z") });
  // Paused a while after the installed time: the installed clock runs until then, and a busy
  // machine can take more than a second to get there.
  await page.clock.pauseAt(new Date("2026-03-01T10:01:00Z"));
  await page.goto(`${url}/index.html`);
  await waitInPage(page, () => document.getElementById("splash")?.classList.contains("hide"));
  await page.clock.runFor(299);
  expectEqual(await page.locator("#splash").count(), 1, "still there just before 300 ms");
  await page.clock.runFor(1);
  expectEqual(await page.locator("#splash").count(), 0, "removed at 300 ms");
  expectEqual(await page.getAttribute("html", "data-theme"), "mono-dark", "default theme");
  expectEqual(await page.textContent(".sb-text"), "Ready. Press Record to start.", "status line");
});

test("teleprompter page: title carries the product name, no splash", async ({ page, url }) => {
  await page.goto(`${url}/teleprompter.html?mock`);
  await page.waitForFunction(() => document.title.startsWith("TARNO · "));
  expectEqual(await page.locator("#splash").count(), 0, "splash count");
});

test("fonts: Latin text loads only the Latin Inter file, Greek only the Greek one", async ({ page, url }) => {
  const fonts = [];
  page.on("request", (r) => r.url().includes("/assets/inter-") && fonts.push(r.url().replace(/.*\/assets\//, "")));
  await page.goto(`${url}/index.html?mock`);
  await page.waitForFunction(() => [...document.fonts].some((f) => f.family === "Inter Variable" && f.status === "loaded"));
  await page.evaluate(() => document.fonts.ready);
  expectEqual(fonts.map((f) => f.replace(/-wght.*/, "")), ["inter-latin"], "Latin page");
  fonts.length = 0;
  await page.evaluate(() => {
    const p = document.createElement("p");
    p.style.fontFamily = "Inter Variable";
    p.textContent = "Καλημέρα";
    document.body.append(p);
  });
  await page.waitForFunction(() => document.fonts.check("16px 'Inter Variable'", "Καλημέρα"));
  await page.evaluate(() => document.fonts.ready);
  expectEqual(fonts.map((f) => f.replace(/-wght.*/, "")), ["inter-greek"], "Greek text");
});
