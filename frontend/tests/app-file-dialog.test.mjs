// The system's file chooser in the real program: asked for again while it is still coming up, it
// comes up once, and the page shows that it waits for it until it is answered. The project then
// saved through it is first in the recents with a thumbnail of the stage's picture.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, openExportDialog, waitForChooser, focusLeaves, xdotool, typeIntoChooser, STAGE_PICTURE, X_TOOL_BOUND } from "./support/webdriver.mjs";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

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
      return execFileSync("/usr/bin/xprop", ["-id", id, "WM_WINDOW_ROLE"], { encoding: "utf8", timeout: X_TOOL_BOUND }).includes('"GtkFileChooserDialog"');
    } catch {
      return false;
    }
  });
}

/**
 * A page expression: the first recent project's thumbnail and the stage's last picture, both drawn
 * into the thumbnail's size; answers the thumbnail's mean brightness and the mean difference of the
 * two per channel (0 to 255), or null without a thumbnail.
 */
const THUMB_AGAINST_STAGE = `(async () => {
  const thumb = __tarnoEditor.project.recents()[0]?.thumb;
  if (!thumb) return null;
  const [w, h] = [168, 94];
  const pixelsOf = (source) => {
    const c = document.createElement("canvas");
    c.width = w;
    c.height = h;
    const ctx = c.getContext("2d");
    ctx.drawImage(source, 0, 0, w, h);
    return ctx.getImageData(0, 0, w, h).data;
  };
  const img = new Image();
  img.src = thumb;
  await img.decode();
  const shown = await ${STAGE_PICTURE};
  const full = document.createElement("canvas");
  full.width = shown.width;
  full.height = shown.height;
  full.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(shown.data), shown.width, shown.height), 0, 0);
  const [a, b] = [pixelsOf(img), pixelsOf(full)];
  let bright = 0;
  let diff = 0;
  for (let i = 0; i < a.length; i += 4) {
    for (let k = 0; k < 3; k++) {
      bright += a[i + k];
      diff += Math.abs(a[i + k] - b[i + k]);
    }
  }
  return { bright: bright / (w * h * 3), diff: diff / (w * h * 3) };
})()`;

test("real program: Save project asked for three times while its chooser comes up opens one chooser; the status line says it waits; the saved project's recents thumbnail shows the stage's picture", async () => {
  const { app, out } = await startCheckApp("file-dialog");
  try {
    await openCheckTake(app);
    const waiting = `document.querySelector(".sb-text")?.textContent === "Waiting for the file dialog…" && document.querySelector(".app").classList.contains("file-dialog-pending")`;
    await app.exec(`__tarnoEditor.project.onSaveProject(); return null;`);
    await app.until(waiting, 5000);
    // Asked for again at once and a little later, as impatient clicks would.
    await app.exec(`__tarnoEditor.project.onSaveProject(); return null;`);
    await sleep(300);
    await app.exec(`__tarnoEditor.project.onSaveProject(); return null;`);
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

    // Saved for real: the recents entry shows the take's picture as the stage paints it (the
    // program's own stage where the page paints without compositing).
    await app.until(`(${STAGE_PICTURE}).then((p) => p !== null)`, 20000);
    await app.exec(`__tarnoEditor.project.onSaveProject(); return null;`);
    await typeIntoChooser(join(out, "Thumbed.tarno"));
    await app.until(`__tarnoEditor.project.recents()[0]?.dir.endsWith("Thumbed.tarno") && !!__tarnoEditor.project.recents()[0].thumb`, 30000).catch(async (e) => {
      const state = await app.exec(`return { recents: __tarnoEditor.project.recents().slice(0, 2).map((r) => [r.dir, !!r.thumb]), status: __tarnoEditor.engine.status() };`);
      throw new Error(`${e.message}; the page had ${JSON.stringify(state)}`);
    });
    const compared = await app.exec(`return ${THUMB_AGAINST_STAGE};`);
    expectTrue(compared.bright > 40 && compared.diff < 24, `the thumbnail is the stage's picture: brightness ${compared.bright.toFixed(1)}, ${compared.diff.toFixed(1)} from the picture per channel`);
  } finally {
    await app.close();
  }
}, { timeoutMs: 240000 });

test("real program: the MP4 save dialog opens in the user's videos folder with the take's name, wherever the program was started", async () => {
  const videos = mkdtempSync(join(tmpdir(), "tarno-videos-"));
  const { app } = await startCheckApp("videos-folder", { XDG_VIDEOS_DIR: videos });
  try {
    await openCheckTake(app);
    await openExportDialog(app, 2, 0);
    await app.click(".export-go");
    await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "starting"`);
    await waitForChooser();
    // The user takes the name as it comes.
    const chooser = xdotool("getactivewindow");
    xdotool("key", "Return");
    await focusLeaves(chooser);
    await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "done"`, 120000);
    const status = await app.exec(`return __tarnoEditor.engine.status();`);
    expectEqual(status, `Exported ${join(videos, "tarno.mp4")}`, "the MP4 went to the videos folder");
    expectTrue(existsSync(join(videos, "tarno.mp4")), "the file is there");
  } finally {
    await app.close();
    rmSync(videos, { recursive: true, force: true });
  }
}, { timeoutMs: 180000 });
