// Steps shared by the tests that drive the real program: xdotool, another program's window, the
// way from the start to the home view.
import { spawn, execFileSync } from "node:child_process";
import { chmodSync } from "node:fs";
import { cpus } from "node:os";
import { xdotool, searchWindows } from "./webdriver.mjs";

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
  await app.until(`document.querySelector(".sb-text")?.textContent === "Ready. Press Record to start." && !document.getElementById("splash")`, 30000);
  await app.until(`document.querySelector(".welcome") !== null`);
  await app.click(".welcome .btn.quiet");
  await app.until(`document.querySelector(".coach") !== null`);
  await app.click(".coach .btn");
  await app.until(`document.querySelector(".source-card") !== null`);
}

/** The client area {x, y, w, h} of a window on the screen and its frame's extents {left, right, top, bottom}. */
export function windowGeometry(id) {
  // xwininfo, since xdotool counts the frame's top twice under this window manager.
  const info = execFileSync("/usr/bin/xwininfo", ["-id", id], { encoding: "utf8", timeout: 5000 });
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
  const extents = execFileSync("/usr/bin/xprop", ["-id", id, "_NET_FRAME_EXTENTS"], { encoding: "utf8", timeout: 5000 });
  const [left, right, top, bottom] = (extents.split("=")[1] ?? "0, 0, 0, 0").split(",").map((n) => Number(n.trim()) || 0);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y"), w: field("Width"), h: field("Height"), frame: { left, right, top, bottom } };
}

/** The window manager's state atoms of a window (_NET_WM_STATE), e.g. "_NET_WM_STATE_MAXIMIZED_VERT". */
export function windowStates(id) {
  const text = execFileSync("/usr/bin/xprop", ["-id", id, "_NET_WM_STATE"], { encoding: "utf8", timeout: 5000 });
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
 * Keeps the machine's processors busy: `perProcessor` endless shell loops for each processor, until
 * stop() ends them by their process ids.
 */
export function busyProcessors(perProcessor = 2) {
  const loops = Array.from({ length: perProcessor * cpus().length }, () => spawn("/bin/sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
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
