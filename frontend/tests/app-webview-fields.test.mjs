// Typing in the real program: keys typed fast through the X server (xdotool) into every kind of
// field of the app's own web view stay in that field; none reaches an editor shortcut.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, xdotool } from "./support/webdriver.mjs";
import { join } from "node:path";

// Every single-letter editor shortcut, the frame steps and Space, in words a user might type.
const WORDS = "zoom trim, mix vast chip log.";
const typeFast = (text) => xdotool("type", "--delay", "6", text);

/** The page point at the middle of the first element matching css, in screen pixels. */
async function screenPoint(app, css, fx = 0.5, fy = 0.5) {
  const p = await app.exec(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: Math.round(window.screenX + r.left + r.width * arguments[1]), y: Math.round(window.screenY + r.top + r.height * arguments[2]) };`,
    css,
    fx,
    fy,
  );
  return p;
}

async function clickOn(app, css, fx, fy) {
  const p = await screenPoint(app, css, fx, fy);
  xdotool("mousemove", p.x, p.y, "click", "1");
}

/** What a shortcut could have changed: the core's take and the editor's modes. */
const takeState = (app) =>
  app.exec(`
    const E = __tarnoEditor;
    return __TARNO__.invoke("clip_state", {}).then((s) => ({
      zooms: s.zooms.length, cuts: s.cuts.length, speed: s.speed_regions.length, trim: s.trim, crop: s.crop,
      cropping: !!E.cropEdit(), guides: E.layoutFlags.guides(), playhead: E.playhead(), playing: E.playing(),
    }));`);

test(
  "real web view: keys typed fast into the stage's text, the inspector's fields, a caption, a number field, the name, the search and the palette never reach a shortcut",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("fields");
    try {
      await openCheckTake(app);
      await app.exec(`return __tarnoEditor.scrub(1.5);`);
      const before = await takeState(app);

      // Texts typed in place on the stage with the text tool kept: the first two each typed right
      // after its click, the last two back to back, each click before the page has caught up
      // with the keys of the text before. Keys that arrive after a later click are dropped.
      await app.exec(`__tarnoEditor.lockTool("text"); return null;`);
      const spots = [0, 1, 2, 3].map((k) => [0.12 + 0.18 * k, 0.15 + 0.16 * k]);
      for (const [k, [fx, fy]] of spots.entries()) {
        await clickOn(app, ".overlay", fx, fy);
        typeFast(WORDS);
        xdotool("key", "Return");
        if (k < 2) await app.until(`__tarnoEditor.editingText() === null && __tarnoEditor.anns().texts.length === ${k + 1}`, 90000);
      }
      await app.until(`__tarnoEditor.editingText() === null`, 90000);
      await app.exec(`return __tarnoEditor.settled().then(() => __tarnoEditor.editsIdle());`);
      await app.until(`__TARNO__.invoke("list_annotations", {}).then((l) => l.texts.length === ${spots.length} && l.texts.every((t) => t.id >= 0))`, 15000);
      const texts = await app.exec(`return __TARNO__.invoke("list_annotations", {}).then((l) => l.texts.map((t) => t.text));`);
      expectEqual(texts.slice(0, 2), [WORDS, WORDS], "each text typed right after its click holds all that was typed");
      expectTrue(texts.slice(2).every((t) => t === "Text" || WORDS.startsWith(t)), `the texts typed back to back hold the start of what was typed: ${JSON.stringify(texts)}`);
      expectEqual(await takeState(app), before, "typing on the stage changed nothing else");

      // The inspector's text field of the last text, then its Size field typed as a number. Each
      // field is left only once the page has all its keys.
      const W = JSON.stringify(WORDS);
      await app.exec(`const E = __tarnoEditor; E.setToolLock(false); E.setTool("select"); return null;`);
      await app.until(`document.querySelector(".ann-textfield") !== null`);
      await clickOn(app, ".ann-textfield");
      xdotool("key", "ctrl+a");
      typeFast(WORDS);
      await app.until(`__tarnoEditor.selectedText()?.text === ${W}`, 60000);
      await clickOn(app, ".sel-card [role=spinbutton]");
      await app.until(`document.querySelector(".scrub-input") !== null`);
      typeFast("12");
      xdotool("key", "Return");
      // The focus stays on the number field: what is typed next still belongs to it.
      typeFast(WORDS);
      await app.exec(`return __tarnoEditor.settled().then(() => __tarnoEditor.editsIdle());`);
      await app.until(`Math.abs(__tarnoEditor.selectedText()?.font_size - 0.12) < 1e-9`, 60000);
      expectEqual(await takeState(app), before, "typing in the inspector changed nothing else");

      // A caption's words, twice over.
      const id = await app.exec(`return __tarnoEditor.captions.add(0.5, "");`);
      // The edits before it have all answered, and the caption's card holds for a moment once selected.
      await app.exec(`return __tarnoEditor.settled().then(() => __tarnoEditor.editsIdle());`);
      await app.exec(`__tarnoEditor.selectCaption(arguments[0]); return null;`, id);
      await app.until(`document.querySelector("[data-card=caption] textarea") !== null`);
      await new Promise((r) => setTimeout(r, 600));
      expectTrue(await app.exec(`return document.querySelector("[data-card=caption] textarea") !== null;`), "the caption stays selected");
      for (let round = 0; round < 2; round++) {
        await clickOn(app, "[data-card=caption] textarea");
        xdotool("key", "ctrl+a");
        typeFast(WORDS);
        await app.until(`document.querySelector("[data-card=caption] textarea")?.value === ${W}`, 60000);
      }
      await app.until(`__TARNO__.invoke("clip_state", {}).then((s) => s.captions[0]?.text === ${W})`, 15000);
      expectEqual(await takeState(app), before, "typing a caption changed nothing else");

      // The project's name, the Clip tab's search and the command palette.
      await clickOn(app, ".tb-name");
      xdotool("key", "ctrl+a");
      typeFast(WORDS);
      xdotool("key", "Return");
      await app.until(`__tarnoEditor.projectName() === ${W}`, 60000);
      await app.exec(`__tarnoEditor.setSelCaption(null); return null;`);
      await app.until(`document.querySelector(".clip-search-input") !== null`);
      await clickOn(app, ".clip-search-input");
      typeFast(WORDS);
      await app.until(`document.querySelector(".clip-search-input").value === ${W}`, 60000);
      xdotool("key", "ctrl+k");
      await app.until(`document.querySelector(".palette input") !== null`);
      typeFast(WORDS);
      await app.until(`document.querySelector(".palette input").value === ${W}`, 60000);
      xdotool("key", "Escape");
      await app.until(`document.querySelector(".palette") === null`);
      expectEqual(await takeState(app), before, "typing in the name, the search and the palette changed nothing else");

      const shot = await app.screenshot(join(shotsDir, "app-fields-typed.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 240000 },
);

test(
  "real web view: a click on the project's name selects it, so typing renames instead of adding to it",
  async () => {
    const { app } = await startCheckApp("rename");
    try {
      await openCheckTake(app);
      await app.exec(`__tarnoEditor.setProjectName("First take"); return null;`);
      for (const name of ["Second take", "Third"]) {
        await clickOn(app, ".tb-name", 0.3);
        typeFast(name);
        xdotool("key", "Return");
        await app.until(`document.activeElement !== document.querySelector(".tb-name")`, 30000);
        expectEqual(await app.exec(`return __tarnoEditor.projectName();`), name, "the new name");
      }
      // Emptied and left, the field shows the placeholder name again and the project has none.
      await clickOn(app, ".tb-name", 0.3);
      xdotool("key", "BackSpace", "Return");
      await app.until(`document.activeElement !== document.querySelector(".tb-name")`, 30000);
      expectEqual(await app.exec(`return [__tarnoEditor.projectName(), document.querySelector(".tb-name").value];`), ["", "Untitled"], "an emptied name");
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 120000 },
);
