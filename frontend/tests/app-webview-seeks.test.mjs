// Seek frames of the real program as the page's calls get them over the preview stream: the core's
// shortcuts (a picture decoded ahead while the one before is drawn, deltas undone from a later
// picture) answer with the same pixels as a picture decoded afresh from its key.
import { test, expectEqual, expectTrue } from "./support/registry.mjs";
import { startCheckApp } from "./support/webdriver.mjs";

test(
  "real web view: seeks stepping forward are answered from pictures decoded ahead, and every road to a picture gives the pixels of a fresh decode",
  async () => {
    // A 6 s take at 60 frames a second of a window moving over the desktop: every stored frame is a
    // delta of the one before, a key after at most 30 of them.
    const { app } = await startCheckApp("seeks", { TARNO_CHECK_MOTION: "1280x720:6" });
    try {
      await app.until(`document.querySelector(".welcome") !== null && !document.getElementById("splash")`, 60000);
      await app.click(".welcome .btn.quiet");
      await app.click(".coach .btn");
      await app.exec(`return __tarnoEditor.take.loadFinishedClip({ duration: 6, frames: 360, zooms: 2, warning: null });`);
      await app.until(`__tarnoEditor.take.sourceWidth() > 0`, 30000);
      // The page's own seeks stay out of the test's: the stream sends a socket only the newest picture,
      // so a picture of the page's (its stage grown, a late refresh on a busy computer) could take the
      // place of one the test waits for.
      await app.exec(`__tarnoEditor.playback.pushSeek = async () => {}; return null;`);
      // A socket of the test's own on the preview stream: a hash of every picture, by its time.
      await app.exec(`
        const { port, token } = await window.__TARNO__.invoke("preview_port");
        const seen = (window.__seen = new Map());
        const ws = new WebSocket("ws://127.0.0.1:" + port + "/ws/" + token);
        ws.binaryType = "arraybuffer";
        ws.onmessage = (m) => {
          const trailer = new DataView(m.data, m.data.byteLength - 24);
          const t = Number(trailer.getBigUint64(16, true));
          const words = new Uint32Array(m.data, 0, (m.data.byteLength - 24) >> 2);
          let h = 0x811c9dc5;
          for (let i = 0; i < words.length; i++) h = Math.imul(h ^ words[i], 16777619);
          seen.set(t, (h >>> 0).toString(16) + ":" + trailer.getUint32(8, true) + "x" + trailer.getUint32(4, true));
        };
        await new Promise((ok, no) => { ws.onopen = ok; ws.onerror = no; });
        // One seek at a time, as the page's serialised seek sends them: the hash of its picture.
        window.__shot = async (t) => {
          const ns = Math.trunc(t * 1e9);
          seen.delete(ns);
          await window.__TARNO__.invoke("seek", { t, width: 640, height: 360 });
          const asked = performance.now();
          for (let i = 0; i < 500 && !seen.has(ns); i++) await new Promise((r) => setTimeout(r, 10));
          // What the socket had when a picture did not come: the newest times it got.
          if (!seen.has(ns)) (window.__missed ??= []).push({ ns, waitedMs: Math.round(performance.now() - asked), newest: [...seen.keys()].slice(-3) });
          return seen.get(ns) ?? null;
        };
        return null;`);
      const asked = () => {
        const lines = app.log().split("\n").filter((l) => l.includes("frame store:") && l.includes("pictures asked"));
        const m = lines.at(-1)?.match(/(\d+) pictures asked, (\d+) of them kept \((\d+) decoded ahead\), (\d+) keys and (\d+) deltas/);
        return m ? { asked: +m[1], kept: +m[2], ahead: +m[3], keys: +m[4], deltas: +m[5] } : null;
      };

      // Playback's road: a frame at a time forward; then steps back, then jumps across keys.
      const walk = [];
      for (let k = 0; k < 120; k++) walk.push(1 + k / 60 + 0.004);
      for (let k = 1; k <= 20; k++) walk.push(3 - k / 60 + 0.004);
      for (const t of [5.2, 0.3, 4.1, 4.1 + 1 / 60, 2.6, 2.6 - 1 / 60, 5.9]) walk.push(t);
      const before = asked();
      const hashes = await app.exec(`const out = []; for (const t of ${JSON.stringify(walk)}) out.push(await window.__shot(t)); return out;`);
      expectEqual(hashes.filter((h) => h === null).length, 0, `every seek's picture arrived: ${JSON.stringify(await app.exec(`return window.__missed ?? [];`))}`);
      // Each picture again after jumps to three places far from it, which leave the core no picture
      // near it: decoded from its key.
      const probes = walk.filter((_, i) => i % 4 === 0 || i >= 120);
      const fresh = await app.exec(`
        const out = [];
        for (const t of ${JSON.stringify(probes)}) {
          for (const far of t < 3 ? [5.95, 5.4, 4.85] : [0.05, 0.6, 1.15]) await window.__shot(far);
          out.push(await window.__shot(t));
        }
        return out;`);
      const byTime = new Map(walk.map((t, i) => [t, hashes[i]]));
      const differ = probes.filter((t, i) => fresh[i] !== byTime.get(t));
      expectEqual(differ, [], "the same pixels on every road to a picture");
      expectTrue(new Set(hashes).size > 100, `the pictures differ from frame to frame: ${new Set(hashes).size} distinct`);

      // The debug log's counters, logged every 60 pictures: the jumps since the walk decoded nothing
      // ahead, so the count covers the walk's 120 steps forward and 20 back, each guessing the next.
      const after = asked();
      console.log(`     ${walk.length} + ${probes.length * 4} seeks; frame store: ${JSON.stringify(after)} (before the walk ${JSON.stringify(before)})`);
      expectTrue(after !== null && after.asked > (before?.asked ?? 0) + walk.length, `the frame store counts its pictures in the debug log: ${JSON.stringify(after)}`);
      const ahead = after.ahead - (before?.ahead ?? 0);
      expectTrue(ahead >= 110, `steps answered from pictures decoded ahead: ${ahead} of 140`);
    } finally {
      await app.close();
    }
  },
  { timeoutMs: 150000 },
);
