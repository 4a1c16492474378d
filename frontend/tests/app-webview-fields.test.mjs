// Typing in the real program: keys typed fast through the X server (xdotool) into every kind of
// field of the app's own web view stay in that field; none reaches an editor shortcut.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, xdotool } from "./support/webdriver.mjs";
import { busyProcessors } from "./support/app-flows.mjs";
import { join } from "node:path";
import { spawn } from "node:child_process";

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

/**
 * Clicks into a field and waits until the page has the click (the field has the focus): on a busy
 * machine the web view can hand on keys typed after a click before the click itself.
 */
async function clickInto(app, css, fx, fy) {
  await clickOn(app, css, fx, fy);
  await app.until(`document.activeElement?.matches(${JSON.stringify(css)}) === true`, 30000);
}

/** What a shortcut could have changed: the core's take and the editor's modes. */
const takeState = (app) =>
  app.exec(`
    const E = __tarnoEditor;
    return __TARNO__.invoke("clip_state", {}).then((s) => ({
      zooms: s.zooms.length, cuts: s.cuts.length, speed: s.speed_regions.length, trim: s.trim, crop: s.crop,
      cropping: !!E.selection.cropEdit(), guides: E.engine.layoutFlags.guides(), playhead: E.playback.playhead(), playing: E.playback.playing(),
    }));`);

test(
  "real web view: keys typed fast into the stage's text, the inspector's fields, a caption, a number field, the name, the search and the palette never reach a shortcut",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("fields");
    try {
      await openCheckTake(app);
      await app.exec(`return __tarnoEditor.playback.scrub(1.5);`);
      const before = await takeState(app);

      // Texts typed in place on the stage with the text tool kept: the first two each typed right
      // after its press has reached the page (before its release may have), the last two back to
      // back, each click before the page has caught up with the keys of the text before. Keys that
      // arrive after a later click are dropped.
      await app.exec(`__tarnoEditor.selection.lockTool("text"); return null;`);
      const spots = [0, 1, 2, 3].map((k) => [0.12 + 0.18 * k, 0.15 + 0.16 * k]);
      for (const [k, [fx, fy]] of spots.entries()) {
        await clickOn(app, ".overlay", fx, fy);
        await app.until(`__tarnoEditor.take.anns().texts.length === ${k + 1}`, 30000);
        typeFast(WORDS);
        xdotool("key", "Return");
        // The text was opened and its Enter has ended it (it was already placed and not yet open
        // while the release was on its way).
        if (k < 2) await app.until(`__tarnoEditor.selection.editingText() === null && __tarnoEditor.take.anns().texts[${k}].text !== "Text"`, 90000);
      }
      await app.until(`__tarnoEditor.selection.editingText() === null`, 90000);
      await app.exec(`return __tarnoEditor.take.settled().then(() => __tarnoEditor.annotations.editsIdle());`);
      await app.until(`__TARNO__.invoke("list_annotations", {}).then((l) => l.texts.length === ${spots.length} && l.texts.every((t) => t.id >= 0))`, 15000);
      const texts = await app.exec(`return __TARNO__.invoke("list_annotations", {}).then((l) => l.texts.map((t) => t.text));`);
      expectEqual(texts.slice(0, 2), [WORDS, WORDS], "each text typed right after its click holds all that was typed");
      expectTrue(texts.slice(2).every((t) => t === "Text" || WORDS.startsWith(t)), `the texts typed back to back hold the start of what was typed: ${JSON.stringify(texts)}`);
      expectEqual(await takeState(app), before, "typing on the stage changed nothing else");

      // The inspector's text field of the last text, then its Size field typed as a number. Each
      // field is left only once the page has all its keys.
      const W = JSON.stringify(WORDS);
      await app.exec(`const E = __tarnoEditor; E.selection.setToolLock(false); E.selection.setTool("select"); return null;`);
      await app.until(`document.querySelector(".ann-textfield") !== null`);
      await clickInto(app, ".ann-textfield");
      xdotool("key", "ctrl+a");
      typeFast(WORDS);
      await app.until(`__tarnoEditor.annotations.selectedText()?.text === ${W}`, 60000).catch(async (e) => {
        const held = await app.exec(`return [__tarnoEditor.annotations.selectedText()?.text ?? null, document.querySelector(".ann-textfield")?.value ?? null];`);
        throw new Error(`${e.message}; the text and its field held ${JSON.stringify(held)}`);
      });
      await clickOn(app, ".sel-card [role=spinbutton]");
      await app.until(`document.activeElement?.matches(".scrub-input") === true`, 30000);
      typeFast("12");
      xdotool("key", "Return");
      // The focus stays on the number field: what is typed next still belongs to it.
      typeFast(WORDS);
      await app.exec(`return __tarnoEditor.take.settled().then(() => __tarnoEditor.annotations.editsIdle());`);
      await app.until(`Math.abs(__tarnoEditor.annotations.selectedText()?.font_size - 0.12) < 1e-9`, 60000);
      expectEqual(await takeState(app), before, "typing in the inspector changed nothing else");

      // A caption's words, twice over.
      const id = await app.exec(`return __tarnoEditor.captions.add(0.5, "");`);
      // The edits before it have all answered, and the caption's card holds for a moment once selected.
      await app.exec(`return __tarnoEditor.take.settled().then(() => __tarnoEditor.annotations.editsIdle());`);
      await app.exec(`__tarnoEditor.annotations.selectCaption(arguments[0]); return null;`, id);
      await app.until(`document.querySelector("[data-card=caption] textarea") !== null`);
      await new Promise((r) => setTimeout(r, 600));
      expectTrue(await app.exec(`return document.querySelector("[data-card=caption] textarea") !== null;`), "the caption stays selected");
      for (let round = 0; round < 2; round++) {
        await clickInto(app, "[data-card=caption] textarea");
        xdotool("key", "ctrl+a");
        typeFast(WORDS);
        await app.until(`document.querySelector("[data-card=caption] textarea")?.value === ${W}`, 60000);
      }
      await app.until(`__TARNO__.invoke("clip_state", {}).then((s) => s.captions[0]?.text === ${W})`, 15000);
      expectEqual(await takeState(app), before, "typing a caption changed nothing else");

      // The project's name, the Clip tab's search and the command palette.
      await clickInto(app, ".tb-name");
      xdotool("key", "ctrl+a");
      typeFast(WORDS);
      xdotool("key", "Return");
      await app.until(`__tarnoEditor.project.projectName() === ${W}`, 60000);
      await app.exec(`__tarnoEditor.selection.setSelCaption(null); return null;`);
      await app.until(`document.querySelector(".clip-search-input") !== null`);
      await clickInto(app, ".clip-search-input");
      typeFast(WORDS);
      await app.until(`document.querySelector(".clip-search-input").value === ${W}`, 60000);
      xdotool("key", "ctrl+k");
      await app.until(`document.activeElement?.matches(".palette input") === true`);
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
  { timeoutMs: 480000 },
);

test(
  "real web view: a click on the project's name selects it, so typing renames instead of adding to it",
  async () => {
    const { app } = await startCheckApp("rename");
    try {
      await openCheckTake(app);
      await app.exec(`__tarnoEditor.project.setProjectName("First take"); return null;`);
      for (const name of ["Second take", "Third"]) {
        await clickInto(app, ".tb-name", 0.3);
        typeFast(name);
        xdotool("key", "Return");
        await app.until(`document.activeElement !== document.querySelector(".tb-name")`, 30000);
        expectEqual(await app.exec(`return __tarnoEditor.project.projectName();`), name, "the new name");
      }
      // Emptied and left, the field shows the placeholder name again and the project has none.
      await clickInto(app, ".tb-name", 0.3);
      xdotool("key", "BackSpace", "Return");
      await app.until(`document.activeElement !== document.querySelector(".tb-name")`, 30000);
      expectEqual(await app.exec(`return [__tarnoEditor.project.projectName(), document.querySelector(".tb-name").value];`), ["", "Untitled"], "an emptied name");
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 120000 },
);

test(
  "real web view: on a busy machine, keys typed fast into the project's name right after the click that selects it stay in the name and reach no shortcut",
  async () => {
    const { app } = await startCheckApp("busy-name");
    let busy = null;
    try {
      await openCheckTake(app);
      await app.exec(`return __tarnoEditor.playback.scrub(1.5);`);
      const id = await app.exec(`const E = __tarnoEditor; const id = await E.take.send("add_text", { text: "Label", x: 0.3, y: 0.3, t: 1.5 }); await E.take.refresh(); return id;`);
      const label = `.stage .overlay g.ann[data-id="${id}"] text`;
      await app.until(`document.querySelector('${label}') !== null`);
      await app.exec(`window.__keyUps = 0; window.addEventListener("keyup", () => window.__keyUps++, true); return null;`);
      const state = () =>
        app.exec(`const E = __tarnoEditor; return E.take.settled().then(() => ({ tool: E.selection.tool(), trim: E.take.trim(), zooms: E.take.zooms().length, cuts: E.take.cuts().length, speed: E.take.speed().length, cropping: !!E.selection.cropEdit(), guides: E.engine.layoutFlags.guides() }));`);
      const before = await state();
      // About four runnable processes per processor, the load the fault was met at.
      busy = busyProcessors(4);
      for (let round = 0; round < 4; round++) {
        // The text selected by a click on the stage, then the name clicked and typed into at once.
        await clickOn(app, label);
        await app.until(`__tarnoEditor.selection.selected()?.id === ${id}`, 30000);
        const ups = await app.exec(`return window.__keyUps;`);
        await clickOn(app, ".tb-name", 0.3);
        xdotool("type", "--delay", "10", WORDS);
        xdotool("key", "Return");
        await app.until(`window.__keyUps >= ${ups + WORDS.length + 1} && document.activeElement !== document.querySelector(".tb-name")`, 120000);
        expectEqual(await app.exec(`return __tarnoEditor.project.projectName();`), WORDS, `round ${round + 1}: the name holds all that was typed`);
        expectEqual(await state(), before, `round ${round + 1}: no key acted as a shortcut`);
      }
    } finally {
      busy?.stop();
      await app.close();
    }
  },
  { timeoutMs: 600000 },
);

// Each kind of field: how it is opened for typing, what it holds, and how the page takes it from
// under the caret on its own (a card rebuilt, the focus moved, a dialog closed, an edit ended).
const TAKEN_FIELDS = [
  {
    name: "a number field's entry",
    open: async (app) => {
      await app.exec(`const E = __tarnoEditor; E.selection.setSelected({ kind: "text", id: E.take.anns().texts[0].id }); return null;`);
      await app.until(`document.querySelector(".sel-card [role=spinbutton]") !== null`);
      await clickOn(app, ".sel-card [role=spinbutton]");
      await app.until(`document.activeElement?.matches(".scrub-input") === true`);
    },
    held: ".scrub-input",
    take: `const E = __tarnoEditor; const s = E.selection.selected(); E.selection.setSelected(null); E.selection.setSelected(s);`,
  },
  {
    name: "a caption's words",
    open: async (app) => {
      await app.exec(`const E = __tarnoEditor; E.annotations.selectCaption(E.captions.list()[0].id); return null;`);
      await app.until(`document.querySelector("[data-card=caption] textarea") !== null`);
      await clickOn(app, "[data-card=caption] textarea");
      await app.until(`document.activeElement?.matches("[data-card=caption] textarea") === true`);
      xdotool("key", "ctrl+a", "BackSpace");
      await app.until(`document.activeElement?.matches("[data-card=caption] textarea") === true && document.activeElement.value === ""`);
    },
    held: "[data-card=caption] textarea",
    take: `const E = __tarnoEditor; const id = E.selection.selCaption(); E.selection.setSelCaption(null); E.annotations.selectCaption(id);`,
  },
  {
    name: "the project's name",
    open: async (app) => {
      await clickInto(app, ".tb-name", 0.3);
    },
    held: ".tb-name",
    take: `document.querySelector(".tb-name").blur();`,
    keeps: `__tarnoEditor.project.projectName()`,
  },
  {
    name: "the palette's search",
    open: async (app) => {
      xdotool("key", "ctrl+k");
      await app.until(`document.activeElement?.matches(".palette input") === true`);
    },
    held: ".palette input",
    take: `__tarnoEditor.panels.setShowPalette(false);`,
  },
  {
    name: "a text on the stage",
    open: async (app) => {
      await app.exec(`__tarnoEditor.selection.lockTool("text"); return null;`);
      await clickOn(app, ".overlay", 0.6, 0.7);
      await app.until(`document.activeElement?.matches(".text-edit") === true`);
    },
    held: ".text-edit",
    take: `__tarnoEditor.stage.finishTextEdit(); __tarnoEditor.selection.setToolLock(false); __tarnoEditor.selection.setTool("select");`,
  },
];

test(
  "real web view: keys typed fast into a field that the page rebuilds, closes or leaves under the caret reach no shortcut",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("taken-fields");
    try {
      await openCheckTake(app);
      await app.exec(`return __tarnoEditor.playback.scrub(1.5);`);
      // A text for the number field and a caption for the words.
      await app.exec(`__tarnoEditor.selection.lockTool("text"); return null;`);
      await clickOn(app, ".overlay", 0.3, 0.3);
      await app.until(`__tarnoEditor.take.anns().texts.length === 1`, 30000);
      typeFast("a");
      xdotool("key", "Return");
      await app.until(`__tarnoEditor.selection.editingText() === null && __tarnoEditor.take.anns().texts[0].text === "a"`, 90000);
      await app.exec(`return __tarnoEditor.captions.add(0.5, "");`);
      await app.exec(`const E = __tarnoEditor; E.selection.setToolLock(false); E.selection.setTool("select"); window.__keyUps = 0; window.addEventListener("keyup", () => window.__keyUps++, true); return E.take.settled().then(() => E.annotations.editsIdle());`);
      // What a shortcut could have changed, the tool and the settings dialog included.
      const state = async () => ({ ...(await takeState(app)), ...(await app.exec(`return { tool: __tarnoEditor.selection.tool(), settings: __tarnoEditor.panels.settingsTab() };`)) });
      const before = await state();
      for (let round = 0; round < 4; round++) {
        const delay = [10, 18, 24, 30][round];
        for (const kind of TAKEN_FIELDS) {
          const what = `round ${round + 1} (${delay} ms a key), ${kind.name}`;
          await kind.open(app);
          const ups = await app.exec(`return window.__keyUps;`);
          // The page takes the field while the keys are still coming.
          const typing = new Promise((resolve, reject) => {
            const p = spawn("/usr/bin/xdotool", ["type", "--delay", String(delay), WORDS]);
            p.on("error", reject);
            p.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`xdotool type: ${code}`))));
          });
          // Every other round the page takes it as the typing starts, before a key has reached it.
          if (round % 2 === 0 || kind.keeps) await app.until(`document.querySelector(${JSON.stringify(kind.held)})?.value.startsWith(${JSON.stringify(WORDS.slice(0, 4))}) === true`, 30000);
          await app.exec(`${kind.take} return null;`);
          await typing;
          await app.until(`window.__keyUps >= ${ups + WORDS.length}`, 60000);
          await app.exec(`const E = __tarnoEditor; return E.take.settled().then(() => E.annotations.editsIdle());`);
          expectEqual(await state(), before, `${what}: no key acted as a shortcut`);
          if (kind.keeps) expectEqual(await app.exec(`return ${kind.keeps};`), WORDS, `${what}: the field kept all that was typed`);
          // A pause: keys typed from now on are the page's own again.
          await new Promise((r) => setTimeout(r, 1100));
        }
      }
      const shot = await app.screenshot(join(shotsDir, "app-taken-fields.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
      // After the pause a key typed on the page is a shortcut again.
      xdotool("key", "g");
      await app.until(`__tarnoEditor.engine.layoutFlags.guides() === true`, 15000);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 600000 },
);
