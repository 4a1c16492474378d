import { test, expectEqual, expectTrue, openEditor, waitInPage, callsOf } from "./support/registry.mjs";

const storageCalls = async (page) => (await callsOf(page, "recovery_storage")).length;

test("settings dialog: seven tabs, every open and tab change measures recovery storage, closing by Escape, backdrop and ?", async ({ page, url }) => {
  await openEditor(page, url);
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  await page.keyboard.press("Control+,");
  await page.locator(".settings").waitFor();
  const shell = await page.evaluate(() => ({
    tab: E.panels.settingsTab(),
    label: document.querySelector(".settings").getAttribute("aria-label"),
    nav: document.querySelector(".settings-nav").getAttribute("aria-label"),
    tabs: [...document.querySelectorAll(".settings-tab")].map((b) => b.textContent),
    on: document.querySelector(".settings-tab.on").dataset.tab,
    close: document.querySelector(".settings-close").getAttribute("aria-label"),
  }));
  expectEqual(
    shell,
    { tab: "general", label: "Settings", nav: "Settings sections", tabs: ["Appearance", "Recording", "Editor", "AI", "Storage", "Shortcuts", "About TARNO"], on: "general", close: "Close settings" },
    "shell",
  );
  expectEqual(await storageCalls(page), 1, "measured on opening");
  await page.click(".settings-tab[data-tab=shortcuts]");
  expectEqual(await page.locator(".shortcut-group h3").count(), 7, "shortcut groups");
  for (const tab of ["about", "storage"]) await page.click(`.settings-tab[data-tab=${tab}]`);
  expectEqual(await storageCalls(page), 4, "measured on every tab change, whatever the tab");

  await page.keyboard.press("Escape");
  expectEqual(await page.evaluate(() => E.panels.settingsTab()), null, "Escape closes");
  await page.evaluate(() => E.panels.setSettingsTab("shortcuts"));
  await page.locator(".settings").waitFor();
  expectEqual(await storageCalls(page), 5, "opening on the shortcuts tab measures too");
  await page.click(".settings-body");
  expectEqual(await page.evaluate(() => E.panels.settingsTab()), "shortcuts", "a click inside keeps it");
  await page.mouse.click(8, 400);
  expectEqual(await page.evaluate(() => E.panels.settingsTab()), null, "a click on the backdrop closes");
  await page.keyboard.press("Control+,");
  await page.locator(".settings").waitFor();
  await page.keyboard.press("?");
  expectEqual(await page.evaluate(() => E.panels.settingsTab()), null, "? on the Appearance tab closes the dialog");
});

test("settings dialog: the theme cards, Same as system by the system's scheme, the address theme wins; language at once", async ({ page, url, shotsDir }) => {
  await openEditor(page, url);
  await page.emulateMedia({ colorScheme: "light" });
  await page.evaluate(() => E.panels.setSettingsTab("general"));
  expectEqual(await page.locator(".theme-card .theme-name").allTextContents(), ["Same as system", "Mono Dark", "Mono Light", "Graphite", "Paper", "Midnight"], "cards");
  await page.click(".theme-card[data-theme-id=system]");
  const light = await page.evaluate(() => [document.documentElement.dataset.theme, localStorage.getItem("tarno-theme"), E.engine.theme(), document.querySelector(".theme-card.on").getAttribute("aria-pressed")]);
  expectEqual(light, ["mono-light", "system", "system", "true"], "system scheme light");
  await page.screenshot({ path: `${shotsDir}/settings-appearance-mono-light-en.png` });
  await page.emulateMedia({ colorScheme: "dark" });
  await page.click(".theme-card[data-theme-id=system]");
  expectEqual(await page.evaluate(() => document.documentElement.dataset.theme), "mono-dark", "system scheme dark");
  await page.click(".theme-card[data-theme-id=graphite]");
  expectEqual(await page.evaluate(() => [document.documentElement.dataset.theme, E.engine.theme()]), ["graphite", "graphite"], "a theme card");

  await page.selectOption(".settings-body select", "de-DE");
  expectEqual(await page.locator(".settings-tab.on").textContent(), "Darstellung", "the language applies at once");
  expectEqual(await page.evaluate(() => [localStorage.getItem("tarno-locale"), document.documentElement.lang]), ["de-DE", "de-DE"], "stored and applied");
  await page.screenshot({ path: `${shotsDir}/settings-appearance-graphite-de.png` });

  await openEditor(page, url, "?mock&nowelcome&theme=paper");
  await page.evaluate(() => E.panels.setSettingsTab("general"));
  await page.click(".theme-card[data-theme-id=midnight]");
  expectEqual(await page.evaluate(() => [document.documentElement.dataset.theme, localStorage.getItem("tarno-theme")]), ["paper", "midnight"], "the address theme overrides the choice");
});

test("settings dialog: recording and editor controls write their settings; loop follows at once", async ({ page, url, shotsDir }) => {
  await openEditor(page, url);
  await page.evaluate(() => E.panels.setSettingsTab("recording"));
  await page.click(".settings-body .seg-btn >> text=24 fps");
  await page.click(".settings-body .seg-btn >> text=Hidden");
  await page.click(".settings-body .seg-btn >> text=10s");
  await page.click(".settings-body .seg-btn >> text=Studio");
  await page.click(".settings-body .field:has-text('Do not disturb') .switch");
  expectEqual(
    await page.evaluate(() => [T.settings.captureFps(), T.settings.cursorMode(), T.settings.countdown(), T.settings.newFrame(), T.settings.dndMode()]),
    [24, "hide", 10, "studio", true],
    "recording settings",
  );
  await page.screenshot({ path: `${shotsDir}/settings-recording-mono-dark-en.png` });
  await page.click(".settings-tab[data-tab=editing]");
  await page.click(".settings-body .field:has-text('Loop playback') .switch");
  await page.click(".settings-body .seg-btn >> text=MP4");
  expectEqual(await page.evaluate(() => [T.settings.loop(), E.playback.looping(), T.settings.exportFormat()]), [true, true, "mp4"], "editor settings");
});

test("settings dialog AI tab: trimmed fields, the key sent once when committed and never kept by the page, the http warning, the test", async ({ page, url, shotsDir }) => {
  await openEditor(page, url);
  await page.evaluate(() => T.sim.simulationHooks.clearLog());
  await page.evaluate(() => E.panels.setSettingsTab("ai"));
  const inputs = page.locator(".settings-body input");
  await inputs.nth(0).fill("  https://relay.example.org/v1  ");
  await inputs.nth(2).fill("  small-model ");
  await inputs.nth(3).fill("  German ");
  expectEqual(
    await page.evaluate(() => [T.settings.aiBaseUrl(), T.settings.aiModel(), T.settings.aiTranslateTarget()]),
    ["https://relay.example.org/v1", "small-model", "  German "],
    "trimmed, the target as typed",
  );

  const key = inputs.nth(1);
  expectEqual(await key.getAttribute("type"), "password", "a password field");
  await key.click();
  await page.keyboard.type("  sk-secret-123 ");
  const keyPrefs = async () => (await callsOf(page, "set_pref")).filter((e) => e.args.key === "ai-api-key").map((e) => e.args.value);
  expectEqual(await keyPrefs(), [], "nothing sent while typing");
  await page.keyboard.press("Enter");
  expectEqual(await keyPrefs(), ["sk-secret-123"], "sent once, trimmed, on Enter");
  expectEqual(await key.inputValue(), "", "the field empties");
  expectEqual(await key.getAttribute("placeholder"), "A key is stored. Type a new one to replace it.", "says a key is stored");
  await key.click();
  await page.click(".settings-body h3");
  expectEqual(await keyPrefs(), ["sk-secret-123"], "focus and leave without typing keeps the key");
  await key.click();
  await page.keyboard.type("sk-other");
  await page.click(".settings-body h3");
  expectEqual(await keyPrefs(), ["sk-secret-123", "sk-other"], "leaving the field commits");
  const kept = await page.evaluate(() => JSON.stringify({ ...localStorage }));
  expectTrue(!kept.includes("sk-"), `the page keeps no key: ${kept}`);

  for (const [address, warned] of [
    ["http://relay.example.org/v1", true],
    ["HTTP://10.0.0.4:8080", true],
    ["http://localhost:11434/v1", false],
    ["http://127.0.0.1:8080", false],
    ["http://[::1]:8080", false],
    ["https://relay.example.org/v1", false],
  ]) {
    await inputs.nth(0).fill(address);
    expectEqual(await page.locator(".settings-warn").count(), warned ? 1 : 0, `warning for ${address}`);
  }
  await inputs.nth(0).fill("http://relay.example.org/v1");
  expectEqual(await page.locator(".settings-warn").textContent(), "This address is not encrypted: your key would travel in the clear. Use https.", "warning text");
  await page.screenshot({ path: `${shotsDir}/settings-ai-mono-dark-en.png` });

  await page.click(".ai-test");
  await waitInPage(page, () => document.querySelector(".sb-text").textContent === "AI endpoint works");
  await inputs.nth(2).fill("");
  await page.click(".ai-test");
  await waitInPage(page, () => document.querySelector(".sb-text").textContent.startsWith("Connection failed: "));

  // After a page load the field is empty again but still says a key is stored.
  await page.reload();
  await waitInPage(page, () => window.started === true);
  await page.evaluate(() => E.panels.setSettingsTab("ai"));
  const reloaded = page.locator(".settings-body input").nth(1);
  expectEqual([await reloaded.inputValue(), await reloaded.getAttribute("placeholder")], ["", "A key is stored. Type a new one to replace it."], "after a load");
});

test("settings dialog Storage tab: the size, Clear disabled at 0 and while not measured, clearing with confirmation", async ({ page, url, shotsDir }) => {
  await openEditor(page, url);
  await page.evaluate(() => E.panels.setSettingsTab("storage"));
  await waitInPage(page, () => document.querySelector(".storage-size").textContent !== "Measuring…");
  expectEqual([await page.locator(".storage-size").textContent(), await page.locator(".storage-clear").isDisabled()], ["393.5 MB", false], "measured");
  await page.screenshot({ path: `${shotsDir}/settings-storage-mono-dark-en.png` });
  await page.evaluate(() => T.sim.simulationHooks.answer("recovery_storage", () => ({ bytes: 0, sessions: 0 })));
  await page.click(".settings-tab[data-tab=about]");
  await page.click(".settings-tab[data-tab=storage]");
  await waitInPage(page, () => document.querySelector(".storage-size").textContent === "-");
  expectEqual(await page.locator(".storage-clear").isDisabled(), true, "disabled at 0 bytes");
  await page.evaluate(() => T.sim.simulationHooks.fail("recovery_storage", "unreadable"));
  await page.click(".settings-tab[data-tab=about]");
  await page.click(".settings-tab[data-tab=storage]");
  await waitInPage(page, () => document.querySelector(".storage-size").textContent === "Measuring…");
  expectEqual(await page.locator(".storage-clear").isDisabled(), true, "disabled while not measured");

  await page.evaluate(() => { T.sim.simulationHooks.core().failures.clear(); T.sim.simulationHooks.answer("recovery_storage", null); });
  await page.click(".settings-tab[data-tab=about]");
  expectEqual(await page.locator(".about-name").textContent(), "TARNO vdev", "the version in the simulation");
  await page.click(".settings-tab[data-tab=storage]");
  await waitInPage(page, () => !document.querySelector(".storage-clear").disabled);
  await page.evaluate(() => T.sim.simulationHooks.confirm(true));
  await page.click(".storage-clear");
  await waitInPage(page, () => document.querySelector(".sb-text").textContent === "Cleared 393.5 MB of recovery data");
  expectEqual((await callsOf(page, "clear_recovery_storage")).length, 1, "cleared once");
});
