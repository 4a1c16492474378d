// The editor page in the real program's own web view (WebKitGTK) with the real engine behind it.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startApp } from "./support/webdriver.mjs";
import { join } from "node:path";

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
        await app.until(`document.querySelector(".tb-win[data-maximized]").dataset.maximized === "${state}"`);
        const real = await app.exec(`return Promise.all([__TARNO__.invoke("plugin:window|is_maximized", {}), !!document.querySelector("[data-glyph=restore]")]);`);
        expectEqual(real, [state, state], "the window's state and the restore glyph follow");
      }

      const file = await app.screenshot(join(shotsDir, "app-empty-workspace.png"));
      console.log(`     screenshot: ${file}`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 90000 },
);
