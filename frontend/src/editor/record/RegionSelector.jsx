// The recording overlay: the selection face (a still of the display, the area to record and the
// HUD) while choosing, then the stop-bar panel that counts down, records, pauses and stops.
import { For, Show, createSignal, createEffect, onMount, onCleanup, untrack } from "solid-js";
import {
  invokeCommand, listenEvent, translate, notify, describeError, Icon, KeyCaps, DropDown, LevelMeter, CameraBubble, settings, layoutFlags,
  FPS_OPTIONS, ZOOM_OPTIONS, COUNTDOWN_OPTIONS, PreviewClient, simulated, simulation, windowCall, formatTime, brand, formatNumber, formatDecimal, reportQuietly, quietly,
} from "../../shared/index.js";
import { AudioPicker, CameraPicker } from "./Pickers.jsx";
import { useMicCheck, useLevels, useCameraPreview, POINTER_MODES, pointerSummary, sendCursor, optionLabel } from "./setup.js";
import {
  AREA_PRESETS, aspectOf, hitTest, cursorFor, drawnArea, movedArea, resizedArea, presetArea, tooSmallToKeep, bigEnoughToRecord,
  toPhysical,
} from "./region.js";

export const ELAPSED_TICK_MS = 200;
export const COUNTDOWN_TICK_MS = 1000;
export const STILL_WIDTH = 480;

const errorText = (e) => (e instanceof Error ? e.message : String(e));
const quiet = (name, args) => invokeCommand(name, args).catch(quietly(name));

function optionsMenu(props) {
  const zoomItems = ZOOM_OPTIONS.map((o) => ({
    label: o.value === 1 ? translate("overlay.noZoom") : translate("home.zoomOn", { value: translate(o.label) }),
    checked: Math.abs(o.value - props.zoom) < 0.001,
    onSelect: () => props.onZoomChange?.(o.value),
  }));
  const fpsItems = FPS_OPTIONS.map((o) => ({
    label: translate(o.label),
    checked: settings.captureFps() === o.value,
    onSelect: () => {
      settings.captureFps.set(o.value);
      quiet("set_capture_fps", { fps: o.value });
    },
  }));
  const pointerItems = POINTER_MODES.map((m) => ({
    label: translate(m.menu),
    checked: settings.cursorMode() === m.value,
    onSelect: () => {
      settings.cursorMode.set(m.value);
      sendCursor(m.value);
    },
  }));
  const countdownItems = COUNTDOWN_OPTIONS.map((o) => ({
    label: translate(o.label),
    checked: settings.countdown() === o.value,
    onSelect: () => settings.countdown.set(o.value),
  }));
  return [
    { heading: translate("overlay.zoomHeading") },
    ...zoomItems,
    { heading: translate("record.fps") },
    ...fpsItems,
    { heading: translate("overlay.pointerHeading") },
    ...pointerItems,
    { heading: translate("record.countdown") },
    ...countdownItems,
  ];
}

function optionsTip(zoom) {
  const countdown = settings.countdown();
  return [
    zoom > 1 ? translate("overlay.zoomSummary", { amount: formatDecimal(zoom) }) : translate("overlay.noZoom"),
    translate("record.fpsValue", { fps: settings.captureFps() }),
    pointerSummary(),
    countdown > 0 ? translate("overlay.countdownSummary", { seconds: countdown }) : translate("overlay.noCountdown"),
  ].join(" · ");
}

/** The overlay's state: the phase, the area chosen on the display, the timers' values. */
function createOverlayState(props) {
  const isWindow = () => props.target?.kind === "window";
  const [state, setState] = createSignal("select");
  const [paused, setPaused] = createSignal(false);
  const [preset, setPreset] = createSignal(props.initialMode === "full" ? "full" : "free");
  const [area, setArea] = createSignal(null);
  const [pointer, setPointer] = createSignal(props.initialMode === "full" || isWindow() ? "default" : "crosshair");
  const [countdownNum, setCountdownNum] = createSignal(settings.countdown());
  const [elapsed, setElapsed] = createSignal(0);
  // The core stopped storing the take (its disk filled): the take ends there.
  const [cutShort, setCutShort] = createSignal(false);
  const [page, setPage] = createSignal({ w: innerWidth || 1, h: innerHeight || 1 });
  const [natural, setNatural] = createSignal(null);
  const s = {
    isWindow, state, setState, paused, setPaused, preset, setPreset, area, setArea, pointer, setPointer,
    countdownNum, setCountdownNum, elapsed, setElapsed, cutShort, setCutShort, page, setPage, natural, setNatural,
    clock: props.clock ?? globalThis,
    now: () => (props.clock?.now ? props.clock.now() : Date.now()),
    // The display's part shown on the stop bar until the preview's pictures come.
    still: null,
    // Set by cancel: the answers still awaited by confirm and the start send nothing more.
    cancelled: false,
    // Set once start_recording is sent: from then on the take is stopped, not cancelled.
    starting: false,
    stopping: false,
    el: { canvas: null, picture: null },
  };
  s.scale = () => {
    const n = natural();
    if (n) return { sx: n.w / page().w, sy: n.h / page().h };
    const r = devicePixelRatio || 1;
    return { sx: r, sy: r };
  };
  s.fullFace = () => preset() === "full" || isWindow();
  s.choosing = () => state() === "select" || state() === "countdown";
  return s;
}

/** The countdown's and the elapsed time's timers. */
function createTimers(s) {
  let countdownTimer = null;
  let elapsedTimer = null;
  let origin = 0;
  const stopElapsed = () => {
    if (elapsedTimer !== null) s.clock.clearInterval(elapsedTimer);
    elapsedTimer = null;
  };
  return {
    countdown: (tick) => (countdownTimer = s.clock.setTimeout(tick, COUNTDOWN_TICK_MS)),
    countdownRan: () => (countdownTimer = null),
    stopCountdown: () => {
      if (countdownTimer !== null) s.clock.clearTimeout(countdownTimer);
      countdownTimer = null;
    },
    stopElapsed,
    runElapsed: () => {
      stopElapsed();
      origin = s.now() - s.elapsed() * 1000;
      elapsedTimer = s.clock.setInterval(() => s.setElapsed((s.now() - origin) / 1000), ELAPSED_TICK_MS);
    },
  };
}

/** Drawing, moving and resizing the area on the selection face, and the area presets. */
function createAreaGestures(s) {
  const { state, preset, area, setArea, page } = s;
  let drag = null;
  const localPoint = (e) => ({ x: e.clientX, y: e.clientY });
  return {
    physicalSize: () => {
      if (preset() === "full") return translate("overlay.fullShort");
      const a = area();
      if (!a) return translate("status.noAreaYet");
      const k = s.scale();
      return `${Math.round(a.w * k.sx)} × ${Math.round(a.h * k.sy)} px`;
    },
    onPointerDown: (e) => {
      if (state() !== "select" || preset() === "full" || s.isWindow() || e.button !== 0) return;
      e.currentTarget.setPointerCapture?.(e.pointerId);
      const p = localPoint(e);
      const hit = hitTest(area(), p);
      drag = { ...hit, start: p, startArea: area() };
      if (hit.mode === "new") setArea({ x: p.x, y: p.y, w: 0, h: 0 });
    },
    onPointerMove: (e) => {
      const p = localPoint(e);
      if (!drag) {
        if (state() === "select" && !s.fullFace()) s.setPointer(cursorFor(hitTest(area(), p)));
        return;
      }
      const aspect = aspectOf(preset());
      if (drag.mode === "new") setArea(drawnArea(drag.start, p, aspect, page()));
      else if (drag.mode === "move") setArea(movedArea(drag.startArea, drag.start, p, page()));
      else setArea(resizedArea(drag.startArea, drag.hx, drag.hy, p, aspect, page(), s.scale()));
    },
    onPointerUp: () => {
      if (drag?.mode === "new" && area() && tooSmallToKeep(area())) setArea(null);
      drag = null;
    },
    onPointerCancel: () => (drag = null),
    choosePreset: (id) => {
      drag = null;
      s.setPreset(id);
      const aspect = aspectOf(id);
      if (!aspect || s.isWindow()) {
        setArea(null);
        s.setPointer(id === "full" || s.isWindow() ? "default" : "crosshair");
        return;
      }
      setArea(presetArea(aspect, page()));
      s.setPointer("move");
    },
  };
}

/** The stop bar's preview: the program's pictures, and first the still of the display's part. */
function createStopBarPreview(s) {
  const preview = simulated ? new (simulation().SimulatedPreview)() : new PreviewClient({ report: reportQuietly });
  const connect = async () => {
    const canvas = s.el.canvas;
    if (!canvas) return;
    preview.attach(canvas);
    try {
      const answer = await invokeCommand("preview_port", {});
      if (answer && (simulated || answer.port > 0)) preview.connect(answer.port, answer.token);
    } catch (e) {
      // the still picture stays
      reportQuietly("preview_port for the region selector", e);
    }
  };
  const start = async (withStill) => {
    await connect();
    const { canvas, picture } = s.el;
    const still = s.still;
    if (!withStill || !still || !picture?.complete || !picture.naturalWidth || !canvas) return;
    const aspect = still.w / Math.max(1, still.h);
    canvas.width = STILL_WIDTH;
    canvas.height = Math.max(1, Math.round(STILL_WIDTH / aspect));
    canvas.getContext("2d")?.drawImage(picture, still.x, still.y, still.w, still.h, 0, 0, canvas.width, canvas.height);
  };
  return { connect, start, disconnect: () => preview.disconnect() };
}

/** From the chosen area to the running take: the region sent, the stop bar, the countdown, the start. */
function createStart(props, s, timers, preview) {
  const { state, setState } = s;
  const sendRegion = async () => {
    if (s.isWindow()) return;
    const k = s.scale();
    const a = s.area();
    if (s.preset() === "full" || !a) {
      s.still = { x: 0, y: 0, w: Math.round(s.page().w * k.sx), h: Math.round(s.page().h * k.sy) };
      await invokeCommand("set_region", {});
    } else {
      s.still = toPhysical(a, k, s.page());
      await invokeCommand("set_region", { ...s.still });
    }
  };
  const startTake = async () => {
    timers.stopCountdown();
    // The take starts at "Go" as the user sees it, and the time shown counts from there.
    const go = s.now();
    try {
      await invokeCommand("set_zoom_amount", { amount: props.zoom });
      if (s.cancelled) return;
      s.starting = true;
      await invokeCommand("start_recording", {});
    } catch (e) {
      if (s.cancelled) return;
      timers.stopCountdown();
      timers.stopElapsed();
      await invokeCommand("cancel_record_flow", {}).catch(quietly("cancel_record_flow"));
      props.onFailed?.(errorText(e));
      return;
    }
    setState("recording");
    preview.connect();
    s.setElapsed(Math.max(0, s.now() - go) / 1000);
    timers.runElapsed();
  };
  const tick = () => {
    timers.countdownRan();
    if (state() !== "countdown") return;
    const next = s.countdownNum() - 1;
    s.setCountdownNum(next);
    if (next <= 0) startTake();
    else timers.countdown(tick);
  };
  const canConfirm = () => s.isWindow() || s.preset() === "full" || bigEnoughToRecord(s.area());
  const confirm = async () => {
    if (state() !== "select" || !canConfirm()) return;
    s.still = null;
    s.setCountdownNum(settings.countdown());
    setState("preparing");
    try {
      await sendRegion();
      if (s.cancelled) return;
      await invokeCommand("enter_stopbar", {});
    } catch (e) {
      if (s.cancelled) return;
      setState("select");
      notify(translate("status.startRecordingFailed", { error: errorText(e) }), "error");
      return;
    }
    if (s.cancelled || state() !== "preparing") return;
    if (layoutFlags.panelLarge()) quiet("set_panel_size", { large: true });
    quiet("show_region_border", {});
    setState("countdown");
    preview.start(true);
    if (settings.countdown() <= 0) return startTake();
    timers.countdown(tick);
  };
  return { canConfirm, confirm };
}

/** The running take: its warnings, pause, stop, and cancelling before it starts. */
function createTakeControls(props, s, timers) {
  const { state, setState, paused } = s;
  // A warning of the running take: storing stopped, so the time stands where the take now ends.
  const onTakeWarning = (warning) => {
    if (state() !== "recording" || typeof warning !== "string") return;
    if (warning.startsWith("#disk-cut-short")) {
      s.setCutShort(true);
      timers.stopElapsed();
    }
    notify(describeError(warning, translate), "error");
  };
  const togglePause = async () => {
    if (state() !== "recording" || s.cutShort()) return;
    const wanted = !paused();
    try {
      await invokeCommand("set_record_paused", { paused: wanted });
    } catch (e) {
      reportQuietly("set_record_paused", e);
      return;
    }
    s.setPaused(wanted);
    if (wanted) timers.stopElapsed();
    else timers.runElapsed();
  };
  // `pressedAt`: when the user pressed Stop (wall-clock milliseconds); the take ends there, however
  // long the stop takes to reach the core. The stop key's press the core knows itself.
  const stop = async (pressedAt) => {
    if (state() !== "recording" || s.stopping) return;
    s.stopping = true;
    timers.stopElapsed();
    setState("finalizing");
    let summary;
    try {
      summary = await invokeCommand("finish_recording", Number.isFinite(pressedAt) ? { pressedAt } : {});
    } catch (e) {
      s.stopping = false;
      setState("recording");
      if (!paused() && !s.cutShort()) timers.runElapsed();
      notify(translate("status.stopFailed", { error: errorText(e) }), "error");
      return;
    }
    props.onFinished?.(summary);
  };
  const cancel = async () => {
    const now = state();
    if (s.cancelled || s.starting || (now !== "select" && now !== "preparing" && now !== "countdown")) return;
    s.cancelled = true;
    timers.stopCountdown();
    timers.stopElapsed();
    await invokeCommand("cancel_record_flow", {}).catch(quietly("cancel_record_flow"));
    props.onCancel?.();
  };
  const togglePanel = () => {
    const large = !layoutFlags.panelLarge();
    layoutFlags.panelLarge.set(large);
    quiet("set_panel_size", { large });
  };
  return { onTakeWarning, togglePause, stop, cancel, togglePanel };
}

/** The keys, the page's size and the core's events while the overlay is up. */
function useOverlayEvents(s, flow, timers, preview) {
  onMount(() => {
    const onKey = (e) => {
      if (e.key === "Escape" && ["select", "preparing", "countdown"].includes(s.state())) {
        e.preventDefault();
        flow.cancel();
      } else if (e.key === "Enter") {
        if (s.state() === "select") {
          e.preventDefault();
          flow.confirm();
        } else if (s.state() === "countdown") e.preventDefault();
      }
    };
    const onResize = () => s.setPage({ w: innerWidth || 1, h: innerHeight || 1 });
    window.addEventListener("keydown", onKey);
    window.addEventListener("resize", onResize);
    let unlisten = null;
    let unlistenWarning = null;
    let gone = false;
    listenEvent("stop-hotkey", () => flow.stop(null)).then((fn) => (gone ? fn() : (unlisten = fn)));
    listenEvent("recording-warning", flow.onTakeWarning).then((fn) => (gone ? fn() : (unlistenWarning = fn)));
    onCleanup(() => {
      gone = true;
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("resize", onResize);
      unlisten?.();
      unlistenWarning?.();
      timers.stopCountdown();
      timers.stopElapsed();
      preview.disconnect();
    });
  });
}

/**
 * Inputs: backdrop, zoom, target, initialMode, onZoomChange, onFinished, onCancel, onFailed.
 * `clock` {setInterval, clearInterval, setTimeout, clearTimeout, now} replaces the timers (tests).
 */
export function RegionSelector(props) {
  const s = createOverlayState(props);
  const timers = createTimers(s);
  const preview = createStopBarPreview(s);
  const flow = { ...createStart(props, s, timers, preview), ...createTakeControls(props, s, timers) };
  const gestures = createAreaGestures(s);

  // --- background jobs by state ---
  useMicCheck(() => settings.recordMic() && s.choosing());
  const levels = useLevels(() => (settings.recordMic() && s.choosing()) || s.state() === "recording", s.clock);
  const camera = useCameraPreview(() => settings.recordCamera() && (s.choosing() || s.state() === "preparing"), s.clock);

  useOverlayEvents(s, flow, timers, preview);
  // The area can only exist for display targets.
  createEffect(() => s.isWindow() && untrack(s.area) && s.setArea(null));

  return (
    <div class="record-layer" data-state={s.state()}>
      <Show when={s.state() === "select"} fallback={<StopBar overlay={props} s={s} flow={flow} levels={levels} />}>
        <SelectionFace overlay={props} s={s} flow={flow} gestures={gestures} levels={levels} camera={camera} />
      </Show>
    </div>
  );
}

/** Where the camera bubble sits: the area's (or the display's) lower right corner. */
function bubbleStyle(s) {
  const a = s.fullFace() || !s.area() ? { x: 0, y: 0, ...s.page() } : s.area();
  const side = Math.max(44, a.h * 0.28);
  const inset = a.h * 0.035;
  return { left: `${a.x + a.w - inset - side}px`, top: `${a.y + a.h - inset - side}px`, width: `${side}px`, height: `${side}px` };
}

const HANDLES = [[-1, -1], [0, -1], [1, -1], [-1, 0], [1, 0], [-1, 1], [0, 1], [1, 1]];

/** The still of the display with the area to record, its handles and size, and the HUD. */
function SelectionFace(props) {
  const { s, gestures } = props;
  const area = s.area;
  return (
    <div
      class="region-face"
      classList={{ full: s.fullFace() }}
      style={{ cursor: s.preset() === "full" ? undefined : s.pointer() }}
      onPointerDown={gestures.onPointerDown}
      onPointerMove={gestures.onPointerMove}
      onPointerUp={gestures.onPointerUp}
      onPointerCancel={gestures.onPointerCancel}
    >
      <Show when={props.overlay.backdrop} fallback={<div class="region-backdrop waiting" />}>
        <img
          ref={(el) => (s.el.picture = el)}
          class="region-backdrop"
          src={props.overlay.backdrop}
          alt=""
          draggable={false}
          onLoad={(e) => s.setNatural({ w: e.currentTarget.naturalWidth, h: e.currentTarget.naturalHeight })}
        />
      </Show>
      <Show when={!s.fullFace() && area()}>
        <div class="region-shade" />
        <div class="region-area" style={{ left: `${area().x}px`, top: `${area().y}px`, width: `${area().w}px`, height: `${area().h}px` }}>
          <For each={HANDLES}>{([hx, hy]) => <span class="region-handle" style={{ left: `${((hx + 1) / 2) * 100}%`, top: `${((hy + 1) / 2) * 100}%` }} />}</For>
        </div>
        <div class="region-size-tag" style={{ left: `${Math.max(4, area().x)}px`, top: `${Math.max(4, area().y - 30)}px` }}>
          {gestures.physicalSize()}
        </div>
      </Show>
      <Show when={settings.recordCamera()}>
        <CameraBubble src={props.camera.picture()} starting={props.camera.starting()} style={bubbleStyle(s)} />
      </Show>
      <Show when={s.fullFace()}>
        <div class="region-hint centre">
          <Icon name={s.isWindow() ? "window" : "fullscreen"} size={22} />
          <span>{s.isWindow() ? translate("overlay.recordingWindow", { name: props.overlay.target?.label ?? "" }) : translate("overlay.recordingDisplay")}</span>
        </div>
      </Show>
      <Show when={!s.fullFace() && !area()}>
        <div class="region-hint centre">{translate("overlay.dragToFrame")}</div>
      </Show>
      <RegionHud {...props} />
    </div>
  );
}

/** The HUD under the area: presets, sound, camera, options, the teleprompter, cancel and record. */
function RegionHud(props) {
  const { s, flow, gestures } = props;
  return (
    <div class="region-hud" onPointerDown={(e) => e.stopPropagation()} onPointerMove={(e) => e.stopPropagation()}>
      <Show when={!s.isWindow()}>
        <span class="hud-label">{translate("overlay.area")}</span>
        <For each={AREA_PRESETS}>
          {(p) => (
            <button
              type="button"
              class="hud-chip"
              classList={{ on: s.preset() === p.id }}
              aria-pressed={String(s.preset() === p.id)}
              data-preset={p.id}
              data-tip={translate(p.tip)}
              onClick={() => gestures.choosePreset(p.id)}
            >
              {p.label.includes(".") ? translate(p.label) : p.label}
            </button>
          )}
        </For>
        <span class="hud-sep" />
      </Show>
      <AudioPicker class="hud-btn" chevron="chevronUp" level={() => props.levels().mic} />
      <CameraPicker class="hud-btn" chevron="chevronUp" />
      <DropDown
        class="options-picker"
        entries={optionsMenu(props.overlay)}
        trigger={(t) => (
          <button type="button" ref={t.ref} class="picker hud-btn" classList={{ on: t.open() }} data-tip={optionsTip(props.overlay.zoom)} aria-haspopup="menu" aria-expanded={String(t.open())} onClick={t.toggle}>
            <Icon name="sliders" size={15} />
            <span class="picker-text">{translate("overlay.options")}</span>
            <Icon name="chevronUp" size={13} />
          </button>
        )}
      />
      <button type="button" class="picker hud-btn" data-tip={translate("record.teleprompterTip")} onClick={() => quiet("open_teleprompter", {})}>
        <Icon name="script" size={15} />
        <span class="picker-text">{translate("record.teleprompter")}</span>
      </button>
      <span class="hud-sep" />
      <span class="hud-size">{s.isWindow() ? translate("overlay.window") : gestures.physicalSize()}</span>
      <button type="button" class="ibtn hud-cancel" aria-label={translate("common.cancel")} data-tip={translate("common.cancel")} data-kbd="Esc" onClick={flow.cancel}>
        <Icon name="close" size={16} />
      </button>
      <button
        type="button"
        class="btn record hud-record"
        disabled={!flow.canConfirm()}
        data-tip={flow.canConfirm() ? translate("status.startRecording") : translate("status.frameAreaFirst")}
        data-kbd="Enter"
        onClick={flow.confirm}
      >
        <span class="rec-dot" />
        {translate("overlay.recordShort")}
      </button>
    </div>
  );
}

/** The stop bar: its head, the preview with the countdown and levels, and the controls. */
function StopBar(props) {
  const { s } = props;
  const state = s.state;
  return (
    <div class="stopbar" classList={{ live: state() === "recording" && !s.cutShort(), cut: s.cutShort(), paused: s.paused(), large: layoutFlags.panelLarge() }}>
      <StopBarHead {...props} />
      <div class="stopbar-preview" onDblClick={props.flow.togglePanel}>
        <canvas ref={(el) => (s.el.canvas = el)} class="stopbar-canvas" />
        <Show when={state() === "countdown"}>
          <div class="countdown">
            <div class="countdown-ring" style={{ "--total": Math.max(1, settings.countdown()), "--left": s.countdownNum() }}>
              <span class="countdown-num">{s.countdownNum() > 0 ? s.countdownNum() : translate("overlay.go")}</span>
            </div>
            <div class="countdown-note">{s.preset() === "full" ? translate("record.hiddenNotice", { product: brand.productName }) : translate("overlay.recordingStarts")}</div>
          </div>
        </Show>
        <Show when={state() === "recording" && props.overlay.zoom > 1}>
          <div class="zoom-tag">
            <KeyCaps keys="Ctrl+Shift+Z" /> {translate("overlay.zoomTag", { amount: formatNumber(Number(props.overlay.zoom), 1) })}
          </div>
        </Show>
        <Show when={state() === "recording" && (settings.recordMic() || settings.recordSystem())}>
          <StopBarLevels {...props} />
        </Show>
      </div>
      <StopBarControls {...props} />
    </div>
  );
}

function StopBarHead(props) {
  const { s } = props;
  const stateLabel = () =>
    ({ countdown: translate("status.getReady"), preparing: translate("overlay.preparing"), finalizing: translate("status.savingTake") })[s.state()] ??
    (s.cutShort() ? translate("overlay.cutShort") : s.paused() ? translate("overlay.paused") : translate("overlay.recordingNow"));
  return (
    <div class="stopbar-drag" onMouseDown={(e) => e.target.closest("button") || windowCall("start_dragging").catch(quietly("start_dragging"))}>
      <Show when={s.state() === "recording" && !s.cutShort()}>
        <span class="live-dot" />
      </Show>
      <span class="stopbar-state">{stateLabel()}</span>
      <span class="grow" />
      <button
        type="button"
        class="ibtn sm"
        aria-label={translate(layoutFlags.panelLarge() ? "overlay.smallerPanelAria" : "overlay.biggerPreviewAria")}
        data-tip={translate("overlay.resizeHint", { label: translate(layoutFlags.panelLarge() ? "overlay.smallerPanel" : "overlay.biggerPreview") })}
        onClick={props.flow.togglePanel}
      >
        <Icon name={layoutFlags.panelLarge() ? "shrink" : "grow"} size={14} />
      </button>
      <span class="stopbar-grip" data-tip={translate("overlay.dragToMove")}>
        <Icon name="grip" size={14} />
      </span>
    </div>
  );
}

const METERS = [
  { kind: "mic", on: () => settings.recordMic(), tip: "overlay.micLevel", icon: "mic" },
  { kind: "system", on: () => settings.recordSystem(), tip: "overlay.systemLevel", icon: "volume" },
];

function StopBarLevels(props) {
  const level = (kind) => (props.s.paused() ? 0 : props.levels()[kind]);
  return (
    <div class="stopbar-levels">
      <For each={METERS}>
        {(m) => (
          <Show when={m.on()}>
            <span class="level" data-tip={translate(m.tip)}>
              <Icon name={m.icon} size={12} />
              <LevelMeter level={level(m.kind)} />
            </span>
          </Show>
        )}
      </For>
    </div>
  );
}

function StopBarControls(props) {
  const { s, flow } = props;
  const state = s.state;
  const paused = s.paused;
  return (
    <div class="stopbar-controls">
      <Show when={state() === "recording"}>
        <button type="button" class="btn record stop-btn" aria-label={translate("record.stop")} data-tip={translate("overlay.stopTip")} data-kbd="Ctrl+Shift+X" onClick={(e) => flow.stop(performance.timeOrigin + e.timeStamp)}>
          <span class="stop-square" aria-hidden="true" />
          {translate("overlay.stop")}
        </button>
        <span class="time-box">
          <span class="elapsed">{formatTime(s.elapsed())}</span>
          <span class="muted">
            <KeyCaps keys="Ctrl+Shift+X" /> {translate("overlay.stops")}
          </span>
        </span>
        <button
          type="button"
          class="btn pause-btn"
          classList={{ on: paused() }}
          disabled={s.cutShort()}
          aria-label={translate(paused() ? "status.resumeRecording" : "status.pauseRecording")}
          data-tip={translate(paused() ? "status.carryOnRecording" : "status.pauseTip")}
          onClick={flow.togglePause}
        >
          <Icon name={paused() ? "play" : "pause"} size={13} />
          {translate(paused() ? "record.resume" : "record.pause")}
        </button>
      </Show>
      <Show when={state() === "finalizing"}>
        <span class="muted">{translate("overlay.finalizing")}</span>
      </Show>
      <Show when={state() === "preparing" || state() === "countdown"}>
        <button type="button" class="btn stopbar-cancel" disabled={state() === "preparing"} onClick={flow.cancel}>
          {translate("common.cancel")}
        </button>
      </Show>
    </div>
  );
}
