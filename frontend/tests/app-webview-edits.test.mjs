// Edits on the stage in the real program's web view: each asks for its stage picture as soon as the
// core has it, not after the page has taken the answer in and drawn the timeline and the inspector.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, STAGE_PICTURE, answerOpenDialog } from "./support/webdriver.mjs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";

test(
  "real web view: a zoom added, a frame style changed and a box dragged each ask for the stage picture before the page takes the edit's answer in, and the picture is painted; the timeline and the inspector show a new zoom in different frames",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("edits");
    try {
      await openCheckTake(app);
      await app.exec(`__tarnoEditor.playback.scrub(1); return null;`);
      await app.until(`__tarnoEditor.engine.preview.paints > 0 && __tarnoEditor.engine.preview.paintedTime === 1`, 30000);
      // The order in which the page asks for pictures and takes answers in.
      await app.exec(`
        const E = __tarnoEditor;
        const log = (window.__edits = []);
        for (const [domain, name] of [["playback", "pushSeek"], ["take", "setZooms"], ["take", "setFrameInfo"], ["take", "reconcileAnns"]]) {
          const f = E[domain][name];
          E[domain][name] = (...args) => {
            log.push(name);
            return f(...args);
          };
        }
        // The panels each display frame changes, of those on screen: without compositing a frame
        // repaints the box around all its changes, so the timeline and the inspector in one frame
        // repaint the stage between them.
        const frames = (window.__frames = []);
        let changed = new Set();
        new MutationObserver((records) => {
          for (const r of records) {
            const el = r.target.nodeType === 1 ? r.target : r.target.parentElement;
            if (!el?.isConnected || el.getClientRects().length === 0) continue;
            const panel = el.closest(".timeline, .inspector");
            if (panel) changed.add(panel.classList.contains("timeline") ? "timeline" : "inspector");
          }
        }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
        const each = () => {
          if (changed.size) frames.push([...changed].sort().join("+"));
          changed = new Set();
          requestAnimationFrame(each);
        };
        requestAnimationFrame(each);
        return null;`);
      const run = async (edit, done) => {
        await app.exec(`window.__edits.length = 0; window.__frames.length = 0; window.__paintsBefore = __tarnoEditor.engine.preview.paints; return null;`);
        await edit();
        await app.until(`${done} && __tarnoEditor.engine.preview.paints > window.__paintsBefore`, 15000);
        await app.exec(`return __tarnoEditor.take.settled();`);
        return app.exec(`return window.__edits.slice();`);
      };
      const seekFirst = (log, taken) => log.indexOf("pushSeek") >= 0 && log.indexOf("pushSeek") < log.indexOf(taken, taken === "setFrameInfo" ? 1 : 0);

      // A zoom added with the timeline's button: the seek goes out before the answer's list (and
      // before any placeholder).
      const zoom = await run(() => app.click(".tl-add-zoom"), `__tarnoEditor.take.zooms().length === 1 && __tarnoEditor.selection.selZoom() === 0`);
      expectTrue(seekFirst(zoom, "setZooms"), `zoom added: ${zoom.join(" ")}`);
      // The new zoom shows in the timeline, and the inspector turns to it in a later frame.
      await app.until(`document.querySelector(".sel-inspector") !== null`, 10000);
      const panels = await app.exec(`return window.__frames.slice();`);
      expectTrue(panels.includes("timeline") && panels.includes("inspector") && !panels.includes("inspector+timeline"), `panels changed per frame: ${panels.join(", ")}`);

      // The padding slider: its own value is shown at once, the picture is asked for before the
      // core's frame is read back.
      const padding = `.inspector input[type=range][aria-label="Padding"]`;
      await app.click(".insp-tabs .insp-tab:nth-of-type(2)");
      await app.click(`.inspector [data-sect="clip-frame"] .sect-toggle`);
      await app.until(`document.querySelector('${padding}')?.getBoundingClientRect().height > 0`, 10000);
      const before = await app.exec(`return __tarnoEditor.take.frameInfo().padding;`);
      const style = await run(() => app.click(padding), `__tarnoEditor.take.frameInfo().padding !== ${before}`);
      expectTrue(seekFirst(style, "setFrameInfo"), `frame style: ${style.join(" ")}`);

      // A box dragged with the pointer: the picture is asked for before the annotation list is read back.
      const id = await app.exec(`
        const E = __tarnoEditor;
        E.selection.setTool("select");
        const id = await E.take.send("add_box", { x: 0.5, y: 0.3, w: 0.2, h: 0.2, t: E.playback.playhead() });
        await E.take.refresh();
        return id;`);
      await app.until(`document.querySelector('.stage .overlay g.ann[data-id="${id}"] rect') !== null`, 10000);
      const [x, y] = await app.exec(`const r = document.querySelector('.stage .overlay g.ann[data-id="${id}"] rect').getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
      const moves = [1, 2, 3, 4, 5].map((i) => ({ type: "pointerMove", x: x - 20 * i, y: y + 10 * i, duration: 30 }));
      const drag = await run(
        () => app.pointer([{ type: "pointerMove", x, y }, { type: "pointerDown" }, ...moves, { type: "pointerUp" }]),
        `__tarnoEditor.selection.drag() === null && __tarnoEditor.take.anns().highlights.some((b) => b.id === ${id} && b.rect.x < 0.45)`,
      );
      expectTrue(seekFirst(drag, "reconcileAnns"), `box dragged: ${drag.join(" ")}`);
      const rect = await app.exec(`return __TARNO__.invoke("list_annotations", {}).then((l) => l.highlights.find((b) => b.id === ${id}).rect);`);
      expectTrue(rect.x < 0.45 && rect.y > 0.33, `the core has the box where it was dropped: ${JSON.stringify(rect)}`);
      expectEqual(await app.exec(`return __tarnoEditor.engine.preview.paintedTime;`), 1, "the stage shows the playhead's picture");
      const shot = await app.screenshot(join(shotsDir, "app-edits.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);

test(
  "real web view: text typed fast into a text on the stage: the mirror never goes back to an earlier text, and the timeline's label takes the text once the typing ends",
  async () => {
    const { app } = await startCheckApp("typing");
    try {
      await openCheckTake(app);
      await app.exec(`__tarnoEditor.playback.scrub(1); __tarnoEditor.selection.setTool("text"); return null;`);
      const [x, y] = await app.exec(`const r = document.querySelector(".stage .overlay").getBoundingClientRect(); return [Math.round(r.left + r.width * 0.3), Math.round(r.top + r.height * 0.3)];`);
      await app.pointer([{ type: "pointerMove", x, y }, { type: "pointerDown" }, { type: "pointerUp" }]);
      await app.until(`document.activeElement?.classList?.contains("text-edit")`, 10000);
      // Per display frame: the text the mirror has, and which of the stage and the timeline changed.
      await app.exec(`
        const E = __tarnoEditor;
        const log = (window.__typing = { texts: [], frames: [] });
        let changed = new Set();
        window.__typingObserver = new MutationObserver((records) => {
          for (const r of records) {
            const el = r.target.nodeType === 1 ? r.target : r.target.parentElement;
            const panel = el?.isConnected ? el.closest(".stage, .timeline") : null;
            if (panel) changed.add(panel.classList.contains("stage") ? "stage" : "timeline");
          }
        });
        window.__typingObserver.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
        const each = () => {
          const text = E.stage.editingTextAnn()?.text;
          if (text !== undefined && text !== log.texts.at(-1)) log.texts.push(text);
          if (changed.size) log.frames.push([...changed].sort().join("+"));
          changed = new Set();
          if (!window.__typingDone) requestAnimationFrame(each);
        };
        requestAnimationFrame(each);
        return null;`);
      const typed = "quick brown fox";
      await app.keys(...typed);
      await app.until(`document.querySelector(".stage .text-edit")?.value === "${typed}" && __tarnoEditor.stage.editingTextAnn()?.text === "${typed}"`, 10000);
      await app.exec(`return __tarnoEditor.annotations.editsIdle();`);
      const got = await app.exec(`window.__typingDone = true; window.__typingObserver.disconnect(); return window.__typing;`);
      const back = got.texts.filter((t, i) => i > 0 && got.texts[i - 1].startsWith(t) && t !== got.texts[i - 1]);
      expectEqual(back, [], `texts the mirror had, in order: ${JSON.stringify(got.texts)}`);
      expectTrue(!got.frames.some((f) => f.includes("timeline")), `the timeline changed while typing: ${got.frames.join(", ")}`);
      await app.keys("\uE007");
      await app.until(`__tarnoEditor.selection.editingText() === null`, 10000);
      await app.exec(`return __tarnoEditor.annotations.editsIdle().then(() => __tarnoEditor.take.settled());`);
      const stored = await app.exec(`return __TARNO__.invoke("list_annotations", {}).then((l) => l.texts.map((t) => t.text));`);
      expectEqual(stored, [typed], "the core has the typed text");
      await app.until(`[...document.querySelectorAll(".tl-seg.ann .tl-seg-label")].some((l) => l.textContent === "${typed}")`, 10000);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 120000 },
);

// A digest of the stage's last picture (its time, size and sampled pixels), or null before one.
const STAGE_DIGEST = `(${STAGE_PICTURE}).then((p) => { if (!p) return null; let h = 0; for (let i = 0; i < p.data.length; i += 61) h = (h * 31 + p.data[i]) | 0; return p.width + "x" + p.height + "@" + p.time.toFixed(3) + ":" + h; })`;

test(
  "real web view: each edit of the look, one right after the other, paints the stage's picture without a scrub, and it is the picture a seek gives",
  async ({ shotsDir }) => {
    const { app, out } = await startCheckApp("looks", { TARNO_CHECK_CAMERA: "1" });
    try {
      const picture = join(out, "beach.jpg");
      execFileSync("/usr/bin/convert", ["-size", "640x360", "gradient:#ff8a00-#d01060", picture]);
      await openCheckTake(app);
      await app.exec(`const E = __tarnoEditor; E.clip.applyFramePreset("studio"); if (!E.take.cursorStyle()) E.clip.toggleCursor(); return E.take.settled().then(() => E.playback.scrub(1));`);
      await app.until(`__tarnoEditor.take.cameraOverlay()?.visible === true && Math.abs(__tarnoEditor.engine.preview.paintedTime - 1) < 0.001`, 30000);
      const digest = () => app.exec(`return ${STAGE_DIGEST};`);
      const pick = () => answerOpenDialog("Choose a backdrop picture", picture);
      // What each says in the status line, where it says anything.
      const EDITS = [
        ["a named backdrop", `E.clip.applyBackground("ocean")`, null, "Backdrop: Ocean"],
        ["a picture backdrop", `E.clip.chooseBackdropPicture()`, pick, "Backdrop: your picture"],
        ["the corners", `E.clip.applyFrameStyle({ radius: 0.06 })`],
        ["the shadow", `E.clip.applyFrameStyle({ shadow: 0.9 })`],
        ["the pointer's size", `E.clip.setCursorSize(3)`],
        ["the camera's corner", `E.clip.updateCamera({ corner: "bottom-right" })`],
      ];
      const took = [];
      for (const [what, edit, answer, status] of EDITS) {
        const before = await digest();
        const started = Date.now();
        await app.exec(`const E = __tarnoEditor; ${edit}; return null;`);
        if (answer) await answer();
        await app.exec(`return __tarnoEditor.take.settled();`);
        // The picture changes by itself, with the playhead where it was.
        await app.until(`${STAGE_DIGEST}.then((d) => d !== ${JSON.stringify(before)})`, 15000).catch(() => {
          throw new Error(`${what}: the stage kept its picture`);
        });
        took.push(`${what} ${Date.now() - started} ms`);
        if (status) expectEqual(await app.exec(`return __tarnoEditor.engine.status();`), status, `${what}: the status line`);
        const shown = await digest();
        // The same picture as a seek away and back gives.
        await app.exec(`return __tarnoEditor.playback.scrub(1.5);`);
        await app.until(`Math.abs(__tarnoEditor.engine.preview.paintedTime - 1.5) < 0.001`, 15000);
        await app.exec(`return __tarnoEditor.playback.scrub(1);`);
        await app.until(`${STAGE_DIGEST}.then((d) => d && d.includes("@1.000:"))`, 15000);
        expectEqual(shown, await digest(), `${what}: the picture painted is the seek's`);
      }
      console.log(`     painted after: ${took.join(", ")}`);
      const shot = await app.screenshot(join(shotsDir, "app-looks.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 240000 },
);
