// The export dialog's arithmetic: presets, platform presets, the file name offered, the width limit,
// the MP4 size estimate and the candidates of the fit-under-a-size search. No view state here.
import { brand, clamp } from "../../shared/index.js";

export const ESTIMATE_DELAY_MS = 350;
export const FPS_MAX = Object.freeze({ gif: 30, mp4: 60 });
export const FPS_MIN = 8;
export const WIDTH_MIN = 400;
export const WIDTH_MAX = 3840;
export const AUDIO_BYTES_PER_SECOND = 24000;
export const DEFAULT_BITRATE_MBPS = 8;

export const QUALITY_PRESETS = Object.freeze({
  readme: Object.freeze({ label: "export.presetBalanced", gif: { fps: 15, width: 1000, quality: 80 }, mp4: { fps: 30, width: 1000, quality: 85 } }),
  hq: Object.freeze({ label: "export.presetHq", gif: { fps: 20, width: 1280, quality: 95 }, mp4: { fps: 30, width: 1280, quality: 92 } }),
});

export const PLATFORMS = Object.freeze([
  { id: "original", label: "export.platOriginal", aspect: "Original", ratio: null, fps: 30, quality: 85, safeArea: false },
  { id: "douyin", label: "export.platDouyin", aspect: "Vertical", ratio: 9 / 16, fps: 30, quality: 85, safeArea: true },
  { id: "xhs", label: "export.platXhs", aspect: "Portrait", ratio: 3 / 4, fps: 30, quality: 85, safeArea: false },
  { id: "bilibili", label: "export.platBili", aspect: "Widescreen", ratio: 16 / 9, fps: 60, quality: 92, safeArea: false },
  { id: "youtube", label: "export.platYoutube", aspect: "Widescreen", ratio: 16 / 9, fps: 60, quality: 92, safeArea: false },
  { id: "pdd", label: "export.platPdd", aspect: "Square", ratio: 1, fps: 30, quality: 85, safeArea: false },
]);

const FIT_WIDTHS = [1280, 1000, 900, 800, 700, 600, 500, 400];
const FIT_QUALITIES = [75, 65, 55, 45];

/** The file name offered by the save dialog, without its extension. */
export function exportBaseName(projectName) {
  const name = String(projectName ?? "")
    .replace(/[^\p{L}\p{N}_.-]+/gu, "-")
    .replace(/^-+|-+$/g, "");
  return name || brand.productSlug;
}

/**
 * The settings record of a format as stored, filled in; the "readme" preset without one. A named
 * preset has its table's values, whatever an older record says.
 */
export function loadFormatRecord(format, stored) {
  if (stored && typeof stored === "object") {
    const named = Object.hasOwn(QUALITY_PRESETS, stored.preset) ? QUALITY_PRESETS[stored.preset][format] : null;
    return {
      preset: stored.preset ?? "custom",
      fps: named?.fps ?? stored.fps,
      width: named?.width ?? stored.width,
      quality: named?.quality ?? stored.quality,
      autoBitrate: stored.autoBitrate ?? true,
      bitrateMbps: stored.bitrateMbps ?? DEFAULT_BITRATE_MBPS,
      codec: stored.codec ?? "h264",
    };
  }
  return { preset: "readme", ...QUALITY_PRESETS.readme[format], autoBitrate: true, bitrateMbps: DEFAULT_BITRATE_MBPS, codec: "h264" };
}

export function widthLimit(srcWidth) {
  return srcWidth > 0 ? Math.max(WIDTH_MIN, Math.min(WIDTH_MAX, srcWidth)) : WIDTH_MAX;
}

export function outputHeight(width, aspect) {
  return Math.round(width / Math.max(aspect || 16 / 9, 0.2));
}

/** Bytes of an MP4 of `seconds` with these settings. */
export function mp4Estimate({ width, fps, quality, autoBitrate, bitrateMbps, aspect, seconds, withAudio }) {
  let bitrate;
  if (autoBitrate) {
    const t = 0.04 + ((clamp(quality, 40, 100) - 40) / 60) * 0.16;
    bitrate = clamp(width * outputHeight(width, aspect) * fps * t, 1_000_000, 50_000_000);
  } else {
    bitrate = clamp(bitrateMbps, 1, 200) * 1_000_000;
  }
  return (bitrate / 8) * seconds + (withAudio ? AUDIO_BYTES_PER_SECOND * seconds : 0);
}

/** The {width, quality} pairs the fit search tries, in order. */
export function fitCandidates(width, quality) {
  const top = Math.max(width, WIDTH_MIN);
  const widths = [...new Set([width, ...FIT_WIDTHS])].filter((w) => w <= top).sort((a, b) => b - a);
  const qualities = [...new Set([quality, ...FIT_QUALITIES])];
  return qualities.flatMap((q) => widths.map((w) => ({ width: w, quality: q })));
}

/** The platform shown pressed for a canvas aspect. */
export function pressedPlatform(aspect) {
  return PLATFORMS.find((p) => p.ratio !== null && Math.abs(p.ratio - aspect) < 0.02)?.id ?? "original";
}

export function ratioLabel(ratio) {
  if (Math.abs(ratio - 9 / 16) < 0.01) return "9:16";
  if (Math.abs(ratio - 3 / 4) < 0.01) return "3:4";
  if (Math.abs(ratio - 1) < 0.01) return "1:1";
  return "16:9";
}

/** The path with its last extension replaced by ".srt". */
export function srtBeside(path) {
  const text = String(path);
  const slash = Math.max(text.lastIndexOf("/"), text.lastIndexOf("\\"));
  const dot = text.lastIndexOf(".");
  return `${dot > slash + 1 ? text.slice(0, dot) : text}.srt`;
}

export function fileNameOf(path) {
  return String(path).split(/[\\/]/).pop();
}
