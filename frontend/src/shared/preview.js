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

/**
 * The program's own stage (the real program's editor window): it draws each picture of the preview
 * stream over the page, in the box the page names, and tells the page the time and size of each
 * picture it painted. Null where the program has none (a browser, the simulated page).
 */
export function programStage(bridge = globalThis.window?.__TARNO__) {
  if (!bridge?.invoke || !bridge?.listen) return null;
  return {
    place: (box) => bridge.invoke("plugin:stage|place", box ?? { x: 0, y: 0, width: 0, height: 0 }),
    // The last picture painted, drawn into width x height pixels: RGBA rows.
    picture: (width, height) => bridge.invoke("plugin:stage|picture", { width, height }),
    onPainted: (handler) => bridge.listen("stage://painted", (e) => handler(e.payload)),
  };
}

const NO_BOX = { x: 0, y: 0, width: 0, height: 0, radius: 0 };
const BOX_KEYS = ["x", "y", "width", "height", "radius"];
const sameBox = (a, b) => a === b || (!!a && !!b && BOX_KEYS.every((k) => a[k] === b[k]));
/** Whether two lists of boxes ({x, y, width, height, radius}) and two veils ({r, g, b, a} or null) are the same. */
export const sameBoxes = (a, b) => a.length === b.length && a.every((box, i) => sameBox(box, b[i]));
export const sameVeil = (a, b) => a === b || (!!a && !!b && ["r", "g", "b", "a"].every((k) => a[k] === b[k]));
// Once the page is to paint the pictures again, the program's picture stays until the page has
// painted one of its own (an empty or an old canvas never shows); a picture asked for that has not
// come after this long is asked for again...
const LEAVE_MS = 500;
// ...and after this long the page's canvas shows as it is, so what the page lays over the stage does.
const LONGEST_LEAVE_MS = 4000;

export class PreviewClient {
  /**
   * `report(where, error)` takes the failures no one waits for (the program's log); the client
   * imports nothing, so that a page of its own can run it alone.
   */
  constructor({ WebSocketImpl, stage = null, report = () => {} } = {}) {
    this.WebSocketImpl = WebSocketImpl ?? globalThis.WebSocket;
    this.report = report;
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
    // The program's own stage: null until it answered whether it draws the pictures (`stageReady`),
    // then true or false; `native` while it draws them, `nativeWanted` unless the page has something
    // over the stage; `box` is the stage's box in the page's pixels, or null.
    this.stage = stage;
    this.hasStage = stage ? null : false;
    this.native = false;
    this.nativeWanted = true;
    this.box = null;
    // Where the page draws over the stage while the program paints it ({x, y, width, height, radius}),
    // and the colour the page lays over it ({r, g, b, a}, 0 to 1) or null.
    this.holes = [];
    this.veil = null;
    // True once the program has painted a picture since it took the stage over.
    this.nativeShown = false;
    this.onNative = null;
    // Told when the program has painted its first picture after taking the stage over.
    this.onNativeShown = null;
    // Asked for a picture of the playhead when the page is to paint again.
    this.onNeedPicture = null;
    this.leaveTimer = null;
    this.handingBack = false;
    this.stageReady = stage
      ? Promise.resolve()
          .then(() => stage.onPainted((p) => this.nativePainted(p)))
          .then(() => stage.place(NO_BOX))
          .then((drawn) => (this.hasStage = drawn === true), () => (this.hasStage = false))
      : Promise.resolve(false);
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
    if ((this.ws || this.native) && !this.closed && this.port === port && this.token === token) return;
    this.disconnect();
    this.port = port;
    this.token = token;
    this.closed = false;
    if (this.hasStage === null) {
      this.stageReady.then(() => {
        if (!this.closed && this.port === port && this.token === token && !this.ws && !this.native) this.start();
      });
      return;
    }
    this.start();
  }

  start() {
    if (this.hasStage && this.nativeWanted) this.setNative(true);
    else this.open();
  }

  setNative(on) {
    clearTimeout(this.leaveTimer);
    this.leaveTimer = null;
    if (this.native === on) return;
    this.native = on;
    this.nativeShown = false;
    this.place();
    this.onNative?.(on);
  }

  // Tells the program where to paint: the stage's box and the holes, or nothing.
  place() {
    const placed = this.native && this.box ? { ...this.box, holes: this.holes, ...(this.veil ? { veil: this.veil } : {}) } : NO_BOX;
    this.stage?.place(placed).catch((e) => this.report("placing the stage picture", e));
  }

  /** The stage's box and corner radius in the page's pixels ({x, y, width, height, radius}), or null. */
  placeStage(box) {
    if (sameBox(box, this.box)) return;
    this.box = box;
    if (this.native) this.place();
  }

  /**
   * False while the page has something of its own in the stage: the page paints the pictures then,
   * under it. The program's picture stays until the page has painted one of its own. With `holes`
   * (boxes of the page's in the page's pixels: menus, tips, notices and dialogs over the stage) the
   * program leaves those out of its picture, and lays `veil` ({r, g, b, a}, a dialog's backdrop)
   * over the rest.
   */
  wantNative(on, holes = [], veil = null) {
    if (on && (!sameBoxes(holes, this.holes) || !sameVeil(veil, this.veil))) {
      this.holes = holes;
      this.veil = veil;
      if (this.native) this.place();
    }
    if (this.nativeWanted === on) return;
    this.nativeWanted = on;
    if (this.closed || !this.hasStage) return;
    if (on) {
      this.dropSocket();
      if (this.raf) cancelAnimationFrame(this.raf);
      this.raf = 0;
      this.pending = null;
      this.setNative(true);
    } else if (this.native && !this.ws) {
      this.open();
      this.ws?.addEventListener?.("open", () => this.onNeedPicture?.());
      clearTimeout(this.leaveTimer);
      const since = performance.now();
      const wait = () => {
        this.leaveTimer = setTimeout(() => {
          if (performance.now() - since >= LONGEST_LEAVE_MS) return this.setNative(false);
          this.onNeedPicture?.();
          wait();
        }, LEAVE_MS);
      };
      wait();
    }
  }

  disconnect() {
    this.setNative(false);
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
    } catch (e) {
      this.report("the preview socket", e);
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
    this.painted(frame);
    if (this.native && !this.nativeWanted) this.handBack();
  }

  // The page's own picture is there: its canvas shows under the program's picture at once, and the
  // program's comes away once the view has drawn the canvas (two display frames on), so that the
  // stage is never seen without a picture in between.
  handBack() {
    if (this.handingBack) return;
    this.handingBack = true;
    this.onNative?.(false);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        this.handingBack = false;
        if (this.native && !this.nativeWanted) this.setNative(false);
      }),
    );
  }

  /**
   * While the program's stage paints the pictures: the last one it painted drawn into w x h pixels
   * (an ImageData), else null. Rejects when the program has painted none yet.
   */
  async nativePicture(w, h) {
    if (!this.native || !this.stage?.picture) return null;
    const rgba = await this.stage.picture(w, h);
    return new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, w * h * 4), w, h);
  }

  /** A picture the program's stage painted: {time_ns, width, height, full_width, full_height, shown_at_ms}. */
  nativePainted(p) {
    if (!this.native || this.ws || !p || !(p.width > 0) || !(p.height > 0)) return;
    const timeNs = Number(p.time_ns) || 0;
    // Told so that the seeks' order stays known. The program shows the newest picture; one the page
    // leaves out does not shape the stage.
    if (this.accept && !this.accept(timeNs)) return;
    const full = p.full_width > 0 && p.full_height > 0 ? { w: p.full_width, h: p.full_height } : { w: p.width, h: p.height };
    // When the program drew it, in the page's clock.
    const shownAt = Number.isFinite(p.shown_at_ms) ? p.shown_at_ms - performance.timeOrigin : undefined;
    this.painted({ width: p.width, height: p.height, full, timeNs, time: timeNs / 1e9, shownAt });
    if (!this.nativeShown) {
      this.nativeShown = true;
      this.onNativeShown?.();
    }
  }

  painted(frame) {
    const { full } = frame;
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
