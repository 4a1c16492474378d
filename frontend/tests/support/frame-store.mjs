// Reads a take's stored frames (index.bin and frames.raw of its folder) as the program's own reader does:
// raw pictures, repeats, and LZ4-compressed bands that are whole (key) or XORed with the picture before
// (delta). Pictures are BGRA rows.
import { readFileSync } from "node:fs";
import { join } from "node:path";

const ENTRY = 28;

/** One LZ4 block (no frame, no size prefix) into a buffer of exactly `size` bytes. */
function lz4Block(src, size) {
  const out = Buffer.alloc(size);
  let i = 0;
  let o = 0;
  const length = (n) => {
    if (n !== 15) return n;
    let b;
    do {
      b = src[i++];
      n += b;
    } while (b === 255);
    return n;
  };
  while (i < src.length) {
    const token = src[i++];
    const literals = length(token >> 4);
    src.copy(out, o, i, i + literals);
    i += literals;
    o += literals;
    if (i >= src.length) break;
    const offset = src[i] | (src[i + 1] << 8);
    i += 2;
    const match = length(token & 15) + 4;
    for (let k = 0; k < match; k++, o++) out[o] = out[o - offset];
  }
  if (o !== size) throw new Error(`LZ4 block gave ${o} bytes, not ${size}`);
  return out;
}

function decodeBands(payload, width, height) {
  const bands = height < 96 ? 1 : Math.min(Math.floor(height / 96), 16);
  if (payload[0] !== bands) throw new Error(`payload of ${payload[0]} bands for a height of ${height}`);
  const picture = Buffer.alloc(width * height * 4);
  let at = 1 + 4 * bands;
  for (let b = 0; b < bands; b++) {
    const packed = payload.readUInt32LE(1 + 4 * b);
    const first = Math.floor((b * height) / bands);
    const end = Math.floor(((b + 1) * height) / bands);
    lz4Block(payload.subarray(at, at + packed), (end - first) * width * 4).copy(picture, first * width * 4);
    at += packed;
  }
  return picture;
}

/** Calls `each({index, timestamp, width, height, picture})` for every stored frame of the take in `dir`, in order. */
export function forEachStoredFrame(dir, each) {
  const index = readFileSync(join(dir, "index.bin"));
  const frames = readFileSync(join(dir, "frames.raw"));
  let previous = null;
  const count = Math.floor(index.length / ENTRY);
  for (let n = 0; n < count; n++) {
    const e = index.subarray(n * ENTRY, (n + 1) * ENTRY);
    const width = e.readUInt32LE(8);
    const height = e.readUInt32LE(12);
    const offset = Number(e.readBigUInt64LE(16));
    const kind = e.readUInt32LE(24) >>> 29;
    const length = e.readUInt32LE(24) & 0x1fffffff;
    const payload = frames.subarray(offset, offset + length);
    let picture;
    if (kind & 1) {
      picture = previous;
    } else {
      picture = kind & 4 ? decodeBands(payload, width, height) : Buffer.from(payload);
      if (kind & 2) for (let i = 0; i < picture.length; i++) picture[i] ^= previous[i];
    }
    previous = picture;
    each({ index: n, timestamp: e.readBigInt64LE(0), width, height, picture });
  }
  return count;
}

/** The RGB value of a picture's pixel as 0xRRGGBB. */
export function rgbAt({ picture, width }, x, y) {
  const i = (y * width + x) * 4;
  return (picture[i + 2] << 16) | (picture[i + 1] << 8) | picture[i];
}
