// Runs the page's own preview client inside the real program: asks the core for the preview endpoint
// as the front end does, connects, and tries a wrong token. Results go out as "preview-check://result".
import { PreviewClient } from "./preview.js";

const bridge = window.__TARNO__;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(condition, ms) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(20)) if (condition()) return true;
  return condition();
}

async function endpoint() {
  for (let attempt = 0; attempt < 200; attempt++) {
    try {
      return await bridge.invoke("preview_port");
    } catch (e) {
      if (e !== "engine-starting") throw e;
    }
    await sleep(150);
  }
  throw "engine-starting";
}

async function check() {
  const results = {};
  const ep = await endpoint();
  results.keys = Object.keys(ep);
  results.port = ep.port > 0 && ep.port < 65536;
  results.token = /^[0-9a-f]{32}$/.test(ep.token);

  const canvas = document.createElement("canvas");
  document.body.append(canvas);
  const client = new PreviewClient();
  client.attach(canvas);
  client.connect(ep.port, ep.token);
  results.client_open = await until(() => client.ws?.readyState === WebSocket.OPEN, 10000);

  results.wrong_token = await new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${ep.port}/ws/${"0".repeat(32)}`);
    ws.onopen = () => resolve("opened");
    ws.onclose = () => resolve("refused");
  });
  // The page's client is still connected after the refusal of another socket.
  results.client_still_open = client.ws?.readyState === WebSocket.OPEN;
  document.getElementById("state").textContent = JSON.stringify(results);
  await bridge.emit("preview-check://result", results);
}

check().catch((e) => bridge.emit("preview-check://result", { error: String(e) }));
