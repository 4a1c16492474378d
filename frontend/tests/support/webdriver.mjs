// Drives the real executable's own web view through WebKitWebDriver (Debian's webkit2gtk-driver):
// the driver starts the program with --automation and its loopback inspector address, and the
// program hands it the main window's page. Needs the test services' display.
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, chmodSync, readFileSync, readdirSync, readlinkSync, writeFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createServer } from "node:net";

const root = resolve(new URL("../../..", import.meta.url).pathname);
const buildDir = process.env.TARNO_BUILD_DIR ?? join(root, "build");
export const APP_EXE = process.env.TARNO_EXE ?? join(buildDir, "app/main/tarno");
// The real start-up and front end with a take open from the start (tests/e2e/editor).
export const EDITOR_CHECK_EXE = join(buildDir, "tests/e2e/editor/tarno-editor-check");
const DRIVER = "/usr/bin/WebKitWebDriver";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The promise's value, or null when it has not settled within ms (its rejection passes through).
const within = (promise, ms) => {
  let timer;
  return Promise.race([promise, new Promise((r) => (timer = setTimeout(() => r(null), ms)))]).finally(() => clearTimeout(timer));
};

function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
    s.on("error", rej);
  });
}

function childrenOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

/** The processes started under pid (the program and the web view's helper processes), deepest last. */
function descendantsOf(pid) {
  const out = [];
  for (const child of childrenOf(pid)) out.push(child, ...descendantsOf(child));
  return out;
}

/**
 * The check window a running window manager names on the root window, or null. One that has ended
 * may have left the name of a window that is gone, whose number the next client can be given.
 */
function runningWindowManagerCheck(env) {
  const id = /window id # (0x[0-9a-f]+)/.exec(xpropIn(env, "-root", "_NET_SUPPORTING_WM_CHECK").stdout ?? "")?.[1];
  return id && xpropIn(env, "-id", id, "_NET_SUPPORTING_WM_CHECK").status === 0 ? id : null;
}
const xpropIn = (env, ...args) => spawnSync("/usr/bin/xprop", args, { env, encoding: "utf8", timeout: X_TOOL_BOUND });

/**
 * Waits until the window manager `wm` runs on the display: the root window names a check window
 * other than `before` (that of a window manager still ending when `wm` took over) and that window
 * is there. A request to maximise sent before is lost, and the program's window with it.
 */
async function windowManagerUp(env, wm, before, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (wm.exitCode !== null || wm.signalCode !== null) throw new Error(`the window manager ended as it started (${wm.signalCode ?? `exit ${wm.exitCode}`})`);
    const id = runningWindowManagerCheck(env);
    // Its check window is there, and it has said what it supports (set after the check window).
    const supported = () => (xpropIn(env, "-root", "_NET_SUPPORTED").stdout ?? "").includes("_NET_ACTIVE_WINDOW");
    if (id && id !== before && supported()) return;
    await sleep(50);
  }
  throw new Error("the window manager did not come up");
}

async function endProcess(pid) {
  // A process that ends between two reads of /proc is gone, not an error.
  const alive = () => {
    try {
      return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
    } catch {
      return false;
    }
  };
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  for (let i = 0; i < 50 && alive(); i++) await sleep(100);
  if (alive()) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // gone
    }
    for (let i = 0; i < 50 && alive(); i++) await sleep(100);
  }
}

/**
 * The picture of the shown window of process `pid` that is `size` ([width, height]) large, as the
 * X server shows it, written to file; null when there is no such window or no picture.
 */
function windowShot(pid, [width, height], file) {
  if (!pid) return null;
  let ids = [];
  try {
    ids = searchWindows(["--pid", pid], 2000);
  } catch {
    return null;
  }
  const window = ids.find((wid) => {
    try {
      const geometry = xdotoolWithin(5000)("getwindowgeometry", "--shell", wid);
      return geometry.includes(`WIDTH=${width}\n`) && geometry.includes(`HEIGHT=${height}\n`);
    } catch {
      return false;
    }
  });
  if (!window) return null;
  const grab = spawnSync(
    "ffmpeg",
    ["-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-window_id", window, "-i", process.env.DISPLAY ?? ":0", "-frames:v", "1", file],
    { timeout: 15000 },
  );
  return grab.status === 0 && existsSync(file) ? file : null;
}

/** Writes the test display's whole picture to file (what a user sees); null when none comes. */
export function displayShot(file) {
  const grab = spawnSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "x11grab", "-i", process.env.DISPLAY ?? ":0", "-frames:v", "1", file], {
    timeout: 15000,
  });
  return grab.status === 0 && existsSync(file) ? file : null;
}

/**
 * The display's pixels as the X server shows them ({width, height, rgb}: rows of RGB bytes), or null.
 * The program's own stage picture is only in these: the driver's screenshots show the page alone.
 */
export function displayPixels(width, height) {
  const grab = spawnSync(
    "ffmpeg",
    ["-loglevel", "error", "-f", "x11grab", "-video_size", `${width}x${height}`, "-i", process.env.DISPLAY ?? ":0", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"],
    { timeout: 15000, maxBuffer: width * height * 3 + 1024 },
  );
  return grab.status === 0 && grab.stdout.length === width * height * 3 ? { width, height, rgb: grab.stdout } : null;
}

/**
 * A page expression: the stage picture last painted ({width, height, data: RGBA rows, time}), from
 * the program's own stage where it draws the pictures, else from the stage canvas; null before one.
 */
export const STAGE_PICTURE = `(async () => {
  const E = __tarnoEditor;
  if (E.engine.preview.native) {
    const shown = await __TARNO__.invoke("plugin:stage|shown", {});
    if (!shown.width) return null;
    const data = await __TARNO__.invoke("plugin:stage|pixels", {});
    return { width: shown.width, height: shown.height, data, time: shown.time_ns / 1e9 };
  }
  const c = document.querySelector(".stage-canvas");
  if (!c || c.width < 2) return null;
  return { width: c.width, height: c.height, data: c.getContext("2d").getImageData(0, 0, c.width, c.height).data, time: E.engine.preview.paintedTime };
})()`;

/** xdotool with the test display, for input through the X server; each call bounded by `timeout` ms. */
export const xdotoolWithin = (timeout) => (...args) => execFileSync("/usr/bin/xdotool", args.map(String), { encoding: "utf8", timeout }).trim();
// How long one call of an X tool (xdotool, xprop, xwininfo) may take: on two busy processors an
// xprop took more than 5 s to start and answer.
export const X_TOOL_BOUND = 15000;
export const xdotool = xdotoolWithin(X_TOOL_BOUND);

/**
 * The window with the focus and its name, "" while none has it: between a dialog's going and the
 * next window's taking the focus the window manager names none, and xdotool fails then.
 */
export function activeWindow() {
  try {
    return xdotool("getactivewindow");
  } catch {
    return "";
  }
}
export function activeWindowName() {
  try {
    return xdotool("getactivewindow", "getwindowname");
  } catch {
    return "";
  }
}

/**
 * The ids of the shown windows `xdotool search` finds with `args`, waiting until there is one.
 * xdotool gives up on the whole search when any window goes away while it looks (BadWindow), as
 * the program's own short-lived windows do, so a failed search is simply tried again.
 */
export function searchWindows(args, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const ids = xdotool("search", "--onlyvisible", ...args).split("\n").filter(Boolean);
      if (ids.length) return ids;
    } catch {
      // none yet (xdotool answers 1), or a window went away mid-search
    }
    if (Date.now() > end) throw new Error(`no shown window for xdotool search ${args.join(" ")}`);
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
  }
}

/** Answers the export dialog's save dialog with a full path, as a user types it. */
export async function answerSaveDialog(app, path) {
  await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "starting"`);
  await typeIntoChooser(path);
}

/** Replaces the name in the focused file chooser with a full path and confirms it. */
export async function typeIntoChooser(path) {
  await waitForChooser();
  const chooser = xdotool("getactivewindow");
  xdotool("key", "--clearmodifiers", "ctrl+a");
  xdotool("type", "--delay", "5", path);
  // On a busy machine the name's completion list can come up late and take the first Return.
  for (let tries = 0; tries < 3; tries++) {
    xdotool("key", "Return");
    try {
      await focusLeaves(chooser, 2500);
      return;
    } catch {
      // still the chooser: press Return again
    }
  }
}

/**
 * Answers an open chooser whose title begins with `title` with `path` (a file or a folder), once it
 * has been open `openMs`: from the home folder (the chooser opens on its recent files, where a typed
 * path opens nothing), typed into the location field; Delete drops the completion the field adds.
 */
export async function answerOpenDialog(title, path, openMs = 0) {
  const end = Date.now() + 20000;
  while (!activeWindowName().startsWith(title)) {
    if (Date.now() > end) throw new Error(`no chooser "${title}" came up`);
    await sleep(100);
  }
  const chooser = xdotool("getactivewindow");
  await sleep(openMs);
  xdotool("key", "--clearmodifiers", "alt+Home");
  await sleep(300);
  xdotool("key", "--clearmodifiers", "ctrl+l");
  await sleep(200);
  xdotool("key", "ctrl+a");
  xdotool("type", "--delay", "5", path);
  await sleep(500);
  xdotool("key", "Delete", "Return");
  await focusLeaves(chooser);
}

/** Waits until another window than `from` has the focus (a dialog over it, or the window under it); answers its id. */
export async function focusLeaves(from, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const now = activeWindow();
    if (now && now !== from) return now;
    if (Date.now() > end) throw new Error(`the focus stayed on window ${from}`);
    await sleep(50);
  }
}

/** Waits until a file chooser has the focus. */
export async function waitForChooser() {
  // The chooser takes a moment to map and take the focus.
  const end = Date.now() + 15000;
  for (;;) {
    const name = activeWindowName();
    if (/save/i.test(name) || (name === "" && activeWindow() !== "")) break;
    if (Date.now() > end) throw new Error(`no save dialog came up (active window "${name}")`);
    await sleep(100);
  }
  await sleep(300);
}

/**
 * For the check program: waits for the page, passes the welcome and its coach mark, and opens the
 * check take (4 s, 16 frames) in the editor.
 */
export async function openCheckTake(app) {
  await app.until(`document.querySelector(".welcome") !== null && !document.getElementById("splash")`, 60000);
  await app.click(".welcome .btn.quiet");
  await app.click(".coach .btn");
  await app.exec(`return __tarnoEditor.take.loadFinishedClip({ duration: 4, frames: 16, zooms: 0, warning: null });`);
  await app.until(`document.querySelector(".workspace .overlay") !== null && __tarnoEditor.take.sourceWidth() > 0`, 30000);
}

/**
 * The way to give the program a small disk of its own: a private mount namespace in which a tmpfs
 * of `kb` KiB covers a folder. Null when this user may not make one (no root and no user
 * namespaces). The program sees the small disk at the folder; the test reaches it through the
 * program's root (app.inside).
 */
export function smallDiskPrefix(kb) {
  const asRoot = process.getuid?.() === 0;
  const namespace = asRoot ? ["--mount"] : ["--map-current-user", "--mount"];
  const probe = spawnSync("/usr/bin/unshare", [...namespace, "/bin/sh", "-c", `mount -t tmpfs -o size=${kb}k tmpfs /tmp`], { timeout: 10000 });
  if (probe.status !== 0) return null;
  return (dir) => ["/usr/bin/unshare", ...namespace, "/bin/sh", "-c", `mount -t tmpfs -o size=${kb}k,mode=0755 tmpfs "$1" && shift && exec "$@"`, "sh", dir];
}

/**
 * Starts the check program under a window manager with fresh take and output folders named after
 * `prefix` and the extra environment `env`; answers {app, takeDir, out}. With `smallDisk` (from
 * smallDiskPrefix) the folder `out`/disk is a small disk of the program's own. app.close() also
 * removes the folders.
 */
export async function startCheckApp(prefix, env = {}, { smallDisk = null } = {}) {
  const takeDir = mkdtempSync(join(tmpdir(), `tarno-${prefix}-take-`));
  const out = mkdtempSync(join(tmpdir(), `tarno-${prefix}-out-`));
  const removeFolders = () => {
    for (const dir of [takeDir, out]) rmSync(dir, { recursive: true, force: true });
  };
  let app;
  try {
    // On the test display WebKit's default (DMA-BUF) renderer gets about one display frame a second,
    // which would starve playback and the preview painting.
    let prefixArgs = null;
    if (smallDisk) {
      mkdirSync(join(out, "disk"));
      prefixArgs = smallDisk(join(out, "disk"));
    }
    app = await startApp({ windowManager: true, exe: EDITOR_CHECK_EXE, env: { TARNO_CHECK_TAKE: takeDir, WEBKIT_DISABLE_DMABUF_RENDERER: "1", ...env }, prefix: prefixArgs });
  } catch (e) {
    removeFolders();
    throw e;
  }
  const close = app.close;
  app.close = async () => {
    try {
      await close();
    } finally {
      removeFolders();
    }
  };
  return { app, takeDir, out };
}

/** Opens the export dialog from the title bar on a format card (1 GIF, 2 MP4) and a preset (0, 1, ...). */
export async function openExportDialog(app, formatCard, preset) {
  await app.click(".tb-export");
  await app.until(`document.querySelector(".export-dialog") !== null`);
  await app.click(`.export-format:nth-child(${formatCard})`);
  await app.exec(`[...document.querySelectorAll(".export-presets .export-choice")][${preset}].click(); return null;`);
}

/** Closes the export dialog from its done phase with its Done button. */
export async function closeExportDialog(app) {
  await app.exec(`[...document.querySelectorAll(".export-dialog .btn.record")].at(-1).click(); return null;`);
  await app.until(`document.querySelector(".export-dialog") === null`);
}

/** The peak resident memory (VmHWM) of a process in bytes; null once it is gone. */
export function peakMemory(pid) {
  try {
    const kb = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
    return kb ? Number(kb[1]) * 1024 : null;
  } catch {
    return null;
  }
}

/**
 * Starts the program (`exe`, the real one by default) under the driver with fresh folders and the
 * extra environment `env`; answers a session handle. With `home` the program gets that folder's
 * config, data and cache (a second start of the same user), and the folder stays after close.
 */
export async function startApp({ windowManager = false, exe = APP_EXE, env: extraEnv = {}, home: userHome = null, prefix = null } = {}) {
  if (!process.env.DISPLAY) throw new Error("the real web view needs the test services' display (DISPLAY is not set)");
  if (!existsSync(exe)) throw new Error(`no built executable at ${exe}`);
  const home = userHome ?? mkdtempSync(join(tmpdir(), "tarno-webview-"));
  for (const d of ["config", "data", "cache", "runtime"]) mkdirSync(join(home, d), { mode: 0o700, recursive: true });
  chmodSync(join(home, "runtime"), 0o700);
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
    TARNO_LOG: "debug",
    NO_COLOR: "1",
    ...extraEnv,
  };
  // The fresh runtime folder hides the test services' sound server: name it outright.
  if (!env.PULSE_SERVER && process.env.XDG_RUNTIME_DIR) env.PULSE_SERVER = `unix:${join(process.env.XDG_RUNTIME_DIR, "pulse/native")}`;
  // A window manager, so that maximising and restoring really happen (ended with the program).
  // It takes the display over from one that is still ending (a test that ran out of time ends its
  // own after the next has begun).
  const before = windowManager ? runningWindowManagerCheck(env) : null;
  const wm = windowManager ? spawn("/usr/bin/openbox", ["--sm-disable", "--replace"], { env, stdio: "ignore" }) : null;
  if (wm) await windowManagerUp(env, wm, before);
  // A prefix (a command that sets the program's surroundings up and then runs the driver) keeps the
  // driver's process: it ends by exec. The port is free when picked; a driver that could not take
  // it (another test's took it first) has ended before it answers, and another port is tried.
  let driver;
  let driverErrors = "";
  let call;
  const gone = () => driver.exitCode !== null || driver.signalCode !== null;
  const startDriver = async () => {
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      const driverArgs = [`--port=${port}`, "--host=127.0.0.1"];
      driver = prefix
        ? spawn(prefix[0], [...prefix.slice(1), DRIVER, ...driverArgs], { env, stdio: ["ignore", "ignore", "pipe"] })
        : spawn(DRIVER, driverArgs, { env, stdio: ["ignore", "ignore", "pipe"] });
      driverErrors = "";
      const mine = driver;
      driver.stderr.on("data", (d) => mine === driver && (driverErrors += d));
      const base = `http://127.0.0.1:${port}`;
      call = async (method, path, body, timeoutMs = 300000) => {
        const r = await fetch(base + path, { method, headers: { "content-type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(timeoutMs) });
        const answer = await r.json();
        if (!r.ok) throw new Error(`${method} ${path}: ${answer?.value?.error}: ${answer?.value?.message}`);
        return answer.value;
      };
      let up = false;
      for (let i = 0; !up && !gone(); i++) {
        try {
          await call("GET", "/status");
          up = !gone();
        } catch (e) {
          if (i > 100) throw new Error(`WebKitWebDriver did not come up: ${driverErrors || e.message}`);
          await sleep(50);
        }
      }
      if (up) return;
      if (attempt === 3) throw new Error(`WebKitWebDriver ended before it answered: ${driverErrors || `exit ${driver.exitCode ?? driver.signalCode}`}`);
    }
  };
  // The program's last log lines in its own folders, for a start that gave no session.
  const logTail = () => {
    const logs = join(home, "data", "com.tarno.desktop", "logs");
    try {
      return readdirSync(logs).flatMap((f) => readFileSync(join(logs, f), "utf8").split("\n")).slice(-20).join("\n");
    } catch {
      return "(no log)";
    }
  };
  let session;
  for (let attempt = 1; !session; attempt++) {
    await startDriver();
    try {
      session = await call(
        "POST",
        "/session",
        {
          // A script may run for minutes on a busy machine (hundreds of seeks in one); the driver's own
          // bound of 30 s ended such scripts there.
          capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: exe, args: ["--automation"] }, timeouts: { script: 300000 } } },
        },
        120000,
      );
    } catch (e) {
      const state = `${gone() ? `the driver had ended: ${driver.exitCode ?? driver.signalCode}` : "the driver still ran"}, processes under it: ${descendantsOf(driver.pid).map((pid) => { try { return readFileSync(`/proc/${pid}/comm`, "utf8").trim(); } catch { return "?"; } }).join(" ") || "none"}`;
      const what = `no session from WebKitWebDriver (${state}): ${e.message}${e.cause ? ` (${e.cause.message ?? e.cause})` : ""}; its errors: ${driverErrors.trim() || "none"}; the program's log:\n${logTail()}`;
      for (const pid of descendantsOf(driver.pid)) await endProcess(pid);
      await endProcess(driver.pid);
      // Seen on busy computers and not yet explained: the start is tried once more, and says so.
      if (attempt === 1) {
        console.log(`     ${what}\n     the program is started again`);
        continue;
      }
      if (wm) await endProcess(wm.pid);
      throw new Error(what);
    }
  }
  const id = session.sessionId;
  const program = descendantsOf(driver.pid).find((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === resolve(exe);
    } catch {
      return false;
    }
  });
  const app = {
    home,
    session,
    /** The window manager's process id, when the program runs under one. */
    windowManagerPid: wm?.pid ?? null,
    /** The program's own process (not the web view's helpers). */
    pid: program ?? null,
    /** A path as the program sees it (through its own root, so inside a private mount too). */
    inside: (path) => `/proc/${driver.pid}/root${path}`,
    /** The peak memory so far of the program and of the largest of the web view's helper processes. */
    memory() {
      const helpers = descendantsOf(driver.pid).filter((pid) => pid !== program).map(peakMemory).filter((m) => m !== null);
      return { program: program ? peakMemory(program) : null, webview: helpers.length ? Math.max(...helpers) : null };
    },
    /** Runs a script in the page (it may return a promise) and answers its value. */
    exec: (script, ...args) => call("POST", `/session/${id}/execute/sync`, { script, args }),
    /** Polls a page expression until it is truthy; the default bound is for a hang, not a speed check. */
    async until(expression, timeoutMs = 30000) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const v = await app.exec(`return (${expression});`);
        if (v) return v;
        if (Date.now() > end) throw new Error(`not reached in the web view: ${expression}`);
        await sleep(100);
      }
    },
    /**
     * Runs `setup` (a script, with `args`) in the page, reloads it and waits until the new page
     * answers: a script run too soon after the reload ran in the page that was going away.
     */
    async reload(setup, ...args) {
      await app.exec(`${setup}; window.__tarnoBeforeReload = true; location.reload();`, ...args);
      const end = Date.now() + 30000;
      for (;;) {
        try {
          if (await app.exec(`return window.__tarnoBeforeReload === undefined && document.readyState !== "loading";`)) return;
        } catch {
          // between the two pages
        }
        if (Date.now() > end) throw new Error("the page did not come back after its reload");
        await sleep(100);
      }
    },
    /** The handle of the window the driver acts in now. */
    current: () => call("GET", `/session/${id}/window`),
    /** The handles of the program's windows the driver can reach. */
    windows: () => call("GET", `/session/${id}/window/handles`),
    /** Makes the window with `handle` the one that exec, until and click act in. */
    switchTo: (handle) => call("POST", `/session/${id}/window`, { handle }),
    async click(css) {
      const el = await call("POST", `/session/${id}/element`, { using: "css selector", value: css });
      await call("POST", `/session/${id}/element/${Object.values(el)[0]}/click`, {});
    },
    /** Types `text` into the element as keys ("\uE007" is Enter), focusing it first. */
    async type(css, text) {
      const el = await call("POST", `/session/${id}/element`, { using: "css selector", value: css });
      await call("POST", `/session/${id}/element/${Object.values(el)[0]}/value`, { text });
    },
    /** Holds the keys down together, then lets them go in turn ("\uE009" is Control). */
    async chord(...values) {
      const actions = [...values.map((value) => ({ type: "keyDown", value })), ...values.reverse().map((value) => ({ type: "keyUp", value }))];
      await call("POST", `/session/${id}/actions`, { actions: [{ type: "key", id: "keyboard", actions }] });
      await call("DELETE", `/session/${id}/actions`);
    },
    /** Presses and releases each key in turn through the driver ("\uE007" is Enter). */
    async keys(...values) {
      const actions = values.flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]);
      await call("POST", `/session/${id}/actions`, { actions: [{ type: "key", id: "keyboard", actions }] });
      await call("DELETE", `/session/${id}/actions`);
    },
    /**
     * Real pointer input through the driver: `steps` are W3C pointer actions ({type: "pointerMove",
     * x, y, duration}, {type: "pointerDown"}, {type: "pointerUp"}), moves in page coordinates.
     */
    async pointer(steps) {
      const actions = steps.map((s) => (s.type === "pointerMove" ? { origin: "viewport", duration: 0, ...s, x: Math.round(s.x), y: Math.round(s.y) } : { button: 0, ...s }));
      await call("POST", `/session/${id}/actions`, { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
      await call("DELETE", `/session/${id}/actions`);
    },
    /** A press at `from`, moves to `via` and on to `to` (100 ms each), a pause, the release. */
    drag: (from, to, via) =>
      app.pointer([
        { type: "pointerMove", ...from },
        { type: "pointerDown" },
        { type: "pointerMove", ...via, duration: 100 },
        { type: "pointerMove", ...to, duration: 100 },
        { type: "pause", duration: 100 },
        { type: "pointerUp" },
      ]),
    /**
     * Writes the picture of the window the driver acts in, as the X server shows it, to file: the
     * page's pixels at page coordinates. Without such a window the driver's screenshot is taken (it
     * waits for the page's next repaint and stalls on an idle page), and failing that the test
     * display's; null when none comes.
     */
    async screenshot(file, timeoutMs = 20000) {
      const shown = await app.exec(`return [innerWidth, innerHeight];`).then((size) => windowShot(program, size, file), () => null);
      if (shown) return shown;
      const picture = await within(call("GET", `/session/${id}/screenshot`), timeoutMs);
      if (picture !== null) {
        writeFileSync(file, Buffer.from(picture, "base64"));
        return file;
      }
      return displayShot(file);
    },
    /** Everything the program has logged so far. */
    log() {
      const dir = join(home, "data/com.tarno.desktop/logs");
      let names = [];
      try {
        names = readdirSync(dir).sort();
      } catch {
        return "";
      }
      return names.map((n) => readFileSync(join(dir, n), "utf8")).join("");
    },
    async close() {
      const started = descendantsOf(driver.pid);
      await within(call("DELETE", `/session/${id}`).catch(() => {}), 5000);
      for (const pid of started) await endProcess(pid);
      await endProcess(driver.pid);
      if (wm) await endProcess(wm.pid);
      if (!userHome) rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    },
  };
  return app;
}

