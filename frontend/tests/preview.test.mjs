import { test, expectEqual, expectTrue, openHarness, freezeClock, waitInPage } from "./support/registry.mjs";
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
    // Counts the sockets the client opens and the messages they deliver.
    window.opened = 0;
    window.received = 0;
    class CountingSocket extends WebSocket {
      constructor(address) {
        super(address);
        window.opened++;
        this.addEventListener("message", () => window.received++);
      }
    }
    window.client = new T.PreviewClient({ WebSocketImpl: CountingSocket });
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
    const before = await paints();
    const bad = [
      previewFrame(0, 1, 4, () => [1, 1, 1, 255]),
      previewFrame(4, 2, 8, () => [1, 1, 1, 255]),
      previewFrame(4, 2, 16, () => [1, 1, 1, 255]).subarray(8),
    ];
    for (const b of bad) send(b);
    send("a text message");
    // All delivered, and two display refreshes later still nothing painted.
    await page.waitForFunction(() => window.received === 9);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const got = await page.evaluate(() => ({ events, canvas: [client.canvas.width, client.canvas.height] }));
    expectEqual(got.events, [["size", 1920, 1080], ["aspect", 1.778], ["size", 2, 1], ["aspect", 2], ["size", 1920, 1080], ["aspect", 1.778], ["size", 1280, 720]], "size and aspect events");
    expectEqual(got.canvas, [1280, 720], "bad messages keep the last picture");
    expectEqual(await paints(), before, "malformed messages paint nothing");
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

test("preview client: a picture drawn to the stage reports its take's composed size; one the page turns down is not painted", async ({ page, url }) => {
  await setUpClient(page, url);
  const got = await page.evaluate(async () => {
    // A w x h picture of one grey value, naming the composed size and carrying time_ns.
    const frame = (w, h, v, composed, timeNs) => {
      const buf = new ArrayBuffer(w * h * 4 + 24);
      const px = new Uint8Array(buf, 0, w * h * 4);
      for (let i = 0; i < px.length; i += 4) px.set([v, v, v, 255], i);
      const view = new DataView(buf, w * h * 4);
      view.setUint32(0, w * 4, true);
      view.setUint32(4, h, true);
      view.setUint32(8, w, true);
      view.setUint32(12, composed, true);
      view.setBigUint64(16, BigInt(timeNs), true);
      return buf;
    };
    const refresh = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    client.queue(frame(16, 9, 100, (1920 << 16) | 1080, 2_500_000_000));
    await refresh();
    const fitted = [client.canvas.width, client.canvas.height, client.paintedTime, pixel(0, 0)[0]];
    client.accept = (ns) => ns !== 1_000_000_000;
    client.queue(frame(16, 9, 50, 0, 1_000_000_000));
    await refresh();
    return { fitted, turnedDown: [client.paints, pixel(0, 0)[0]], events };
  });
  expectEqual(got.fitted, [16, 9, 2.5, 100], "the picture's own size on the canvas, its time");
  expectEqual(got.events, [["size", 1920, 1080], ["aspect", 1.778]], "the listeners hear the composed size");
  expectEqual(got.turnedDown, [1, 100], "the turned-down picture left the canvas as it was");
});

test("preview client: one socket per port and token, reconnects a second after a close, disconnect cancels", async ({ page, url }) => {
  const server = await startPreviewServer();
  try {
    await page.clock.install();
    await setUpClient(page, url);
    await freezeClock(page);
    await page.evaluate((port) => {
      client.connect(port, "a");
      client.connect(port, "a");
    }, server.port);
    expectEqual(await page.evaluate(() => window.opened), 1, "same port and token: one socket");
    await until(() => server.connections.length === 1);
    await page.evaluate((port) => client.connect(port, "b"), server.port);
    await until(() => server.connections.length === 2);
    await until(() => server.connections[0].socket.readyState === 3);
    expectEqual(server.connections[1].path, "/ws/b", "new token opens a new socket at once");

    // The page's clock is paused: a retry can only come from the reconnect timer moving on.
    for (const n of [2, 3]) {
      server.connections[n - 1].socket.close();
      await waitInPage(page, () => client.reconnectTimer !== null);
      await page.clock.runFor(999);
      expectEqual(await page.evaluate(() => window.opened), n, "no retry before a second");
      await page.clock.runFor(1);
      expectEqual(await page.evaluate(() => window.opened), n + 1, "a retry at one second");
      await until(() => server.connections.length === n + 1);
    }
    server.connections[3].socket.close();
    await waitInPage(page, () => client.reconnectTimer !== null);
    await page.evaluate(() => client.disconnect());
    await page.clock.runFor(5000);
    expectEqual(await page.evaluate(() => [window.opened, client.reconnectTimer]), [4, null], "disconnect cancels the retry");
  } finally {
    await server.close();
  }
});

test("preview client with the program's own stage: no socket while the program paints, its pictures counted and sized, the page's own picture before the program's comes away, and back", async ({ page, url }) => {
  const server = await startPreviewServer();
  try {
    await setUpClient(page, url);
    await page.evaluate(() => {
      window.places = [];
      window.stage = {
        place: async (box) => {
          places.push([box.width, box.radius]);
          window.lastPlace = box;
          return true;
        },
        onPainted: async (handler) => (window.programPainted = handler),
      };
      client.disconnect();
      window.client = new T.PreviewClient({ stage });
      client.attach(document.querySelector("canvas"));
      client.onSizeChange((w, h) => events.push(["size", w, h]));
      client.onNative = (on) => events.push(["native", on]);
    });
    await page.evaluate((port) => client.connect(port, "t"), server.port);
    await page.waitForFunction(() => client.native);
    await page.evaluate(() => client.placeStage({ x: 10, y: 20, width: 640, height: 360, radius: 12 }));
    expectEqual([server.connections.length, await page.evaluate(() => places)], [0, [[0, 0], [0, 0], [640, 12]]], "no socket; asked, then the box once the stage is known");
    // A picture the program painted; one told while the page paints its own is not the program's.
    await page.evaluate(() => programPainted({ time_ns: 1_500_000_000, width: 640, height: 360, full_width: 1920, full_height: 1080 }));
    expectEqual(await page.evaluate(() => [client.paints, client.paintedTime, events]), [1, 1.5, [["native", true], ["size", 1920, 1080]]], "the program's picture");

    // Something of the page's own over the stage: the page paints, the program's picture stays until it has.
    await page.evaluate(() => client.wantNative(false));
    await until(() => server.open().length === 1);
    expectEqual(await page.evaluate(() => [client.native, places.length]), [true, 3], "the program's picture stays meanwhile");
    await page.evaluate(() => programPainted({ time_ns: 2e9, width: 640, height: 360 }));
    server.open()[0].socket.send(previewFrame(640, 360, 640 * 4, () => [0, 0, 255, 255]));
    await page.waitForFunction(() => !client.native);
    expectEqual(await page.evaluate(() => [client.paints, client.paintedTime, places.at(-1), pixel(5, 5)]), [2, 0.123456789, [0, 0], [0, 0, 255, 255]], "the page's picture, then the program's comes away");

    // Nothing over the stage again: the program takes it back and the socket closes.
    await page.evaluate(() => {
      client.onNativeShown = () => events.push(["shown"]);
      events.length = 0;
      client.wantNative(true);
    });
    await until(() => server.open().length === 0);
    expectEqual(await page.evaluate(() => [client.native, places.at(-1)]), [true, [640, 12]], "back to the program");
    // Its first picture since is told once; a notice over the stage is a hole in its picture.
    await page.evaluate(() => [3e9, 4e9].forEach((t) => programPainted({ time_ns: t, width: 640, height: 360 })));
    await page.evaluate(() => client.wantNative(true, [{ x: 30, y: 20, width: 200, height: 40, radius: 11 }]));
    await page.evaluate(() => client.wantNative(true, [{ x: 30, y: 20, width: 200, height: 40, radius: 11 }]));
    expectEqual(await page.evaluate(() => [events, places.length, window.lastPlace.holes]), [[["native", true], ["shown"]], 6, [{ x: 30, y: 20, width: 200, height: 40, radius: 11 }]], "taken back, its first picture told once; the hole placed once");
    // A dialog over the stage: its box a hole, its backdrop's colour laid over the rest.
    await page.evaluate(() => client.wantNative(true, [{ x: 40, y: 30, width: 100, height: 60, radius: 12 }], { r: 0, g: 0, b: 0, a: 0.6 }));
    expectEqual(await page.evaluate(() => [places.length, window.lastPlace.holes.length, window.lastPlace.veil]), [7, 1, { r: 0, g: 0, b: 0, a: 0.6 }], "the dialog");
    await page.evaluate(() => client.wantNative(true, []));
    expectEqual(await page.evaluate(() => [places.length, window.lastPlace.holes, window.lastPlace.veil]), [8, [], undefined], "both gone");
    await page.evaluate(() => client.disconnect());
    expectEqual(await page.evaluate(() => [client.native, places.at(-1)]), [false, [0, 0]], "disconnect hides it");

    // A window without the program's stage answers false: the page paints over the socket.
    await page.evaluate(() => {
      window.client = new T.PreviewClient({ stage: { place: async () => false, onPainted: async () => {} } });
      client.attach(document.querySelector("canvas"));
    });
    await page.evaluate((port) => client.connect(port, "t"), server.port);
    await until(() => server.open().length === 1);
    expectEqual(await page.evaluate(() => client.native), false, "no stage: the socket");
    await page.evaluate(() => client.disconnect());
  } finally {
    await server.close();
  }
});

test("simulated preview: demo picture, sizes by canvas aspect, captions, repaint while recording", async ({ page, url }) => {
  await page.clock.install();
  await openHarness(page, url, "harness", "?mock&captions");
  await freezeClock(page);
  const frames = () => page.clock.runFor(40);
  await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    document.body.append(canvas);
    window.events = [];
    window.p = new T.SimulatedPreview();
    p.attach(canvas);
    p.onSizeChange((w, h) => events.push(["size", w, h]));
    p.onAspectChange((a) => events.push(["aspect", Math.round(a * 1000) / 1000]));
    p.connect();
    p.connect();
    await T.invokeCommand("open_project_bundle", { path: "/x" });
    await T.invokeCommand("seek", { t: 1 });
  });
  await frames();
  const painted = await page.evaluate(() => {
    const probe = document.createElement("canvas");
    probe.width = 960;
    probe.height = 540;
    const plate = T.picture.paintCaption(probe.getContext("2d"), 960, 540, "Here is the new dashboard.", { visible: true, size: 0.045, position: "bottom" });
    window.start = p.paints;
    return [...p.canvas.getContext("2d").getImageData(Math.ceil(plate.left) + 2, Math.ceil(plate.top) + 2, 1, 1).data];
  });
  expectTrue(painted[0] < 40 && painted[1] < 40, `caption plate drawn at the bottom: ${painted}`);
  await frames();
  const idle = await page.evaluate(() => p.paints - window.start);
  await page.evaluate(() => T.invokeCommand("set_canvas_aspect", { aspect: "Vertical" }));
  await frames();
  const vertical = await page.evaluate(() => [p.canvas.width, p.canvas.height]);
  expectEqual([idle, vertical], [0, [304, 540]], "no repaint when nothing changed; vertical canvas");

  await page.evaluate(async () => {
    await T.invokeCommand("start_recording");
    T.sim.simulatedCore.touched();
  });
  await frames();
  await page.evaluate(() => (window.before = p.paints));
  await page.clock.runFor(400);
  const live = await page.evaluate(() => p.paints - window.before);
  expectEqual(live, 5, "repaints every 80 ms while recording");
  await page.evaluate(async () => {
    await T.invokeCommand("cancel_record_flow");
    T.sim.simulatedCore.touched();
    p.disconnect();
    window.after = p.paints;
  });
  await page.clock.runFor(400);
  const got = await page.evaluate(() => ({ events, stopped: p.paints - window.after, wrapped: T.picture.wrapWords(p.canvas.getContext("2d"), "a b c", 1e6) }));
  expectEqual(got.events, [["aspect", 1.778], ["size", 1920, 1080], ["aspect", 0.563]], "events");
  expectEqual([got.stopped, got.wrapped], [0, ["a b c"]], "disconnect stops painting");
});
