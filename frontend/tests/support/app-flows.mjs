// Steps shared by the tests that drive the real program: xdotool, another program's window, the
// way from the start to the home view.
import { spawn, execFileSync } from "node:child_process";
import { chmodSync } from "node:fs";
import { cpus } from "node:os";
import { xdotool, searchWindows, X_TOOL_BOUND } from "./webdriver.mjs";

export { xdotool, searchWindows };

/**
 * A window of another program (xlogo: it sets no _NET_WM_PID, so it is found by its class), of the
 * given geometry; with a colour, one flat window of that colour ("#rrggbb").
 */
export async function startLogo({ geometry = "200x160+100+120", colour = null } = {}) {
  const args = ["-geometry", geometry, ...(colour ? ["-fg", colour, "-bg", colour] : [])];
  const logo = spawn("/usr/bin/xlogo", args, { env: process.env, stdio: "ignore" });
  const [id] = searchWindows(["--class", "xlogo"]);
  return {
    id,
    end: () => {
      try {
        logo.kill();
      } catch {
        // gone
      }
    },
  };
}

/** Waits for the engine, dismisses the first-run welcome and its coach mark. */
export async function openHome(app) {
  await app.until(`document.querySelector(".sb-text")?.textContent === "Ready. Press Record to start." && !document.getElementById("splash")`, 60000);
  await app.until(`document.querySelector(".welcome") !== null`);
  await app.click(".welcome .btn.quiet");
  await app.until(`document.querySelector(".coach") !== null`);
  await app.click(".coach .btn");
  await app.until(`document.querySelector(".source-card") !== null`);
}

/** The client area {x, y, w, h} of a window on the screen and its frame's extents {left, right, top, bottom}. */
export function windowGeometry(id) {
  // xwininfo, since xdotool counts the frame's top twice under this window manager.
  const info = execFileSync("/usr/bin/xwininfo", ["-id", id], { encoding: "utf8", timeout: X_TOOL_BOUND });
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
  const extents = execFileSync("/usr/bin/xprop", ["-id", id, "_NET_FRAME_EXTENTS"], { encoding: "utf8", timeout: X_TOOL_BOUND });
  const [left, right, top, bottom] = (extents.split("=")[1] ?? "0, 0, 0, 0").split(",").map((n) => Number(n.trim()) || 0);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y"), w: field("Width"), h: field("Height"), frame: { left, right, top, bottom } };
}

/** The window manager's state atoms of a window (_NET_WM_STATE), e.g. "_NET_WM_STATE_MAXIMIZED_VERT". */
export function windowStates(id) {
  const text = execFileSync("/usr/bin/xprop", ["-id", id, "_NET_WM_STATE"], { encoding: "utf8", timeout: X_TOOL_BOUND });
  return (text.split("=")[1] ?? "").split(",").map((s) => s.trim()).filter(Boolean);
}

/** The X window id of the program's main window (a search that a window going away spoilt is tried again). */
export function mainWindowId() {
  return searchWindows(["--name", "^TARNO$"])[0];
}

/** Makes a folder or a file refuse writes (on) or take them again (off): its mode for a normal user, the immutable flag for root, who writes through any mode. */
export function readOnly(path, on) {
  if (process.getuid?.() === 0) execFileSync("/usr/bin/chattr", [on ? "+i" : "-i", path]);
  else chmodSync(path, on ? 0o555 : 0o755);
}

/**
 * Keeps the machine's processors busy: `perProcessor` shell loops for each processor, until stop()
 * ends them by their process ids. A loop also ends once this process is gone (a test run that was
 * ended leaves none behind).
 */
export function busyProcessors(perProcessor = 2) {
  const loop = () => spawn("/bin/sh", ["-c", 'while kill -0 "$0" 2>/dev/null; do :; done', String(process.pid)], { stdio: "ignore" });
  const loops = Array.from({ length: perProcessor * cpus().length }, loop);
  return {
    stop() {
      for (const loop of loops) {
        try {
          process.kill(loop.pid, "SIGKILL");
        } catch {
          // gone
        }
      }
    },
  };
}

/** The share of pixels of the region selector's still inside rectangle r (display pixels) within 25 of colour rgb on each channel. */
export const stillShare = (app, r, rgb) =>
  app.exec(
    `const [x, y, w, h, rgb] = arguments;
     const img = document.querySelector(".region-backdrop");
     const c = document.createElement("canvas");
     c.width = w;
     c.height = h;
     const ctx = c.getContext("2d");
     ctx.drawImage(img, -x, -y);
     const d = ctx.getImageData(0, 0, w, h).data;
     let same = 0;
     for (let i = 0; i < d.length; i += 4) if ([0, 1, 2].every((k) => Math.abs(d[i + k] - rgb[k]) < 25)) same++;
     return same / (w * h);`,
    r.x,
    r.y,
    r.w,
    r.h,
    rgb,
  );

/** The program's windows in the window manager's stacking order, bottom first. */
export function stackingOrder() {
  const text = execFileSync("/usr/bin/xprop", ["-root", "_NET_CLIENT_LIST_STACKING"], { encoding: "utf8", timeout: X_TOOL_BOUND });
  return (text.split("#")[1] ?? "").split(",").map((s) => Number(s.trim())).filter(Number.isFinite);
}

/**
 * Notes what the X server tells of window `id` (xev): answers {stop()}, which answers the sizes the
 * window had while it was on the screen, in order ("WxH"), each noted once when it changes.
 */
export function watchWindow(id) {
  const xev = spawn("/usr/bin/xev", ["-id", id, "-event", "structure"], { stdio: ["ignore", "pipe", "ignore"] });
  let text = "";
  xev.stdout.on("data", (d) => (text += d));
  return {
    stop: async () => {
      await new Promise((r) => setTimeout(r, 300));
      xev.kill();
      const shown = [];
      let mapped = true;
      let size = null;
      for (const event of text.split(/\n(?=\w+ event,)/)) {
        if (event.startsWith("UnmapNotify")) mapped = false;
        else if (event.startsWith("MapNotify")) mapped = true;
        const configured = /^ConfigureNotify[\s\S]*?width (\d+), height (\d+)/.exec(event);
        if (configured) size = `${configured[1]}x${configured[2]}`;
        if ((configured || event.startsWith("MapNotify")) && mapped && size && shown.at(-1) !== size) shown.push(size);
      }
      return shown;
    },
  };
}

/** Until the stop bar shows at least `seconds` of the take (a busy page may skip a second's text). */
export const untilElapsed = (app, seconds, ms) =>
  app.until(`(([m, s]) => m * 60 + s >= ${seconds})((document.querySelector(".elapsed")?.textContent ?? "0:00").split(":").map(Number))`, ms);
