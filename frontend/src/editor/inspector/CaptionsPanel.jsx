// The Captions section of the Clip tab: making captions from the narration with the running job's
// progress, their look, translation, adding by hand, the .srt file and the tutorial.
import { For, Show, onMount } from "solid-js";
import { translate, settings, brand, Icon, Switch, Slider, Segmented, Field, Section } from "../../shared/index.js";
import { useEditor } from "../context.js";
import "./captions.css";
import { CAPTION_LANGUAGES, CAPTION_MODELS, CAPTION_SIZE, jobText, jobFraction } from "../stores/captions.js";

/** "Small", "Medium" or "Large" for a caption size. */
export function captionSizeWord(size) {
  return translate(size < 0.037 ? "inspector.small" : size < 0.055 ? "inspector.medium" : "inspector.large");
}

export function CaptionsSection() {
  const { captions } = useEditor();
  const count = () => captions.list().length;
  return (
    <Section
      id="clip-captions"
      icon="captions"
      title={translate("inspector.captions")}
      keywords={translate("inspector.kwCaptions").split(/\s+/)}
      aside={
        <Show when={count() > 0}>
          <span class="badge">{count()}</span>
        </Show>
      }
    >
      <CaptionsPanel />
    </Section>
  );
}

/** The settings of a new caption job: the model, the spoken language and the prompt, then Make. */
function CaptionMaker() {
  const { captions: cap } = useEditor();
  const modelMissing = () => cap.status() !== null && cap.status().model_ready === false;
  const chooseModel = (id) => {
    settings.captionModel.set(id);
    cap.loadStatus();
  };
  return (
    <>
      <Field label={translate("inspector.captionQuality")} stack>
        <select class="cap-select" aria-label={translate("inspector.captionQuality")} onChange={(e) => chooseModel(e.currentTarget.value)}>
          <For each={CAPTION_MODELS}>{(m) => <option value={m.id} selected={m.id === settings.captionModel()}>{translate(m.label)}</option>}</For>
        </select>
      </Field>
      <Field label={translate("inspector.spokenLanguage")} stack>
        <select class="cap-select" aria-label={translate("inspector.spokenLanguage")} onChange={(e) => settings.captionLanguage.set(e.currentTarget.value)}>
          <For each={CAPTION_LANGUAGES}>{(code) => <option value={code} selected={code === settings.captionLanguage()}>{translate(`lang.${code}`)}</option>}</For>
        </select>
      </Field>
      <Field label={translate("inspector.captionPrompt")} hint={translate("inspector.captionPromptHint")} stack>
        <input
          type="text"
          class="cap-input"
          aria-label={translate("inspector.captionPrompt")}
          placeholder={translate("inspector.captionPromptPlaceholder")}
          value={settings.captionPrompt()}
          onInput={(e) => settings.captionPrompt.set(e.currentTarget.value)}
        />
      </Field>
      <button type="button" class="btn record cap-make" onClick={() => cap.generate()}>
        <Icon name="sparkle" size={14} />
        {translate(cap.list().length > 0 ? "inspector.remakeCaptions" : "inspector.makeCaptions")}
      </button>
      <p class="ann-note cap-privacy">
        {modelMissing()
          ? translate("inspector.privacyDownload", { product: brand.productName, size: Math.round((Number(cap.status().model_bytes) || 0) / 1_000_000) })
          : translate("inspector.privacyLocal", { product: brand.productName })}
      </p>
    </>
  );
}

/** The running job's progress with its Cancel. */
function CaptionJob(props) {
  const { captions: cap } = useEditor();
  const job = props.job;
  return (
    <div class="cap-job" role="status">
      <div class="cap-bar" classList={{ busy: job().step === "start" }}>
        <div class="cap-bar-fill" style={{ width: `${jobFraction(job()) * 100}%` }} />
      </div>
      <div class="cap-job-row">
        <span class="grow cap-job-text">{jobText(job())}</span>
        <button type="button" class="btn sm" onClick={() => cap.cancel()}>
          {translate("common.cancel")}
        </button>
      </div>
    </div>
  );
}

/** The look of the captions there are: shown or not, bilingual, translation, size and position. */
function CaptionLook() {
  const { captions: cap, clip, panels } = useEditor();
  const hidden = () => cap.style().visible === false;
  return (
    <>
      <div class="cap-row">
        <div class="grow">
          <div>{translate("inspector.showCaptions")}</div>
          <div class="ann-note">{translate("inspector.showCaptionsHint")}</div>
        </div>
        <Switch label={translate("inspector.showCaptions")} checked={!hidden()} onChange={(on) => cap.updateStyle({ visible: on })} />
      </div>
      <div class="cap-row">
        <div class="grow">
          <div>{translate("inspector.bilingual")}</div>
          <div class="ann-note">{translate("inspector.bilingualHint")}</div>
        </div>
        <Switch label={translate("inspector.bilingual")} checked={!!cap.style().show_translation} disabled={hidden()} onChange={(on) => cap.updateStyle({ show_translation: on })} />
      </div>
      <button type="button" class="btn cap-translate" data-tip={translate("inspector.translateTip")} disabled={panels.translating()} onClick={() => clip.translateCaptions()}>
        <Icon name="sparkle" size={14} />
        {translate(panels.translating() ? "inspector.translating" : "inspector.translate")}
      </button>
      <p class="ann-note">{translate("inspector.translateNote")}</p>
      <Field label={translate("inspector.size")} stack>
        <Slider
          min={CAPTION_SIZE.min}
          max={CAPTION_SIZE.max}
          step={CAPTION_SIZE.step}
          value={cap.style().size ?? 0.045}
          label={translate("inspector.captionSize")}
          disabled={hidden()}
          format={captionSizeWord}
          onInput={(size) => cap.updateStyle({ size })}
        />
      </Field>
      <Field label={translate("inspector.position")} stack>
        <Segmented
          full
          disabled={hidden()}
          options={[
            { value: "bottom", label: translate("inspector.bottom") },
            { value: "top", label: translate("inspector.top"), tip: translate("inspector.topTip") },
          ]}
          value={cap.style().position === "top" ? "top" : "bottom"}
          onChange={(position) => cap.updateStyle({ position })}
        />
      </Field>
    </>
  );
}

/** Adding a caption by hand, the .srt file, the tutorial and removing them all. */
function CaptionActions() {
  const { annotations, captions: cap, clip, panels } = useEditor();
  const count = () => cap.list().length;
  const jobRuns = () => cap.job() !== null;
  return (
    <>
      <div class="cap-actions">
        <button type="button" class="btn sm" data-tip={translate("inspector.addCaptionTip")} disabled={jobRuns()} onClick={() => annotations.addCaptionAtPlayhead()}>
          <Icon name="plus" size={14} />
          {translate("inspector.addCaption")}
        </button>
        <button type="button" class="btn sm" data-tip={translate("inspector.saveSrtTip")} disabled={count() === 0} onClick={() => cap.saveSrt()}>
          <Icon name="download" size={14} />
          {translate("inspector.saveSrt")}
        </button>
      </div>
      <Show when={count() > 0}>
        <button
          type="button"
          class="btn sm cap-tutorial"
          data-tip={translate("inspector.exportTutorialTip")}
          disabled={panels.exportingTutorial()}
          onClick={() => clip.exportTutorial()}
        >
          <Icon name="sparkle" size={14} />
          {translate(panels.exportingTutorial() ? "inspector.exportingTutorial" : "inspector.exportTutorial")}
        </button>
      </Show>
      <Show when={count() > 0 && !jobRuns()}>
        <button type="button" class="btn sm quiet cap-clear" onClick={() => cap.clear()}>
          <Icon name="trash" size={14} />
          {translate("inspector.removeAllCaptions")}
        </button>
      </Show>
    </>
  );
}

export function CaptionsPanel() {
  const { audio, captions: cap, take } = useEditor();
  const supported = () => cap.status()?.supported ?? true;
  onMount(() => cap.loadStatus());
  return (
    <div class="captions-panel">
      <Show
        when={cap.job()}
        fallback={
          <Show when={supported()} fallback={<p class="ann-note">{translate("inspector.captionsUnsupported")}</p>}>
            <Show when={audio.hasAudio()} fallback={<p class="ann-note">{translate(take.clipLoading?.() ? "inspector.loading" : "inspector.captionsNoSound")}</p>}>
              <CaptionMaker />
            </Show>
          </Show>
        }
      >
        {(job) => <CaptionJob job={job} />}
      </Show>
      <Show when={cap.list().length > 0}>
        <CaptionLook />
      </Show>
      <CaptionActions />
    </div>
  );
}
