// Pictures and sounds the simulation answers with: demo-scene images and a synthetic WAV.
import { paintDemo } from "./picture.js";

function sceneCanvas(w, h, t, options) {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  paintDemo(canvas.getContext("2d"), w, h, t, options);
  return canvas;
}

export function sceneDataUrl(w, h, t, type = "image/png", options = {}) {
  return sceneCanvas(w, h, t, options).toDataURL(type, 0.8);
}

export async function roomJpegBytes(t) {
  const canvas = document.createElement("canvas");
  canvas.width = 320;
  canvas.height = 240;
  const ctx = canvas.getContext("2d");
  ctx.fillStyle = "#5d5047";
  ctx.fillRect(0, 0, 320, 240);
  ctx.fillStyle = "#8a7a6a";
  ctx.fillRect(20, 30, 90, 120);
  ctx.fillStyle = "#e0b48f";
  ctx.beginPath();
  ctx.arc(160 + 6 * Math.sin(t), 110, 42, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillRect(105, 160, 110, 80);
  const blob = await new Promise((r) => canvas.toBlob(r, "image/jpeg", 0.8));
  return new Uint8Array(await blob.arrayBuffer());
}

export const WAV_RATE = 16000;
export const BEEP_TIMES = [1.1, 2.4, 6.8, 10.2];

/** A 16 kHz mono 16-bit WAV as long as the take. */
export function synthWav(kind, seconds, { denoise = false, level = false } = {}) {
  const n = Math.max(1, Math.round(seconds * WAV_RATE));
  const bytes = new ArrayBuffer(44 + n * 2);
  const v = new DataView(bytes);
  const text = (o, s) => [...s].forEach((ch, i) => v.setUint8(o + i, ch.charCodeAt(0)));
  text(0, "RIFF");
  v.setUint32(4, 36 + n * 2, true);
  text(8, "WAVE");
  text(12, "fmt ");
  v.setUint32(16, 16, true);
  v.setUint16(20, 1, true);
  v.setUint16(22, 1, true);
  v.setUint32(24, WAV_RATE, true);
  v.setUint32(28, WAV_RATE * 2, true);
  v.setUint16(32, 2, true);
  v.setUint16(34, 16, true);
  text(36, "data");
  v.setUint32(40, n * 2, true);
  let seed = 12345;
  const noise = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff) * 2 - 1;
  for (let i = 0; i < n; i++) {
    const t = i / WAV_RATE;
    let s = 0;
    if (kind === "mic") {
      const burst = Math.max(0, Math.sin(t * 2.1) * Math.sin(t * 0.37 + 0.5));
      const loud = level ? 0.5 : 0.25 + 0.5 * Math.abs(Math.sin(t * 0.13));
      s = burst * loud * Math.sin(2 * Math.PI * (140 + 40 * Math.sin(t * 9)) * t);
      if (!denoise) s += 0.03 * Math.sin(2 * Math.PI * 50 * t) + 0.02 * noise();
    } else {
      for (const b of BEEP_TIMES) if (t >= b && t < b + 0.25) s = 0.4 * Math.sin(2 * Math.PI * (t < b + 0.12 ? 880 : 660) * t);
    }
    v.setInt16(44 + i * 2, Math.round(Math.max(-1, Math.min(1, s)) * 32767), true);
  }
  return bytes;
}
