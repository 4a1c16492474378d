// Recording set-up shared by the home view, the region selector and the settings dialog: the device
// lists, the audio and camera menus, the pointer modes, the microphone check, level polling and the
// camera preview. Every choice is a stored setting; the core hears of it through the setters here.
import { createSignal, createEffect, onCleanup, createRoot, untrack } from "solid-js";
import { invokeCommand, translate, settings, FPS_OPTIONS, ZOOM_OPTIONS, COUNTDOWN_OPTIONS, reportQuietly, quietly } from "../../shared/index.js";

export const LEVEL_POLL_MS = 70;
export const LEVEL_DECAY = 0.72;
export const CAMERA_POLL_MS = 66;

const quiet = (name, args) => invokeCommand(name, args).catch(quietly(name));

// The last device lists, shared by every picker of the page.
const devices = createRoot(() => {
  const [audio, setAudio] = createSignal({ inputs: [], has_output: false });
  const [cameras, setCameras] = createSignal([]);
  return { audio, setAudio, cameras, setCameras };
});
export const audioDevices = devices.audio;
export const cameraList = devices.cameras;

export async function refreshAudioDevices() {
  try {
    const answer = await invokeCommand("list_audio_devices", {});
    devices.setAudio({ inputs: Array.isArray(answer?.inputs) ? answer.inputs : [], has_output: !!answer?.has_output });
  } catch (e) {
    reportQuietly("list_audio_devices", e);
    devices.setAudio({ inputs: [], has_output: false });
  }
}

export async function refreshCameras() {
  try {
    const answer = await invokeCommand("list_cameras", {});
    devices.setCameras(Array.isArray(answer) ? answer : []);
  } catch (e) {
    reportQuietly("list_cameras", e);
    devices.setCameras([]);
  }
}

// --- audio -------------------------------------------------------------------------------------------

export function sendAudio() {
  return quiet("set_capture_audio", { mic: settings.recordMic(), micDevice: settings.micDevice(), system: settings.recordSystem() });
}

/** The input the menu ticks: the chosen one, else the default one. */
export function chosenInput(inputs, micDevice) {
  return inputs.find((i) => i.id === micDevice) ?? inputs.find((i) => i.is_default) ?? null;
}

export function audioSummary() {
  const mic = settings.recordMic();
  const system = settings.recordSystem();
  const icon = mic ? "mic" : system ? "volume" : "micOff";
  const text = translate(mic && system ? "record.audioMicSystem" : mic ? "record.audioMic" : system ? "record.system" : "record.audioNone");
  const tip = mic ? chosenInput(audioDevices().inputs, settings.micDevice())?.name ?? translate("record.defaultMic") : translate("record.micTip");
  return { icon, text, tip, off: !mic && !system };
}

export function audioMenuEntries() {
  const { inputs, has_output } = audioDevices();
  const mic = settings.recordMic();
  const ticked = chosenInput(inputs, settings.micDevice());
  const choose = (on, device) => {
    settings.recordMic.set(on);
    if (device !== undefined) settings.micDevice.set(device);
    sendAudio();
  };
  const entries = [
    { heading: translate("record.mic") },
    { label: translate("record.off"), icon: "micOff", checked: !mic, onSelect: () => choose(false) },
  ];
  if (inputs.length === 0) entries.push({ label: translate("record.defaultMic"), checked: mic, onSelect: () => choose(true, null) });
  for (const input of inputs) {
    entries.push({
      label: input.is_default ? translate("record.inputDefault", { name: input.name }) : input.name,
      checked: mic && ticked === input,
      onSelect: () => choose(true, input.is_default ? null : input.id),
    });
  }
  entries.push({ heading: translate("record.computerSound") });
  entries.push({
    label: translate("record.recordSystemSound"),
    icon: "volume",
    checked: settings.recordSystem(),
    disabled: inputs.length > 0 && !has_output,
    onSelect: () => {
      settings.recordSystem.set(!settings.recordSystem());
      sendAudio();
    },
  });
  return entries;
}

// --- camera ------------------------------------------------------------------------------------------

export function sendCamera() {
  return invokeCommand("set_capture_camera", { on: settings.recordCamera(), device: settings.cameraDevice() });
}

export function chosenCamera(cameras, device) {
  return cameras.find((cam) => cam.id === device) ?? cameras[0] ?? null;
}

export function cameraSummary() {
  const on = settings.recordCamera();
  const name = chosenCamera(cameraList(), settings.cameraDevice())?.name;
  return {
    icon: on ? "camera" : "cameraOff",
    text: translate(on ? "record.camera" : "record.cameraNone"),
    tip: on ? name ?? translate("record.camera") : translate("record.cameraTip"),
    aria: on ? translate("overlay.cameraAria", { name: name ?? translate("record.camera") }) : translate("overlay.cameraOff"),
    off: !on,
  };
}

export function cameraMenuEntries() {
  const cameras = cameraList();
  const on = settings.recordCamera();
  const ticked = chosenCamera(cameras, settings.cameraDevice());
  const entries = [
    { heading: translate("record.camera") },
    {
      label: translate("record.off"),
      icon: "cameraOff",
      checked: !on,
      onSelect: () => {
        settings.recordCamera.set(false);
        sendCamera().catch(quietly("set_capture_camera"));
      },
    },
  ];
  if (cameras.length === 0) entries.push({ label: translate("record.noCameraFound"), disabled: true });
  for (const cam of cameras) {
    entries.push({
      label: cam.name,
      checked: on && ticked === cam,
      onSelect: () => {
        settings.recordCamera.set(true);
        settings.cameraDevice.set(cam.id);
        sendCamera().catch(quietly("set_capture_camera"));
      },
    });
  }
  return entries;
}

// --- pointer modes and options -------------------------------------------------------------------------

export const POINTER_MODES = Object.freeze([
  { value: "smooth", label: "cursor.smooth", menu: "cursor.smoothMenu", summary: "cursor.smoothSummary", show: false, smooth: true },
  { value: "show", label: "cursor.recorded", menu: "cursor.recordedMenu", summary: "cursor.recordedSummary", show: true, smooth: false },
  { value: "hide", label: "cursor.hidden", menu: "cursor.hiddenMenu", summary: "cursor.hiddenSummary", show: false, smooth: false },
]);

export function pointerSummary(mode = settings.cursorMode()) {
  return translate(POINTER_MODES.find((m) => m.value === mode)?.summary ?? "cursor.recordedSummary");
}

/** Sends set_capture_cursor for a pointer mode (the stored one by default). */
export function sendCursor(mode = settings.cursorMode()) {
  return quiet("set_capture_cursor", { show: mode === "show", smooth: mode === "smooth" });
}

/** The label of a value in an option list; a value in no list shows as the plain number. */
export function optionLabel(options, value) {
  const found = options.find((o) => o.value === value);
  return found ? translate(found.label) : String(value);
}

/** "60 fps · 1.8× zoom · 3s countdown". */
export function optionsSummary() {
  const zoom = settings.recordZoom();
  const countdown = settings.countdown();
  return [
    optionLabel(FPS_OPTIONS, settings.captureFps()),
    zoom > 1 ? translate("home.zoomOn", { value: optionLabel(ZOOM_OPTIONS, zoom) }) : translate("home.zoomOff"),
    countdown > 0 ? translate("home.countdownOn", { value: optionLabel(COUNTDOWN_OPTIONS, countdown) }) : translate("home.countdownOff"),
  ].join(" · ");
}

// --- background jobs owned by a view (call inside a component) -------------------------------------------

/** Keeps the core's microphone capture running while `when()` holds. */
export function useMicCheck(when) {
  createEffect(() => quiet("set_mic_check", { on: !!when(), device: settings.micDevice() }));
  onCleanup(() => quiet("set_mic_check", { on: false, device: null }));
}

/** Polls audio_levels while `when()` holds; answers the decaying peaks {mic, system}. */
export function useLevels(when, clock = globalThis) {
  const [levels, setLevels] = createSignal({ mic: 0, system: 0 });
  let timer = null;
  const stop = () => {
    if (timer !== null) clock.clearInterval(timer);
    timer = null;
  };
  createEffect(() => {
    if (!when()) {
      stop();
      setLevels({ mic: 0, system: 0 });
      return;
    }
    if (timer !== null) return;
    timer = clock.setInterval(() => {
      invokeCommand("audio_levels", {}).then(
        (answer) => {
          if (timer === null) return;
          const prev = untrack(levels);
          setLevels({
            mic: Math.max(Number(answer?.mic) || 0, prev.mic * LEVEL_DECAY),
            system: Math.max(Number(answer?.system) || 0, prev.system * LEVEL_DECAY),
          });
        },
        quietly("audio_levels"),
      );
    }, LEVEL_POLL_MS);
  });
  onCleanup(stop);
  return levels;
}

/** Runs the camera preview while `when()` holds; answers {picture, starting} readers. */
export function useCameraPreview(when, clock = globalThis) {
  const [picture, setPicture] = createSignal(null);
  const [starting, setStarting] = createSignal(false);
  let activation = 0;
  let timer = null;
  const stopTimer = () => {
    if (timer !== null) clock.clearInterval(timer);
    timer = null;
  };
  const drop = () => {
    const old = untrack(picture);
    if (old) URL.revokeObjectURL(old);
    setPicture(null);
  };
  createEffect(() => {
    const on = !!when();
    settings.recordCamera();
    settings.cameraDevice();
    const mine = ++activation;
    stopTimer();
    if (!on) {
      setStarting(false);
      drop();
      quiet("set_camera_preview", { on: false });
      return;
    }
    setStarting(true);
    (async () => {
      try {
        await sendCamera();
        await invokeCommand("set_camera_preview", { on: true });
      } catch (e) {
        reportQuietly("set_camera_preview", e);
        if (mine === activation) setStarting(false);
        return;
      }
      if (mine !== activation) return;
      timer = clock.setInterval(() => {
        invokeCommand("camera_preview_frame", {}).then(
          (bytes) => {
            const size = bytes?.byteLength ?? bytes?.length ?? 0;
            if (mine !== activation || size === 0) return;
            const next = URL.createObjectURL(new Blob([bytes], { type: "image/jpeg" }));
            drop();
            setPicture(next);
            setStarting(false);
          },
          quietly("camera_preview_frame"),
        );
      }, CAMERA_POLL_MS);
    })();
  });
  onCleanup(() => {
    activation++;
    stopTimer();
    drop();
    quiet("set_camera_preview", { on: false });
  });
  return { picture, starting };
}
