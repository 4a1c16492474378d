import { test, expectEqual, expectTrue } from "./support/registry.mjs";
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
  await page.addInitScript(() => {
    window.__splash = {};
    new MutationObserver(() => {
      const el = document.getElementById("splash");
      if (el?.classList.contains("hide") && !window.__splash.hidden) window.__splash.hidden = performance.now();
      if (!el && window.__splash.hidden && !window.__splash.removed) window.__splash.removed = performance.now();
    }).observe(document, { subtree: true, childList: true, attributes: true });
  });
  await page.goto(`${url}/index.html`);
  await page.waitForSelector("#splash", { state: "detached", timeout: 3000 });
  const { hidden, removed } = await page.evaluate(() => window.__splash);
  expectTrue(hidden > 0 && removed - hidden >= 290 && removed - hidden < 600, `hidden at ${hidden}, removed at ${removed}`);
  expectEqual(await page.getAttribute("html", "data-theme"), "mono-dark", "default theme");
  expectEqual(await page.textContent(".boot-status"), "Ready. Press Record to start.", "status line");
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
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(200);
  expectEqual(fonts.map((f) => f.replace(/-wght.*/, "")), ["inter-latin"], "Latin page");
  fonts.length = 0;
  await page.evaluate(() => {
    const p = document.createElement("p");
    p.style.fontFamily = "Inter Variable";
    p.textContent = "Καλημέρα";
    document.body.append(p);
  });
  await page.waitForFunction(() => document.fonts.check("16px 'Inter Variable'", "Καλημέρα"));
  await page.waitForTimeout(200);
  expectEqual(fonts.map((f) => f.replace(/-wght.*/, "")), ["inter-greek"], "Greek text");
});
