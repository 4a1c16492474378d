// Captions in the real program: "Make captions" in the Captions section of the app's own web view
// downloads the speech model (a generated one with random weights, from a loopback server), listens
// to the take's microphone track and shows the captions the core stored.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startApp, openCheckTake, EDITOR_CHECK_EXE } from "./support/webdriver.mjs";
import { join } from "node:path";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";

test(
  "real web view: Make captions downloads the model, listens with progress and shows the core's captions",
  async ({ shotsDir }) => {
    const takeDir = mkdtempSync(join(tmpdir(), "tarno-captions-take-"));
    const env = { TARNO_CHECK_TAKE: takeDir, TARNO_CHECK_CAPTIONS: "1", WEBKIT_DISABLE_DMABUF_RENDERER: "1" };
    const app = await startApp({ windowManager: true, exe: EDITOR_CHECK_EXE, env });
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

      // One undo step takes them away again.
      await app.exec(`return __tarnoEditor.doUndo();`);
      await app.until(`__tarnoEditor.captions.list().length === 0`);
    } finally {
      await app.close();
      rmSync(takeDir, { recursive: true, force: true });
    }
  },
  { timeoutMs: 240000 },
);
