// The demo take of the simulation and its fixed facts.
const fades = (start, end) => ({ start, end, fade_in: 0.15, fade_out: 0.25 });

function loopPoints(n) {
  const pts = [];
  for (let i = 0; i < n; i++) {
    const a = (i / (n - 1)) * Math.PI * 2;
    pts.push([0.7 + 0.08 * Math.cos(a), 0.62 + 0.06 * Math.sin(a)]);
  }
  return pts;
}

export const DEMO_CAPTIONS = [
  [0.4, 2.4, "Here is the new dashboard."],
  [2.6, 4.4, "Click here first to open the report."],
  [4.8, 7.0, "The highlighted numbers update live."],
  [7.2, 9.2, "Zoom in to see the details."],
  [9.8, 11.6, "We skip ahead through the slow part."],
  [12.0, 14.0, "And that is all it takes."],
];

export const CLICK_TIMES = [1.3, 2.9, 5.1, 5.25, 7.6, 10, 12.2];

export function demoTake({ captions = false } = {}) {
  return {
    hasClip: true,
    duration: 14.4,
    texts: [
      {
        id: 101,
        text: "Click here first",
        pos: [0.2, 0.18],
        font_size: 0.05,
        color: { r: 1, g: 1, b: 1, a: 1 },
        bold: true,
        italic: false,
        background: true,
        font: "",
        range: fades(0.6, 4.4),
      },
    ],
    arrows: [
      { id: 102, from: [0.24, 0.34], to: [0.42, 0.52], color: { r: 0.9, g: 0.28, b: 0.3, a: 1 }, thickness: 0.006, style: "Arrow", range: fades(1, 3.6) },
    ],
    highlights: [
      { id: 103, rect: { x: 0.52, y: 0.3, w: 0.24, h: 0.16 }, color: { r: 1, g: 0.85, b: 0.2, a: 0.4 }, thickness: 0.005, filled: true, shape: "Rect", mask_style: "Black", range: fades(4.6, 8.2) },
    ],
    strokes: [{ id: 104, points: loopPoints(48), color: { r: 0.9, g: 0.28, b: 0.3, a: 1 }, thickness: 0.006, range: fades(8.4, 11.2) }],
    zooms: [
      { start: 2.4, end: 4.6, amount: 1.8, mode: "Auto", edge_snap_ratio: 0.25, style: "Smooth" },
      { start: 6.8, end: 9.4, amount: 2.2, mode: { Manual: { pos: [0.62, 0.4] } }, edge_snap_ratio: 0.25, style: "Snappy" },
    ],
    trim: null,
    speed: [{ start: 9.8, end: 11.6, factor: 3 }],
    cuts: [{ start: 12.6, end: 13.4 }],
    crop: null,
    canvasAspect: "Original",
    audio: [
      { kind: "mic", offset: 0, gain: 1, muted: false, denoise: true, level: false },
      { kind: "system", offset: 0, gain: 1, muted: false, denoise: false, level: false },
    ],
    cursor: { size: 1.5, smoothing: 0.05, hide_idle: false },
    pointerCaptured: true,
    camera: { visible: true, corner: "bottom-right", size: 0.28, shape: "circle", mirror: true, offset: 0, auto_place: false },
    captions: captions ? demoCaptions() : [],
    captionStyle: { visible: true, size: 0.045, position: "bottom", show_translation: false },
    bgPreset: "graphite",
    frame: { padding: 0.04, corner_radius: 0.02, shadow: 0.5, shadow_blur: 0.03, bg_kind: "gradient", bg_from: [0.16, 0.17, 0.19], bg_to: [0.08, 0.08, 0.09], bg_angle: 45, bg_image: null, bg_blur: 0 },
    showClicks: true,
    clickSound: false,
    motionBlur: true,
    spotlight: false,
    showKeys: true,
  };
}

export function demoCaptions() {
  return DEMO_CAPTIONS.map(([start, end, text], i) => ({ id: 201 + i, text, range: { start, end, fade_in: 0, fade_out: 0 }, translation: null }));
}

/** The size of the simulated recording as captured. */
export const SIM_SOURCE_SIZE = { w: 1920, h: 1080 };

export function emptyTake() {
  return { ...demoTake(), hasClip: false, duration: 0, texts: [], arrows: [], highlights: [], strokes: [], zooms: [], speed: [], cuts: [], audio: [], captions: [], camera: null, cursor: null };
}

export const DISPLAYS = [
  { name: "DISPLAY-1", index: 1, x: 0, y: 0, w: 1920, h: 1080, primary: true },
  { name: "DISPLAY-2", index: 2, x: 1920, y: 0, w: 2560, h: 1440, primary: false },
];
export const WINDOWS = [
  { hwnd: 4101, title: "Quarterly report — Editor", w: 1600, h: 900 },
  { hwnd: 4102, title: "Inbox — Mail", w: 1280, h: 800 },
  { hwnd: 4103, title: "Terminal", w: 960, h: 600 },
];
export const MICS = [
  { id: "mic-usb", name: "USB Microphone", is_default: true },
  { id: "mic-headset", name: "Headset Microphone", is_default: false },
];
export const CAMERAS = [
  { id: "cam-front", name: "Integrated Camera" },
  { id: "cam-usb", name: "USB Webcam" },
];
