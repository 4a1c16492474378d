// A saved project opened again in the real program under the driver's automation session: saved with
// Ctrl+S, the window closed with its close button, the program started again and the project opened
// with Ctrl+O, its folder chooser left open a while as a user does. The web view drops its script
// context for the page's calls after ten idle seconds; the chooser's late answer and the calls after
// it must keep the program up. Also what the page says for a folder that is not a project, and for a
// tutorial export without the AI set up (before any folder is asked for).
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startApp, APP_EXE, EDITOR_CHECK_EXE, openCheckTake, typeIntoChooser, answerOpenDialog, activeWindowName, xdotool } from "./support/webdriver.mjs";
import { mkdtempSync, mkdirSync, rmSync, readFileSync, existsSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Longer than the web view keeps an idle script context.
const CHOOSER_OPEN_MS = 12000;

const running = (pid) => {
  try {
    return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return false;
  }
};

test(
  "real program: a project saved, closed with the close button and opened again with Ctrl+O after its chooser stayed open a while keeps the program up, twice over; a folder that is not a project and a tutorial export without the AI set up say what is wrong",
  async () => {
    const home = mkdtempSync(join(tmpdir(), "tarno-reopen-home-"));
    const takeDir = mkdtempSync(join(tmpdir(), "tarno-reopen-take-"));
    const out = mkdtempSync(join(tmpdir(), "tarno-reopen-out-"));
    const bundle = join(out, "Reopened.tarno");
    const env = { WEBKIT_DISABLE_DMABUF_RENDERER: "1" };
    let app = null;
    try {
      app = await startApp({ windowManager: true, exe: EDITOR_CHECK_EXE, env: { ...env, TARNO_CHECK_TAKE: takeDir }, home });
      await openCheckTake(app);
      await app.exec(`__tarnoEditor.clip.applyFramePreset("subtle"); return __tarnoEditor.take.settled();`);
      xdotool("key", "ctrl+s");
      await typeIntoChooser(bundle);
      await app.until(`__tarnoEditor.engine.status() === ${JSON.stringify(`Saved ${bundle}`)}`, 30000);
      const first = app.pid;
      // The close button ends the program; the driver's call may not get its answer.
      await app.click(".tb-win.close").catch(() => {});
      const closing = Date.now() + 15000;
      while (running(first) && Date.now() < closing) await sleep(100);
      expectTrue(!running(first), "the close button ended the program");
      await app.close();
      app = null;

      app = await startApp({ windowManager: true, exe: APP_EXE, env, home });
      await app.until(`document.querySelector(".sb-text")?.textContent === "Ready. Press Record to start." && !document.getElementById("splash")`, 30000);
      for (let round = 1; round <= 2; round++) {
        xdotool("key", "ctrl+o");
        await answerOpenDialog("Open a ", bundle, CHOOSER_OPEN_MS);
        await app.until(`__tarnoEditor.engine.status() === "Project opened"`, 30000);
        expectEqual(await app.exec(`return __TARNO__.invoke("clip_state", {}).then((s) => s.frame_preset);`), "subtle", `round ${round}: the saved frame`);
        // Past the web view's next drop of the script context, with the driver asking all along.
        const end = Date.now() + CHOOSER_OPEN_MS;
        while (Date.now() < end) {
          expectTrue(running(app.pid), `round ${round}: the program runs`);
          await app.exec(`return __tarnoEditor.engine.status();`);
          await sleep(250);
        }
      }
      expectTrue(existsSync(join(bundle, "project.json")), "the bundle is where it was saved");

      // A folder with other things in it: the page says it is not a project, not that it moved.
      const folder = join(out, "notes");
      mkdirSync(folder);
      writeFileSync(join(folder, "todo.txt"), "not a project");
      xdotool("key", "ctrl+o");
      await answerOpenDialog("Open a ", folder);
      const notAProject = `The folder ${folder} is not a TARNO project: there is no project.json in it.`;
      await app.until(`__tarnoEditor.engine.status() === ${JSON.stringify(notAProject)}`, 30000);
      expectTrue(await app.exec(`return [...document.querySelectorAll(".toast-text")].some((t) => t.textContent === ${JSON.stringify(notAProject)});`), "a notice says it too");

      // The tutorial export without the AI set up says so and asks for no folder.
      await app.exec(`__tarnoEditor.clip.exportTutorial(); return null;`);
      const noAi = "Tutorial export failed: AI is not configured yet — add your relay in Settings → AI.";
      const asked = Date.now() + 30000;
      let chooserShown = false;
      while (!chooserShown && (await app.exec(`return __tarnoEditor.engine.status();`)) !== noAi && Date.now() < asked) {
        chooserShown = /^Choose where/.test(activeWindowName());
        await sleep(100);
      }
      if (chooserShown) xdotool("key", "Escape");
      expectTrue(!chooserShown, "no folder chooser came up");
      expectEqual(await app.exec(`return __tarnoEditor.engine.status();`), noAi, "the status line says the AI is not set up");
    } finally {
      await app?.close();
      for (const dir of [home, takeDir, out]) rmSync(dir, { recursive: true, force: true });
    }
  },
  { timeoutMs: 240000 },
);
