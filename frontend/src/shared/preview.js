// The preview stream client: one WebSocket to the core's loopback preview server, the newest
// picture painted once per display refresh, reconnection every second while wanted.
//
// A seek frame drawn smaller than its take's composed size (to fit the stage) names that size in
// the trailer's fourth word (width in the high 16 bits, height in the low); the size and aspect
// listeners hear the composed size, so the take's width and shape do not follow the stage.
export const TRAILER_BYTES = 24;
export const RECONNECT_MS = 1000;

/** The picture of one message, or null when the message is malformed. */
export function decodePreviewFrame(buffer) {
  if (!(buffer instanceof ArrayBuffer) || buffer.byteLength < TRAILER_BYTES) return null;
  const n = buffer.byteLength;
  const view = new DataView(buffer, n - TRAILER_BYTES, TRAILER_BYTES);
  const stride = view.getUint32(0, true);
  const height = view.getUint32(4, true);
  const width = view.getUint32(8, true);
  const composed = view.getUint32(12, true);
  if (width === 0 || height === 0 || stride < width * 4) return null;
  const pixelBytes = n - TRAILER_BYTES;
  if (pixelBytes < stride * (height - 1) + width * 4) return null;
  let pixels;
  if (stride === width * 4) {
    pixels = new Uint8ClampedArray(buffer, 0, width * 4 * height);
  } else {
    const src = new Uint8Array(buffer);
    pixels = new Uint8ClampedArray(width * 4 * height);
    for (let row = 0; row < height; row++) pixels.set(src.subarray(row * stride, row * stride + width * 4), row * width * 4);
  }
  const full = composed >>> 16 && composed & 0xffff ? { w: composed >>> 16, h: composed & 0xffff } : { w: width, h: height };
  const timeNs = Number(view.getBigUint64(16, true));
  return { width, height, pixels, full, timeNs, time: timeNs / 1e9 };
}

/**
 * Clears the four corners of a w × h picture outside arcs of radius r, so that a rounded box shows
 * the picture with no rounded clip: the web view paints a clipped picture far slower than a plain one.
 */
export function cutCorners(ctx, w, h, r) {
  r = Math.min(r, w / 2, h / 2);
  if (!(r > 0)) return;
  ctx.save();
  ctx.globalCompositeOperation = "destination-out";
  ctx.beginPath();
  ctx.moveTo(0, 0);
  ctx.lineTo(r, 0);
  ctx.arcTo(0, 0, 0, r, r);
  ctx.closePath();
  ctx.moveTo(w, 0);
  ctx.lineTo(w, r);
  ctx.arcTo(w, 0, w - r, 0, r);
  ctx.closePath();
  ctx.moveTo(w, h);
  ctx.lineTo(w - r, h);
  ctx.arcTo(w, h, w, h - r, r);
  ctx.closePath();
  ctx.moveTo(0, h);
  ctx.lineTo(0, h - r);
  ctx.arcTo(0, h, r, h, r);
  ctx.closePath();
  ctx.fill();
  ctx.restore();
}

/**
 * Calls fn(now) in the next display frame that paints no stage picture, or in the frame after `wait`
 * such frames have passed. Without compositing the web view repaints the box around all of a
 * frame's changes, so a small change far from the stage (the playhead, the status dot) joined to a
 * picture's frame repaints everything between them. Answers a function that cancels the call.
 */
export function inQuietFrame(preview, fn, wait = 1) {
  let raf = 0;
  let waited = 0;
  const run = (now) => {
    if (waited < wait && preview?.paintsIn?.(now)) {
      waited++;
      raf = requestAnimationFrame(run);
      return;
    }
    raf = 0;
    fn(now);
  };
  raf = requestAnimationFrame(run);
  return () => {
    if (raf) cancelAnimationFrame(raf);
    raf = 0;
  };
}

export class PreviewClient {
  constructor({ WebSocketImpl } = {}) {
    this.WebSocketImpl = WebSocketImpl ?? globalThis.WebSocket;
    this.ws = null;
    this.canvas = null;
    this.ctx = null;
    this.port = 0;
    this.token = "";
    this.closed = true;
    this.reconnectTimer = null;
    this.pending = null;
    this.raf = 0;
    this.size = { w: 0, h: 0 };
    this.aspect = 0;
    this.onSize = null;
    this.onAspect = null;
    this.paints = 0;
    // The time (seconds) the last painted picture shows; null before the first.
    this.paintedTime = null;
    // Asked with a picture's time in nanoseconds before it is painted; false leaves it out.
    this.accept = null;
    // The corner radius of the box the canvas fills, as a share of its width; 0 for square corners.
    this.cornerShare = 0;
    // The display frame (its animation time) that painted the last picture.
    this.paintedFrame = -1;
  }

  /** True when the display frame of animation time `now` paints a stage picture (one waits for it or was painted in it). */
  paintsIn(now) {
    return this.pending !== null || this.paintedFrame === now;
  }

  attach(canvas) {
    this.canvas = canvas;
    this.ctx = canvas ? canvas.getContext("2d") : null;
  }

  onAspectChange(listener) {
    this.onAspect = listener;
  }

  onSizeChange(listener) {
    this.onSize = listener;
  }

  connect(port, token) {
    if (this.ws && !this.closed && this.port === port && this.token === token) return;
    this.disconnect();
    this.port = port;
    this.token = token;
    this.closed = false;
    this.open();
  }

  disconnect() {
    this.closed = true;
    if (this.raf) cancelAnimationFrame(this.raf);
    this.raf = 0;
    this.pending = null;
    clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
    this.dropSocket();
  }

  dropSocket() {
    const ws = this.ws;
    this.ws = null;
    if (!ws) return;
    ws.onopen = ws.onmessage = ws.onerror = ws.onclose = null;
    try {
      ws.close();
    } catch {
      // already closed
    }
  }

  open() {
    this.dropSocket();
    let ws;
    try {
      ws = new this.WebSocketImpl(`ws://127.0.0.1:${this.port}/ws/${encodeURIComponent(this.token)}`);
    } catch {
      this.scheduleReconnect();
      return;
    }
    ws.binaryType = "arraybuffer";
    ws.onmessage = (e) => {
      if (e.data instanceof ArrayBuffer) this.queue(e.data);
    };
    ws.onerror = () => ws.close();
    ws.onclose = () => {
      if (this.ws === ws) this.ws = null;
      this.scheduleReconnect();
    };
    this.ws = ws;
  }

  scheduleReconnect() {
    if (this.closed || this.reconnectTimer || this.port === 0) return;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      if (!this.closed) this.open();
    }, RECONNECT_MS);
  }

  queue(buffer) {
    this.pending = buffer;
    if (this.raf) return;
    this.raf = requestAnimationFrame((now) => {
      this.raf = 0;
      const next = this.pending;
      this.pending = null;
      const before = this.paints;
      if (next) this.paint(next);
      if (this.paints !== before) this.paintedFrame = now;
    });
  }

  paint(buffer) {
    const frame = decodePreviewFrame(buffer);
    if (!frame || !this.canvas || !this.ctx) return;
    if (this.accept && !this.accept(frame.timeNs)) return;
    const { width, height, pixels, full } = frame;
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    this.ctx.putImageData(new ImageData(pixels, width, height), 0, 0);
    cutCorners(this.ctx, width, height, this.cornerShare * width);
    this.paints++;
    this.paintedTime = frame.time;
    if (this.size.w !== full.w || this.size.h !== full.h) {
      this.size = { w: full.w, h: full.h };
      this.onSize?.(full.w, full.h);
    }
    const aspect = full.w / full.h;
    if (Math.abs(aspect - this.aspect) > 0.001) {
      this.aspect = aspect;
      this.onAspect?.(aspect);
    }
  }
}
