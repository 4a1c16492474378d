// Every view of the real web view in each of the seven languages at the window's minimum size (and
// at the sizes where the tool tiles' and the search button's labels show): no label is cut by its
// box or by a box around it, and no one-line label wraps.
import { test, expectTrue } from "./support/registry.mjs";
import { startCheckApp, openCheckTake } from "./support/webdriver.mjs";
import { xdotool, mainWindowId, windowStates } from "./support/app-flows.mjs";
import { join } from "node:path";

const LANGUAGES = (process.env.TARNO_LAYOUT_LANGUAGES ?? "de-DE,es-ES,en-US,ja-JP,ko-KR,zh-CN,zh-TW").split(",");

// The page-side measure: every shown element with text of its own. A label is cut when its box
// scrolls (scrollWidth above clientWidth) or when its text reaches past a box around it that
// clips; a one-line label (a button, tab, tile, key cap or lane name) is wrapped when its text
// takes two lines. Texts the user wrote or picked (names, paths, captions) may be cut by design.
const MEASURE = `
window.__layoutProblems = () => {
  const USER_TEXT = ".tb-name, .tb-name *, .recent-name, .recent-path, .export-path, .tl-caption, .tl-caption *, .source-name, .window-title, .menu-item-sub, .tooltip, .tooltip *, .toast, .toast *, .sb-text, .clip-file, .storage-path";
  const ONE_LINE = "button, [role=tab], .kbd, .seg-btn, .menu-item";
  const clips = (cs) => cs.overflowX !== "visible";
  // A one-line control, or the only label inside a button or tab (cards with a title and a sub-line may wrap).
  const hasText = (e) => [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
  // Labels that may take a second line when they do not fit: tool tiles, lane names and hints, the stage's hint.
  const WRAPS = ".rail-label, .tl-headcell, .tl-hint, .stage-hint > span";
  const oneLine = (el) => {
    if (el.matches(WRAPS)) return false;
    if (el.matches(ONE_LINE)) return true;
    const control = el.parentElement?.closest("button, [role=tab]");
    return !!control && [...control.querySelectorAll("*")].filter((e) => hasText(e) && !e.matches(".kbd")).length + (hasText(control) ? 1 : 0) === 1;
  };
  const found = [];
  const say = (el, what) => {
    const name = (el.className && typeof el.className === "string" ? "." + el.className.trim().split(/\\s+/).join(".") : el.tagName.toLowerCase());
    const path = [];
    for (let a = el; a && a !== document.body && path.length < 4; a = a.parentElement) path.push(a.tagName.toLowerCase() + (typeof a.className === "string" && a.className ? "." + a.className.trim().split(/\s+/)[0] : ""));
    found.push(what + " " + JSON.stringify(el.textContent.trim().slice(0, 40)) + " (" + path.join(" < ") + ")");
  };
  // A panel that scrolls up and down never scrolls sideways: what is wider than it is cut at its edge.
  for (const panel of document.querySelectorAll(".insp-scroll")) {
    if (panel.checkVisibility() && panel.scrollWidth > panel.clientWidth + 1) say(panel, "wider than its panel (" + panel.scrollWidth + " > " + panel.clientWidth + ")");
  }
  // The playhead's read-out writes its tenths with the language's decimal mark, as every other number.
  const readout = document.querySelector(".tl-time b");
  const mark = (1.5).toLocaleString(document.documentElement.lang).replace(/[0-9]/g, "");
  const pattern = mark === "," ? /^\\d+:\\d\\d,\\d$/ : /^\\d+:\\d\\d\\.\\d$/;
  if (readout?.checkVisibility() && !pattern.test(readout.textContent)) say(readout, "without the decimal mark " + JSON.stringify(mark));
  for (const el of document.querySelectorAll("body *")) {
    const texts = [...el.childNodes].filter((n) => n.nodeType === 3 && n.textContent.trim());
    if (!texts.length || el.closest("script, style, svg, .splash") || el.matches(USER_TEXT)) continue;
    if (!el.checkVisibility({ visibilityProperty: true, opacityProperty: true })) continue;
    const cs = getComputedStyle(el);
    if (clips(cs) && el.scrollWidth > el.clientWidth + 1) {
      say(el, "cut (" + el.scrollWidth + " > " + el.clientWidth + ")");
      continue;
    }
    if (clips(cs) && cs.overflowY !== "auto" && cs.overflowY !== "scroll" && el.scrollHeight > el.clientHeight + 2) {
      say(el, "cut below (" + el.scrollHeight + " > " + el.clientHeight + ")");
      continue;
    }
    let cut = false;
    for (const t of texts) {
      const range = document.createRange();
      range.selectNodeContents(t);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      if (!rects.length) continue;
      const left = Math.min(...rects.map((r) => r.left));
      const right = Math.max(...rects.map((r) => r.right));
      // The text runs out of its own box (a block, or the block an inline label sits in).
      let own = el;
      while (own.parentElement && getComputedStyle(own).display === "inline") own = own.parentElement;
      const ob = own.getBoundingClientRect();
      if (right > ob.right + 1 || left < ob.left - 1) {
        say(el, "out of its box (" + Math.round(Math.max(right - ob.right, ob.left - left)) + " px)");
        break;
      }
      // A button's or tab's label stays on its face (a selected tool tile's label on the tile).
      const control = el.closest("button, [role=tab]");
      const cb = control?.getBoundingClientRect();
      if (cb && (right > cb.right + 1 || left < cb.left - 1)) {
        say(el, "off its button (" + Math.round(Math.max(right - cb.right, cb.left - left)) + " px)");
        break;
      }
      for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
        const acs = getComputedStyle(a);
        if (!clips(acs) || acs.overflowX === "auto" || acs.overflowX === "scroll") continue;
        const ab = a.getBoundingClientRect();
        // Text wholly outside the box is scrolled away, not cut.
        if ((right > ab.right + 1 && left < ab.right) || (left < ab.left - 1 && right > ab.left)) {
          say(el, "past its box (" + Math.round(right - ab.right) + " px)");
          cut = true;
        }
        break;
      }
      if (cut) break;
      if (oneLine(el) && new Set(rects.map((r) => Math.round(r.top))).size > 1 && cs.whiteSpace !== "pre-wrap") {
        say(el, "wrapped");
        break;
      }
    }
  }
  return found;
};
return null;`;

test(
  "real web view: every view in each of the seven languages at the minimum window size, and where tool and search labels show, has its labels whole and one-line labels on one line",
  async ({ shotsDir }) => {
    const { app } = await startCheckApp("languages");
    // Each problem once per language, with the first view that shows it.
    const problems = new Map();
    try {
      await openCheckTake(app);
      // The window manager maximises the window when it comes, late on a busy computer, and leaves a
      // maximised window its size: the window is restored whenever the manager has maximised it. The
      // window is looked up at each try: a search may first find one of the program's short-lived ones.
      const states = (id) => {
        try {
          return windowStates(id);
        } catch {
          return null;
        }
      };
      const size = async (w, h) => {
        const end = Date.now() + 60000;
        for (;;) {
          const id = mainWindowId();
          const now = states(id);
          if (now === null) {
            if (Date.now() > end) throw new Error("the main window went away");
            await new Promise((r) => setTimeout(r, 200));
            continue;
          }
          if (now.includes("_NET_WM_STATE_MAXIMIZED_VERT")) {
            await app.click(".tb-win[aria-label=Maximize]");
            await app.until(`document.querySelector(".tb-win[aria-label=Maximize]").dataset.maximized === "false"`, 30000);
          }
          try {
            xdotool("windowsize", id, w, h);
            return await app.until(`innerWidth === ${w} && innerHeight === ${h}`, 5000);
          } catch (e) {
            if (Date.now() > end) throw e;
          }
        }
      };
      const check = async (view) => {
        await app.exec(`return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`);
        const [tag] = view.split(" ");
        for (const found of await app.exec(`return window.__layoutProblems();`)) {
          if (!problems.has(`${tag} ${found}`)) problems.set(`${tag} ${found}`, `${view}: ${found}`);
        }
      };
      const E = "__tarnoEditor";
      const shown = (css) => app.until(`document.querySelector(${JSON.stringify(css)}) !== null`);
      for (const tag of LANGUAGES) {
        const shoot = (name) => (tag === "de-DE" || tag === "es-ES" ? app.screenshot(join(shotsDir, `languages-${name}-${tag}.png`)) : null);
        await size(880, 560);
        await app.reload(`localStorage.setItem("tarno-locale", ${JSON.stringify(tag)})`);
        await app.until(`document.documentElement.lang === ${JSON.stringify(tag)} && window.${E} !== undefined && !document.getElementById("splash")`, 30000);
        await app.exec(MEASURE);
        // Home, its welcome, its coach mark and the source picker.
        await shown(".source-card");
        await app.exec(`${E}.panels.setShowWelcome(true); return null;`);
        await shown(".welcome");
        await check(`${tag} welcome`);
        await app.exec(`${E}.boot.dismissWelcome(true); return null;`);
        await shown(".coach");
        await check(`${tag} home and coach mark`);
        await shoot("home");
        await app.click(".coach .btn");
        await app.exec(`${E}.panels.setShowSource(true); return null;`);
        await shown(".source-picker");
        await check(`${tag} source picker`);
        await app.exec(`${E}.panels.setShowSource(false); return null;`);

        // The editor at the window's first size and at its smallest: title bar and its search,
        // tool tiles, stage, timeline lanes, the inspector's tabs and tool cards.
        await app.exec(`return ${E}.take.loadFinishedClip({ duration: 4, frames: 16, zooms: 0, warning: null });`);
        await app.until(`document.querySelector(".workspace .overlay") !== null`, 30000);
        // A window taller than 820 px shows the tool tiles' labels; 1100 px wide shows the search's.
        for (const [w, h] of [[880, 900], [1100, 720], [880, 560]]) {
          await size(w, h);
          await check(`${tag} editor at ${w} × ${h}`);
          await shoot(`editor-${w}x${h}`);
        }
        for (const tool of ["zoom", "text", "arrow", "pen", "shape", "highlight", "spotlight", "mask", "select"]) {
          await app.exec(`${E}.selection.pickTool(${JSON.stringify(tool)}); return null;`);
          await check(`${tag} editor with the ${tool} tool`);
        }
        await app.exec(`[...document.querySelectorAll(".insp-tab")].at(-1).click(); return null;`);
        await check(`${tag} clip inspector`);
        // Every section open, on the studio frame (its cards and sliders in the Frame block).
        await app.exec(`${E}.clip.applyFramePreset("studio"); for (const b of document.querySelectorAll(".inspector .sect:not(.open) .sect-toggle")) b.click(); return ${E}.take.settled();`);
        await app.until(`document.querySelectorAll(".inspector .sect:not(.open)").length === 0`);
        await check(`${tag} clip inspector with every section open`);
        if (tag === "de-DE") await app.screenshot(join(shotsDir, `languages-clip-sections-${tag}.png`));
        await app.exec(`for (const b of document.querySelectorAll(".inspector .sect.open .sect-toggle")) b.click(); return null;`);
        // The take keeps the zoom of the language before.
        await app.exec(`return ${E}.take.zooms().length ? null : ${E}.clip.addZoomAt(1);`);
        await app.until(`${E}.take.zooms().length > 0`);
        await app.click(".tl-seg.zoom");
        await app.until(`${E}.selection.selZoom() === 0`);
        await check(`${tag} editor with a zoom selected`);

        // The dialogs, at the smallest size.
        await app.exec(`${E}.panels.setShowExport(true); return null;`);
        await shown(".export-dialog");
        await check(`${tag} export dialog`);
        await shoot("export");
        await app.exec(`${E}.panels.setShowExport(false); return null;`);
        for (const tab of ["general", "recording", "editing", "ai", "storage", "shortcuts", "about"]) {
          await app.exec(`${E}.panels.setSettingsTab(${JSON.stringify(tab)}); return null;`);
          await app.until(`document.querySelector(".settings-body")?.dataset.tab === ${JSON.stringify(tab)}`);
          await check(`${tag} settings ${tab}`);
        }
        await app.exec(`${E}.panels.setSettingsTab(null); ${E}.panels.setShowPalette(true); return null;`);
        await shown(".palette");
        await check(`${tag} command palette`);
        await app.exec(`${E}.panels.setShowPalette(false); return null;`);
      }
    } finally {
      await app.close();
    }
    if (problems.size) console.log(`     ${[...problems.values()].join("\n     ")}`);
    expectTrue(problems.size === 0, `${problems.size} labels cut or wrapped (listed above)`);
  },
  { timeoutMs: 300000 },
);
