// The tutorial page the core writes, opened in a browser: every figure loads and is opaque.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startStaticServer } from "./support/static-server.mjs";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const root = resolve(new URL(".", import.meta.url).pathname, "../..");
const COMMAND_TESTS = join(process.env.TARNO_BUILD_DIR ?? join(root, "build"), "app/commands/tarno_commands_tests");

test(
  "tutorial export: the written page shows every figure of the take, opaque, and no outside image",
  async ({ page, shotsDir }) => {
    expectTrue(existsSync(COMMAND_TESTS), `no built command tests at ${COMMAND_TESTS}`);
    const dir = mkdtempSync(join(tmpdir(), "tarno-tutorial-"));
    try {
      // The export itself: the command over the real compositor and a loopback chat server.
      execFileSync(COMMAND_TESTS, ["--gtest_filter=ExportCommands.ExportTutorial*", "--gtest_brief=1"], {
        env: { ...process.env, TARNO_TUTORIAL_KEEP: dir },
        stdio: ["ignore", "pipe", "pipe"],
      });
      expectEqual(readdirSync(join(dir, "frames")).sort(), ["step-01.png", "step-02.png", "step-03.png"], "figures");
      const server = await startStaticServer({ "/": dir });
      const outside = [];
      page.on("request", (r) => !r.url().startsWith(server.url) && outside.push(r.url()));
      try {
        await page.goto(`${server.url}/Demo-First-steps.html`);
        await page.waitForFunction(() => [...document.images].every((img) => img.complete));
        const figures = await page.evaluate(() =>
          [...document.images].map((img) => {
            const canvas = document.createElement("canvas");
            canvas.width = img.naturalWidth;
            canvas.height = img.naturalHeight;
            const g = canvas.getContext("2d");
            g.drawImage(img, 0, 0);
            const px = g.getImageData(0, 0, canvas.width, canvas.height).data;
            let opaque = px.length > 0;
            for (let i = 3; i < px.length; i += 4) opaque &&= px[i] === 255;
            return [img.getAttribute("src"), img.naturalWidth, img.naturalHeight, opaque];
          }),
        );
        expectEqual(
          figures,
          [1, 2, 3].map((n) => [`frames/step-0${n}.png`, 64, 36, true]),
          "every figure shown at its size, opaque",
        );
        expectEqual(outside, [], "requests leaving the page's folder");
        expectTrue((await page.textContent("body")).includes("![tracker](https://example.invalid/t.png)"), "the outside image stays text");
        expectEqual(await page.title(), "Demo: First steps", "title");
        await page.screenshot({ path: join(shotsDir, "tutorial-page.png"), fullPage: true });
      } finally {
        await server.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
  { timeoutMs: 120000 },
);
