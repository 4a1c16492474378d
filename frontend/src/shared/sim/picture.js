// The simulation's demo picture: a dark desktop with an editor window and a side panel, a bar with
// the time, a pointer on a fixed path, click rings while recording, and captions.
import { CLICK_TIMES } from "./demo.js";

export function pointerAt(t) {
  return { x: 0.5 + 0.28 * Math.sin(t * 0.7) * Math.cos(t * 0.23), y: 0.48 + 0.22 * Math.sin(t * 0.51 + 1) };
}

function twoDigits(n) {
  return String(n).padStart(2, "0");
}

export function paintDemo(ctx, w, h, t, { recording = false, take = null } = {}) {
  const g = ctx.createLinearGradient(0, 0, w, h);
  g.addColorStop(0, "#1d2330");
  g.addColorStop(1, "#0c0f15");
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, w, h);
  // editor window
  ctx.fillStyle = "#f4f5f7";
  ctx.fillRect(w * 0.08, h * 0.08, w * 0.62, h * 0.74);
  ctx.fillStyle = "#dfe3ea";
  ctx.fillRect(w * 0.08, h * 0.08, w * 0.62, h * 0.06);
  ctx.fillStyle = "#9aa3b2";
  for (let i = 0; i < 9; i++) ctx.fillRect(w * 0.11, h * (0.2 + i * 0.06), w * (0.2 + ((i * 37) % 30) / 100), h * 0.018);
  // side panel
  ctx.fillStyle = "#262c38";
  ctx.fillRect(w * 0.73, h * 0.08, w * 0.2, h * 0.74);
  ctx.fillStyle = "#3d82f6";
  ctx.fillRect(w * 0.75, h * 0.14, w * 0.16, h * 0.05);
  // bottom bar with the time
  ctx.fillStyle = "#000000b0";
  ctx.fillRect(0, h * 0.9, w, h * 0.1);
  ctx.fillStyle = "#ffffff";
  ctx.font = `600 ${Math.round(h * 0.04)}px system-ui, sans-serif`;
  ctx.textBaseline = "middle";
  const whole = Math.floor(t);
  ctx.fillText(`rec ${Math.floor(whole / 60)}:${twoDigits(whole % 60)}`, w * 0.03, h * 0.95);
  const p = pointerAt(t);
  if (recording) {
    for (const c of CLICK_TIMES) {
      const age = t - c;
      if (age < 0 || age > 0.7) continue;
      ctx.strokeStyle = `rgba(229, 72, 77, ${1 - age / 0.7})`;
      ctx.lineWidth = Math.max(2, h * 0.005);
      ctx.beginPath();
      ctx.arc(p.x * w, p.y * h, h * (0.02 + age * 0.08), 0, Math.PI * 2);
      ctx.stroke();
    }
  }
  if (recording || take?.cursor) {
    const sinceClick = Math.min(...CLICK_TIMES.map((c) => (t >= c ? t - c : Infinity)));
    const scale = (take?.cursor?.size ?? 1) * (sinceClick < 0.15 ? 0.8 : 1) * h * 0.03;
    ctx.fillStyle = "#ffffff";
    ctx.strokeStyle = "#000000";
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.moveTo(p.x * w, p.y * h);
    ctx.lineTo(p.x * w, p.y * h + scale);
    ctx.lineTo(p.x * w + scale * 0.7, p.y * h + scale * 0.7);
    ctx.closePath();
    ctx.fill();
    ctx.stroke();
  }
}

/** Greedy word wrap into lines no wider than maxWidth. */
export function wrapWords(ctx, text, maxWidth) {
  const lines = [];
  let line = "";
  for (const word of text.split(/\s+/).filter(Boolean)) {
    const next = line ? `${line} ${word}` : word;
    if (line && ctx.measureText(next).width > maxWidth) {
      lines.push(line);
      line = word;
    } else line = next;
  }
  if (line) lines.push(line);
  return lines;
}

export function paintCaption(ctx, w, h, text, style) {
  if (!style?.visible || !text || !text.trim()) return null;
  const size = style.size * h;
  ctx.font = `600 ${size}px "Segoe UI", system-ui, sans-serif`;
  const lines = wrapWords(ctx, text, 0.86 * w);
  const widest = Math.max(...lines.map((l) => ctx.measureText(l).width));
  const plateW = widest + size;
  const plateH = lines.length * 1.25 * size + 0.5 * size;
  const top = style.position === "top" ? 0.8 * size : h - 0.8 * size - plateH;
  const left = (w - plateW) / 2;
  ctx.fillStyle = "rgba(10, 10, 13, 0.75)";
  ctx.fillRect(left, top, plateW, plateH);
  ctx.fillStyle = "#ffffff";
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  lines.forEach((l, i) => ctx.fillText(l, w / 2, top + 0.25 * size + (i + 0.5) * 1.25 * size));
  ctx.textAlign = "start";
  return { left, top, width: plateW, height: plateH, lines };
}

export function paintCameraBubble(ctx, w, h, camera) {
  const d = camera.size * h;
  const m = 0.03 * h;
  const x = camera.corner.endsWith("left") ? m : w - m - d;
  const y = camera.corner.startsWith("top") ? m : h - m - d;
  ctx.save();
  ctx.beginPath();
  if (camera.shape === "circle") ctx.arc(x + d / 2, y + d / 2, d / 2, 0, Math.PI * 2);
  else ctx.rect(x, y, d, d);
  ctx.clip();
  ctx.fillStyle = "#6b5b4e";
  ctx.fillRect(x, y, d, d);
  ctx.fillStyle = "#e0b48f";
  ctx.beginPath();
  ctx.arc(x + d / 2, y + d * 0.42, d * 0.18, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillRect(x + d * 0.25, y + d * 0.66, d * 0.5, d * 0.4);
  ctx.restore();
}
