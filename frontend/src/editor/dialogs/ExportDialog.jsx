// The export dialog: format, quick or advanced settings, the live size estimate and the GIF fit
// search, then the save dialog, the export with its progress and cancel, and the actions on the file.
import { For, Show, batch, createEffect, createSignal, on, onCleanup, onMount } from "solid-js";
import {
  translate, settings, layoutFlags, invokeCommand, listenEvent, saveDialog, revealInFolder, writeClipboardText,
  describeError, failureLine, isCancellation, notify, formatBytes, outputDuration, Icon, Segmented, Switch, Slider, Field,
  trapFocus, splitAt, localized, formatSeconds, reportQuietly, quietly,
} from "../../shared/index.js";
import {
  ESTIMATE_DELAY_MS, FPS_MAX, FPS_MIN, WIDTH_MIN, QUALITY_PRESETS, PLATFORMS, exportBaseName, loadFormatRecord,
  widthLimit, outputHeight, mp4Estimate, fitCandidates, pressedPlatform, ratioLabel, srtBeside, fileNameOf,
} from "./export-plan.js";
import { saveCaptionsFile } from "../stores/captions.js";
import "./export.css";

const RECORD_SETTING = { gif: "exportGif", mp4: "exportMp4" };
const FILTERS = {
  gif: () => [{ name: "GIF", extensions: ["gif"] }],
  mp4: () => [{ name: translate("export.mp4FilterName"), extensions: ["mp4"] }],
};

// The values the markup reads as they are; the rest it reads through the actions below.
const SHOWN = [
  "format", "dialogMode", "preset", "fps", "quality", "autoBitrate", "bitrateMbps", "codec", "includeAudio", "phase", "progress", "exportedPath",
  "result", "errorText", "clipboardNote", "sizeBudget", "fitting", "srtSaved", "codecs", "setSizeBudget", "setIncludeAudio",
];

/** The exported-file dialog's state and actions, apart from its markup. */
export function createExportState(props) {
  const v = exportValues();
  const s = Object.fromEntries(SHOWN.map((name) => [name, v[name]]));
  const estimates = addDerived(s, v, props);
  addSettingActions(s, v, props);
  addExportRun(s, v, props);
  addFileActions(s, v, props);
  s.dispose = estimates.dispose;
  return s;
}

/** The dialog's values with their own setters, the format's record applied. */
function exportValues() {
  const [format, setFormatSignal] = createSignal(settings.exportFormat() === "mp4" ? "mp4" : "gif");
  const [dialogMode, setDialogModeSignal] = createSignal(settings.exportAdvanced() ? "advanced" : "quick");
  const [preset, setPreset] = createSignal("readme");
  const [fps, setFps] = createSignal(15);
  const [width, setWidth] = createSignal(1000);
  const [quality, setQuality] = createSignal(80);
  const [autoBitrate, setAutoBitrate] = createSignal(true);
  const [bitrateMbps, setBitrateMbps] = createSignal(8);
  const [codec, setCodec] = createSignal("h264");
  const [includeAudio, setIncludeAudio] = createSignal(true);
  const [phase, setPhase] = createSignal("configure");
  const [progress, setProgress] = createSignal(0);
  const [gifEstimate, setGifEstimate] = createSignal(null);
  const [exportedPath, setExportedPath] = createSignal("");
  const [result, setResult] = createSignal(null);
  const [errorText, setErrorText] = createSignal("");
  const [clipboardNote, setClipboardNote] = createSignal("");
  const [sizeBudget, setSizeBudget] = createSignal("");
  const [fitting, setFitting] = createSignal(false);
  const [srtSaved, setSrtSaved] = createSignal("");
  const [codecs, setCodecs] = createSignal(null);

  const applyRecord = (fmt) => {
    const r = loadFormatRecord(fmt, settings[RECORD_SETTING[fmt]]());
    batch(() => {
      setPreset(r.preset);
      setFps(r.fps);
      setWidth(r.width);
      setQuality(r.quality);
      setAutoBitrate(r.autoBitrate);
      setBitrateMbps(r.bitrateMbps);
      setCodec(r.codec);
    });
  };
  applyRecord(format());

  const v = { format, setFormatSignal, dialogMode, setDialogModeSignal, preset, setPreset, fps, setFps, width, setWidth, quality, setQuality, autoBitrate, setAutoBitrate, bitrateMbps, setBitrateMbps, codec, setCodec, includeAudio, setIncludeAudio, phase, setPhase, progress, setProgress, gifEstimate, setGifEstimate, exportedPath, setExportedPath, result, setResult, errorText, setErrorText, clipboardNote, setClipboardNote, sizeBudget, setSizeBudget, fitting, setFitting, srtSaved, setSrtSaved, codecs, setCodecs, applyRecord };
  return v;
}

/** The values worked out from the chosen ones, the record kept, the codecs and the GIF estimate. */
function addDerived(s, v, props) {
  const { format, fps, width, quality, autoBitrate, bitrateMbps, codec, includeAudio, codecs, preset, gifEstimate, setFps, setCodec, setCodecs, setGifEstimate } = v;
  s.outputSeconds = () => outputDuration(props.duration ?? 0, props.trim ?? null, props.speed ?? [], props.cuts ?? []);
  s.widthLimit = () => widthLimit(props.srcWidth ?? 0);
  // The width exported, shown and estimated: the one chosen, lowered to the limit of the current
  // picture. The choice itself is kept, so a narrow crop does not shrink later exports.
  s.width = () => Math.min(width(), s.widthLimit());
  s.fpsMax = () => FPS_MAX[format()];
  s.height = () => outputHeight(s.width(), props.aspect);
  // Click sounds alone make a sound track too: the core leaves it out when the take has no click.
  s.hasSound = () => !!props.hasAudio || !!props.clickSound;
  s.withAudio = () => format() === "mp4" && includeAudio() && s.hasSound();
  s.hevcAvailable = () => !!codecs()?.hevc;
  s.platform = () => pressedPlatform(props.aspect ?? 16 / 9);
  s.vertical = () => Math.abs((props.aspect ?? 0) - 9 / 16) < 0.02;
  /** Bytes, -1 when unavailable, null while estimating. */
  s.estimate = () => {
    if (format() === "gif") return gifEstimate();
    return mp4Estimate({
      width: s.width(), fps: fps(), quality: quality(), autoBitrate: autoBitrate(), bitrateMbps: bitrateMbps(),
      aspect: props.aspect, seconds: s.outputSeconds(), withAudio: s.withAudio(),
    });
  };

  // Every change of the seven values is kept in the record of the current format.
  createEffect(
    on([preset, fps, width, quality, autoBitrate, bitrateMbps, codec], ([p, f, w, q, a, b, k]) => {
      settings[RECORD_SETTING[format()]].set({ preset: p, fps: f, width: w, quality: q, autoBitrate: a, bitrateMbps: b, codec: k });
    }, { defer: true }),
  );
  createEffect(() => {
    if (fps() > s.fpsMax()) setFps(s.fpsMax());
  });
  createEffect(() => {
    if (codecs() && !codecs().hevc && codec() === "hevc") setCodec("h264");
  });

  invokeCommand("mp4_codecs", {}).then(
    (answer) => setCodecs({ h264: answer?.h264 !== false, hevc: !!answer?.hevc }),
    () => setCodecs({ h264: true, hevc: false }),
  );

  // The GIF estimate: 350 ms after the last change; answers to older requests are dropped.
  let estimateTimer = null;
  let estimateRequest = 0;
  createEffect(
    on([format, fps, s.width, quality], ([fmt, f, w, q]) => {
      clearTimeout(estimateTimer);
      estimateRequest++;
      setGifEstimate(null);
      if (fmt !== "gif") return;
      estimateTimer = setTimeout(() => {
        const mine = ++estimateRequest;
        invokeCommand("estimate_gif", { fps: f, width: w, quality: q }).then(
          (bytes) => mine === estimateRequest && setGifEstimate(Math.max(1, Math.round(Number(bytes) || 0))),
          () => mine === estimateRequest && setGifEstimate(-1),
        );
      }, ESTIMATE_DELAY_MS);
    }),
  );

  return { dispose: () => clearTimeout(estimateTimer) };
}

/** Choosing the format, the mode, a preset, a platform and single values, and the GIF size fit. */
function addSettingActions(s, v, props) {
  const { format, fps, quality, sizeBudget, fitting, setFormatSignal, applyRecord, setDialogModeSignal, setPreset, setFps, setWidth, setQuality, setAutoBitrate, setBitrateMbps, setCodec, setFitting } = v;
  s.setFormat = (fmt) => {
    if (fmt === format()) return;
    batch(() => {
      setFormatSignal(fmt);
      applyRecord(fmt);
    });
  };
  s.setDialogMode = (mode) => {
    setDialogModeSignal(mode);
    settings.exportAdvanced.set(mode === "advanced");
  };
  s.choosePreset = (id) => {
    if (id === "custom") {
      setPreset("custom");
      s.setDialogMode("advanced");
      return;
    }
    const values = QUALITY_PRESETS[id][format()];
    batch(() => {
      setPreset(id);
      setFps(Math.min(values.fps, s.fpsMax()));
      setWidth(values.width);
      setQuality(values.quality);
      setAutoBitrate(true);
    });
  };
  const custom = (set) => (v) => {
    batch(() => {
      set(v);
      setPreset("custom");
    });
  };
  s.setFps = custom(setFps);
  s.setWidth = custom(setWidth);
  s.setQuality = custom(setQuality);
  s.setBitrateMbps = custom(setBitrateMbps);
  s.setAutoBitrate = custom(setAutoBitrate);
  s.setCodec = (k) => setCodec(k === "hevc" && s.hevcAvailable() ? "hevc" : "h264");

  s.choosePlatform = async (id) => {
    const p = PLATFORMS.find((x) => x.id === id);
    if (!p) return;
    batch(() => {
      setPreset("custom");
      setFps(Math.min(p.fps, s.fpsMax()));
      setQuality(p.quality);
      setAutoBitrate(true);
    });
    if (p.safeArea) layoutFlags.safeArea.set(true);
    try {
      await invokeCommand("set_canvas_aspect", { aspect: p.aspect });
    } catch (e) {
      if (!isCancellation(e)) notify(describeError(e, translate), "error");
      return;
    }
    // The stage and the size line take the new shape from the frame the core renders next.
    await props.onCanvasChange?.();
  };

  s.fit = async () => {
    const budget = Number(sizeBudget());
    if (!Number.isFinite(budget) || budget <= 0 || format() !== "gif" || fitting()) return;
    setFitting(true);
    try {
      const target = budget * 1024 * 1024;
      const rate = fps();
      for (const pair of fitCandidates(s.width(), quality())) {
        let bytes;
        try {
          bytes = Number(await invokeCommand("estimate_gif", { fps: rate, ...pair }));
        } catch (e) {
          reportQuietly("estimate_gif", e);
          bytes = Infinity;
        }
        if (bytes > 0 && bytes <= target) {
          batch(() => {
            setWidth(pair.width);
            setQuality(pair.quality);
            setPreset("custom");
          });
          notify(translate("status.exportFitted", { size: formatBytes(bytes), width: pair.width }), "success");
          return;
        }
      }
      notify(translate("status.exportSizeUnreachable"), "error");
    } finally {
      setFitting(false);
    }
  };

}

/** The export itself: the save dialog, the progress, the answer or the failure. */
function addExportRun(s, v, props) {
  const { format, fps, quality, codec, autoBitrate, bitrateMbps, setPhase, setProgress, setErrorText, setClipboardNote, setSrtSaved, setResult, setExportedPath } = v;
  let running = false;
  s.startExport = async () => {
    if (running) return;
    running = true;
    const fmt = format();
    const FORMAT = fmt.toUpperCase();
    let unlisten = null;
    try {
      setPhase("starting");
      let path;
      try {
        path = await saveDialog({ defaultPath: `${exportBaseName(props.name)}.${fmt}`, filters: FILTERS[fmt]() });
      } catch (e) {
        failed(e, FORMAT);
        return;
      }
      if (!path) {
        setPhase("configure");
        return;
      }
      batch(() => {
        setPhase("exporting");
        setProgress(0);
        setErrorText("");
        setClipboardNote("");
        setSrtSaved("");
        setResult(null);
      });
      props.onStatus?.(localized("status.exportingFormat", { format: FORMAT }));
      try {
        unlisten = await listenEvent("export-progress", (p) => {
          const total = Number(p?.total) || 0;
          setProgress(total > 0 ? Math.min(1, (Number(p?.done) || 0) / total) : 0);
        });
        const answer =
          fmt === "gif"
            ? await invokeCommand("export_gif", { path, fps: fps(), width: s.width(), quality: quality() })
            : await invokeCommand("export_mp4", {
                path, fps: fps(), width: s.width(), quality: quality(), audio: s.withAudio(),
                codec: s.hevcAvailable() ? codec() : "h264", bitrateMbps: autoBitrate() ? null : bitrateMbps(),
              });
        batch(() => {
          setResult(answer && typeof answer === "object" ? answer : null);
          setExportedPath(path);
          setPhase("done");
        });
        props.onExported?.();
        props.onStatus?.(localized("status.exportedToPath", { path }));
        notify(translate("status.exported", { format: FORMAT }), "success");
      } catch (e) {
        failed(e, FORMAT);
      }
    } finally {
      unlisten?.();
      running = false;
    }
  };
  const failed = (e, FORMAT) => {
    if (isCancellation(e)) {
      props.onStatus?.(localized("status.exportCancelled"));
      setPhase("configure");
      return;
    }
    const text = describeError(e, translate);
    const line = failureLine(e, translate, "status.exportFailed");
    props.onStatus?.(line);
    notify(line, "error");
    batch(() => {
      setErrorText(text);
      setPhase("error");
    });
  };
}

/** What the done phase offers: copying the file or its path, showing it, the captions beside it. */
function addFileActions(s, v, props) {
  const { format, phase, exportedPath, setPhase, setClipboardNote, setSrtSaved } = v;
  s.cancelExport = () => invokeCommand("cancel_export", {}).catch(quietly("cancel_export"));
  s.backToSettings = () => setPhase("configure");

  s.copyFile = async () => {
    try {
      await invokeCommand("copy_export_to_clipboard", { path: exportedPath() });
      setClipboardNote(translate(format() === "gif" ? "status.copiedRich" : "status.copiedAsFile"));
      notify(translate("status.copiedClipboard"), "success");
    } catch (e) {
      const text = translate("status.copyFailed", { error: e instanceof Error ? e.message : String(e) });
      setClipboardNote(text);
      notify(text, "error");
    }
  };
  s.copyPath = async () => {
    try {
      await writeClipboardText(exportedPath());
      setClipboardNote(translate("status.pathCopied"));
    } catch (e) {
      reportQuietly("copying the exported path", e);
      setClipboardNote(translate("status.pathCopyFailed"));
    }
  };
  s.show = () => revealInFolder(exportedPath()).catch(quietly("reveal_item_in_dir"));
  // The captions beside the video go through the save dialog, proposed at the video's name, so a
  // file already there is never replaced without the dialog asking first.
  s.saveSrt = async () => {
    const path = await saveCaptionsFile(srtBeside(exportedPath()), props.onStatus);
    if (path) setSrtSaved(fileNameOf(path));
  };

  s.escape = () => {
    if (phase() === "exporting") s.cancelExport();
    else if (phase() !== "starting") props.onClose?.();
  };
}

function PhaseHeading(props) {
  let el;
  onMount(() => el.focus());
  return (
    <h2 ref={el} tabindex="-1" class="export-heading">
      {props.children}
    </h2>
  );
}

function Ring(props) {
  const r = 34;
  const length = 2 * Math.PI * r;
  return (
    <div class="export-ring" classList={{ done: !!props.done }} role={props.label ? "progressbar" : undefined} aria-label={props.label}
      aria-valuemin={props.label ? 0 : undefined} aria-valuemax={props.label ? 100 : undefined} aria-valuenow={props.label ? Math.round(props.value * 100) : undefined}>
      <svg viewBox="0 0 80 80" aria-hidden="true">
        <circle class="ring-track" cx="40" cy="40" r={r} />
        <circle class="ring-bar" cx="40" cy="40" r={r} stroke-dasharray={String(length)} stroke-dashoffset={String(length * (1 - (props.done ? 1 : props.value)))} />
      </svg>
      <span class="ring-label">
        <Show when={!props.done} fallback={<Icon name="check" size={26} />}>
          {`${Math.round(props.value * 100)}%`}
        </Show>
      </span>
    </div>
  );
}

function SliderRow(props) {
  return (
    <Field label={props.label} hint={props.hint} stack>
      <Slider min={props.min} max={props.max} step={props.step} value={props.value} label={props.label} format={props.format} onInput={props.onInput} />
    </Field>
  );
}

function AudioLine(props) {
  const s = props.s;
  return (
    <Show when={props.hasAudio}>
      <Show when={s.format() === "mp4"} fallback={<p class="muted export-note">{translate("export.gifSilent")}</p>}>
        <div class="export-row">
          <div class="grow">
            <div>{translate("export.includeAudio")}</div>
            <div class="muted sm">{translate("export.includeAudioHint")}</div>
          </div>
          <Switch label={translate("export.includeAudio")} checked={s.includeAudio()} onChange={(v) => s.setIncludeAudio(v)} />
        </div>
      </Show>
    </Show>
  );
}

function QuickControls(props) {
  const s = props.s;
  return (
    <>
      <div class="export-platforms" role="group" aria-label={translate("export.platformAria")}>
        <For each={PLATFORMS}>
          {(p) => (
            <button type="button" class="export-choice" aria-pressed={String(s.platform() === p.id)} onClick={() => s.choosePlatform(p.id)}>
              <span class="choice-label">{translate(p.label)}</span>
              <span class="choice-sub">{p.ratio === null ? translate("export.platOriginalSub") : ratioLabel(p.ratio)}</span>
            </button>
          )}
        </For>
      </div>
      <div class="export-presets">
        <For each={["readme", "hq", "custom"]}>
          {(id) => (
            <button type="button" class="export-choice" aria-pressed={String(s.preset() === id)} onClick={() => s.choosePreset(id)}>
              <span class="choice-label">{translate(id === "custom" ? "export.presetCustom" : QUALITY_PRESETS[id].label)}</span>
              <span class="choice-sub">
                {id === "custom" ? translate("export.tuneEvery") : `${QUALITY_PRESETS[id][s.format()].fps} fps · ${Math.min(QUALITY_PRESETS[id][s.format()].width, s.widthLimit())}px`}
              </span>
            </button>
          )}
        </For>
      </div>
      <AudioLine s={s} hasAudio={s.hasSound()} />
    </>
  );
}

function FitRow(props) {
  const s = props.s;
  const [before, after] = splitAt(translate("export.fitUnder"), "{size}");
  const budgetOk = () => Number(s.sizeBudget()) > 0;
  return (
    <div class="export-row export-fit">
      <span>{before}</span>
      <span class="fit-field">
        <input type="number" min="0.2" step="0.5" aria-label={translate("export.sizeBudgetAria")} value={s.sizeBudget()} onInput={(e) => s.setSizeBudget(e.currentTarget.value)} />
        <span class="muted">MB</span>
      </span>
      <span class="grow">{after}</span>
      <button type="button" class="btn sm" data-tip={translate("export.fitTip")} disabled={s.fitting() || !budgetOk()} onClick={() => s.fit()}>
        {s.fitting() ? translate("export.fitting") : translate("timeline.fit")}
      </button>
    </div>
  );
}

function AdvancedControls(props) {
  const s = props.s;
  return (
    <>
      <Show when={s.format() === "mp4"}>
        <Field label={translate("export.codec")} hint={translate("export.codecHint")} stack>
          <div class="export-codecs" role="radiogroup" aria-label={translate("export.codec")}>
            <button type="button" role="radio" class="export-choice" aria-checked={String(s.codec() === "h264")} onClick={() => s.setCodec("h264")}>
              {translate("export.codecH264")}
            </button>
            <button type="button" role="radio" class="export-choice" aria-checked={String(s.codec() === "hevc")} disabled={!s.hevcAvailable()} onClick={() => s.setCodec("hevc")}>
              {translate("export.codecHevc")}
            </button>
          </div>
          <Show when={s.codecs() && !s.hevcAvailable()}>
            <p class="muted sm export-note">{translate("export.codecHevcMissing")}</p>
          </Show>
        </Field>
      </Show>
      <SliderRow label={translate("export.fps")} min={FPS_MIN} max={s.fpsMax()} step={1} value={s.fps()} format={(v) => `${v} fps`} onInput={s.setFps} />
      <SliderRow label={translate("export.maxWidth")} min={WIDTH_MIN} max={s.widthLimit()} step={20} value={s.width()} format={(v) => `${v}px`} onInput={s.setWidth} />
      <Show
        when={s.format() === "mp4"}
        fallback={<SliderRow label={translate("export.quality")} min={40} max={100} step={1} value={s.quality()} format={(v) => String(v)} onInput={s.setQuality} />}
      >
        <Field label={translate("export.rateMode")} hint={translate("export.rateModeHint")} stack>
          <Segmented
            options={[
              { value: true, label: translate("export.rateAuto") },
              { value: false, label: translate("export.rateManual") },
            ]}
            value={s.autoBitrate()}
            onChange={(v) => s.setAutoBitrate(v)}
          />
        </Field>
        <Show
          when={s.autoBitrate()}
          fallback={<SliderRow label={translate("export.bitrate")} hint={translate("export.bitrateHint")} min={1} max={50} step={1} value={s.bitrateMbps()} format={(v) => `${v} Mbps`} onInput={s.setBitrateMbps} />}
        >
          <SliderRow label={translate("export.quality")} min={40} max={100} step={1} value={s.quality()} format={(v) => String(v)} onInput={s.setQuality} />
        </Show>
      </Show>
      <AudioLine s={s} hasAudio={s.hasSound()} />
      <Show when={s.format() === "gif"}>
        <FitRow s={s} />
      </Show>
    </>
  );
}

function Configure(props) {
  const s = props.s;
  const estimateText = () => {
    const e = s.estimate();
    if (e === null) return translate("export.estimating");
    if (e < 0) return translate("export.unavailable");
    return translate("export.estimateValue", { size: formatBytes(e) });
  };
  const FORMAT = () => s.format().toUpperCase();
  return (
    <>
      <div class="dialog-head">
        <div class="grow">
          <PhaseHeading>{translate("export.title")}</PhaseHeading>
          <p class="muted">{translate("export.bakedNote")}</p>
        </div>
        <button type="button" class="ibtn" aria-label={translate("common.close")} data-tip={translate("common.close")} onClick={() => props.onClose?.()}>
          <Icon name="close" size={16} />
        </button>
      </div>
      <div class="export-formats">
        <For each={["gif", "mp4"]}>
          {(fmt) => (
            <button type="button" class="export-format" aria-pressed={String(s.format() === fmt)} onClick={() => s.setFormat(fmt)}>
              <span class="format-name">{translate(`export.${fmt}`)}</span>
              <span class="muted sm">{translate(fmt === "gif" ? "export.gifNote" : "export.mp4Note")}</span>
            </button>
          )}
        </For>
      </div>
      <div role="group" aria-label={translate("export.modeAria")}>
        <Segmented
          full
          options={[
            { value: "quick", label: translate("export.modeQuick") },
            { value: "advanced", label: translate("export.modeAdvanced") },
          ]}
          value={s.dialogMode()}
          onChange={(v) => s.setDialogMode(v)}
        />
      </div>
      <div class="export-controls">
        <Show when={s.dialogMode() === "advanced"} fallback={<QuickControls s={s} hasAudio={s.hasSound()} />}>
          <AdvancedControls s={s} hasAudio={s.hasSound()} />
        </Show>
      </div>
      <dl class="export-summary">
        <div>
          <dt>{translate("export.estimatedSize")}</dt>
          <dd class="export-estimate">{estimateText()}</dd>
        </div>
        <div>
          <dt>{translate("export.output")}</dt>
          <dd class="export-output">{`${s.width()} × ${s.height()} · ${formatSeconds(s.outputSeconds())}`}</dd>
        </div>
      </dl>
      <Show when={s.vertical()}>
        <p class="muted sm export-note export-safe">
          {translate("export.safeAreaNote") + (props.hasCaptions ? ` ${translate("export.safeAreaCaptions")}` : "")}
        </p>
      </Show>
      <div class="dialog-actions">
        <button type="button" class="btn quiet" onClick={() => props.onClose?.()}>
          {translate("common.cancel")}
        </button>
        <button type="button" class="btn record export-go" onClick={() => s.startExport()}>
          {translate("export.exportFormat", { format: FORMAT() })}
        </button>
      </div>
    </>
  );
}

function Done(props) {
  const s = props.s;
  const FORMAT = () => s.format().toUpperCase();
  const produced = () => {
    const r = s.result();
    if (!r) return "";
    return translate("export.produced", {
      codec: String(r.codec ?? "").toUpperCase(),
      size: formatBytes(r.bytes),
      sound: translate(r.audio ? "export.producedAudio" : "export.producedSilent"),
    });
  };
  const hint = () => s.clipboardNote() || translate(s.format() === "gif" ? "export.copyGifHint" : "export.copyMp4Hint");
  return (
    <div class="export-phase">
      <Ring done value={1} />
      <PhaseHeading>{translate("export.ready", { format: FORMAT() })}</PhaseHeading>
      <p class="export-path" data-tip={s.exportedPath()} title={s.exportedPath()}>
        {s.exportedPath()}
      </p>
      <Show when={s.result()}>
        <p class="muted export-produced">{produced()}</p>
      </Show>
      <div class="export-actions">
        <button type="button" class="btn" onClick={() => s.copyFile()}>
          <Icon name="copy" size={14} />
          {translate("export.copyFile")}
        </button>
        <button type="button" class="btn" onClick={() => s.copyPath()}>
          {translate("export.copyPath")}
        </button>
        <button type="button" class="btn" onClick={() => s.show()}>
          <Icon name="folder" size={14} />
          {translate("export.show")}
        </button>
      </div>
      <Show when={props.hasCaptions}>
        <button type="button" class="btn export-srt" disabled={!!s.srtSaved()} onClick={() => s.saveSrt()}>
          <Show when={s.srtSaved()} fallback={translate("export.saveSrtBeside")}>
            <Icon name="check" size={14} />
            {translate("export.savedSrt", { name: s.srtSaved() })}
          </Show>
        </button>
      </Show>
      <p class="muted sm export-hint" role="status">
        {hint()}
      </p>
      <div class="dialog-actions">
        <button type="button" class="btn record" onClick={() => props.onClose?.()}>
          {translate("common.done")}
        </button>
      </div>
    </div>
  );
}

export function ExportDialog(props) {
  const s = createExportState(props);
  let el;
  onMount(() => {
    const release = trapFocus(el, { label: translate("export.title"), onClose: () => s.escape() });
    onCleanup(release);
  });
  onCleanup(() => s.dispose());
  const FORMAT = () => s.format().toUpperCase();
  const onBackdrop = (e) => {
    if (e.target === e.currentTarget && s.phase() !== "starting" && s.phase() !== "exporting") props.onClose?.();
  };
  return (
    <div class="modal-backdrop export-layer" onPointerDown={onBackdrop}>
      <div ref={el} class="dialog export-dialog" data-phase={s.phase()}>
        <Show when={s.phase() === "configure"}>
          <Configure s={s} hasAudio={s.hasSound()} hasCaptions={props.hasCaptions} onClose={props.onClose} />
        </Show>
        <Show when={s.phase() === "starting"}>
          <div class="export-phase">
            <PhaseHeading>{translate("export.chooseWhere")}</PhaseHeading>
            <p class="muted">{translate("export.pickFolderName", { format: FORMAT() })}</p>
          </div>
        </Show>
        <Show when={s.phase() === "exporting"}>
          <div class="export-phase">
            <Ring value={s.progress()} label={translate("export.progressAria")} />
            <PhaseHeading>{translate("export.exportingTitle", { format: FORMAT() })}</PhaseHeading>
            <p class="muted">{translate("export.renderingNote")}</p>
            <button type="button" class="btn" onClick={() => s.cancelExport()}>
              {translate("export.cancelExport")}
            </button>
          </div>
        </Show>
        <Show when={s.phase() === "error"}>
          <div class="export-phase">
            <PhaseHeading>{translate("export.failedTitle")}</PhaseHeading>
            <p class="export-error">{s.errorText()}</p>
            <div class="dialog-actions">
              <button type="button" class="btn quiet" onClick={() => s.backToSettings()}>
                {translate("export.backToSettings")}
              </button>
              <button type="button" class="btn record" onClick={() => s.startExport()}>
                {translate("common.retry")}
              </button>
            </div>
          </div>
        </Show>
        <Show when={s.phase() === "done"}>
          <Done s={s} hasCaptions={props.hasCaptions} onClose={props.onClose} />
        </Show>
      </div>
    </div>
  );
}
