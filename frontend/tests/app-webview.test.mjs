// The editor page in the real program's own web view (WebKitGTK) with the real engine behind it.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startApp, startCheckApp, STAGE_PICTURE } from "./support/webdriver.mjs";
import { join } from "node:path";
import { existsSync, readdirSync, readFileSync } from "node:fs";

test(
  "real web view: the page boots against the engine, the welcome and the window controls reach the core, the empty workspace",
  async ({ shotsDir }) => {
    const app = await startApp({ windowManager: true });
    try {
      await app.until(`document.querySelector(".sb-text")?.textContent === "Ready. Press Record to start." && !document.getElementById("splash")`);
      const boot = await app.exec(`return [
        typeof window.__TARNO__?.invoke === "function",
        performance.getEntriesByType("resource").some((r) => r.name.includes("/assets/simulation-")),
        location.origin,
      ];`);
      expectEqual(boot, [true, false, "tarno://localhost"], "the bridge, no simulation, the app's own pages");
      const engine = await app.exec(`return Promise.all([__TARNO__.invoke("preview_port", {}), __TARNO__.invoke("engine_health", {})]);`);
      expectTrue(engine[0].port > 0 && /^[0-9a-f]{32}$/.test(engine[0].token), `the engine's preview server: ${JSON.stringify(engine[0])}`);
      expectEqual(typeof engine[1].gpu, "boolean", "engine health");

      // A fresh profile: the welcome opens; dismissing it is stored by the core.
      await app.until(`document.querySelector(".welcome") !== null`);
      await app.click(".welcome .btn.quiet");
      await app.until(`document.querySelector(".coach") !== null`);
      expectEqual(await app.exec(`return __TARNO__.invoke("get_pref", { key: "seen_welcome" });`), "1", "the core keeps the welcome flag");
      await app.click(".coach .btn");
      await app.until(`document.querySelector(".coach") === null`);

      // The maximise button asks the real window and follows its state.
      const before = await app.exec(`return __TARNO__.invoke("plugin:window|is_maximized", {});`);
      expectEqual(await app.exec(`return document.querySelector(".tb-win[data-maximized]").dataset.maximized;`), String(before), "button shows the window's state");
      for (const state of [!before, before]) {
        await app.click(".tb-win[data-maximized]");
        // The window manager answers late on a busy machine.
        await app.until(`document.querySelector(".tb-win[data-maximized]").dataset.maximized === "${state}"`, 60000);
        const real = await app.exec(`return Promise.all([__TARNO__.invoke("plugin:window|is_maximized", {}), !!document.querySelector("[data-glyph=restore]")]);`);
        expectEqual(real, [state, state], "the window's state and the restore glyph follow");
      }

      // A failure the page has no one to show to goes to the program's log: the film strip of no take.
      await app.exec(`__tarnoEditor.take.requestFilmStrip(); return null;`);
      const logs = join(app.home, "data", "com.tarno.desktop", "logs");
      const pageLines = () =>
        (existsSync(logs) ? readdirSync(logs) : []).flatMap((f) => readFileSync(join(logs, f), "utf8").split("\n")).filter((l) => l.includes("tarno_lib::page"));
      for (const end = Date.now() + 20000; !pageLines().some((l) => l.includes("thumbnails: ")) && Date.now() < end; ) await new Promise((r) => setTimeout(r, 100));
      expectTrue(pageLines().some((l) => l.includes("WARN") && l.includes("thumbnails: ")), `the film strip's failure in the log: ${JSON.stringify(pageLines())}`);

      const file = await app.screenshot(join(shotsDir, "app-empty-workspace.png"));
      console.log(`     screenshot: ${file ?? "none: the driver gave no picture in time"}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 120000 },
);

test(
  "real web view: a take made in the core opens in the workspace; seek pictures, the film strip, edits, undo and redo and playback over a cut",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("editor");
    try {
      await app.until(`document.querySelector(".sb-text")?.textContent === "Ready. Press Record to start." && !document.getElementById("splash")`);
      await app.until(`document.querySelector(".welcome") !== null`);
      await app.click(".welcome .btn.quiet");
      await app.click(".coach .btn");
      expectTrue(await app.exec(`return typeof window.__tarnoEditor?.take?.loadFinishedClip === "function";`), "the driven page hands over its editor");

      // The take enters the editor the way a finished recording hands it over.
      await app.exec(`return __tarnoEditor.take.loadFinishedClip({ duration: 4, frames: 16, zooms: 0, warning: null });`);
      await app.until(`document.querySelector(".workspace .stage-canvas") !== null`);
      const opened = await app.exec(`const E = __tarnoEditor; return [E.playback.hasClip(), E.playback.duration(), E.take.zooms().length, E.take.cuts().length, E.take.dirty(), document.querySelector(".sb-text").textContent, document.querySelector(".tb-name").value];`);
      expectEqual(opened, [true, 4, 0, 0, false, "Recorded 4.0s · 0 zooms", "Untitled"], "the take as the core has it");

      // The seek frame comes over the preview stream: the synthetic window is light, the desktop blue.
      await app.until(`__tarnoEditor.take.sourceWidth() > 0`);
      await app.until(`(async () => !!(await ${STAGE_PICTURE}))()`, 30000);
      const picture = await app.exec(`
        const p = await ${STAGE_PICTURE};
        const at = (fx, fy) => { const i = (Math.floor(fy * p.height) * p.width + Math.floor(fx * p.width)) * 4; return [p.data[i], p.data[i + 1], p.data[i + 2]]; };
        return { size: [p.width, p.height], aspect: Math.round(__tarnoEditor.take.frameAspect() * 100) / 100, window: at(0.5, 0.5), desktop: at(0.06, 0.5) };`);
      expectEqual(picture.aspect, 1.78, "the picture's aspect reaches the stage");
      expectTrue(picture.window.every((v) => v > 220), `the window in the middle of the picture: ${JSON.stringify(picture)}`);
      expectTrue(picture.desktop[2] > picture.desktop[0] + 60, `the blue desktop beside it: ${JSON.stringify(picture)}`);
      await app.until(`__tarnoEditor.take.thumbs().length > 0`);
      const strip = await app.exec(`return [__tarnoEditor.take.thumbs().length, /^data:image\\/(png|jpeg);base64,./.test(__tarnoEditor.take.thumbs()[0])];`);
      expectEqual(strip, [32, true], "the film strip from the core");

      // Edits go through the core in order; undo and redo from the title bar report in the status line.
      await app.exec(`const E = __tarnoEditor; return Promise.all([E.take.send("add_zoom", { t: 0.8 }), E.take.send("add_cut", { start: 2, end: 2.5 })]).then(() => E.take.refreshClip());`);
      await app.until(`document.querySelector(".tb-dirty") !== null`);
      expectEqual(await app.exec(`return [__tarnoEditor.take.zooms().length, __tarnoEditor.take.cuts(), !!document.querySelector(".tb-dirty")];`), [1, [{ start: 2, end: 2.5 }], true], "zoom and cut in the mirror, the dirty dot");
      await app.click(".titlebar [data-kbd='Ctrl+Z']");
      await app.until(`document.querySelector(".sb-text").textContent === "Undone"`);
      expectEqual(await app.exec(`return [__tarnoEditor.take.zooms().length, __tarnoEditor.take.cuts()];`), [1, []], "undo took back the cut");
      await app.click(".titlebar [data-kbd='Ctrl+Y']");
      await app.until(`document.querySelector(".sb-text").textContent === "Redone"`);
      await app.click(".titlebar [data-kbd='Ctrl+Y']");
      await app.until(`document.querySelector(".sb-text").textContent === "Nothing to redo"`);
      expectEqual(await app.exec(`return __tarnoEditor.take.cuts();`), [{ start: 2, end: 2.5 }], "redo put it back");

      // Playback from before the cut: the playhead never stops inside it and ends exactly at the end
      // (how many display frames the driven window gets varies, so where it lands after the cut does).
      const played = await app.exec(`
        const E = __tarnoEditor;
        E.playback.scrub(1.5);
        E.playback.togglePlay();
        const seen = [];
        return new Promise((done) => {
          const watch = () => {
            seen.push(E.playback.playhead());
            if (E.playback.playing()) requestAnimationFrame(watch);
            else done({ inCut: seen.filter((t) => t >= 2 && t < 2.5).length, after: seen.filter((t) => t >= 2.5).length, last: E.playback.playhead(), frames: seen.length });
          };
          requestAnimationFrame(watch);
        });`);
      expectEqual([played.inCut, played.after > 0, played.last], [0, true, 4], `playback over the cut: ${JSON.stringify(played)}`);

      // The frame well inside the zoom, for the screenshot: the window fills the stage edge to edge.
      await app.exec(`return __tarnoEditor.playback.scrub(2.2);`);
      await app.until(`(async () => { const p = await ${STAGE_PICTURE}; return !!p && p.data[(Math.floor(p.height / 2) * p.width + Math.floor(p.width * 0.06)) * 4] > 200; })()`, 30000);
      const file = await app.screenshot(join(shotsDir, "app-loaded-take.png"));
      console.log(`     screenshot: ${file ?? "none: the driver gave no picture in time"}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 120000 },
);
