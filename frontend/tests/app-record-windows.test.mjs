// The program's own windows around a take in the real program under a window manager: the region
// selector over the display with a still of what lies under the program.
import { test, expectTrue } from "./support/registry.mjs";
import { startApp, displayShot } from "./support/webdriver.mjs";
import { startLogo, openHome, windowGeometry, windowStates, mainWindowId, xdotool } from "./support/app-flows.mjs";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Waits until the window manager shows the main window maximised again (the editor is back). */
async function untilEditorBack(app) {
  await app.until(`__tarnoEditor.recordPhase() === "idle" && document.querySelector(".source-card") !== null`, 20000);
  const end = Date.now() + 15000;
  for (;;) {
    const id = (() => {
      try {
        return mainWindowId();
      } catch {
        return null;
      }
    })();
    if (id && windowStates(id).includes("_NET_WM_STATE_MAXIMIZED_VERT")) return id;
    if (Date.now() > end) throw new Error("the main window did not come back maximised");
    await sleep(100);
  }
}

/** The share of near-white pixels of the selector's still inside rectangle r (display pixels). */
const whiteShare = (app, r) =>
  app.exec(
    `const [x, y, w, h] = arguments;
     const img = document.querySelector(".region-backdrop");
     const c = document.createElement("canvas");
     c.width = w;
     c.height = h;
     const ctx = c.getContext("2d");
     ctx.drawImage(img, -x, -y);
     const d = ctx.getImageData(0, 0, w, h).data;
     let white = 0;
     for (let i = 0; i < d.length; i += 4) if (d[i] > 230 && d[i + 1] > 230 && d[i + 2] > 230) white++;
     return white / (w * h);`,
    r.x,
    r.y,
    r.w,
    r.h,
  );

test(
  "real program: the region selector opened from the home's Region card, again and again, shows what lies under the program",
  async ({ shotsDir }) => {
    // Another program's window (white, with the black logo) under the maximised main window.
    const logo = await startLogo();
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    try {
      await openHome(app);
      xdotool("windowactivate", "--sync", await untilEditorBack(app));
      const g = windowGeometry(logo.id);
      const inside = { x: g.x + 20, y: g.y + 20, w: g.w - 40, h: g.h - 40 };
      const shares = [];
      for (let i = 0; i < 6; i++) {
        await app.click(".source-card[data-mode=region]");
        await app.until(`document.querySelector(".region-backdrop")?.naturalWidth > 0`, 20000);
        if (i === 0) console.log(`     screenshot: ${displayShot(join(shotsDir, "app-region-still.png")) ?? "none"}`);
        shares.push(Number((await whiteShare(app, inside)).toFixed(2)));
        await app.keys("\uE00C");
        await untilEditorBack(app);
      }
      // The logo's white background, not the program's dark page, in every still.
      expectTrue(shares.every((s) => s > 0.3), `the still shows the other window each time: white shares ${JSON.stringify(shares)}`);
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-40).join("\n")}`);
      throw e;
    } finally {
      logo.end();
      await app.close();
    }
  },
  { timeoutMs: 240000 },
);
