// The settings dialog and the teleprompter window in the real program: its own web views, the real
// engine and its preferences, a window manager.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startApp, displayShot } from "./support/webdriver.mjs";
import { startLogo, openHome } from "./support/app-flows.mjs";
import { createServer } from "node:http";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A chat-completions relay on loopback that answers "pong" and keeps what each request carried. */
function startRelay() {
  const seen = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      seen.push({ path: req.url, authorization: req.headers.authorization ?? null, model: JSON.parse(body || "{}").model ?? null });
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ choices: [{ index: 0, message: { role: "assistant", content: "pong" } }] }));
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ seen, url: `http://127.0.0.1:${server.address().port}/v1`, close: () => server.close() })));
}

test(
  "real program: the settings dialog's AI fields reach the core's preferences; the key only when committed, and the relay gets it",
  async ({ shotsDir }) => {
    const relay = await startRelay();
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    try {
      await openHome(app);
      // The services' credential store outlives the program: start without a stored key.
      await app.exec(`return __TARNO__.invoke("set_pref", { key: "ai-api-key", value: "" });`);
      await app.click(".titlebar .ibtn[data-kbd='Ctrl+,']");
      await app.until(`document.querySelector(".settings") !== null`);
      await app.click(".settings-tab[data-tab=ai]");
      // The rows in order: base address, key, model, translation target.
      await app.exec(`document.querySelectorAll(".settings-body input").forEach((el, i) => el.setAttribute("data-row", String(i)));`);
      await app.type("[data-row='0']", `  ${relay.url}  `);
      await app.type("[data-row='2']", " relay-model ");
      await app.type("[data-row='1']", " sk-test-123");
      await sleep(300);
      const beforeCommit = await app.exec(`return Promise.all(["ai-base-url", "ai-model"].map((key) => __TARNO__.invoke("get_pref", { key })));`);
      expectEqual(beforeCommit, [relay.url, "relay-model"], "the address and model in the core's preferences, trimmed");
      expectEqual(await app.exec(`return document.querySelector(".settings-warn") === null;`), true, "no warning for a loopback relay");

      // While the key is being typed (the field keeps the focus) the core has none to send.
      await app.exec(`return __tarnoEditor.clip.testAiConnection();`);
      expectEqual(await app.exec(`return document.querySelector(".sb-text").textContent;`), "AI endpoint works", "the relay answers");
      expectTrue(!String(relay.seen.at(-1)?.authorization).includes("sk-"), `no key while it is being typed: ${JSON.stringify(relay.seen)}`);
      // Enter commits it; the field empties and says a key is stored.
      await app.keys("\uE007");
      await app.until(`document.querySelector("[data-row='1']").value === "" && document.querySelector("[data-row='1']").placeholder.startsWith("A key is stored")`);
      await app.exec(`__tarnoEditor.engine.setStatus("");`);
      await app.click(".ai-test");
      await app.until(`document.querySelector(".sb-text").textContent === "AI endpoint works"`, 20000);
      expectEqual(relay.seen.at(-1), { path: "/v1/chat/completions", authorization: "Bearer sk-test-123", model: "relay-model" }, "the relay gets the committed key");
      expectEqual(await app.exec(`return __TARNO__.invoke("get_pref", { key: "ai-api-key" });`), null, "the page never gets the key back");

      // A plain http address elsewhere warns.
      await app.exec(`const el = document.querySelector("[data-row='0']"); el.value = ""; el.dispatchEvent(new Event("input", { bubbles: true }));`);
      await app.type("[data-row='0']", "http://relay.example.org/v1");
      await app.until(`document.querySelector(".settings-warn") !== null`);
      const file = await app.screenshot(join(shotsDir, "app-settings-ai.png"));
      console.log(`     screenshot: ${file ?? "none"}`);

      const prefsFile = join(app.home, "config/com.tarno.desktop/prefs.json");
      const onDisk = existsSync(prefsFile) ? readFileSync(prefsFile, "utf8") : "";
      expectTrue(onDisk.includes("relay.example.org") && !onDisk.includes("sk-test-123"), `prefs.json holds the address, not the key: ${onDisk}`);
      expectTrue(!app.log().includes("sk-test-123"), "the key is not in the log");
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-40).join("\n")}`);
      throw e;
    } finally {
      relay.close();
      await app.close();
    }
  },
  { timeoutMs: 120000 },
);

test(
  "real program: the teleprompter window opens from the region selector, scrolls while recording and pauses with it",
  async ({ shotsDir }) => {
    const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
    let logo = null;
    try {
      logo = await startLogo();
      await app.until(`document.querySelector(".sb-text") !== null`, 60000);
      const script = Array.from({ length: 30 }, (_, i) => `Paragraph ${i + 1} of what to say while recording.`).join("\n\n");
      // The settings the teleprompter reads when it loads, and no countdown.
      await app.reload(
        `localStorage.setItem("tarno-pref:teleprompter-script", arguments[0]); localStorage.setItem("tarno-pref:teleprompter-speed", "200"); localStorage.setItem("tarno-pref:countdown", "0")`,
        JSON.stringify(script),
      );
      await openHome(app);
      const main = await app.current();
      // A window recording: the teleprompter stays up beside it (a display recording on X11 would
      // have to minimise it, since nothing keeps a window out of a display capture there).
      await app.click(".source-card[data-mode=window]");
      await app.until(`[...document.querySelectorAll(".source-list.windows .source-title")].some((e) => e.textContent === "xlogo")`);
      await app.exec(`[...document.querySelectorAll(".source-list.windows .source-entry")].find((b) => b.textContent.includes("xlogo")).click();`);
      await app.until(`document.querySelector(".hud-record") !== null && !document.querySelector(".hud-record").disabled`, 20000);
      await app.exec(`[...document.querySelectorAll(".hud-btn")].find((b) => b.querySelector("[data-icon=script]")).click();`);

      let handles = [];
      for (let i = 0; i < 100 && handles.length < 2; i++) {
        handles = await app.windows();
        await sleep(100);
      }
      expectEqual(handles.length, 2, "the teleprompter window opened");
      const prompter = handles.find((h) => h !== main);
      await app.switchTo(prompter);
      await app.until(`window.__tarnoPrompter !== undefined && document.querySelectorAll(".tp-para").length === 30`);
      expectEqual(await app.exec(`return [document.title, __tarnoPrompter.playing(), document.querySelector(".tp-scroll").scrollTop];`), ["TARNO · Teleprompter", false, 0], "paused at the top");

      await app.switchTo(main);
      await app.click(".hud-record");
      await app.until(`document.querySelector(".stopbar.live") !== null`, 20000);
      await app.switchTo(prompter);
      await app.until(`__tarnoPrompter.playing() && document.querySelector(".tp-scroll").scrollTop > 100`, 15000);
      console.log(`     screenshot: ${displayShot(join(shotsDir, "app-teleprompter-playing.png")) ?? "none"}`);

      await app.switchTo(main);
      await app.click(".pause-btn");
      await app.until(`document.querySelector(".stopbar.paused") !== null`);
      await app.switchTo(prompter);
      await app.until(`!__tarnoPrompter.playing()`);
      const stopped = await app.exec(`return document.querySelector(".tp-scroll").scrollTop;`);
      await sleep(400);
      expectEqual(await app.exec(`return document.querySelector(".tp-scroll").scrollTop;`), stopped, "the script stands while the recording is paused");

      await app.switchTo(main);
      await app.click(".stop-btn");
      await app.until(`__tarnoEditor.playback.hasClip()`, 60000);
      await app.switchTo(prompter);
      // The window goes at once, so the click is let go before it is answered.
      await app.exec(`setTimeout(() => document.querySelector("[data-action=close]").click(), 50);`);
      for (let i = 0; i < 100 && (await app.switchTo(main).then(() => app.windows())).length > 1; i++) await sleep(100);
      expectEqual((await app.windows()).length, 1, "the close button closes the window");
    } catch (e) {
      console.log(`     the program's log:\n${app.log().split("\n").slice(-40).join("\n")}`);
      throw e;
    } finally {
      logo?.end();
      await app.close();
    }
  },
  { timeoutMs: 180000 },
);

test("real program: choosing another language in the title bar puts the status line in it at once", async () => {
  const app = await startApp({ windowManager: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "1" } });
  try {
    await openHome(app);
    for (const [tag, name, ready] of [
      ["de-DE", "Deutsch", "Bereit. Drücke Aufnehmen, um zu starten."],
      ["ja-JP", "日本語", "準備完了。録画を押して開始します。"],
    ]) {
      await app.click(".tb-lang");
      await app.exec(`[...document.querySelectorAll(".menu .menu-item")].find((b) => b.textContent.includes(${JSON.stringify(name)})).click(); return null;`);
      await app.until(`document.documentElement.lang === ${JSON.stringify(tag)}`);
      expectEqual(await app.exec(`return document.querySelector(".sb-text").textContent;`), ready, `the status line in ${name}`);
    }
  } finally {
    await app.close();
  }
});
