// Export in the real program: the export dialog of the app's own web view, its save dialog answered
// through the X server as a user types, and the written MP4 and GIF read back by ffprobe.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, answerSaveDialog, openExportDialog, closeExportDialog } from "./support/webdriver.mjs";
import { join } from "node:path";
import { existsSync } from "node:fs";
import { execFileSync } from "node:child_process";


function probe(file) {
  const out = execFileSync("/usr/bin/ffprobe", ["-v", "error", "-count_frames", "-show_entries", "stream=codec_name,width,height,nb_read_frames:format=duration", "-of", "json", file], { encoding: "utf8" });
  const json = JSON.parse(out);
  const video = json.streams.find((s) => s.width);
  return { codec: video.codec_name, width: video.width, height: video.height, frames: Number(video.nb_read_frames), duration: Number(json.format.duration) };
}

test(
  "real web view: the export dialog writes an MP4 and a GIF that ffprobe reads with the chosen sizes",
  async ({ shotsDir }) => {
    const { app, out } = await startCheckApp("export");
    try {
      await openCheckTake(app);
      await app.exec(`__tarnoEditor.project.setProjectName("Demo (take 1)"); return null;`);

      // MP4: the format card, the High quality preset, then Export.
      await openExportDialog(app, 2, 1);
      const summary = await app.exec(`return document.querySelector(".export-output").textContent;`);
      expectEqual(summary, "1280 × 720 · 4.0s", "the summary of the High quality MP4");
      await app.screenshot(join(shotsDir, "app-export-configure.png"));
      await app.click(".export-go");
      const mp4 = join(out, "Demo-take-1.mp4");
      await answerSaveDialog(app, mp4);
      await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "done"`, 120000);
      const shot = await app.screenshot(join(shotsDir, "app-export-done.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
      const produced = await app.exec(`return document.querySelector(".export-produced")?.textContent ?? "";`);
      expectTrue(produced.startsWith("H264 · "), `the produced line: ${produced}`);
      expectTrue(existsSync(mp4), "the MP4 is where the user typed");
      const video = probe(mp4);
      expectEqual([video.codec, video.width, video.height], ["h264", 1280, 720], "the MP4's stream");
      expectTrue(Math.abs(video.duration - 4) < 0.2, `its length: ${video.duration}`);
      expectEqual(await app.exec(`return __tarnoEditor.engine.status();`), `Exported ${mp4}`, "the status line");
      // The file and its path reach the desktop's clipboard.
      const clickAction = (n) => app.click(`.export-actions .btn:nth-child(${n + 1})`);
      await clickAction(0);
      await app.until(`document.querySelector(".export-hint")?.textContent === "Copied as a file. If pasting doesn't work, drag it in from Show in folder."`);
      await clickAction(1);
      await app.until(`document.querySelector(".export-hint")?.textContent !== "Copied as a file. If pasting doesn't work, drag it in from Show in folder."`);
      expectEqual(await app.exec(`return document.querySelector(".export-hint").textContent;`), "Path copied.", "the path copied");

      // GIF: back to the settings through Done and the title bar, the Balanced preset at 10 fps.
      await closeExportDialog(app);
      await openExportDialog(app, 1, 0);
      await app.until(`document.querySelector(".export-estimate")?.textContent.startsWith("≈")`, 30000);
      await app.click(".export-go");
      const gif = join(out, "Demo-take-1.gif");
      await answerSaveDialog(app, gif);
      await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "done"`, 120000);
      const anim = probe(gif);
      expectEqual([anim.codec, anim.width], ["gif", 1000], "the GIF's stream");
      expectTrue(Math.abs(anim.height - 563) <= 1, `its height, the shown 563 to the encoder's even rows: ${anim.height}`);
      // Repeated pictures of the 16-frame take are merged into longer frames; the length stays.
      expectTrue(Math.abs(anim.duration - 4) <= 0.25 && anim.frames >= 16, `4 s of animation: ${anim.duration} s in ${anim.frames} frames`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 300000 },
);

test(
  "real web view: a platform preset reshapes the stage and the size line at once; after a 9:16 crop is undone the pressed Balanced GIF is exported 1000 px wide",
  async ({ shotsDir }) => {
    const { app, out } = await startCheckApp("export-shape");
    const summary = () => app.exec(`return document.querySelector(".export-output").textContent;`);
    const stageRatio = () => app.exec(`const r = document.querySelector(".stage").getBoundingClientRect(); return r.width / r.height;`);
    const platform = (id) => app.exec(`[...document.querySelectorAll(".export-platforms .export-choice")][arguments[0]].click(); return null;`, id);
    try {
      await openCheckTake(app);
      await openExportDialog(app, 1, 0);
      expectEqual(await summary(), "1000 × 563 · 4.0s", "the Balanced GIF of the 16:9 take");
      await app.screenshot(join(shotsDir, "app-export-platform-before.png"));

      // Square (the sixth platform), then back to Original: nothing else happens meanwhile.
      await platform(5);
      await app.until(`/^(\\d+) × \\1 · 4\\.0s$/.test(document.querySelector(".export-output").textContent)`, 5000);
      expectTrue(Math.abs((await stageRatio()) - 1) < 0.02, `the stage is square: ${await stageRatio()}`);
      const shot = await app.screenshot(join(shotsDir, "app-export-platform-square.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
      await platform(0);
      await app.until(`document.querySelector(".export-output").textContent === "1000 × 563 · 4.0s"`, 5000);
      await app.click(".export-dialog .ibtn[aria-label='Close']");
      await app.until(`document.querySelector(".export-dialog") === null`);

      // A 9:16 crop makes the picture narrower than the Balanced width; its undo brings the width back.
      await app.exec(`const E = __tarnoEditor; return E.clip.applyCrop(E.crop.centeredCrop(9 / 16)).then(() => null);`);
      await app.until(`__tarnoEditor.take.frameAspect() < 0.6`, 10000);
      await openExportDialog(app, 1, 0);
      await app.until(`!document.querySelector(".export-output").textContent.startsWith("1000 ×")`, 5000);
      await app.click(".export-dialog .ibtn[aria-label='Close']");
      await app.until(`document.querySelector(".export-dialog") === null`);
      await app.click(".titlebar [data-kbd='Ctrl+Z']");
      await app.until(`__tarnoEditor.take.frameAspect() > 1.7 && __tarnoEditor.take.sourceWidth() >= 1000`, 10000);
      await app.click(".tb-export");
      await app.until(`document.querySelector(".export-dialog") !== null`);
      const pressed = await app.exec(`return [...document.querySelectorAll(".export-presets .export-choice")].map((b) => [b.getAttribute("aria-pressed"), b.querySelector(".choice-sub").textContent]);`);
      expectEqual(pressed[0], ["true", "15 fps · 1000px"], "Balanced at 1000 px is pressed");
      expectEqual(await summary(), "1000 × 563 · 4.0s", "the size line");
      await app.click(".export-go");
      const gif = join(out, "shape.gif");
      await answerSaveDialog(app, gif);
      await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "done"`, 120000);
      expectEqual(probe(gif).width, 1000, "the GIF's width");
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 300000 },
);
