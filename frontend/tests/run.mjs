// Page-test runner: builds the harness pages, then runs the tests side by side in worker processes.
// The simulated pages go to workers that each drive their own Debian chromium through playwright-core
// against their own static server; the tests that drive the real program (app-*.test.mjs) go to
// workers that each have test services of their own (scripts/services.sh: a display, a session bus,
// a keyring, a sound server). Prints a line for each test as it ends and then "N passed, N failed",
// and writes the same two numbers to $TARNO_PAGE_TEST_COUNTS.
//
//   node tests/run.mjs [regex]   the tests whose name matches, all without one
//   TARNO_PAGE_JOBS, TARNO_APP_JOBS   how many workers of each kind (from the processor count by default;
//                                    without TARNO_APP_JOBS a page worker whose tests are done goes on
//                                    to the real program's, up to a display for two of three processors)
//   TARNO_PAGE_REPEAT=N              runs each chosen test N times (to try one under load)
import { fork, spawn, spawnSync, execFileSync } from "node:child_process";
import { writeFileSync, readFileSync, readdirSync, mkdirSync, mkdtempSync, rmSync, openSync, closeSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { registeringFile, tests } from "./support/registry.mjs";

const here = new URL(".", import.meta.url).pathname;
const root = resolve(here, "..");
const services = resolve(root, "../scripts/services.sh");
const shotsDir = join(root, "test-results/screenshots");
const timesFile = join(root, "test-results/page-test-times.json");
const isWorker = process.argv[2] === "--worker";

async function registerAll() {
  for (const f of readdirSync(here).filter((f) => f.endsWith(".test.mjs")).sort()) {
    registeringFile(f);
    await import(join(here, f));
  }
}
const isReal = (t) => t.file.startsWith("app-");

if (isWorker) await worker(process.argv[3]);
else await main();

async function main() {
  const filter = process.argv[2] ? new RegExp(process.argv[2]) : null;
  const build = (config) =>
    execFileSync(process.execPath, [join(root, "node_modules/vite/bin/vite.js"), "build", "--config", config, "--logLevel", "warn"], {
      cwd: root,
      stdio: "inherit",
    });
  // Always rebuild dist: a stale one would test old pages.
  build("vite.config.js");
  build("vite.test.config.js");
  mkdirSync(shotsDir, { recursive: true });

  await registerAll();
  let times = {};
  try {
    times = JSON.parse(readFileSync(timesFile, "utf8"));
  } catch {
    // no earlier run
  }
  // The longest first (as the last run took them; a new test counts as long), so that the workers
  // end close together.
  const byTime = (a, b) => (times[b.name] ?? 1e9) - (times[a.name] ?? 1e9);
  const repeat = Math.max(1, Number(process.env.TARNO_PAGE_REPEAT) || 1);
  const chosen = tests.filter((t) => !filter || filter.test(t.name)).flatMap((t) => Array(repeat).fill(t));
  const queues = { page: chosen.filter((t) => !isReal(t)).sort(byTime), app: chosen.filter(isReal).sort(byTime) };
  const cores = availableParallelism();
  const jobs = (variable, fallback, queue) => Math.min(queue.length, Math.max(1, Number(process.env[variable]) || fallback));
  const counts = { page: jobs("TARNO_PAGE_JOBS", Math.min(6, Math.max(2, cores - 1)), queues.page), app: jobs("TARNO_APP_JOBS", Math.min(4, Math.max(1, Math.floor(cores / 2))), queues.app) };

  let passed = 0;
  let failed = 0;
  const failures = [];
  const started = Date.now();
  const report = (name, ok, seconds, output) => {
    ok ? passed++ : failed++;
    times[name] = seconds;
    const lines = output.trimEnd();
    const text = `${ok ? "ok  " : "FAIL"} ${name} (${seconds.toFixed(1)} s)\n${lines ? `${lines}\n` : ""}`;
    if (!ok) failures.push(text);
    process.stdout.write(text);
  };

  const serviceDirs = [];
  const stopServices = () => {
    for (const dir of serviceDirs.splice(0)) {
      spawnSync(services, ["stop", dir], { stdio: "ignore" });
      rmSync(dir, { recursive: true, force: true });
    }
  };
  const children = new Set();
  process.on("exit", () => {
    for (const child of children) child.kill();
    stopServices();
  });
  for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => process.exit(130));

  // A worker's environment: its own test services for the real program.
  const environment = async (kind) => {
    if (kind === "page") return { ...process.env };
    const dir = mkdtempSync(join(tmpdir(), "tarno-page-services-"));
    serviceDirs.push(dir);
    await runScript(services, ["start", dir], join(dir, "start.log"));
    const env = { ...process.env };
    const text = readFileSync(join(dir, "env"), "utf8");
    for (const [, name, value] of text.matchAll(/([A-Z_]+)='([^']*)'/g)) env[name] = value;
    return env;
  };

  // A worker runs the tests of its kind, then, where it may, those of the kinds after it.
  const displays = { running: 0, most: process.env.TARNO_APP_JOBS ? counts.app : Math.max(counts.app, Math.ceil((cores * 2) / 3)) };
  const runWorker = async (kinds) => {
    for (const [i, kind] of kinds.entries()) {
      if (kind === "app" && (!queues.app.length || displays.running >= displays.most)) continue;
      if (kind === "app") displays.running++;
      await runQueue(kind, i > 0);
    }
  };
  // One worker's run through a queue. One that joins late leaves the tests to the others when its
  // services do not start.
  const runQueue = async (kind, joining) => {
    const queue = queues[kind];
    let env;
    try {
      env = await environment(kind);
    } catch (e) {
      if (joining) return;
      while (queue.length) report(queue.shift().name, false, 0, `     test services did not start: ${e.message}`);
      return;
    }
    while (queue.length) {
      // A worker that ended in the middle of a test is replaced; the test counts as failed.
      await new Promise((done) => {
        const child = fork(join(here, "run.mjs"), ["--worker", kind], { env, stdio: ["ignore", "inherit", "inherit", "ipc"] });
        children.add(child);
        let current = null;
        const next = () => {
          current = queue.shift() ?? null;
          if (current) child.send({ run: current.name });
          else child.send({ end: true });
        };
        child.on("message", (m) => {
          if (m.ready) next();
          if (m.result) {
            report(m.result.name, m.result.ok, m.result.seconds, m.result.output);
            next();
          }
        });
        child.on("exit", (code, signal) => {
          children.delete(child);
          if (current) report(current.name, false, 0, `     the test's worker ended (${signal ?? `exit ${code}`})`);
          done();
        });
      });
    }
  };
  console.log(
    `page tests: ${queues.page.length} on ${counts.page} browsers, ${queues.app.length} of the real program on ${counts.app} displays (up to ${displays.most} once the browsers are done)`,
  );
  await Promise.all([
    ...Array.from({ length: counts.page }, () => runWorker(["page", "app"])),
    ...Array.from({ length: counts.app }, () => runWorker(["app"])),
  ]);
  stopServices();

  try {
    writeFileSync(timesFile, JSON.stringify(times, null, 1));
  } catch {
    // times are only for ordering
  }
  console.log(`page tests took ${((Date.now() - started) / 1000).toFixed(1)} s`);
  // The failures once more at the end, where a shortened log still shows them.
  if (failures.length) process.stdout.write(`failed:\n${failures.join("")}`);
  console.log(`${passed} passed, ${failed} failed`);
  if (process.env.TARNO_PAGE_TEST_COUNTS) writeFileSync(process.env.TARNO_PAGE_TEST_COUNTS, `${passed} ${failed}\n`);
  process.exit(failed > 0 ? 1 : 0);
}

// Runs a script with its output in a file (the services it starts keep their own open: a pipe would
// never close); rejects with the file's text when it fails.
function runScript(command, args, logFile) {
  const fd = openSync(logFile, "w");
  return new Promise((done, fail) => {
    const child = spawn(command, args, { stdio: ["ignore", fd, fd] });
    child.on("error", fail);
    child.on("exit", (code) => (code === 0 ? done() : fail(new Error(readFileSync(logFile, "utf8").trim() || `${command} answered ${code}`))));
  }).finally(() => closeSync(fd));
}

// Runs the tests the runner names one at a time; what a test logs goes back with its result.
async function worker(kind) {
  await registerAll();
  const byName = new Map(tests.map((t) => [t.name, t]));
  let output = [];
  const log = console.log;
  console.log = (...args) => output.push(args.map(String).join(" "));

  let server = null;
  let browser = null;
  if (kind === "page") {
    const [{ chromium }, { startStaticServer }] = await Promise.all([import("playwright-core"), import("./support/static-server.mjs")]);
    server = await startStaticServer({ "/": join(root, "dist"), "/t/": join(root, ".test-dist") });
    // launch() gives the browser a fresh temporary profile; every test gets its own context, so its
    // storage and any fake clock it installs stay with it.
    browser = await chromium.launch({
      executablePath: process.env.TARNO_CHROMIUM ?? "/usr/bin/chromium",
      headless: true,
      // Without the omnibox popups, which the browser otherwise loads as web pages for every context.
      args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup"],
    });
  }

  const runOne = async (t) => {
    const context = browser ? await browser.newContext({ viewport: { width: 1100, height: 720 } }) : null;
    const page = context ? await context.newPage() : undefined;
    const problems = [];
    if (page) {
      // A bound for a page that hangs: on two busy processors a load or a screenshot took over 8 s.
      page.setDefaultTimeout(30000);
      page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
      page.on("console", (m) => m.type() === "error" && problems.push(`console: ${m.text()}`));
    }
    let timer;
    // A bound for a test that hangs, not a measure of speed: side by side on a busy computer a test
    // of ten seconds has taken more than thirty.
    const bound = t.timeoutMs ?? 120000;
    let running = null;
    try {
      running = t.fn({ page, url: server?.url, shotsDir, browser });
      await Promise.race([
        running,
        new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`timed out after ${bound / 1000} s`)), bound))),
      ]);
      if (problems.length && !t.allowPageErrors) throw new Error(problems.join("; "));
      return true;
    } catch (e) {
      if (problems.length) output.push(`     ${problems.join("\n     ")}`);
      output.push(`     ${String(e?.stack ?? e).split("\n").slice(0, 6).join("\n     ")}`);
      return false;
    } finally {
      clearTimeout(timer);
      // A test out of time still ends what it started (its program, window manager, busy loops)
      // before the next test begins on its display.
      await Promise.race([Promise.resolve(running).catch(() => {}), new Promise((done) => setTimeout(done, 60000))]);
      await context?.close().catch(() => {});
    }
  };

  // The runner went away: nobody is left to report to.
  process.on("disconnect", () => process.exit(1));
  process.on("message", async (m) => {
    if (m.end) {
      await browser?.close().catch(() => {});
      await server?.close();
      console.log = log;
      process.exit(0);
    }
    const t = byName.get(m.run);
    const started = Date.now();
    output = [];
    const ok = t ? await runOne(t) : (output.push("     no such test"), false);
    process.send({ result: { name: m.run, ok, seconds: (Date.now() - started) / 1000, output: output.join("\n") } });
  });
  process.send({ ready: true });
}
