// Page-test runner: builds the harness pages, serves dist/ and the harness on 127.0.0.1, drives
// Debian's chromium through playwright-core, prints "N passed, N failed" and writes the same two
// numbers to $TARNO_PAGE_TEST_COUNTS.
import { chromium } from "playwright-core";
import { writeFileSync, readdirSync, mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { execFileSync } from "node:child_process";
import { startStaticServer } from "./support/static-server.mjs";
import { tests } from "./support/registry.mjs";

const here = new URL(".", import.meta.url).pathname;
const root = resolve(here, "..");
const filter = process.argv[2] ? new RegExp(process.argv[2]) : null;

function build(config) {
  execFileSync(process.execPath, [join(root, "node_modules/vite/bin/vite.js"), "build", "--config", config, "--logLevel", "warn"], {
    cwd: root,
    stdio: "inherit",
  });
}

// Always rebuild dist: a stale one would test old pages.
build("vite.config.js");
build("vite.test.config.js");

for (const f of readdirSync(here).filter((f) => f.endsWith(".test.mjs")).sort()) {
  await import(join(here, f));
}

export const shotsDir = join(root, "test-results/screenshots");
mkdirSync(shotsDir, { recursive: true });

const server = await startStaticServer({ "/": join(root, "dist"), "/t/": join(root, ".test-dist") });
// launch() gives the browser a fresh temporary profile; every test gets its own context, so its
// storage and any fake clock it installs stay with it.
const browser = await chromium.launch({
  executablePath: process.env.TARNO_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
  ],
});

let passed = 0;
let failed = 0;
const started = Date.now();
for (const t of tests) {
  if (filter && !filter.test(t.name)) continue;
  const testStarted = Date.now();
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  page.setDefaultTimeout(8000);
  const problems = [];
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => m.type() === "error" && problems.push(`console: ${m.text()}`));
  try {
    await Promise.race([
      t.fn({ page, url: server.url, shotsDir, browser }),
      new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out after ${(t.timeoutMs ?? 30000) / 1000} s`)), t.timeoutMs ?? 30000)),
    ]);
    if (problems.length && !t.allowPageErrors) throw new Error(problems.join("; "));
    passed++;
    console.log(`ok   ${t.name} (${((Date.now() - testStarted) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    if (problems.length) console.log(`     ${problems.join("\n     ")}`);
    console.log(`FAIL ${t.name} (${((Date.now() - testStarted) / 1000).toFixed(1)} s)\n     ${String(e?.stack ?? e).split("\n").slice(0, 6).join("\n     ")}`);
  } finally {
    await context.close().catch(() => {});
  }
}
await browser.close();
await server.close();

console.log(`page tests took ${((Date.now() - started) / 1000).toFixed(1)} s`);
console.log(`${passed} passed, ${failed} failed`);
if (process.env.TARNO_PAGE_TEST_COUNTS) writeFileSync(process.env.TARNO_PAGE_TEST_COUNTS, `${passed} ${failed}\n`);
process.exit(failed > 0 ? 1 : 0);
