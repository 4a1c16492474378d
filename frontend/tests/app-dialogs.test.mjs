// The page's questions in the real program: native message dialogs under a window manager. Esc, the
// title bar's close button and the cancelling button answer no, so nothing is deleted, removed or
// started; only the confirming button answers yes.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, displayShot } from "./support/webdriver.mjs";
import { waitForDialog, waitForDialogGone, answerDialog } from "./support/native-dialog.mjs";
import { mkdirSync, writeFileSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const NO = ["esc", "close", "cancel"];

/** Asks the question with `ask`, answers it `how`, and waits until the dialog is gone. */
async function askAndAnswer(app, title, ask, how, shotFile = null) {
  await ask();
  const id = await waitForDialog(title);
  if (shotFile) console.log(`     screenshot: ${displayShot(shotFile) ?? "none"}`);
  await answerDialog(id, how);
  await waitForDialogGone(title);
  // The page's answer arrives after the dialog has gone.
  await sleep(400);
}

test(
  "real program: Esc, the close button and Cancel keep the recovery data, the recents entry and the open take; only the confirming button acts",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("dialogs");
    const missing = mkdtempSync(join(tmpdir(), "tarno-dialogs-gone-"));
    rmSync(missing, { recursive: true });
    try {
      await openCheckTake(app);

      // Recovery data of an earlier session: 10 MB in a take folder of the private temp folder.
      const recovery = join(app.home, "cache/com.tarno.desktop/temp/tarno-recovery");
      const session = join(recovery, "1700000000000");
      mkdirSync(session, { recursive: true, mode: 0o700 });
      writeFileSync(join(session, "frames.bin"), Buffer.alloc(10 * 1024 * 1024, 7));
      const stored = () => app.exec(`return __TARNO__.invoke("recovery_storage", {}).then((s) => s.bytes);`);
      expectTrue((await stored()) >= 10 * 1024 * 1024, "the recovery data is there");

      await app.click(".titlebar .ibtn[data-kbd='Ctrl+,']");
      await app.click(".settings-tab[data-tab=storage]");
      await app.until(`document.querySelector(".storage-clear") && !document.querySelector(".storage-clear").disabled`);
      const clear = () => app.click(".storage-clear");
      for (const how of NO) {
        const shot = how === "esc" ? join(shotsDir, "app-dialog-clear-recovery.png") : null;
        await askAndAnswer(app, "Clear recovery storage?", clear, how, shot);
        expectTrue(existsSync(join(session, "frames.bin")), `${how} on "Clear recovery storage?" keeps the recovery data`);
      }
      await askAndAnswer(app, "Clear recovery storage?", clear, "confirm");
      await app.until(`document.querySelector(".sb-text").textContent.startsWith("Cleared")`);
      expectTrue(!existsSync(session), "the confirming button deletes the recovery data");
      await app.click(".settings-close");
      await app.until(`document.querySelector(".settings") === null`);

      // A recent project whose folder has gone: keeping it is the answer of every way but "Remove".
      await app.exec(`__tarnoEditor.project.rememberRecent(arguments[0]);`, missing);
      const recents = () => app.exec(`return __tarnoEditor.project.recents().map((r) => r.dir);`);
      const openRecent = async () => {
        await app.click(".tb-menu");
        const name = JSON.stringify(missing.split("/").pop());
        await app.until(`[...document.querySelectorAll(".menu .menu-item")].some((b) => b.textContent.includes(${name}))`);
        await app.exec(`[...document.querySelectorAll(".menu .menu-item")].find((b) => b.textContent.includes(${name})).click();`);
      };
      for (const how of NO) {
        await askAndAnswer(app, "Project unavailable", openRecent, how, how === "esc" ? join(shotsDir, "app-dialog-project-unavailable.png") : null);
        expectEqual((await recents()).includes(missing), true, `${how} on "Project unavailable" keeps the recents entry`);
      }
      expectEqual(
        await app.exec(`return document.querySelector(".sb-text").textContent;`),
        `The project is no longer where it was (${missing}): it may have been moved, renamed or deleted.`,
        "the status line says where the project was, not the system's words",
      );
      await askAndAnswer(app, "Project unavailable", openRecent, "confirm");
      expectEqual((await recents()).includes(missing), false, "Remove takes the entry off the recents list");

      // Unsaved edits on the open take: no way but "Discard & record" leaves them for a recording.
      await app.exec(`__tarnoEditor.take.setDirty(true);`);
      const record = () => app.click(".tb-record");
      for (const how of NO) {
        await askAndAnswer(app, "Discard edits?", record, how, how === "esc" ? join(shotsDir, "app-dialog-discard-edits.png") : null);
        const state = await app.exec(`return [__tarnoEditor.recording.recordPhase(), __tarnoEditor.take.dirty(), __tarnoEditor.playback.hasClip()];`);
        expectEqual(state, ["idle", true, true], `${how} on "Discard edits?" keeps the edited take and starts nothing`);
      }
      await askAndAnswer(app, "Discard edits?", record, "confirm");
      await app.until(`__tarnoEditor.recording.recordPhase() === "active"`);
      // Out of the region selector again without a take.
      await app.until(`document.querySelector(".region-backdrop") !== null || innerWidth > 1100`, 20000);
      await sleep(500);
      await app.keys("\uE00C");
      await app.until(`__tarnoEditor.recording.recordPhase() === "idle"`, 20000);
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-40).join("\n")}`);
      throw e;
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 420000 },
);
