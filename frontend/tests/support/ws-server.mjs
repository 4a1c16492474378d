// A loopback WebSocket server for the preview client tests: records connections, sends frames.
import { WebSocketServer } from "ws";

export async function startPreviewServer() {
  const wss = new WebSocketServer({ host: "127.0.0.1", port: 0, maxPayload: 1 << 20 });
  await new Promise((r) => wss.once("listening", r));
  const connections = [];
  wss.on("connection", (socket, req) => {
    connections.push({ socket, path: req.url, at: Date.now() });
  });
  return {
    port: wss.address().port,
    connections,
    open: () => connections.filter((c) => c.socket.readyState === 1),
    async close() {
      for (const c of connections) c.socket.terminate();
      await new Promise((r) => wss.close(r));
    },
  };
}

/** One preview message: pixel rows, then stride, height, width, 0 and a 64-bit time. */
export function previewFrame(width, height, stride, fill) {
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) for (let x = 0; x < stride / 4; x++) pixels.set(fill(x, y), y * stride + x * 4);
  const trailer = Buffer.alloc(24);
  trailer.writeUInt32LE(stride, 0);
  trailer.writeUInt32LE(height, 4);
  trailer.writeUInt32LE(width, 8);
  trailer.writeUInt32LE(0, 12);
  trailer.writeBigUInt64LE(123456789n, 16);
  return Buffer.concat([pixels, trailer]);
}
