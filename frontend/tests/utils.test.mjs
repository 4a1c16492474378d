import { test, expectEqual, expectTrue, openHarness } from "./support/registry.mjs";

test("utilities: output duration, zoom aiming, formats and colours", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(() => {
    const U = T.utils;
    return {
      duration: [
        U.outputDuration(10, { start: 1, end: 9 }, [{ start: 2, end: 4, factor: 2 }], [{ start: 6, end: 7 }]),
        U.outputDuration(10, null, [{ start: 1, end: 5, factor: 2 }, { start: 3, end: 7, factor: 4 }], []),
        U.outputDuration(10, null, [{ start: 5, end: 4, factor: 2 }, { start: 1, end: 2, factor: 0 }], [{ start: 8, end: 12 }]),
        U.outputDuration(10, { start: 2, end: 8 }, [], [{ start: 0, end: 3 }]),
      ],
      aim: [U.aimZoom({ x: 0.2, y: 0.2 }, { x: 0.7, y: 0.4 }, 1.8), U.aimZoom({ x: 0.05, y: 0.5 }, { x: 0.95, y: 0.5 }, 1.8), U.aimZoom({ x: 0.5, y: 0.5 }, { x: 0.51, y: 0.49 }, 9), U.aimZoom({ x: 0.8, y: 0.8 }, { x: 0.4, y: 0.6 }, 2)],
      time: [U.formatTime(59.99), U.formatTime(75.9), U.formatTimeTenths(75.96), U.formatTimeTenths(0.3), U.formatTime(-3)],
      bytes: [0, -5, 1048575, 1048576, 1073741823, 1073741824, 5 * 1073741824].map(U.formatBytes),
      colour: [U.colorToRgba({ r: 1, g: 0.5, b: 0, a: 0.4 }), U.colorToHex({ r: 1, g: 0.5, b: 1.4, a: 1 }), U.hexToColor("#ff0080"), U.hexToColor("red")],
      heads: ["Line", "Arrow", "DoubleArrow", "Other"].map(U.arrowHeads),
      point: [U.toPoint([0.1, 0.2]), U.toPoint({ x: 0.3, y: 0.4 }), U.clamp01(1.5), U.clamp01(-1)],
      dist: [U.segmentDistance({ x: 0, y: 1 }, { x: -1, y: 0 }, { x: 1, y: 0 }), U.segmentDistance({ x: 3, y: 0 }, { x: -1, y: 0 }, { x: 1, y: 0 }), U.segmentDistance({ x: 0, y: 2 }, { x: 0, y: 0 }, { x: 0, y: 0 })],
      head: U.arrowHeadPoints({ x: 0, y: 0 }, { x: 100, y: 0 }, 1).map((p) => [Math.round(p.x * 100) / 100, Math.round(p.y * 100) / 100]),
    };
  });
  expectEqual(got.duration, [6, 8, 8, 5], "output duration");
  const r = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, Math.round(v * 1000) / 1000]));
  expectEqual(got.aim.map(r), [
    { x: 0.45, y: 0.45, side: 0.5, amount: 2 },
    { x: 0.467, y: 0.917, side: 0.833, amount: 1.2 },
    { x: 0.5, y: 0.5, side: 0.25, amount: 4 },
    { x: 0.6, y: 0.6, side: 0.4, amount: 2.5 },
  ], "aimZoom");
  expectEqual(got.time, ["0:59", "1:15", "1:15.9", "0:00.3", "0:00"], "times");
  expectEqual(got.bytes, ["-", "-", "1024 KB", "1.0 MB", "1024.0 MB", "1.0 GB", "5.0 GB"], "bytes");
  expectEqual(got.colour, ["rgba(255, 128, 0, 0.4)", "#ff80ff", { r: 1, g: 0, b: 128 / 255 }, null], "colours");
  expectEqual(got.heads, [{ from: false, to: false }, { from: false, to: true }, { from: true, to: true }, { from: false, to: true }], "arrow heads");
  expectEqual(got.point, [{ x: 0.1, y: 0.2 }, { x: 0.3, y: 0.4 }, 1, 0], "points");
  expectEqual(got.dist, [1, 2, 2], "segment distance");
  expectEqual(got.head, [[100, 0], [91.22, -4.79], [91.22, 4.79]], "arrow head of length 10");
});

test("latestWins: a burst while a send is in flight sends the first and the newest value", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(async () => {
    const q = T.utils.latestWins();
    const sent = [];
    const supers = [];
    let release;
    const send = async (v, superseded) => {
      sent.push(v);
      if (v === 1) await new Promise((r) => (release = r));
      supers.push([v, superseded()]);
      if (v === 3) throw new Error("ignored");
    };
    q.push(1, send);
    q.push(2, send);
    q.push(null, send);
    q.push(3, send);
    await new Promise((r) => setTimeout(r, 0));
    const whileBusy = [...sent];
    release();
    await new Promise((r) => setTimeout(r, 10));
    q.push(4, send);
    await new Promise((r) => setTimeout(r, 10));
    return { whileBusy, sent, supers, pending: q.pending };
  });
  expectEqual(got.whileBusy, [1], "one send at a time");
  expectEqual(got.sent, [1, 3, 4], "first and newest, then a new run after a failure");
  expectEqual(got.supers, [[1, true], [3, false], [4, false]], "superseded test");
  expectEqual(got.pending, false, "idle at the end");
});

test("perFrame: many calls between frames draw once with the latest argument", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(async () => {
    const drawn = [];
    const f = T.utils.perFrame((v) => drawn.push(v));
    for (let i = 1; i <= 10; i++) f(i);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    f(11);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return drawn;
  });
  expectEqual(got, [10, 11], "drawn values");
});

test("text measuring: real fonts, the cache limit, the text box", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(async () => {
    const U = T.utils;
    await document.fonts.load("700 100px Anton");
    await document.fonts.load("400 100px 'Inter Variable'");
    const narrow = U.measureText("iiii", { font: "anton" });
    const wide = U.measureText("WWWW", { font: "anton" });
    const bold = U.measureText("Hello", { font: "poppins", bold: true });
    for (let i = 0; i < 4100; i++) U.measureText(`w${i}`, {});
    const box = U.textBox({ text: "Hello\nWorld!!", font: "", bold: false }, 40);
    const empty = U.textBox({ text: "" }, 20);
    return { narrow, wide, bold, cache: U.measureCacheSize(), box, empty };
  });
  expectTrue(got.wide > got.narrow * 1.5 && got.narrow > 0, `measured widths ${got.narrow} ${got.wide}`);
  expectTrue(got.bold > 1, `bold width ${got.bold}`);
  expectTrue(got.cache <= 4000, `cache ${got.cache}`);
  expectEqual([got.box.lines, got.box.h], [["Hello", "World!!"], 100], "text box lines and height");
  expectEqual([got.empty.w, got.empty.h], [12, 25], "empty text keeps a minimum width");
});
