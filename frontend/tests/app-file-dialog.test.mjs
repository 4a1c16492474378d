// The system's file chooser in the real program: asked for again while it is still coming up, it
// comes up once, and the page shows that it waits for it until it is answered.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, xdotool } from "./support/webdriver.mjs";
import { execFileSync } from "node:child_process";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The ids of the shown file choosers: GTK marks them with their window role. */
function choosers() {
  let shown = [];
  try {
    shown = xdotool("search", "--onlyvisible", "--name", ".*").split("\n").filter(Boolean);
  } catch {
    return []; // none, or a window went away mid-search
  }
  return shown.filter((id) => {
    try {
      return execFileSync("/usr/bin/xprop", ["-id", id, "WM_WINDOW_ROLE"], { encoding: "utf8", timeout: 5000 }).includes('"GtkFileChooserDialog"');
    } catch {
      return false;
    }
  });
}

test("real program: Save project asked for three times while its chooser comes up opens one chooser; the status line says it waits", async () => {
  const { app } = await startCheckApp("file-dialog");
  try {
    await openCheckTake(app);
    const waiting = `document.querySelector(".sb-text")?.textContent === "Waiting for the file dialog…" && document.querySelector(".app").classList.contains("file-dialog-pending")`;
    await app.exec(`__tarnoEditor.onSaveProject(); return null;`);
    await app.until(waiting, 5000);
    // Asked for again at once and a little later, as impatient clicks would.
    await app.exec(`__tarnoEditor.onSaveProject(); return null;`);
    await sleep(300);
    await app.exec(`__tarnoEditor.onSaveProject(); return null;`);
    const end = Date.now() + 20000;
    while (choosers().length === 0 && Date.now() < end) await sleep(100);
    await sleep(2000);
    const shown = choosers();
    expectEqual(shown.length, 1, "one file chooser is on the screen");
    expectTrue(await app.exec(`return ${waiting};`), "the page still shows that it waits");

    xdotool("windowactivate", "--sync", shown[0]);
    await sleep(200);
    xdotool("key", "--clearmodifiers", "Escape");
    while (choosers().length && Date.now() < end + 10000) await sleep(100);
    expectEqual(choosers().length, 0, "the chooser is gone after Esc");
    await app.until(`!document.querySelector(".app").classList.contains("file-dialog-pending") && document.querySelector(".sb-text")?.textContent !== "Waiting for the file dialog…"`, 5000);
    await sleep(1000);
    expectEqual(choosers().length, 0, "no second chooser came up after the first was answered");
  } finally {
    await app.close();
  }
}, { timeoutMs: 120000 });
