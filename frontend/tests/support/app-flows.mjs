// Steps shared by the tests that drive the real program: xdotool, another program's window, the
// way from the start to the home view.
import { spawn } from "node:child_process";
import { xdotool } from "./webdriver.mjs";

export { xdotool };

/** A window of another program (xlogo: it sets no _NET_WM_PID, so it is found by its class). */
export async function startLogo() {
  const logo = spawn("/usr/bin/xlogo", ["-geometry", "200x160+100+120"], { env: process.env, stdio: "ignore" });
  const id = xdotool("search", "--sync", "--onlyvisible", "--class", "xlogo").split("\n")[0];
  return {
    id,
    end: () => {
      try {
        logo.kill();
      } catch {
        // gone
      }
    },
  };
}

/** Waits for the engine, dismisses the first-run welcome and its coach mark. */
export async function openHome(app) {
  await app.until(`document.querySelector(".sb-text")?.textContent === "Ready. Press Record to start." && !document.getElementById("splash")`, 30000);
  await app.until(`document.querySelector(".welcome") !== null`);
  await app.click(".welcome .btn.quiet");
  await app.until(`document.querySelector(".coach") !== null`);
  await app.click(".coach .btn");
  await app.until(`document.querySelector(".source-card") !== null`);
}
