import { test, expectEqual, expectTrue, openHarness } from "./support/registry.mjs";
import { startPreviewServer, previewFrame } from "./support/ws-server.mjs";

const until = async (cond, ms = 3000) => {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error("condition not reached");
    await new Promise((r) => setTimeout(r, 20));
  }
};

async function setUpClient(page, url) {
  await openHarness(page, url, "harness", "?mock");
  await page.evaluate(() => {
    const canvas = document.createElement("canvas");
    document.body.append(canvas);
    window.events = [];
    window.client = new T.PreviewClient();
    client.attach(canvas);
    client.onSizeChange((w, h) => events.push(["size", w, h]));
    client.onAspectChange((a) => events.push(["aspect", Math.round(a * 1000) / 1000]));
    window.pixel = (x, y) => [...canvas.getContext("2d").getImageData(x, y, 1, 1).data];
  });
}

test("preview client: frames over a loopback socket, sizes, strides and malformed messages", async ({ page, url }) => {
  const server = await startPreviewServer();
  try {
    await setUpClient(page, url);
    await page.evaluate((port) => client.connect(port, "tok en"), server.port);
    await until(() => server.open().length === 1);
    expectEqual(server.connections[0].path, "/ws/tok%20en", "socket address");
    const send = (buf) => server.open()[0].socket.send(buf);
    const paints = () => page.evaluate(() => client.paints);

    send(previewFrame(1920, 1080, 1920 * 4, () => [255, 0, 0, 255]));
    await page.waitForFunction(() => client.paints === 1);
    send(Buffer.alloc(23));
    send(previewFrame(2, 1, 12, (x) => (x < 2 ? [0, 0, 255, 255] : [0, 255, 0, 255])));
    await page.waitForFunction(() => client.paints === 2);
    expectEqual(await page.evaluate(() => [client.canvas.width, client.canvas.height, pixel(0, 0), pixel(1, 0)]), [2, 1, [0, 0, 255, 255], [0, 0, 255, 255]], "2x1 with padded rows");
    send(previewFrame(1920, 1080, 1920 * 4, () => [0, 255, 0, 255]));
    send(previewFrame(1280, 720, 1280 * 4, () => [0, 255, 0, 255]));
    await page.waitForFunction(() => client.size.w === 1280);
    const bad = [
      previewFrame(0, 1, 4, () => [1, 1, 1, 255]),
      previewFrame(4, 2, 8, () => [1, 1, 1, 255]),
      previewFrame(4, 2, 16, () => [1, 1, 1, 255]).subarray(8),
    ];
    for (const b of bad) send(b);
    send("a text message");
    await page.waitForTimeout(150);
    const got = await page.evaluate(() => ({ events, canvas: [client.canvas.width, client.canvas.height] }));
    expectEqual(got.events, [["size", 1920, 1080], ["aspect", 1.778], ["size", 2, 1], ["aspect", 2], ["size", 1920, 1080], ["aspect", 1.778], ["size", 1280, 720]], "size and aspect events");
    expectEqual(got.canvas, [1280, 720], "bad messages keep the last picture");
    expectTrue((await paints()) <= 5, "malformed messages paint nothing");
  } finally {
    await server.close();
  }
});

test("preview client: a burst between two refreshes paints only the newest", async ({ page, url }) => {
  await setUpClient(page, url);
  const got = await page.evaluate(async () => {
    const frame = (v) => {
      const buf = new ArrayBuffer(4 + 24);
      new Uint8Array(buf).set([v, v, v, 255]);
      const view = new DataView(buf, 4);
      view.setUint32(0, 4, true);
      view.setUint32(4, 1, true);
      view.setUint32(8, 1, true);
      return buf;
    };
    for (let i = 1; i <= 10; i++) client.queue(frame(i * 20));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return [client.paints, pixel(0, 0)];
  });
  expectEqual(got, [1, [200, 200, 200, 255]], "one paint of the tenth picture");
});

test("preview client: one socket per port and token, reconnects every second, disconnect cancels", async ({ page, url }) => {
  const server = await startPreviewServer();
  try {
    await setUpClient(page, url);
    await page.evaluate((port) => {
      client.connect(port, "a");
      client.connect(port, "a");
    }, server.port);
    await until(() => server.connections.length === 1);
    await page.waitForTimeout(100);
    expectEqual(server.connections.length, 1, "same port and token: one socket");
    await page.evaluate((port) => client.connect(port, "b"), server.port);
    await until(() => server.connections.length === 2);
    await until(() => server.connections[0].socket.readyState === 3);
    expectEqual(server.connections[1].path, "/ws/b", "new token opens a new socket at once");

    const t0 = Date.now();
    server.connections[1].socket.close();
    await until(() => server.connections.length === 3, 2500);
    server.connections[2].socket.close();
    await until(() => server.connections.length === 4, 2500);
    const gaps = [server.connections[2].at - t0, server.connections[3].at - server.connections[2].at];
    expectTrue(gaps.every((g) => g >= 800 && g < 1600), `retries about a second apart: ${gaps}`);
    server.connections[3].socket.close();
    await page.waitForTimeout(300);
    await page.evaluate(() => client.disconnect());
    await page.waitForTimeout(1200);
    expectEqual([server.connections.length, await page.evaluate(() => client.reconnectTimer)], [4, null], "disconnect cancels the retry");
  } finally {
    await server.close();
  }
});

test("simulated preview: demo picture, sizes by canvas aspect, captions, repaint while recording", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock&captions");
  const got = await page.evaluate(async () => {
    const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const canvas = document.createElement("canvas");
    document.body.append(canvas);
    const events = [];
    const p = new T.SimulatedPreview();
    p.attach(canvas);
    p.onSizeChange((w, h) => events.push(["size", w, h]));
    p.onAspectChange((a) => events.push(["aspect", Math.round(a * 1000) / 1000]));
    p.connect();
    p.connect();
    await T.invokeCommand("open_project_bundle", { path: "/x" });
    await T.invokeCommand("seek", { t: 1 });
    await frames();
    const probe = document.createElement("canvas");
    probe.width = 960;
    probe.height = 540;
    const plate = T.picture.paintCaption(probe.getContext("2d"), 960, 540, "Here is the new dashboard.", { visible: true, size: 0.045, position: "bottom" });
    const caption = [...canvas.getContext("2d").getImageData(Math.ceil(plate.left) + 2, Math.ceil(plate.top) + 2, 1, 1).data];
    const start = p.paints;
    await frames();
    const idle = p.paints - start;
    await T.invokeCommand("set_canvas_aspect", { aspect: "Vertical" });
    await frames();
    const vertical = [canvas.width, canvas.height];
    await T.invokeCommand("start_recording");
    T.sim.simulatedCore.touched();
    const before = p.paints;
    await new Promise((r) => setTimeout(r, 420));
    const live = p.paints - before;
    await T.invokeCommand("cancel_record_flow");
    T.sim.simulatedCore.touched();
    p.disconnect();
    const after = p.paints;
    await new Promise((r) => setTimeout(r, 200));
    return { events, caption, idle, vertical, live, stopped: p.paints - after, plate: T.picture.wrapWords(canvas.getContext("2d"), "a b c", 1e6) };
  });
  expectEqual(got.events, [["aspect", 1.778], ["size", 1920, 1080], ["aspect", 0.563]], "events");
  expectTrue(got.caption[0] < 40 && got.caption[1] < 40, `caption plate drawn at the bottom: ${got.caption}`);
  expectEqual([got.idle, got.vertical], [0, [304, 540]], "no repaint when nothing changed; vertical canvas");
  expectTrue(got.live >= 3, `repaints every 80 ms while recording (${got.live})`);
  expectEqual([got.stopped, got.plate], [0, ["a b c"]], "disconnect stops painting");
});
