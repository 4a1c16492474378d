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

/**
 * Inputs: backdrop, zoom, target, initialMode, onZoomChange, onFinished, onCancel, onFailed.
 * `clock` {setInterval, clearInterval, setTimeout, clearTimeout, now} replaces the timers (tests).
 */
export function RegionSelector(props) {
  const clock = props.clock ?? globalThis;
  const now = () => (props.clock?.now ? props.clock.now() : Date.now());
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
  let still = null;
  let drag = null;
  let stopping = false;
  // Set by cancel: the answers still awaited by confirm and the start send nothing more.
  let cancelled = false;
  // Set once start_recording is sent: from then on the take is stopped, not cancelled.
  let starting = false;
  let countdownTimer = null;
  let elapsedTimer = null;
  let origin = 0;
  let canvas;
  let picture;

  const preview = simulated ? new (simulation().SimulatedPreview)() : new PreviewClient({ report: reportQuietly });

  const scale = () => {
    const n = natural();
    if (n) return { sx: n.w / page().w, sy: n.h / page().h };
    const r = devicePixelRatio || 1;
    return { sx: r, sy: r };
  };
  const fullFace = () => preset() === "full" || isWindow();

  // --- background jobs by state ---
  const choosing = () => state() === "select" || state() === "countdown";
  useMicCheck(() => settings.recordMic() && choosing());
  const levels = useLevels(() => (settings.recordMic() && choosing()) || state() === "recording", clock);
  const camera = useCameraPreview(() => settings.recordCamera() && (choosing() || state() === "preparing"), clock);

  // --- timers ---
  const stopCountdown = () => {
    if (countdownTimer !== null) clock.clearTimeout(countdownTimer);
    countdownTimer = null;
  };
  const stopElapsed = () => {
    if (elapsedTimer !== null) clock.clearInterval(elapsedTimer);
    elapsedTimer = null;
  };
  const runElapsed = () => {
    stopElapsed();
    origin = now() - elapsed() * 1000;
    elapsedTimer = clock.setInterval(() => setElapsed((now() - origin) / 1000), ELAPSED_TICK_MS);
  };

  // --- selection face ---
  const physicalSize = () => {
    if (preset() === "full") return translate("overlay.fullShort");
    const a = area();
    if (!a) return translate("status.noAreaYet");
    const s = scale();
    return `${Math.round(a.w * s.sx)} × ${Math.round(a.h * s.sy)} px`;
  };
  const canConfirm = () => isWindow() || preset() === "full" || bigEnoughToRecord(area());

  const localPoint = (e) => ({ x: e.clientX, y: e.clientY });

  const onPointerDown = (e) => {
    if (state() !== "select" || preset() === "full" || isWindow() || e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    const p = localPoint(e);
    const hit = hitTest(area(), p);
    drag = { ...hit, start: p, startArea: area() };
    if (hit.mode === "new") setArea({ x: p.x, y: p.y, w: 0, h: 0 });
  };
  const onPointerMove = (e) => {
    const p = localPoint(e);
    if (!drag) {
      if (state() === "select" && !fullFace()) setPointer(cursorFor(hitTest(area(), p)));
      return;
    }
    const aspect = aspectOf(preset());
    if (drag.mode === "new") setArea(drawnArea(drag.start, p, aspect, page()));
    else if (drag.mode === "move") setArea(movedArea(drag.startArea, drag.start, p, page()));
    else setArea(resizedArea(drag.startArea, drag.hx, drag.hy, p, aspect, page(), scale()));
  };
  const onPointerUp = () => {
    if (drag?.mode === "new" && area() && tooSmallToKeep(area())) setArea(null);
    drag = null;
  };
  const onPointerCancel = () => (drag = null);

  const choosePreset = (id) => {
    drag = null;
    setPreset(id);
    const aspect = aspectOf(id);
    if (!aspect || isWindow()) {
      setArea(null);
      setPointer(id === "full" || isWindow() ? "default" : "crosshair");
      return;
    }
    setArea(presetArea(aspect, page()));
    setPointer("move");
  };

  // --- confirm, countdown, take ---
  const confirm = async () => {
    if (state() !== "select" || !canConfirm()) return;
    still = null;
    setCountdownNum(settings.countdown());
    setState("preparing");
    try {
      if (!isWindow()) {
        const s = scale();
        const a = area();
        if (preset() === "full" || !a) {
          still = { x: 0, y: 0, w: Math.round(page().w * s.sx), h: Math.round(page().h * s.sy) };
          await invokeCommand("set_region", {});
        } else {
          still = toPhysical(a, s, page());
          await invokeCommand("set_region", { ...still });
        }
      }
      if (cancelled) return;
      await invokeCommand("enter_stopbar", {});
    } catch (e) {
      if (cancelled) return;
      setState("select");
      notify(translate("status.startRecordingFailed", { error: errorText(e) }), "error");
      return;
    }
    if (cancelled || state() !== "preparing") return;
    if (layoutFlags.panelLarge()) quiet("set_panel_size", { large: true });
    quiet("show_region_border", {});
    setState("countdown");
    startPreview(true);
    if (settings.countdown() <= 0) return startTake();
    const tick = () => {
      countdownTimer = null;
      if (state() !== "countdown") return;
      const next = countdownNum() - 1;
      setCountdownNum(next);
      if (next <= 0) startTake();
      else countdownTimer = clock.setTimeout(tick, COUNTDOWN_TICK_MS);
    };
    countdownTimer = clock.setTimeout(tick, COUNTDOWN_TICK_MS);
  };

  const connectPreview = async () => {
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

  const startPreview = async (withStill) => {
    await connectPreview();
    if (!withStill || !still || !picture?.complete || !picture.naturalWidth || !canvas) return;
    const aspect = still.w / Math.max(1, still.h);
    canvas.width = STILL_WIDTH;
    canvas.height = Math.max(1, Math.round(STILL_WIDTH / aspect));
    canvas.getContext("2d")?.drawImage(picture, still.x, still.y, still.w, still.h, 0, 0, canvas.width, canvas.height);
  };

  const startTake = async () => {
    stopCountdown();
    // The take starts at "Go" as the user sees it, and the time shown counts from there.
    const go = now();
    try {
      await invokeCommand("set_zoom_amount", { amount: props.zoom });
      if (cancelled) return;
      starting = true;
      await invokeCommand("start_recording", {});
    } catch (e) {
      if (cancelled) return;
      stopCountdown();
      stopElapsed();
      await invokeCommand("cancel_record_flow", {}).catch(quietly("cancel_record_flow"));
      props.onFailed?.(errorText(e));
      return;
    }
    setState("recording");
    connectPreview();
    setElapsed(Math.max(0, now() - go) / 1000);
    runElapsed();
  };

  // A warning of the running take: storing stopped, so the time stands where the take now ends.
  const onTakeWarning = (warning) => {
    if (state() !== "recording" || typeof warning !== "string") return;
    if (warning.startsWith("#disk-cut-short")) {
      setCutShort(true);
      stopElapsed();
    }
    notify(describeError(warning, translate), "error");
  };

  const togglePause = async () => {
    if (state() !== "recording" || cutShort()) return;
    const wanted = !paused();
    try {
      await invokeCommand("set_record_paused", { paused: wanted });
    } catch (e) {
      reportQuietly("set_record_paused", e);
      return;
    }
    setPaused(wanted);
    if (wanted) stopElapsed();
    else runElapsed();
  };

  // `pressedAt`: when the user pressed Stop (wall-clock milliseconds); the take ends there, however
  // long the stop takes to reach the core. The stop key's press the core knows itself.
  const stop = async (pressedAt) => {
    if (state() !== "recording" || stopping) return;
    stopping = true;
    stopElapsed();
    setState("finalizing");
    let summary;
    try {
      summary = await invokeCommand("finish_recording", Number.isFinite(pressedAt) ? { pressedAt } : {});
    } catch (e) {
      stopping = false;
      setState("recording");
      if (!paused() && !cutShort()) runElapsed();
      notify(translate("status.stopFailed", { error: errorText(e) }), "error");
      return;
    }
    props.onFinished?.(summary);
  };

  const cancel = async () => {
    const s = state();
    if (cancelled || starting || (s !== "select" && s !== "preparing" && s !== "countdown")) return;
    cancelled = true;
    stopCountdown();
    stopElapsed();
    await invokeCommand("cancel_record_flow", {}).catch(quietly("cancel_record_flow"));
    props.onCancel?.();
  };

  const togglePanel = () => {
    const large = !layoutFlags.panelLarge();
    layoutFlags.panelLarge.set(large);
    quiet("set_panel_size", { large });
  };

  onMount(() => {
    const onKey = (e) => {
      if (e.key === "Escape" && ["select", "preparing", "countdown"].includes(state())) {
        e.preventDefault();
        cancel();
      } else if (e.key === "Enter") {
        if (state() === "select") {
          e.preventDefault();
          confirm();
        } else if (state() === "countdown") e.preventDefault();
      }
    };
    const onResize = () => setPage({ w: innerWidth || 1, h: innerHeight || 1 });
    window.addEventListener("keydown", onKey);
    window.addEventListener("resize", onResize);
    let unlisten = null;
    let unlistenWarning = null;
    let gone = false;
    listenEvent("stop-hotkey", () => stop(null)).then((fn) => (gone ? fn() : (unlisten = fn)));
    listenEvent("recording-warning", onTakeWarning).then((fn) => (gone ? fn() : (unlistenWarning = fn)));
    onCleanup(() => {
      gone = true;
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("resize", onResize);
      unlisten?.();
      unlistenWarning?.();
      stopCountdown();
      stopElapsed();
      preview.disconnect();
    });
  });

  // The area can only exist for display targets.
  createEffect(() => isWindow() && untrack(area) && setArea(null));

  const bubble = () => {
    const a = fullFace() || !area() ? { x: 0, y: 0, ...page() } : area();
    const side = Math.max(44, a.h * 0.28);
    const inset = a.h * 0.035;
    return { left: `${a.x + a.w - inset - side}px`, top: `${a.y + a.h - inset - side}px`, width: `${side}px`, height: `${side}px` };
  };

  const SelectionFace = () => (
    <div
      class="region-face"
      classList={{ full: fullFace() }}
      style={{ cursor: preset() === "full" ? undefined : pointer() }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
    >
      <Show when={props.backdrop} fallback={<div class="region-backdrop waiting" />}>
        <img
          ref={picture}
          class="region-backdrop"
          src={props.backdrop}
          alt=""
          draggable={false}
          onLoad={(e) => setNatural({ w: e.currentTarget.naturalWidth, h: e.currentTarget.naturalHeight })}
        />
      </Show>
      <Show when={!fullFace() && area()}>
        <div class="region-shade" />
        <div class="region-area" style={{ left: `${area().x}px`, top: `${area().y}px`, width: `${area().w}px`, height: `${area().h}px` }}>
          <For each={[[-1, -1], [0, -1], [1, -1], [-1, 0], [1, 0], [-1, 1], [0, 1], [1, 1]]}>
            {([hx, hy]) => <span class="region-handle" style={{ left: `${((hx + 1) / 2) * 100}%`, top: `${((hy + 1) / 2) * 100}%` }} />}
          </For>
        </div>
        <div class="region-size-tag" style={{ left: `${Math.max(4, area().x)}px`, top: `${Math.max(4, area().y - 30)}px` }}>
          {physicalSize()}
        </div>
      </Show>
      <Show when={settings.recordCamera()}>
        <CameraBubble src={camera.picture()} starting={camera.starting()} style={bubble()} />
      </Show>
      <Show when={fullFace()}>
        <div class="region-hint centre">
          <Icon name={isWindow() ? "window" : "fullscreen"} size={22} />
          <span>{isWindow() ? translate("overlay.recordingWindow", { name: props.target?.label ?? "" }) : translate("overlay.recordingDisplay")}</span>
        </div>
      </Show>
      <Show when={!fullFace() && !area()}>
        <div class="region-hint centre">{translate("overlay.dragToFrame")}</div>
      </Show>
      <div class="region-hud" onPointerDown={(e) => e.stopPropagation()} onPointerMove={(e) => e.stopPropagation()}>
        <Show when={!isWindow()}>
          <span class="hud-label">{translate("overlay.area")}</span>
          <For each={AREA_PRESETS}>
            {(p) => (
              <button
                type="button"
                class="hud-chip"
                classList={{ on: preset() === p.id }}
                aria-pressed={String(preset() === p.id)}
                data-preset={p.id}
                data-tip={translate(p.tip)}
                onClick={() => choosePreset(p.id)}
              >
                {p.label.includes(".") ? translate(p.label) : p.label}
              </button>
            )}
          </For>
          <span class="hud-sep" />
        </Show>
        <AudioPicker class="hud-btn" chevron="chevronUp" level={() => levels().mic} />
        <CameraPicker class="hud-btn" chevron="chevronUp" />
        <DropDown
          class="options-picker"
          entries={optionsMenu(props)}
          trigger={(t) => (
            <button type="button" ref={t.ref} class="picker hud-btn" classList={{ on: t.open() }} data-tip={optionsTip(props.zoom)} aria-haspopup="menu" aria-expanded={String(t.open())} onClick={t.toggle}>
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
        <span class="hud-size">{isWindow() ? translate("overlay.window") : physicalSize()}</span>
        <button type="button" class="ibtn hud-cancel" aria-label={translate("common.cancel")} data-tip={translate("common.cancel")} data-kbd="Esc" onClick={cancel}>
          <Icon name="close" size={16} />
        </button>
        <button
          type="button"
          class="btn record hud-record"
          disabled={!canConfirm()}
          data-tip={canConfirm() ? translate("status.startRecording") : translate("status.frameAreaFirst")}
          data-kbd="Enter"
          onClick={confirm}
        >
          <span class="rec-dot" />
          {translate("overlay.recordShort")}
        </button>
      </div>
    </div>
  );

  const stateLabel = () =>
    ({ countdown: translate("status.getReady"), preparing: translate("overlay.preparing"), finalizing: translate("status.savingTake") })[state()] ??
    (cutShort() ? translate("overlay.cutShort") : paused() ? translate("overlay.paused") : translate("overlay.recordingNow"));

  const StopBar = () => (
    <div
      class="stopbar"
      classList={{ live: state() === "recording" && !cutShort(), cut: cutShort(), paused: paused(), large: layoutFlags.panelLarge() }}
    >
      <div class="stopbar-drag" onMouseDown={(e) => e.target.closest("button") || windowCall("start_dragging").catch(quietly("start_dragging"))}>
        <Show when={state() === "recording" && !cutShort()}>
          <span class="live-dot" />
        </Show>
        <span class="stopbar-state">{stateLabel()}</span>
        <span class="grow" />
        <button
          type="button"
          class="ibtn sm"
          aria-label={translate(layoutFlags.panelLarge() ? "overlay.smallerPanelAria" : "overlay.biggerPreviewAria")}
          data-tip={translate("overlay.resizeHint", { label: translate(layoutFlags.panelLarge() ? "overlay.smallerPanel" : "overlay.biggerPreview") })}
          onClick={togglePanel}
        >
          <Icon name={layoutFlags.panelLarge() ? "shrink" : "grow"} size={14} />
        </button>
        <span class="stopbar-grip" data-tip={translate("overlay.dragToMove")}>
          <Icon name="grip" size={14} />
        </span>
      </div>
      <div class="stopbar-preview" onDblClick={togglePanel}>
        <canvas ref={canvas} class="stopbar-canvas" />
        <Show when={state() === "countdown"}>
          <div class="countdown">
            <div class="countdown-ring" style={{ "--total": Math.max(1, settings.countdown()), "--left": countdownNum() }}>
              <span class="countdown-num">{countdownNum() > 0 ? countdownNum() : translate("overlay.go")}</span>
            </div>
            <div class="countdown-note">{preset() === "full" ? translate("record.hiddenNotice", { product: brand.productName }) : translate("overlay.recordingStarts")}</div>
          </div>
        </Show>
        <Show when={state() === "recording" && props.zoom > 1}>
          <div class="zoom-tag">
            <KeyCaps keys="Ctrl+Shift+Z" /> {translate("overlay.zoomTag", { amount: formatNumber(Number(props.zoom), 1) })}
          </div>
        </Show>
        <Show when={state() === "recording" && (settings.recordMic() || settings.recordSystem())}>
          <div class="stopbar-levels">
            <Show when={settings.recordMic()}>
              <span class="level" data-tip={translate("overlay.micLevel")}>
                <Icon name="mic" size={12} />
                <LevelMeter level={paused() ? 0 : levels().mic} />
              </span>
            </Show>
            <Show when={settings.recordSystem()}>
              <span class="level" data-tip={translate("overlay.systemLevel")}>
                <Icon name="volume" size={12} />
                <LevelMeter level={paused() ? 0 : levels().system} />
              </span>
            </Show>
          </div>
        </Show>
      </div>
      <div class="stopbar-controls">
        <Show when={state() === "recording"}>
          <button type="button" class="btn record stop-btn" aria-label={translate("record.stop")} data-tip={translate("overlay.stopTip")} data-kbd="Ctrl+Shift+X" onClick={(e) => stop(performance.timeOrigin + e.timeStamp)}>
            <span class="stop-square" aria-hidden="true" />
            {translate("overlay.stop")}
          </button>
          <span class="time-box">
            <span class="elapsed">{formatTime(elapsed())}</span>
            <span class="muted">
              <KeyCaps keys="Ctrl+Shift+X" /> {translate("overlay.stops")}
            </span>
          </span>
          <button
            type="button"
            class="btn pause-btn"
            classList={{ on: paused() }}
            disabled={cutShort()}
            aria-label={translate(paused() ? "status.resumeRecording" : "status.pauseRecording")}
            data-tip={translate(paused() ? "status.carryOnRecording" : "status.pauseTip")}
            onClick={togglePause}
          >
            <Icon name={paused() ? "play" : "pause"} size={13} />
            {translate(paused() ? "record.resume" : "record.pause")}
          </button>
        </Show>
        <Show when={state() === "finalizing"}>
          <span class="muted">{translate("overlay.finalizing")}</span>
        </Show>
        <Show when={state() === "preparing" || state() === "countdown"}>
          <button type="button" class="btn stopbar-cancel" disabled={state() === "preparing"} onClick={cancel}>
            {translate("common.cancel")}
          </button>
        </Show>
      </div>
    </div>
  );

  return (
    <div class="record-layer" data-state={state()}>
      <Show when={state() === "select"} fallback={<StopBar />}>
        <SelectionFace />
      </Show>
    </div>
  );
}
