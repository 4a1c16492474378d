// Captions in the real program: "Make captions" in the Captions section of the app's own web view
// downloads the speech model (a generated one with random weights, from a loopback server), listens
// to the take's microphone track and shows the captions the core stored; the export dialog saves
// them beside the video, through a chooser that asks before it replaces a file.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, answerSaveDialog, waitForChooser, focusLeaves, xdotool, displayShot } from "./support/webdriver.mjs";
import { join } from "node:path";
import { writeFileSync, readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const activeWindow = () => xdotool("getactivewindow");

test(
  "real web view: Make captions downloads the model, listens with progress and shows the core's captions; the .srt beside the video asks before replacing",
  async ({ shotsDir }) => {
    const { app, out } = await startCheckApp("captions", { TARNO_CHECK_CAPTIONS: "1" });
    try {
      await openCheckTake(app);

      // The model is not there yet: the section says it will be downloaded.
      await app.until(`document.querySelector(".cap-privacy")?.textContent.startsWith("The first time, TARNO downloads its speech model")`, 15000);
      const status = await app.exec(`return __tarnoEditor.captions.status();`);
      expectEqual([status.supported, status.model_ready], [true, false], "the core's model status");

      // Every job line the section shows, as it shows them.
      await app.exec(`
        window.jobLines = [];
        new MutationObserver(() => {
          const line = document.querySelector(".cap-job-text")?.textContent;
          if (line && window.jobLines.at(-1) !== line) window.jobLines.push(line);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
        return null;`);
      await app.click(".cap-make");
      await app.until(`__tarnoEditor.captions.job() === null && __tarnoEditor.captions.list().length > 0`, 120000);
      const lines = await app.exec(`return window.jobLines;`);
      expectTrue(lines.some((l) => /^Downloading the speech model… \d+ of \d+ MB$/.test(l)), `a download line: ${JSON.stringify(lines)}`);
      expectTrue(lines.some((l) => /^Listening to your recording… \d+%$/.test(l)), `a listening line: ${JSON.stringify(lines)}`);

      const shown = await app.exec(`return __tarnoEditor.captions.list();`);
      const stored = await app.exec(`return __TARNO__.invoke("clip_state", {}).then((s) => s.captions);`);
      expectEqual(shown, stored, "the section's captions are the core's");
      await app.until(`document.querySelector('[data-sect="clip-captions"] .badge')?.textContent === "${shown.length}"`);
      await app.until(`document.querySelector(".cap-make")?.textContent.includes("Make captions again")`);
      await app.until(`document.querySelector(".cap-privacy")?.textContent === "TARNO listens to your narration on this computer. Nothing is uploaded."`);
      expectEqual(await app.exec(`return __tarnoEditor.captions.status().model_ready;`), true, "the model is kept");
      const shot = await app.screenshot(join(shotsDir, "app-captions-made.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);

      // The .srt beside an exported video: a file already there is not replaced unasked.
      const mp4 = join(out, "talk.mp4");
      const srt = join(out, "talk.srt");
      await app.click(".tb-export");
      await app.until(`document.querySelector(".export-dialog") !== null`);
      await app.click(".export-format:nth-child(2)");
      await app.click(".export-go");
      await answerSaveDialog(app, mp4);
      await app.until(`document.querySelector(".export-dialog")?.dataset.phase === "done"`, 120000);
      writeFileSync(srt, "old\n");
      await app.click(".export-srt");
      await waitForChooser();
      const chooser = activeWindow();
      xdotool("key", "Return");
      const confirm = await focusLeaves(chooser);
      await sleep(300);
      const asks = displayShot(join(shotsDir, "app-srt-asks.png"));
      console.log(`     screenshot: ${asks}`);
      // The chooser proposes talk.srt beside the video and asks before replacing it: no to both.
      expectEqual(readFileSync(srt, "utf8"), "old\n", "untouched while the chooser asks");
      xdotool("key", "Escape");
      await focusLeaves(confirm);
      xdotool("key", "Escape");
      await focusLeaves(chooser);
      expectEqual(readFileSync(srt, "utf8"), "old\n", "not replaced after no");
      expectEqual(await app.exec(`return document.querySelector(".export-srt").textContent;`), "Save captions next to it (.srt)", "not saved");

      // Asked again, the user replaces it: a subtitle file an outside reader takes.
      await app.click(".export-srt");
      await waitForChooser();
      const again = activeWindow();
      xdotool("key", "Return");
      await focusLeaves(again);
      await sleep(300);
      xdotool("key", "alt+r");
      await app.until(`document.querySelector(".export-srt")?.textContent === "Saved talk.srt"`, 15000);
      const codec = execFileSync("/usr/bin/ffprobe", ["-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", srt], { encoding: "utf8" }).trim();
      expectEqual(codec, "subrip", "ffprobe reads the .srt");
      expectTrue(readFileSync(srt, "utf8").startsWith("1\n"), "the captions replaced the old file");

      // One undo step takes them away again.
      await app.exec(`return __tarnoEditor.take.doUndo();`);
      await app.until(`__tarnoEditor.captions.list().length === 0`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 240000 },
);
