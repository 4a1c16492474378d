// The program's native message dialogs as a user meets them under the window manager: found by
// their title, answered with Esc, the frame's close button or one of their two buttons.
import { xdotool, windowGeometry } from "./app-flows.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const escapeRegex = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** The ids of the shown windows titled `title`. */
function shownWindows(title) {
  try {
    return xdotool("search", "--onlyvisible", "--name", `^${escapeRegex(title)}$`).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool answers 1 when none matches
  }
}

/** The window id of the shown dialog titled `title`, once it is mapped. */
export async function waitForDialog(title, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const [id] = shownWindows(title);
    if (id) return id;
    if (Date.now() > end) throw new Error(`no dialog "${title}" came up`);
    await sleep(100);
  }
}

/** Waits until no dialog titled `title` is shown. */
export async function waitForDialogGone(title, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  while (shownWindows(title).length) {
    if (Date.now() > end) throw new Error(`the dialog "${title}" stayed up`);
    await sleep(100);
  }
}

/**
 * Answers the dialog with window id `id` the way `how` names: "esc" (the Escape key), "close" (the
 * close button of the window manager's title bar), "cancel" (the question's first button) or
 * "confirm" (its last button).
 */
export async function answerDialog(id, how) {
  xdotool("windowactivate", "--sync", id);
  await sleep(150);
  const g = windowGeometry(id);
  if (how === "esc") {
    xdotool("key", "--clearmodifiers", "Escape");
  } else if (how === "close") {
    // The rightmost button of the title bar, in the middle of its height.
    xdotool("mousemove", g.x + g.w + g.frame.right - 12, g.y - Math.round(g.frame.top / 2));
    await sleep(100);
    xdotool("click", "1");
  } else {
    // The question's buttons share the dialog's bottom row: cancel on the left, confirm on the right.
    xdotool("mousemove", g.x + Math.round(g.w * (how === "cancel" ? 0.25 : 0.75)), g.y + g.h - 16);
    await sleep(100);
    xdotool("click", "1");
  }
}
