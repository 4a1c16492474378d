// Editing a take in the real program as a user does, with the driver's pointer and keys: every
// timeline lane shows its items however many notes there are; the trim handles grab in their whole
// area and keep the shortest span.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake } from "./support/webdriver.mjs";
import { join } from "node:path";

const box = (app, css, i = 0) =>
  app.exec(`const el = document.querySelectorAll(arguments[0])[arguments[1]]; if (!el) return null; const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`, css, i);
const mid = (b) => ({ x: Math.round(b.x + b.w / 2), y: Math.round(b.y + b.h / 2) });

test(
  "real web view: with many notes every lane below them still shows its segments and waveform once scrolled to",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("lanes", { TARNO_CHECK_CAPTIONS: "1" });
    try {
      await openCheckTake(app);
      await app.exec(`
        const E = __tarnoEditor;
        return (async () => {
          for (let i = 0; i < 8; i++) await E.send("add_text", { text: "Note " + (i + 1), x: 0.1, y: 0.1, t: i * 0.4 });
          await E.send("add_speed", { start: 0.5, end: 1.5, factor: 3 });
          await E.send("add_cut", { start: 2.2, end: 2.8 });
          await E.captions.add(3.0, "Last words");
          await E.refresh();
          await E.refreshClip();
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
      await app.until(`__tarnoEditor.trim() !== null && Math.abs(__tarnoEditor.trim().end - 3) < 0.05`, 10000);
      await drag(Math.round(track.x) + 8, xAt(0.5));
      await app.until(`Math.abs(__tarnoEditor.trim()?.start - 0.5) < 0.02`, 10000);
      await app.exec(`return __tarnoEditor.settled();`);
      const set = await core();
      expectTrue(Math.abs(set.start - 0.5) < 0.02 && Math.abs(set.end - 3) < 0.05, `the core's trim after both grabs: ${JSON.stringify(set)}`);

      // The end handle dragged past the start stops 0.2 s after it, and stays there.
      const end = await box(app, ".tl-trim.end");
      await drag(Math.round(end.x + end.w / 2), xAt(0.55));
      await app.exec(`return __tarnoEditor.settled();`);
      await app.until(`__TARNO__.invoke("clip_state", {}).then((s) => s.trim && s.trim.end < 1)`, 10000);
      const kept = await core();
      expectTrue(kept.end - kept.start >= 0.2 && kept.end - kept.start < 0.21, `the shortest span in the core: ${JSON.stringify(kept)}`);
      expectEqual(await app.exec(`return __tarnoEditor.trim();`), kept, "the page keeps the core's trim");
      expectTrue(!(await app.exec(`return document.body.textContent.includes("Trim failed");`)), "no failure was shown");
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);
