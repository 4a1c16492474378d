// Builds the page-test harness pages (they import the shared modules directly) into .test-dist.
import { defineConfig } from "vite";
import solid from "vite-plugin-solid";
import { resolve } from "node:path";
import { readdirSync } from "node:fs";

const here = new URL(".", import.meta.url).pathname;
const pages = readdirSync(resolve(here, "tests/pages")).filter((f) => f.endsWith(".html"));

export default defineConfig({
  plugins: [solid()],
  root: resolve(here, "tests/pages"),
  base: "/t/",
  logLevel: "warn",
  build: {
    outDir: resolve(here, ".test-dist"),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      // The plugin-time check only measures how busy the machine is; nothing in it is ours to act on.
      checks: { bundlerTimings: false },
      input: Object.fromEntries(pages.map((f) => [f.replace(/\.html$/, ""), resolve(here, "tests/pages", f)])),
    },
  },
});
