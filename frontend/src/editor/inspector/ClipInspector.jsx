// The Clip tab: a search over its sections, then the frame and backdrop, crop, zoom, pacing, audio,
// captions, pointer, camera, overlays and the clip's facts. Every control calls one editor member.
import { For, Show, createMemo, createSignal, onCleanup } from "solid-js";
import {
  translate, Icon, Segmented, Switch, Slider, Section, Field, sectionSearch, setSectionSearch, colorToHex, formatNumber, formatSeconds, formatTimes,
} from "../../shared/index.js";
import { useEditor } from "../context.js";
import { BG_SWATCHES } from "../clip.js";
import { CaptionsSection } from "./CaptionsPanel.jsx";
import { lockLabel } from "../crop/crop.js";
import { FRAME_LOOKS, CROP_CHIPS, currentFramePreset, currentCropChip, backdropLook, smoothingText, sectionBadges } from "./clip-sections.js";
import { ownFrameValue } from "../own-frame.js";

const percent = (v) => `${Math.round(v * 100)}%`;
const percentTenth = (v) => `${formatNumber(v * 100, 1)}%`;
const times = (v) => formatTimes(v);
const rgbHex = (c) => colorToHex({ r: c?.[0] ?? 0, g: c?.[1] ?? 0, b: c?.[2] ?? 0 });

function Badge(props) {
  return (
    <Show when={props.text}>
      <span class="sect-badge">{props.text}</span>
    </Show>
  );
}

function Note(props) {
  return <p class="ann-note">{props.children}</p>;
}

function SwitchField(props) {
  return (
    <Field label={props.label} hint={props.hint}>
      <Switch checked={props.checked} label={props.label} disabled={props.disabled} onChange={() => props.onChange()} />
    </Field>
  );
}

function SearchBox() {
  let input;
  const clear = () => {
    setSectionSearch("");
    if (input) input.value = "";
  };
  return (
    <div class="clip-search">
      <Icon name="search" size={14} />
      <input
        ref={input}
        type="search"
        class="clip-search-input"
        placeholder={translate("inspector.searchSettings")}
        aria-label={translate("inspector.searchClip")}
        spellcheck={false}
        onInput={(e) => setSectionSearch(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape" && e.currentTarget.value) {
            e.preventDefault();
            e.stopPropagation();
            clear();
          }
        }}
      />
      <Show when={sectionSearch()}>
        <button type="button" class="clip-search-clear" aria-label={translate("inspector.clearSearch")} data-tip={translate("inspector.clearSearch")} onClick={clear}>
          <Icon name="close" size={12} />
        </button>
      </Show>
    </div>
  );
}

function FrameSection(props) {
  const { clip, take } = useEditor();
  const current = () => currentFramePreset(take.frameInfo(), take.framePreset());
  const f = () => take.frameInfo();
  const picture = () => f()?.bg_kind === "image";
  const named = () => !!take.bgPreset();
  const custom = () => !named() && !picture() && !!f();
  const gradient = () => f()?.bg_kind === "gradient";
  const sendCustom = (patch) => {
    const from = patch.from ?? rgbHex(f()?.bg_from);
    const to = patch.to !== undefined ? patch.to : gradient() ? rgbHex(f()?.bg_to) : null;
    clip.applyBackgroundCustom(from, to, patch.angle ?? f()?.bg_angle ?? 0);
  };
  return (
    <Section id="clip-frame" title={translate("inspector.frame")} icon="frame" keywords={[translate("inspector.kwFrame")]} defaultOpen={false} aside={<Badge text={props.badges["clip-frame"]} />}>
      <div class="frame-cards" role="group" aria-label={translate("inspector.frame")}>
        <For each={FRAME_LOOKS}>
          {(look) => (
            <button
              type="button"
              class="frame-card"
              aria-pressed={String(current() === look.id)}
              data-tip={translate(look.tip)}
              style={{ "--card-backdrop": backdropLook(take.bgPreset(), f()) }}
              onClick={() => clip.applyFramePreset(look.id)}
            >
              <span class="frame-mini" classList={{ [look.id]: true }}>
                <i />
              </span>
              <span>{translate(look.label)}</span>
            </button>
          )}
        </For>
      </div>
      <Show when={f()}>
        <Field label={translate("inspector.padding")}>
          <Slider min={0} max={0.2} step={0.005} value={f().padding} label={translate("inspector.padding")} format={percent} onInput={(v) => clip.applyFrameStyle({ padding: v })} />
        </Field>
        <Field label={translate("inspector.corners")}>
          <Slider min={0} max={0.08} step={0.002} value={f().corner_radius} label={translate("inspector.cornerRadius")} format={percentTenth} onInput={(v) => clip.applyFrameStyle({ radius: v })} />
        </Field>
        <Field label={translate("inspector.shadow")}>
          <Slider min={0} max={1} step={0.05} value={f().shadow} label={translate("inspector.shadowStrength")} format={percent} disabled={f().padding <= 0} onInput={(v) => clip.applyFrameStyle({ shadow: v })} />
        </Field>
        <Field label={translate("inspector.shadowBlur")}>
          <Slider
            min={0.005}
            max={0.1}
            step={0.005}
            value={f().shadow_blur}
            label={translate("inspector.shadowBlur")}
            format={percent}
            disabled={f().padding <= 0 || f().shadow <= 0}
            onInput={(v) => clip.applyFrameStyle({ shadowBlur: v })}
          />
        </Field>
      </Show>
      <Show when={take.framePreset() !== "none"}>
        <Field label={translate("inspector.backdrop")} stack>
          <div class="backdrop-swatches" role="group" aria-label={translate("inspector.backdrop")}>
            <For each={BG_SWATCHES}>
              {(s) => (
                <button
                  type="button"
                  class="backdrop-swatch"
                  style={{ background: s.preview }}
                  aria-label={translate("inspector.backdropSwatch", { name: translate(s.label) })}
                  data-tip={translate(s.label)}
                  aria-pressed={String(take.bgPreset() === s.name)}
                  onClick={() => clip.applyBackground(s.name)}
                />
              )}
            </For>
            <button
              type="button"
              class="backdrop-swatch custom"
              aria-label={translate("inspector.customBackdrop")}
              data-tip={translate("inspector.customBackdropTip")}
              aria-pressed={String(custom())}
              onClick={() => {
                if (f() && (named() || picture())) sendCustom({});
              }}
            />
            <button
              type="button"
              class="backdrop-swatch picture"
              aria-label={translate("inspector.pictureBackdrop")}
              data-tip={translate("inspector.pictureBackdropTip")}
              aria-pressed={String(picture())}
              onClick={() => clip.chooseBackdropPicture()}
            >
              <Icon name="image" size={13} />
            </button>
          </div>
        </Field>
        <Show when={picture()}>
          <div class="backdrop-picture">
            <Icon name="image" size={14} />
            <span class="backdrop-picture-name" data-tip={f().bg_image ?? ""}>
              {String(f().bg_image ?? "").split(/[\\/]/).pop() || translate("inspector.picture")}
            </span>
            <button type="button" class="btn sm" onClick={() => clip.chooseBackdropPicture()}>
              {translate("inspector.change")}
            </button>
          </div>
        </Show>
        <Show when={custom()}>
          <Segmented
            full
            options={[
              { value: "solid", label: translate("inspector.solid") },
              { value: "gradient", label: translate("inspector.gradient") },
            ]}
            value={gradient() ? "gradient" : "solid"}
            onChange={(v) => sendCustom({ to: v === "gradient" ? rgbHex(f().bg_to ?? f().bg_from) : null })}
          />
          <Field label={translate(gradient() ? "inspector.startColor" : "inspector.color")}>
            <input type="color" class="color-well" aria-label={translate("inspector.backdropColor")} value={rgbHex(f().bg_from)} onInput={(e) => sendCustom({ from: e.currentTarget.value })} />
          </Field>
          <Show when={gradient()}>
            <Field label={translate("inspector.endColor")}>
              <input type="color" class="color-well" aria-label={translate("inspector.backdropEndColor")} value={rgbHex(f().bg_to)} onInput={(e) => sendCustom({ to: e.currentTarget.value })} />
            </Field>
            <Field label={translate("inspector.gradientAngle")}>
              <Slider min={0} max={360} step={5} value={f().bg_angle ?? 0} label={translate("inspector.gradientAngle")} format={(v) => `${Math.round(v)}°`} onInput={(v) => sendCustom({ angle: v })} />
            </Field>
          </Show>
        </Show>
      </Show>
    </Section>
  );
}

function CropSection(props) {
  const { crop, take } = useEditor();
  const current = () => currentCropChip(take.crop(), crop.centeredCrop);
  return (
    <Section id="clip-crop" title={translate("tools.crop")} icon="crop" keywords={[translate("inspector.kwCrop")]} defaultOpen={false} aside={<Badge text={props.badges["clip-crop"]} />}>
      <div class="crop-chips" role="group" aria-label={translate("tools.crop")}>
        <For each={CROP_CHIPS}>
          {(chip) => (
            <button
              type="button"
              class="ann-toggle"
              classList={{ on: current() === chip.id }}
              aria-pressed={String(current() === chip.id)}
              onClick={() => crop.cropTo(chip.ratio ? crop.centeredCrop(chip.ratio) : null)}
            >
              {lockLabel(chip)}
            </button>
          )}
        </For>
      </div>
      <button type="button" class="btn sm" data-tip={translate("inspector.cropTip")} onClick={() => crop.beginCropEdit()}>
        <Icon name="crop" size={13} />
        {translate("inspector.adjustOnCanvas")}
      </button>
      <Note>
        {take.crop()
          ? translate("inspector.cropShowing", { w: Math.round(take.crop().w * 100), h: Math.round(take.crop().h * 100) })
          : translate("inspector.cropNote")}
      </Note>
    </Section>
  );
}

function ZoomSection(props) {
  const { clip, playback, take } = useEditor();
  return (
    <Section id="clip-zoom" title={translate("tools.zoom")} icon="zoomIn" keywords={[translate("inspector.kwZoom")]} defaultOpen={false} aside={<Badge text={props.badges["clip-zoom"]} />}>
      <Field label={translate("inspector.autoZoomStrength")}>
        <Slider min={1.2} max={3} step={0.1} value={take.zoomStrength()} label={translate("inspector.autoZoomStrength")} format={times} onInput={(v) => take.setZoomStrength(v)} />
      </Field>
      <div class="ann-buttons">
        <button type="button" class="btn sm" data-tip={translate("inspector.autoZoomsTip")} onClick={() => clip.planZoomAuto()}>
          <Icon name="sparkle" size={13} />
          {translate("inspector.autoZooms")}
        </button>
        <button type="button" class="btn sm" data-tip={translate("inspector.zoomHereTip")} onClick={() => clip.addZoomAt(playback.playhead())}>
          <Icon name="zoomIn" size={13} />
          {translate("menu.zoomHere")}
        </button>
      </div>
      <SwitchField label={translate("inspector.motionBlur")} hint={translate("inspector.motionBlurHint")} checked={take.motionBlur()} onChange={() => clip.toggleMotionBlur()} />
      <SwitchField label={translate("inspector.spotlight")} hint={translate("inspector.spotlightHint")} checked={take.spotlight()} onChange={() => clip.toggleSpotlight()} />
    </Section>
  );
}

function PacingSection(props) {
  const { audio, clip, playback, take, timeline } = useEditor();
  const hasAudio = () => audio.tracks().length > 0;
  const output = () => timeline.outputDuration();
  return (
    <Section id="clip-pacing" title={translate("inspector.pacing")} icon="speed" keywords={[translate("inspector.kwPacing")]} defaultOpen={false} aside={<Badge text={props.badges["clip-pacing"]} />}>
      <SwitchField label={translate("inspector.skimIdle")} hint={translate("inspector.skimIdleHint")} checked={take.speed().length > 0} onChange={() => clip.toggleSkim()} />
      <Field label={translate("inspector.skimSpeed")}>
        <Segmented options={[2, 3, 4, 6, 8].map((v) => ({ value: v, label: `${v}×` }))} value={take.skimFactor()} onChange={(v) => take.setSkimFactor(v)} />
      </Field>
      <div class="ann-buttons">
        <button type="button" class="btn sm" data-tip={translate("inspector.speedUpTip")} data-kbd="X" onClick={() => clip.addSpeedAtPlayhead()}>
          <Icon name="speed" size={13} />
          {translate("inspector.speedUp")}
        </button>
        <button type="button" class="btn sm" data-tip={translate("inspector.cutHereTip")} data-kbd="C" onClick={() => clip.addCutAtPlayhead()}>
          <Icon name="cut" size={13} />
          {translate("inspector.cut")}
        </button>
        <button type="button" class="btn sm" disabled={!hasAudio()} data-tip={translate("inspector.removeSilenceTip")} onClick={() => clip.planSilenceCuts()}>
          {translate("inspector.removeSilence")}
        </button>
        <button type="button" class="btn sm" disabled={clip.canPlanFillerCuts ? !clip.canPlanFillerCuts() : false} data-tip={translate("inspector.removeFillersTip")} onClick={() => clip.planFillerCuts()}>
          {translate("inspector.removeFillers")}
        </button>
        <button type="button" class="btn sm" disabled={!hasAudio()} data-tip={translate("inspector.aiCutTip")} onClick={() => clip.planAiCuts()}>
          <Icon name="wand" size={13} />
          {translate("inspector.aiCut")}
        </button>
      </div>
      <Field label={translate("inspector.finalLength")}>
        <span class="ann-readout clip-final">
          {formatSeconds(output())}
          <Show when={Math.abs(output() - playback.duration()) > 0.05}>{` ${translate("inspector.ofTotal", { total: formatSeconds(playback.duration()) })}`}</Show>
        </span>
      </Field>
    </Section>
  );
}

function AudioSection(props) {
  const { audio, take } = useEditor();
  return (
    <Section id="clip-audio" title={translate("inspector.audio")} icon="waves" keywords={[translate("inspector.kwAudio")]} defaultOpen={false} aside={<Badge text={props.badges["clip-audio"]} />}>
      <Show when={audio.tracks().length > 0} fallback={<Note>{translate(take.clipLoading?.() ? "inspector.loading" : "inspector.silentTake")}</Note>}>
        <For each={audio.tracks()}>
          {(track) => (
            <div class="audio-row" classList={{ muted: !!track.muted }} data-kind={track.kind}>
              <div class="audio-row-head">
                <Icon name={track.kind === "mic" ? "mic" : "volume"} size={14} />
                <span class="audio-row-name">{audio.trackName(track.kind)}</span>
                <button
                  type="button"
                  class="ibtn sm"
                  classList={{ on: !!track.muted }}
                  aria-pressed={String(!!track.muted)}
                  aria-label={translate(track.muted ? "inspector.unmute" : "inspector.mute")}
                  data-tip={translate(track.muted ? "inspector.unmute" : "inspector.mute")}
                  onClick={() => audio.toggleMute(track.kind)}
                >
                  <Icon name={track.muted ? "volumeOff" : "volume"} size={14} />
                </button>
              </div>
              <Slider
                min={0}
                max={2}
                step={0.05}
                value={track.gain ?? 1}
                label={translate("inspector.trackVolume", { name: audio.trackName(track.kind) })}
                format={percent}
                disabled={!!track.muted}
                onInput={(v) => audio.setGain(track.kind, v)}
              />
              <Show when={track.kind === "mic"}>
                <SwitchField label={translate("inspector.removeNoise")} hint={translate("inspector.removeNoiseHint")} checked={!!track.denoise} onChange={() => audio.setDenoise(track.kind, !track.denoise)} />
                <SwitchField label={translate("inspector.evenVolume")} hint={translate("inspector.evenVolumeHint")} checked={!!track.level} onChange={() => audio.setLevel(track.kind, !track.level)} />
                <Show when={audio.cleaning(track.kind)}>
                  <Note>{translate("inspector.cleaning")}</Note>
                </Show>
              </Show>
            </div>
          )}
        </For>
        <Note>{translate("inspector.audioNote")}</Note>
      </Show>
    </Section>
  );
}

function PointerSection(props) {
  const { clip, take } = useEditor();
  const style = () => take.cursorStyle();
  return (
    <Section id="clip-pointer" title={translate("inspector.pointer")} icon="cursor" keywords={[translate("inspector.kwPointer")]} defaultOpen={false} aside={<Badge text={props.badges["clip-pointer"]} />}>
      <SwitchField label={translate("inspector.smoothPointer")} hint={translate("inspector.smoothPointerHint")} checked={!!style()} onChange={() => clip.toggleCursor()} />
      <Show when={style()}>
        <Field label={translate("inspector.size")}>
          <Slider min={0.5} max={3} step={0.05} value={style().size} label={translate("inspector.pointerSize")} format={times} onInput={(v) => clip.setCursorSize(v)} />
        </Field>
        <Field label={translate("inspector.smoothing")}>
          <Slider min={0} max={0.2} step={0.01} value={style().smoothing} label={translate("inspector.pointerSmoothing")} format={smoothingText} onInput={(v) => clip.setCursorSmoothing(v)} />
        </Field>
        <Field label={translate("inspector.hideWhenStill")} hint={translate("inspector.hideWhenStillHint")}>
          <Switch checked={!!style().hide_idle} label={translate("inspector.hidePointerWhenStill")} onChange={(on) => clip.setCursorHideIdle(on)} />
        </Field>
      </Show>
      <Show when={style() && take.pointerCaptured()}>
        <Note>{translate("inspector.pointerTwoShow")}</Note>
      </Show>
      <Show when={!style() && !take.pointerCaptured()}>
        <Note>{translate("inspector.pointerNoneShown")}</Note>
      </Show>
    </Section>
  );
}

const CORNERS = [
  ["top-left", "inspector.cornerTopLeft"],
  ["top-right", "inspector.cornerTopRight"],
  ["bottom-left", "inspector.cornerBottomLeft"],
  ["bottom-right", "inspector.cornerBottomRight"],
];

function CameraSection(props) {
  const { clip, take } = useEditor();
  const cam = () => take.cameraOverlay();
  const hidden = () => !cam().visible;
  return (
    <Section id="clip-camera" title={translate("inspector.camera")} icon="camera" keywords={[translate("inspector.kwCamera")]} defaultOpen={false} aside={<Badge text={props.badges["clip-camera"]} />}>
      <SwitchField label={translate("inspector.showCamera")} hint={translate("inspector.showCameraHint")} checked={!!cam().visible} onChange={() => clip.updateCamera({ visible: !cam().visible })} />
      <Field label={translate("inspector.corner")} stack>
        <div class="camera-corners" role="group" aria-label={translate("inspector.corner")}>
          <For each={CORNERS}>
            {([value, label]) => (
              <button type="button" class="ann-toggle" classList={{ on: cam().corner === value }} aria-pressed={String(cam().corner === value)} disabled={hidden()} onClick={() => clip.updateCamera({ corner: value })}>
                {translate(label)}
              </button>
            )}
          </For>
        </div>
      </Field>
      <Field label={translate("inspector.size")}>
        <Slider min={0.12} max={0.6} step={0.01} value={cam().size} label={translate("inspector.cameraSize")} format={percent} disabled={hidden()} onInput={(v) => clip.updateCamera({ size: v })} />
      </Field>
      <Field label={translate("inspector.shape")}>
        <Segmented
          options={[
            { value: "circle", label: translate("inspector.circle") },
            { value: "square", label: translate("inspector.square") },
            { value: "wide", label: translate("inspector.wide"), tip: translate("inspector.wideTip") },
          ]}
          value={cam().shape}
          disabled={hidden()}
          onChange={(v) => clip.updateCamera({ shape: v })}
        />
      </Field>
      <Field label={translate("inspector.mirror")} hint={translate("inspector.mirrorHint")}>
        <Switch checked={!!cam().mirror} label={translate("inspector.mirrorCamera")} disabled={hidden()} onChange={(on) => clip.updateCamera({ mirror: on })} />
      </Field>
      <SwitchField label={translate("inspector.cameraAuto")} hint={translate("inspector.cameraAutoHint")} checked={!!cam().auto_place} disabled={hidden()} onChange={() => clip.toggleCameraAuto()} />
    </Section>
  );
}

function OverlaysSection(props) {
  const { clip, take } = useEditor();
  return (
    <Section id="clip-overlays" title={translate("inspector.overlays")} icon="clicks" keywords={[translate("inspector.kwOverlays")]} defaultOpen={false} aside={<Badge text={props.badges["clip-overlays"]} />}>
      <SwitchField label={translate("inspector.clickRipples")} hint={translate("inspector.clickRipplesHint")} checked={take.showClicks()} onChange={() => clip.toggleClicks()} />
      <SwitchField label={translate("inspector.clickSound")} hint={translate("inspector.clickSoundHint")} checked={take.clickSound()} onChange={() => clip.toggleClickSound()} />
      <SwitchField label={translate("inspector.keystrokes")} hint={translate("inspector.keystrokesHint")} checked={take.showKeys()} onChange={() => clip.toggleKeys()} />
    </Section>
  );
}

function InfoSection() {
  const { playback, take, timeline } = useEditor();
  const anns = () => take.anns();
  const rows = () => [
    ["inspector.recorded", formatSeconds(playback.duration(), 2)],
    ["inspector.exportsAs", formatSeconds(timeline.outputDuration(), 2)],
    ["inspector.aspect", formatNumber(take.frameAspect(), 3)],
    ["tools.zoom", String(take.zooms().length)],
    ["inspector.annotations", String(anns().texts.length + anns().arrows.length + anns().highlights.length + anns().strokes.length)],
    ["inspector.cuts", String(take.cuts().length)],
  ];
  return (
    <Section id="clip-info" title={translate("inspector.clip")} icon="info" keywords={[translate("inspector.kwInfo")]} defaultOpen={false}>
      <dl class="clip-facts">
        <For each={rows()}>
          {([label, value]) => (
            <>
              <dt>{translate(label)}</dt>
              <dd>{value}</dd>
            </>
          )}
        </For>
      </dl>
    </Section>
  );
}

export function ClipInspector() {
  const editor = useEditor();
  const { engine, take } = editor;
  // The badges follow the take in a frame of their own (an edit shows in the timeline first).
  const badges = ownFrameValue(engine.preview, createMemo(() => sectionBadges(editor)));
  let root;
  // Whether a search leaves no section of this tab, looked at once the sections have drawn.
  const [noMatch, setNoMatch] = createSignal(false);
  let frame = 0;
  const recheck = () => {
    cancelAnimationFrame(frame);
    frame = requestAnimationFrame(() => {
      frame = 0;
      setNoMatch(!!sectionSearch() && !!root && root.querySelectorAll(".sect:not(.sect-miss)").length === 0);
    });
  };
  const onInput = () => recheck();
  onCleanup(() => {
    cancelAnimationFrame(frame);
    setSectionSearch("");
  });
  return (
    <div class="insp-clip" ref={root} onInput={onInput} onClick={onInput}>
      <SearchBox />
      <Show when={noMatch() && sectionSearch()}>
        <div class="clip-nomatch">
          <Note>{translate("inspector.noMatch", { query: sectionSearch() })}</Note>
          <button
            type="button"
            class="btn sm"
            onClick={() => {
              setSectionSearch("");
              const input = root?.querySelector(".clip-search-input");
              if (input) input.value = "";
              recheck();
            }}
          >
            {translate("inspector.clearSearch")}
          </button>
        </div>
      </Show>
      <FrameSection badges={badges()} />
      <CropSection badges={badges()} />
      <ZoomSection badges={badges()} />
      <PacingSection badges={badges()} />
      <AudioSection badges={badges()} />
      <CaptionsSection />
      <PointerSection badges={badges()} />
      <Show when={take.cameraOverlay()}>
        <CameraSection badges={badges()} />
      </Show>
      <OverlaysSection badges={badges()} />
      <InfoSection />
    </div>
  );
}
