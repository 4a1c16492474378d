// test(name, fn): fn({page, url, shotsDir}) runs in a fresh page with empty local storage.
export const tests = [];
export function test(name, fn, options = {}) {
  tests.push({ name, fn, ...options });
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
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 1000);
}
