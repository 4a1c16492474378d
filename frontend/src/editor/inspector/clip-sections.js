// What the Clip tab shows without markup: which frame preset and crop chip the take matches, the
// backdrop behind the frame cards, and the badge of each section.
import { translate, formatSeconds } from "../../shared/index.js";
import { BG_SWATCHES } from "../clip.js";
import { zoomCountText } from "../take.js";
import { CROP_LOCKS, lockLabel } from "../crop/crop.js";

/** The frame presets with the values a frame record is matched against (within 0.001 each). */
export const FRAME_LOOKS = Object.freeze([
  { id: "none", label: "common.none", tip: "inspector.frameNoneTip", padding: 0, corner_radius: 0, shadow: 0 },
  { id: "subtle", label: "inspector.frameSubtle", tip: "inspector.frameSubtleTip", padding: 0.04, corner_radius: 0.012, shadow: 0.3 },
  { id: "studio", label: "inspector.frameStudio", tip: "inspector.frameStudioTip", padding: 0.075, corner_radius: 0.02, shadow: 0.5 },
]);

/** The crop chips: the crop editor's ratios, with "Full" (no crop) in the place of "Free". */
export const CROP_CHIPS = Object.freeze(CROP_LOCKS.map((lock) => (lock.ratio ? lock : { id: "full", label: "inspector.full", ratio: null })));

const near = (a, b, tolerance) => Math.abs((Number(a) || 0) - b) <= tolerance;

/** The id of the preset the take's frame matches, or null for a custom frame. */
export function currentFramePreset(frameInfo, framePreset) {
  if (!frameInfo) return framePreset;
  const match = FRAME_LOOKS.find(
    (p) => near(frameInfo.padding, p.padding, 0.001) && near(frameInfo.corner_radius, p.corner_radius, 0.001) && near(frameInfo.shadow, p.shadow, 0.001),
  );
  return match ? match.id : null;
}

/** The chip the crop matches: "full" without a crop, null for a crop no chip makes. */
export function currentCropChip(crop, centeredCrop) {
  if (!crop) return "full";
  const match = CROP_CHIPS.find((chip) => {
    if (!chip.ratio) return false;
    const r = centeredCrop(chip.ratio);
    return near(crop.w, r.w, 0.002) && near(crop.h, r.h, 0.002);
  });
  return match ? match.id : null;
}

const rgb = (c) => `rgb(${(c ?? [0, 0, 0]).map((v) => Math.round((Number(v) || 0) * 255)).join(", ")})`;

/** The CSS background behind the frame cards' miniature. */
export function backdropLook(bgPreset, frameInfo) {
  const swatch = BG_SWATCHES.find((s) => s.name === bgPreset);
  if (swatch) return swatch.preview;
  if (!frameInfo || frameInfo.bg_kind === "image") return "linear-gradient(135deg,#3b4a5c,#171c24)";
  if (frameInfo.bg_kind === "gradient") return `linear-gradient(${(Number(frameInfo.bg_angle) || 0) + 90}deg, ${rgb(frameInfo.bg_from)}, ${rgb(frameInfo.bg_to)})`;
  return rgb(frameInfo.bg_from);
}

/** "Off", "Light", "Medium" or "Heavy" for a pointer smoothing. */
export function smoothingText(v) {
  if (v <= 0) return translate("inspector.smoothOff");
  if (v < 0.04) return translate("inspector.smoothLight");
  if (v < 0.1) return translate("inspector.smoothMedium");
  return translate("inspector.smoothHeavy");
}

/** The badges at the right of the section heads, by section id (absent: no badge); the captions
 * section shows its own. */
export function sectionBadges({ audio, crop, take, timeline }) {
  const badges = {};
  const preset = currentFramePreset(take.frameInfo(), take.framePreset());
  const look = FRAME_LOOKS.find((p) => p.id === preset);
  badges["clip-frame"] = translate(look ? look.label : "inspector.custom");
  const chip = CROP_CHIPS.find((k) => k.id === currentCropChip(take.crop(), crop.centeredCrop));
  badges["clip-crop"] = chip ? lockLabel(chip) : translate("inspector.custom");
  badges["clip-zoom"] = zoomCountText(take.zooms().length);
  badges["clip-pacing"] = formatSeconds(timeline.outputDuration());
  const tracks = audio.tracks().length;
  if (take.clipLoading?.()) badges["clip-audio"] = translate("inspector.loading");
  else badges["clip-audio"] = tracks ? translate(tracks === 1 ? "inspector.trackCountOne" : "inspector.trackCountMany", { count: tracks }) : translate("inspector.silent");
  badges["clip-pointer"] = translate(take.cursorStyle() ? "inspector.smooth" : take.pointerCaptured() ? "inspector.recorded" : "inspector.hidden");
  if (take.cameraOverlay()) badges["clip-camera"] = translate(take.cameraOverlay().visible ? "inspector.on" : "inspector.hidden");
  const overlays = [take.showClicks() && translate("inspector.clicks"), take.showKeys() && translate("inspector.keys")].filter(Boolean);
  if (overlays.length) badges["clip-overlays"] = overlays.join(" · ");
  return badges;
}
