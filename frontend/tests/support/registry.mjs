// test(name, fn): fn({page, url, shotsDir}) runs in a fresh page with empty local storage.
export const tests = [];
let currentFile = "";
/** The test file whose tests are being registered (set by the runner before it imports each). */
export function registeringFile(file) {
  currentFile = file;
}
export function test(name, fn, options = {}) {
  tests.push({ name, fn, file: currentFile, ...options });
}

export function expectEqual(actual, expected, what = "value") {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

export function expectTrue(cond, what) {
  if (!cond) throw new Error(what);
}

/** Opens a harness page (tests/pages/<name>.html) and waits for its modules (window.T). */
export async function openHarness(page, url, name = "harness", query = "") {
  await page.goto(`${url}/t/${name}.html${query}`);
  await page.waitForFunction(() => window.T !== undefined);
}

/** Stops the installed fake clock from following real time; runFor then moves it exactly. */
export async function freezeClock(page) {
  // A busy machine may take longer than the second between the read and the pause: read again then.
  for (let tries = 1; ; tries++) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + 1000);
      return;
    } catch (e) {
      if (tries >= 5 || !/to the past/.test(e.message)) throw e;
    }
  }
}

/**
 * Polls `fn(arg)` in the page from the test side until it returns a truthy value (for pages whose
 * clock is paused, where the page's own polling would never run). Returns that value.
 */
export async function waitInPage(page, fn, arg, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`page condition not reached: ${fn}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Opens the editor harness page (the app's editor with window.E, the composed editor) and waits for start-up. */
export async function openEditor(page, url, query = "?mock&nowelcome") {
  await page.goto(`${url}/t/editor.html${query}`);
  await waitInPage(page, () => window.started === true, undefined, 8000);
}


/** Opens the editor on an empty take of `seconds`, its log cleared. */
export async function openTakeOf(page, url, seconds) {
  await openEditor(page, url, "?mock&demo");
  await page.evaluate(async (seconds) => {
    const core = T.sim.simulationHooks.core();
    Object.assign(core.take, { duration: seconds, zooms: [], speed: [], cuts: [], trim: null, texts: [], arrows: [], highlights: [], strokes: [] });
    await E.take.loadFinishedClip({ duration: seconds, zooms: 0 });
    await E.take.settled();
    T.sim.simulationHooks.clearLog();
  }, seconds);
}

/** The simulation's call log entries for one command. */
export function callsOf(page, name) {
  return page.evaluate((name) => T.sim.simulationHooks.log().filter((e) => e.name === name).map((e) => ({ ...e })), name);
}

/** The arguments of each logged call of one command. */
export async function argsOf(page, name) {
  return (await callsOf(page, name)).map((e) => e.args);
}

/** Empties the simulation's call log. */
export function clearLog(page) {
  return page.evaluate(() => T.sim.simulationHooks.clearLog());
}

/** Resolves after `n` animation frames of the page. */
export function frames(page, n = 2) {
  return page.evaluate((n) => new Promise((r) => {
    const step = (left) => (left ? requestAnimationFrame(() => step(left - 1)) : r());
    step(n);
  }), n);
}
