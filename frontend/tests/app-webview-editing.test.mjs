// Editing a take in the real program as a user does, with the driver's pointer and keys: every
// timeline lane shows its items however many notes there are; the trim handles grab in their whole
// area and keep the shortest span; the feedback (status line, zoom card, badge, cut bands, the text
// field's tip) says what the take is now.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake, xdotool } from "./support/webdriver.mjs";
import { join } from "node:path";
import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";

const box = (app, css, i = 0) =>
  app.exec(`const el = document.querySelectorAll(arguments[0])[arguments[1]]; if (!el) return null; const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`, css, i);
const mid = (b) => ({ x: Math.round(b.x + b.w / 2), y: Math.round(b.y + b.h / 2) });
const status = (app) => app.exec(`return __tarnoEditor.engine.status();`);

test(
  "real web view: with many notes every lane below them still shows its segments and waveform once scrolled to",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("lanes", { TARNO_CHECK_CAPTIONS: "1" });
    try {
      await openCheckTake(app);
      await app.exec(`
        const E = __tarnoEditor;
        return (async () => {
          for (let i = 0; i < 8; i++) await E.take.send("add_text", { text: "Note " + (i + 1), x: 0.1, y: 0.1, t: i * 0.4 });
          await E.take.send("add_speed", { start: 0.5, end: 1.5, factor: 3 });
          await E.take.send("add_cut", { start: 2.2, end: 2.8 });
          await E.captions.add(3.0, "Last words");
          await E.take.refresh();
          await E.take.refreshClip();
        })();`);
      await app.until(`document.querySelectorAll(".tl-seg.ann").length === 8 && document.querySelector(".tl-seg.caption") && document.querySelector(".tl-wave")?.dataset.bars > 0`, 30000);
      await app.screenshot(join(shotsDir, "app-lanes-top.png"));
      // Scrolled to the bottom, as a user does with the wheel: each item there is what the pointer would hit.
      await app.exec(`const b = document.querySelector(".tl-body"); b.scrollTop = b.scrollHeight; return null;`);
      const hits = await app.exec(`
        const at = (css) => {
          const el = document.querySelector(css);
          const r = el.getBoundingClientRect();
          const body = document.querySelector(".tl-body").getBoundingClientRect();
          const y = r.top + r.height / 2;
          const hit = document.elementFromPoint(r.left + Math.min(r.width / 2, 20), y);
          return { inView: y > body.top && y < body.bottom, hit: !!hit && (hit === el || el.contains(hit)) };
        };
        return { speed: at(".tl-seg.speed"), cut: at(".tl-seg.cut"), caption: at(".tl-seg.caption"), wave: at(".tl-wavelane") };`);
      const shot = await app.screenshot(join(shotsDir, "app-lanes-scrolled.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
      for (const [lane, { inView, hit }] of Object.entries(hits)) expectTrue(inView && hit, `the ${lane} lane's item is shown when scrolled to: ${JSON.stringify({ inView, hit })}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);

test(
  "real web view: both trim handles grab inside the track's edge; the shortest span a drag reaches is kept on release",
  async () => {
    const { app } = await startCheckApp("trim");
    const core = () => app.exec(`return __TARNO__.invoke("clip_state", {}).then((s) => s.trim);`);
    try {
      await openCheckTake(app);
      const track = await box(app, ".tl-track");
      const lane = await box(app, ".tl-effects");
      const y = Math.round(lane.y + lane.h / 2);
      const xAt = (t) => Math.round(track.x + (t / 4) * track.w);
      const drag = (fromX, toX) => app.drag({ x: fromX, y }, { x: toX, y }, { x: Math.round((fromX + toX) / 2), y });

      // 8 px inside the track's edges, still within each handle's grab area.
      await drag(Math.round(track.x + track.w) - 8, xAt(3));
      await app.until(`__tarnoEditor.take.trim() !== null && Math.abs(__tarnoEditor.take.trim().end - 3) < 0.05`, 10000);
      await drag(Math.round(track.x) + 8, xAt(0.5));
      await app.until(`Math.abs(__tarnoEditor.take.trim()?.start - 0.5) < 0.02`, 10000);
      await app.exec(`return __tarnoEditor.take.settled();`);
      const set = await core();
      expectTrue(Math.abs(set.start - 0.5) < 0.02 && Math.abs(set.end - 3) < 0.05, `the core's trim after both grabs: ${JSON.stringify(set)}`);
      expectTrue((await status(app)).startsWith("Trimmed: keeps 0.50s to "), `the status line: ${await status(app)}`);

      // The end handle dragged past the start stops 0.2 s after it, and stays there.
      const end = await box(app, ".tl-trim.end");
      await drag(Math.round(end.x + end.w / 2), xAt(0.55));
      await app.exec(`return __tarnoEditor.take.settled();`);
      await app.until(`__TARNO__.invoke("clip_state", {}).then((s) => s.trim && s.trim.end < 1)`, 10000);
      const kept = await core();
      expectTrue(kept.end - kept.start >= 0.2 && kept.end - kept.start < 0.21, `the shortest span in the core: ${JSON.stringify(kept)}`);
      expectEqual(await app.exec(`return __tarnoEditor.take.trim();`), kept, "the page keeps the core's trim");
      expectTrue(!(await app.exec(`return document.body.textContent.includes("Trim failed");`)), "no failure was shown");
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);

/** Contrast ratio of two CSS rgb() colours. */
function contrast(a, b) {
  const lum = (css) => {
    const [r, g, b2] = css.match(/[\d.]+/g).slice(0, 3).map(Number).map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** The colours along the middle row of a box in a PNG: how often the colour changes along it. */
function colourChanges(file, b) {
  const head = readFileSync(file);
  const width = head.readUInt32BE(16);
  const raw = execFileSync("/usr/bin/ffmpeg", ["-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 64 << 20 });
  const y = Math.round(b.y + b.h * 0.18);
  let changes = 0;
  let last = null;
  for (let x = Math.round(b.x + 2); x < Math.round(b.x + b.w - 2); x++) {
    const i = (y * width + x) * 3;
    const v = raw[i] + raw[i + 1] + raw[i + 2];
    if (last !== null && Math.abs(v - last) > 40) changes++;
    last = v;
  }
  return changes;
}

test(
  "real web view: the status line follows delete, retime, trim and mute; the zoom card shows a clamped start; the badge reads; cuts are hatched; the text field's tip is true",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("feedback", { TARNO_CHECK_CAPTIONS: "1" });
    try {
      await openCheckTake(app);
      await app.exec(`
        const E = __tarnoEditor;
        return (async () => {
          await E.take.send("add_zoom", { t: 0.4 });
          await E.take.send("add_zoom", { t: 2.4 });
          await E.take.send("add_cut", { start: 1.6, end: 2.2 });
          await E.take.refreshClip();
        })();`);
      await app.until(`__tarnoEditor.take.zooms().length === 2 && document.querySelectorAll(".tl-seg.zoom").length === 2`);

      // The second zoom's Start dragged far left in the zoom card: the core stops it at the first zoom's end.
      const click = (p) => app.pointer([{ type: "pointerMove", ...p }, { type: "pointerDown" }, { type: "pause", duration: 60 }, { type: "pointerUp" }]);
      await click(mid(await box(app, ".tl-seg.zoom", 1)));
      await app.until(`__tarnoEditor.selection.selZoom() === 1 && document.querySelector("[data-card=zoom] [role=spinbutton]") !== null`);
      const startField = await box(app, "[data-card=zoom] [role=spinbutton]");
      const from = mid(startField);
      await app.pointer([
        { type: "pointerMove", ...from },
        { type: "pointerDown" },
        { type: "pointerMove", x: from.x - 150, y: from.y, duration: 150 },
        { type: "pointerMove", x: from.x - 400, y: from.y, duration: 150 },
        { type: "pause", duration: 100 },
        { type: "pointerUp" },
      ]);
      await app.exec(`return __tarnoEditor.take.settled();`);
      const zooms = await app.exec(`return __TARNO__.invoke("clip_state", {}).then((s) => s.zooms.map((z) => [z.start, z.end]));`);
      await app.until(`document.querySelector("[data-card=zoom] [role=spinbutton]").textContent === ${JSON.stringify(`${zooms[1][0].toFixed(2)}s`)}`, 5000);
      expectTrue(Math.abs(zooms[1][0] - zooms[0][1]) < 1e-6, `the core clamped the start to the first zoom's end: ${JSON.stringify(zooms)}`);
      expectEqual(await status(app), `Zoom 1.8× from ${zooms[1][0].toFixed(2)}s to ${zooms[1][1].toFixed(2)}s`, "the status after the retime");

      // Delete from the keyboard, with the zoom picked on its lane.
      await click(mid(await box(app, ".tl-seg.zoom", 1)));
      await app.until(`__tarnoEditor.selection.selZoom() === 1`);
      await app.keys("\uE017");
      await app.until(`__tarnoEditor.take.zooms().length === 1`);
      expectEqual(await status(app), "Zoom deleted", "the status after Delete");

      // Mute from the lane's head.
      await app.click(".tl-mute");
      await app.until(`__tarnoEditor.audio.tracks()[0].muted === true`);
      expectEqual(await status(app), "Microphone muted", "the status after mute");

      // The cut band is hatched: its colour changes along it.
      const cut = await box(app, ".tl-seg.cut");
      const file = join(shotsDir, "app-feedback-cut.png");
      expectTrue(await app.screenshot(file), "a picture of the window");
      const changes = colourChanges(file, cut);
      expectTrue(changes >= 6, `stripes across the cut band: ${changes} changes over ${Math.round(cut.w)} px`);

      // Two texts selected: the tab's count badge reads in every theme.
      await app.exec(`
        const E = __tarnoEditor;
        return (async () => {
          const a = await E.take.send("add_text", { text: "One", x: 0.2, y: 0.2, t: 0 });
          const b = await E.take.send("add_text", { text: "Two", x: 0.4, y: 0.4, t: 0 });
          await E.take.refresh();
          E.annotations.selectOnly("text", a);
          E.annotations.toggleSelect("text", b);
        })();`);
      await app.until(`document.querySelector(".tab-badge")?.textContent === "2"`);
      const themes = await app.exec(`
        const out = {};
        for (const theme of ["mono-dark", "mono-light", "graphite", "paper", "midnight"]) {
          document.documentElement.setAttribute("data-theme", theme);
          const s = getComputedStyle(document.querySelector(".tab-badge"));
          out[theme] = [s.color, s.backgroundColor];
        }
        return out;`);
      const shot = await app.screenshot(join(shotsDir, "app-feedback-badge.png"));
      console.log(`     screenshot: ${shot ?? "none: the driver gave no picture in time"}`);
      for (const [theme, [fg, bg]] of Object.entries(themes)) expectTrue(contrast(fg, bg) >= 4.5, `the badge in ${theme}: ${fg} on ${bg} (${contrast(fg, bg).toFixed(2)}:1)`);

      // The text field of one text: its tip says what Enter and Shift+Enter do, and they do it.
      await app.exec(`const E = __tarnoEditor; E.annotations.selectOnly("text", E.take.anns().texts[0].id); return null;`);
      await app.until(`document.querySelector(".ann-textfield") !== null`);
      expectEqual(await app.exec(`return document.querySelector(".ann-textfield").dataset.tip;`), "Shift+Enter starts a new line. Double-click the label to type on the video", "the tip");
      const field = mid(await box(app, ".ann-textfield"));
      xdotool("mousemove", field.x, field.y, "click", "1");
      xdotool("key", "End", "shift+Return");
      xdotool("type", "--delay", "20", "more");
      await app.until(`__tarnoEditor.annotations.selectedText()?.text === "One\\nmore"`, 10000);
      xdotool("key", "Return");
      await app.until(`document.activeElement === document.body`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 240000 },
);
