import { defineConfig } from "vite";
import solid from "vite-plugin-solid";
import { resolve } from "node:path";

const here = new URL(".", import.meta.url).pathname;

// Everything under src/shared (library, command client, settings, texts) goes into one chunk that
// both pages preload. The simulation of the core is left out: reached only by a dynamic import, it
// becomes a chunk of its own that only a simulated page fetches.
function chunkOf(id) {
  if (id.includes("/src/shared/sim/")) return undefined;
  if (id.includes("/node_modules/solid-js/") || id.includes("/src/shared/")) return "tokens";
  return undefined;
}

export default defineConfig({
  plugins: [solid()],
  base: "/",
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      // The plugin-time check only measures how busy the machine is; nothing in it is ours to act on.
      checks: { bundlerTimings: false },
      input: {
        main: resolve(here, "index.html"),
        teleprompter: resolve(here, "teleprompter.html"),
      },
      output: {
        manualChunks: chunkOf,
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
});
