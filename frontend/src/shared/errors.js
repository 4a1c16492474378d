// Turns the core's failure texts ("#code {json}", pattern-matched sentences, plain sentences) into
// the sentence the user sees.

export const ERROR_KEYS = Object.freeze({
  "engine-starting": "error.engineStarting",
  "engine-failed": "error.engineFailed",
  "gpu-unavailable": "error.gpuUnavailable",
  "captions-unsupported": "error.captionsUnsupported",
  "captions-no-speech": "error.captionsNoSpeech",
  "captions-none-in-range": "error.captionsNoneInRange",
  "captions-model-offline": "error.captionsModelOffline",
  "captions-model-damaged": "error.captionsModelDamaged",
  "captions-no-audio-track": "error.captionsNoAudioTrack",
  "backdrop-unreadable": "error.backdropUnreadable",
  "no-recording": "error.noRecording",
  "disk-low": "error.diskLow",
  "disk-too-low": "error.diskTooLow",
  "disk-cut-short": "error.diskCutShort",
  "job-cancelled": "error.cancelled",
  "file-too-large": "error.fileTooLarge",
  "permission-denied": "error.permissionDenied",
  "capture-no-frames": "error.captureNoFrames",
  "capture-ended-early": "error.captureEndedEarly",
  "capture-dropped-frames": "error.captureDroppedFrames",
  "audio-not-recorded": "error.audioNotRecorded",
  "audio-incomplete": "error.audioIncomplete",
  "input-not-recorded": "error.inputNotRecorded",
  "camera-not-recorded": "error.cameraNotRecorded",
  "camera-failed": "error.cameraFailed",
  "camera-stopped-early": "error.cameraStoppedEarly",
  "mp4-codec-unavailable": "error.mp4CodecUnavailable",
  "ai-not-configured": "error.aiNotConfigured",
  "ai-request-failed": "error.aiRequestFailed",
  "ai-auth-failed": "error.aiAuthFailed",
  "ai-bad-response": "error.aiBadResponse",
  "project-not-saved": "error.projectNotSaved",
});

// "#file-not-saved {cause, path}": a file the user chose could not be written, for one of these causes.
export const FILE_CAUSE_KEYS = Object.freeze({
  "no-space": "error.saveNoSpace",
  "no-permission": "error.saveNoPermission",
  "folder-gone": "error.saveFolderGone",
  "read-only-file": "error.saveReadOnlyFile",
  "read-only-disk": "error.saveReadOnlyDisk",
});

export const ERROR_PATTERNS = Object.freeze([
  { re: /^engine-starting$/i, code: "engine-starting" },
  { re: /no gpu compositor|graphics initialization failed/i, code: "gpu-unavailable" },
  { re: /cpu (is )?(missing|does not support)|cpu_supported|unsupported cpu/i, code: "captions-unsupported" },
  { re: /didn'?t hear any speech|no speech (was )?found/i, code: "captions-no-speech" },
  { re: /no captions in the part of the video that plays/i, code: "captions-none-in-range" },
  { re: /couldn'?t download the speech model/i, code: "captions-model-offline" },
  { re: /speech model didn'?t download correctly|model download mismatch/i, code: "captions-model-damaged" },
  { re: /isn'?t a picture|not an image/i, code: "backdrop-unreadable" },
  { re: /^no recording$/i, code: "no-recording" },
  { re: /^nothing recorded/i, code: "no-recording" },
  {
    re: /about ([\d.,]+) min(?:ute)?s? fits? \(([\d.,]+) GB free\)/i,
    code: "disk-low",
    params: (m) => ({ minutes: m[1], free: `${m[2]} GB` }),
  },
  { re: /too large to open|file is too large/i, code: "file-too-large" },
  { re: /access is denied|permission denied|blocked that folder/i, code: "permission-denied" },
]);

function errorText(error) {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && typeof error.message === "string") return error.message;
  return String(error ?? "");
}

/** {code, params} for a text that begins with "#", otherwise undefined. */
export function parseErrorCode(text) {
  if (typeof text !== "string" || !text.startsWith("#")) return undefined;
  const rest = text.slice(1).trim();
  if (!rest) return undefined;
  const space = rest.search(/\s/);
  if (space < 0) return { code: rest, params: {} };
  const code = rest.slice(0, space);
  const remainder = rest.slice(space).trim();
  if (!remainder) return { code, params: {} };
  try {
    const value = JSON.parse(remainder);
    if (value && typeof value === "object" && !Array.isArray(value)) return { code, params: value };
  } catch {
    // not JSON: the remainder is the detail
  }
  return { code, params: { detail: remainder } };
}

/** The sentence for a file that could not be saved: its name, its folder and the cause in words. */
function fileNotSaved(params, translate) {
  const path = String(params.path ?? "");
  const cut = path.lastIndexOf("/");
  const name = cut < 0 ? path : path.slice(cut + 1);
  const folder = cut < 0 ? "." : path.slice(0, cut) || "/";
  return translate(FILE_CAUSE_KEYS[params.cause] ?? "error.saveNoPermission", { name, folder });
}

/** True for a failure that names a file the user chose and why it could not be written. */
export function isFileNotSaved(error) {
  return parseErrorCode(errorText(error))?.code === "file-not-saved";
}

/**
 * The line for a failed export or save: a file that could not be written is its own sentence;
 * any other failure is `key` ("Export failed: {error}") with the described error.
 */
export function failureLine(error, translate, key) {
  const described = describeError(error, translate);
  return isFileNotSaved(error) ? described : translate(key, { error: described });
}

export function describeError(error, translate) {
  const text = errorText(error);
  if (!text) return translate("error.unknown", { detail: "" });
  const parsed = parseErrorCode(text);
  if (parsed?.code === "file-not-saved") return fileNotSaved(parsed.params, translate);
  if (parsed) {
    const key = ERROR_KEYS[parsed.code];
    return key ? translate(key, parsed.params) : translate("error.unknown", { detail: text });
  }
  for (const pattern of ERROR_PATTERNS) {
    const match = pattern.re.exec(text);
    if (match) return translate(ERROR_KEYS[pattern.code], pattern.params ? pattern.params(match) : {});
  }
  return text;
}

/** True when the system said the file or folder asked for is not there (ENOENT, ENOTDIR). */
export function isMissingPath(error) {
  return /\(os error (2|20)\)/.test(errorText(error));
}

export function isCancellation(error) {
  const text = errorText(error);
  const parsed = parseErrorCode(text);
  if (parsed) return parsed.code === "job-cancelled";
  return /cancel+ed/i.test(text);
}
