// Saves and exports in the real program where the file cannot be written: its own web view, the
// save dialog answered through the X server, a small disk of its own that fills up (a private
// tmpfs), a read-only folder, a read-only file and a folder removed while the export runs. The
// user's files stay as they were, the page says in one sentence which file and why, and the next
// success replaces that line. Also the MP4 of a take whose only sound is its click sounds.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, answerSaveDialog, typeIntoChooser, waitForChooser, focusLeaves, openExportDialog, closeExportDialog, smallDiskPrefix, xdotool, displayShot } from "./support/webdriver.mjs";
import { join } from "node:path";
import { writeFileSync, readFileSync, readdirSync, mkdirSync, rmSync, unlinkSync, openSync, writeSync, closeSync, existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { readOnly } from "./support/app-flows.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const OLD_SRT = "1\n00:00:00,000 --> 00:00:02,000\nthe user's own captions\n\n";

/** Types a path into the open chooser; when the file exists, confirms the chooser's Replace. */
async function choose(path, replacing) {
  await waitForChooser();
  const chooser = xdotool("getactivewindow");
  await typeIntoChooser(path);
  if (!replacing) return;
  await focusLeaves(chooser);
  await sleep(300);
  xdotool("key", "alt+r");
}

/** The captions saved as SRT from the captions store, as the Captions section's button does. */
async function saveSrt(app, path, replacing) {
  await app.exec(`__tarnoEditor.captions.saveSrt(); return null;`);
  await choose(path, replacing);
}

/**
 * An MP4 export from the dialog into `path` (replacing the file there), until the dialog ends in
 * `phase` ("done" or "error"); `whileExporting` runs once the first frames are written.
 */
async function exportMp4(app, path, phase, { replacing = false, whileExporting = null } = {}) {
  await openExportDialog(app, 2, 0);
  await app.click(".export-go");
  await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "starting"`);
  await choose(path, replacing);
  if (whileExporting) {
    await app.until(`Number(document.querySelector(".export-ring")?.getAttribute("aria-valuenow")) > 0`, 60000);
    whileExporting();
  }
  await app.until(`["done", "error"].includes(document.querySelector(".export-dialog")?.dataset.phase)`, 120000);
  expectEqual(await app.exec(`return document.querySelector(".export-dialog").dataset.phase;`), phase, `the export to ${path}`);
  if (phase === "done") {
    await closeExportDialog(app);
  } else {
    await app.keys("\uE00C");  // Escape closes the dialog after a failure
    await app.until(`document.querySelector(".export-dialog") === null`);
  }
}

/** The status line once it reads `text`, and the notice with the same sentence. */
async function says(app, text) {
  await app.until(`__tarnoEditor.engine.status() === ${JSON.stringify(text)}`, 30000).catch(async () => {
    throw new Error(`status line: ${await app.exec(`return __tarnoEditor.engine.status();`)}, wanted: ${text}`);
  });
  const toasts = await app.exec(`return [...document.querySelectorAll(".toast-text")].map((t) => t.textContent);`);
  expectTrue(toasts.includes(text), `a notice says it too: ${JSON.stringify(toasts)}`);
}

/** Peak sample (mono, 48 kHz) of an MP4's sound between two times. */
function peakBetween(samples, from, to) {
  let peak = 0;
  for (let i = Math.floor(from * 48000); i < Math.min(samples.length, to * 48000); i++) peak = Math.max(peak, Math.abs(samples[i]));
  return peak;
}

test(
  "real web view: a take whose only sound is its click sounds exports an MP4 with the clicks",
  async ({ shotsDir }) => {
    const { app, out } = await startCheckApp("clicks");
    try {
      await openCheckTake(app);
      await app.exec(`return __tarnoEditor.clip.toggleClickSound();`);
      await app.until(`__tarnoEditor.take.clickSound() === true`);
      await openExportDialog(app, 2, 0);
      await app.until(`[...document.querySelectorAll(".export-dialog [role=switch]")].some((s) => s.getAttribute("aria-checked") === "true")`);
      await app.screenshot(join(shotsDir, "app-export-clicks.png"));
      await app.click(".export-go");
      const mp4 = join(out, "clicks.mp4");
      await answerSaveDialog(app, mp4);
      await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "done"`, 120000);
      const produced = await app.exec(`return document.querySelector(".export-produced")?.textContent ?? "";`);
      expectTrue(produced.includes("with sound"), `the produced line: ${produced}`);
      const streams = execFileSync("/usr/bin/ffprobe", ["-v", "error", "-show_entries", "stream=codec_type,codec_name,sample_rate,channels", "-of", "csv=p=0", mp4], { encoding: "utf8" }).trim().split("\n");
      expectTrue(streams.includes("aac,audio,48000,2"), `an AAC stream: ${JSON.stringify(streams)}`);
      // The check take's one click is at 3.8 s: a short sound there and nothing before it.
      const raw = execFileSync("/usr/bin/ffmpeg", ["-v", "error", "-i", mp4, "-map", "0:a", "-ac", "1", "-ar", "48000", "-f", "s16le", "-"], { maxBuffer: 64 << 20 });
      const samples = new Int16Array(raw.buffer, raw.byteOffset, raw.length >> 1);
      const [before, at] = [peakBetween(samples, 0.2, 3.7), peakBetween(samples, 3.78, 3.86)];
      console.log(`     click sound: peak ${at} at 3.8 s, ${before} before`);
      expectTrue(at > 2000 && before < 200, `the click is heard at its time: ${at} there, ${before} before`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 240000 },
);

test(
  "real web view: on a full disk, a read-only folder or file and a folder removed mid-export the user's files stay and the page says which file and why; the next success clears it",
  async ({ shotsDir }) => {
    const smallDisk = smallDiskPrefix(1024);
    expectTrue(smallDisk !== null, "this test needs a private mount (root, or user namespaces)");
    const { app, out } = await startCheckApp("saves", {}, { smallDisk });
    const locked = join(out, "locked");
    const guarded = join(out, "guarded.srt");
    try {
      await openCheckTake(app);
      // Longer than the old file's block on the disk, so writing it in place would cut it off.
      await app.exec(`return __tarnoEditor.captions.add(1, "Open the menu and pick save. ".repeat(200).trim());`);
      await app.until(`__tarnoEditor.captions.list().length === 1`);

      // The full disk: the user's .srt is there, then the disk fills up.
      const disk = join(out, "disk");
      const srt = join(disk, "captions.srt");
      writeFileSync(app.inside(srt), OLD_SRT);
      const filler = app.inside(join(disk, "filler"));
      const fd = openSync(filler, "w");
      try {
        for (const block = Buffer.alloc(4096, 1); ; ) writeSync(fd, block);
      } catch (e) {
        expectEqual(e.code, "ENOSPC", "the small disk is full");
      } finally {
        closeSync(fd);
      }
      await saveSrt(app, srt, true);
      await says(app, "Couldn't save captions.srt: there is no space left on the disk.");
      displayShot(join(shotsDir, "app-save-full-disk.png"));
      await app.screenshot(join(shotsDir, "app-save-full-disk-page.png"));
      expectEqual(readFileSync(app.inside(srt), "utf8"), OLD_SRT, "the old captions byte for byte");
      await exportMp4(app, join(disk, "talk.mp4"), "error");
      await says(app, "Couldn't save talk.mp4: there is no space left on the disk.");
      expectEqual(readdirSync(app.inside(disk)).sort(), ["captions.srt", "filler"], "no partial file on the full disk");

      // Room again: the save goes through and its line replaces the failure.
      unlinkSync(filler);
      await saveSrt(app, srt, true);
      await app.until(`__tarnoEditor.engine.status() === ${JSON.stringify(`Saved ${srt}`)}`, 30000);
      expectTrue(readFileSync(app.inside(srt), "utf8").startsWith("1\n00:00:01,000 --> "), "the new captions");

      // A read-only folder: nothing is written into it.
      mkdirSync(locked);
      writeFileSync(join(locked, "talk.mp4"), "the user's video");
      readOnly(locked, true);
      await exportMp4(app, join(locked, "talk.mp4"), "error", { replacing: true });
      await says(app, `Couldn't save talk.mp4: you don't have permission to write to ${locked}.`);
      readOnly(locked, false);
      expectEqual([readdirSync(locked), readFileSync(join(locked, "talk.mp4"), "utf8")], [["talk.mp4"], "the user's video"], "the folder as it was");

      // A read-only file is not replaced.
      writeFileSync(guarded, OLD_SRT);
      readOnly(guarded, true);
      await saveSrt(app, guarded, true);
      await says(app, "Couldn't save guarded.srt: the file is read-only.");
      readOnly(guarded, false);
      expectEqual(readFileSync(guarded, "utf8"), OLD_SRT, "the read-only captions byte for byte");

      // The folder is removed while the export runs.
      const vanishing = join(out, "vanishing");
      mkdirSync(vanishing);
      await exportMp4(app, join(vanishing, "talk.mp4"), "error", { whileExporting: () => rmSync(vanishing, { recursive: true, force: true }) });
      await says(app, `Couldn't save talk.mp4: the folder ${vanishing} no longer exists.`);
      expectTrue(!existsSync(vanishing), "no folder made again");

      // The next export that works: its line replaces the failure.
      const fine = join(out, "fine.mp4");
      await exportMp4(app, fine, "done");
      expectEqual(await app.exec(`return __tarnoEditor.engine.status();`), `Exported ${fine}`, "the status line after a success");
    } catch (e) {
      console.log(`     screenshot at the failure: ${displayShot(join(shotsDir, "app-saves-failure.png"))}`);
      throw e;
    } finally {
      for (const path of [locked, guarded]) {
        try {
          readOnly(path, false);
        } catch {
          // not made
        }
      }
      await app.close();
    }
  },
  { timeoutMs: 420000 },
);
