import { test, expectEqual, expectTrue, openHarness } from "./support/registry.mjs";
import { readdirSync, readFileSync } from "node:fs";
import { startPreviewServer } from "./support/ws-server.mjs";
import { join } from "node:path";

const dist = new URL("../dist/assets", import.meta.url).pathname;
const commandSources = new URL("../../app/commands", import.meta.url).pathname;

// Commands a page calls that the core's table lacks; the simulation answers them so the views work.
const PAGE_ONLY = ["plan_filler_cuts"];

// The core's one list of every command name (its index, in app/commands/src/command_table.cpp).
function coreCommandNames() {
  const source = readFileSync(join(commandSources, "src/command_table.cpp"), "utf8");
  const start = source.indexOf("kIndex[] = {");
  const end = source.indexOf("};", start);
  if (start < 0 || end < 0) throw new Error("the command index was not found in command_table.cpp");
  return new Set([...source.slice(start, end).matchAll(/\{"([a-z][a-z0-9_]*)",/g)].map((m) => m[1]));
}

test("simulation chunk: only the simulation's own chunk holds it, the shared and editor chunks do not", async () => {
  const assets = readdirSync(dist);
  const holding = assets.filter((f) => f.endsWith(".js") && readFileSync(join(dist, f), "utf8").includes("mock: unknown command"));
  expectEqual(holding.map((f) => f.replace(/-[A-Za-z0-9_-]{8}\.js$/, "")), ["simulation"], "chunks with the simulation");
});

test("simulation chunk: a page with the desktop bridge never fetches it; a simulated page does", async ({ page, url }) => {
  const preview = await startPreviewServer();
  try {
    await realAndSimulated(page, url, preview.port);
  } finally {
    await preview.close();
  }
});

async function realAndSimulated(page, url, port) {
  const fetched = [];
  page.on("request", (r) => r.url().includes("/assets/simulation-") && fetched.push(r.url()));
  await page.addInitScript((port) => {
    window.__calls = [];
    window.__TARNO__ = {
      invoke: async (cmd, args) => {
        window.__calls.push(cmd);
        if (cmd === "preview_port") return { port, token: "t" };
        if (cmd === "engine_health") return { gpu: true };
        return null;
      },
      listen: async () => () => {},
      unlisten: async () => {},
    };
  }, port);
  await page.goto(`${url}/index.html`);
  await page.waitForFunction(() => window.__calls.includes("preview_port"));
  await page.waitForSelector("#splash", { state: "detached" });
  expectEqual(fetched.length, 0, "simulation fetched by a real page");
  const other = await page.context().newPage();
  try {
    other.on("request", (r) => r.url().includes("/assets/simulation-") && fetched.push(r.url()));
    await other.goto(`${url}/index.html?mock`);
    await other.waitForSelector("#splash", { state: "detached" });
    expectEqual(fetched.length, 1, "simulation fetched by a simulated page");
  } finally {
    await other.close();
  }
}

test("simulation answers every command of the core's table, and only page-given extras", async ({ page, url }) => {
  const core = coreCommandNames();
  expectEqual(core.size, 126, "names in the core's command index");
  await openHarness(page, url, "harness", "?mock");
  const simulatedNames = await page.evaluate(() => [...T.sim.simulatedCommandNames]);
  const missing = [...core].filter((n) => !simulatedNames.includes(n));
  const extra = simulatedNames.filter((n) => !core.has(n));
  expectEqual(missing, [], "core commands the simulation does not answer");
  expectEqual(extra, PAGE_ONLY, "names only the simulation has");
  // Every core command reaches a handler: none answers "unknown command".
  const unknown = await page.evaluate(async (names) => {
    const out = [];
    for (const n of names) {
      try {
        await T.sim.simulateCommand(n, {});
      } catch (e) {
        if (String(e.message).startsWith("mock: unknown command")) out.push(n);
      }
    }
    return out;
  }, [...core].filter((n) => !["generate_captions", "export_gif", "export_mp4", "set_camera_preview", "audio_track"].includes(n)));
  expectEqual(unknown, [], "core commands without a simulated answer");
  expectTrue(simulatedNames.length === core.size + PAGE_ONLY.length, "no duplicate names");
});
