// The settings dialog: one tab at a time; each control writes its setting at once.
import { For, Show, createResource, createSignal } from "solid-js";
import { Dynamic } from "solid-js/web";
import {
  translate, Icon, Modal, Field, Switch, Segmented, KeyCaps, settings, layoutFlags, layout, THEMES, applyTheme,
  FPS_OPTIONS, ZOOM_OPTIONS, COUNTDOWN_OPTIONS, SHORTCUTS, SUPPORTED_LOCALES, CATALOGUES, localePreference,
  setLocalePreference, formatBytes, appVersion, brand,
} from "../../shared/index.js";
import { useEditor } from "../context.js";
import { AudioPicker, CameraPicker } from "../record/Pickers.jsx";
import { exposesKey } from "./ai.js";
import "../dialogs/dialogs.css";

export const SETTINGS_TABS = Object.freeze([
  { id: "general", label: "settings.appearance", icon: "palette" },
  { id: "recording", label: "settings.recording", icon: "region" },
  { id: "editing", label: "settings.editor", icon: "sliders" },
  { id: "ai", label: "settings.ai", icon: "sparkle" },
  { id: "storage", label: "settings.storage", icon: "drive" },
  { id: "shortcuts", label: "settings.shortcuts", icon: "keyboard" },
  { id: "about", label: "settings.about", icon: "info" },
]);

const options = (list) => list.map((o) => ({ value: o.value, label: translate(o.label), tip: o.tip ? translate(o.tip) : undefined }));
const bind = (setting, label, hint) => (
  <Field label={label} hint={hint}>
    <Switch label={label} checked={setting()} onChange={(v) => setting.set(v)} />
  </Field>
);

function ThemeCard(props) {
  // The system card is half dark, half light: its lines are a grey that reads on both.
  const [bg, panel, text] = props.colors ?? ["#08080a", "transparent", "#8a8a90"];
  return (
    <button type="button" class="theme-card" classList={{ on: props.on }} aria-pressed={String(props.on)} data-theme-id={props.id} onClick={props.onPick}>
      <span class="theme-pic" classList={{ split: !props.colors }} style={{ background: props.colors ? bg : "linear-gradient(90deg, #08080a 50%, #ececf0 50%)" }}>
        <span class="theme-win" style={{ background: panel }}>
          <span class="theme-line" style={{ background: text }} />
          <span class="theme-line short" style={{ background: text, opacity: 0.4 }} />
          <span class="theme-dot" />
        </span>
      </span>
      <span class="theme-name">{props.name}</span>
    </button>
  );
}

function AppearanceTab() {
  const { engine } = useEditor();
  const pick = (id) => {
    applyTheme(id);
    engine.setTheme(id);
  };
  return (
    <>
      <h3>{translate("theme.title")}</h3>
      <div class="theme-grid">
        <ThemeCard id="system" name={translate("theme.followSystem")} on={engine.theme() === "system"} onPick={() => pick("system")} />
        <For each={THEMES}>{(t) => <ThemeCard id={t.id} name={translate(t.label)} colors={t.swatch} on={engine.theme() === t.id} onPick={() => pick(t.id)} />}</For>
      </div>
      <h3>{translate("locale.title")}</h3>
      <Field label={translate("locale.title")} hint={translate("locale.hint")}>
        <select class="input select" value={localePreference()} onChange={(e) => setLocalePreference(e.currentTarget.value)}>
          <option value="system">{translate("locale.followSystem")}</option>
          <For each={SUPPORTED_LOCALES}>{(tag) => <option value={tag}>{CATALOGUES[tag]._meta.name}</option>}</For>
        </select>
      </Field>
      <h3>{translate("settings.interface")}</h3>
      {bind(settings.reduceMotion, translate("settings.reduceMotion"), translate("settings.reduceMotionHint"))}
      {bind(settings.hints, translate("settings.hints"), translate("settings.hintsHint"))}
      {bind(layoutFlags.railCompact, translate("titlebar.compactRail"))}
      <Field label={translate("settings.layout")}>
        <button type="button" class="btn sm" onClick={() => layout.reset()}>
          <Icon name="reset" size={13} />
          {translate("titlebar.resetLayout")}
        </button>
      </Field>
    </>
  );
}

function RecordingTab() {
  const seg = (setting, list) => <Segmented options={list} value={setting()} onChange={(v) => setting.set(v)} />;
  return (
    <>
      <h3>{translate("settings.newRecordings")}</h3>
      <Field label={translate("settings.frameRate")} hint={translate("settings.frameRateHint")}>
        {seg(settings.captureFps, options(FPS_OPTIONS))}
      </Field>
      <Field label={translate("settings.pointer")} hint={translate("settings.pointerHint")}>
        {seg(settings.cursorMode, [
          { value: "smooth", label: translate("cursor.smooth") },
          { value: "show", label: translate("cursor.recorded") },
          { value: "hide", label: translate("cursor.hidden") },
        ])}
      </Field>
      <Field label={translate("settings.audio")} hint={translate("settings.audioHint")}>
        <AudioPicker />
      </Field>
      <Field label={translate("settings.camera")} hint={translate("settings.cameraHint")}>
        <CameraPicker />
      </Field>
      <Field label={translate("settings.countdownLabel")}>{seg(settings.countdown, options(COUNTDOWN_OPTIONS))}</Field>
      <Field label={translate("settings.zoomStrength")} hint={translate("settings.zoomStrengthHint")}>
        {seg(settings.recordZoom, options(ZOOM_OPTIONS))}
      </Field>
      {bind(settings.dndMode, translate("settings.dndMode"), translate("settings.dndModeHint"))}
      <h3>{translate("settings.takeDefaults")}</h3>
      {bind(settings.newClicks, translate("settings.clickRipples"), translate("settings.clickRipplesHint"))}
      {bind(settings.newKeys, translate("settings.keystrokes"), translate("settings.keystrokesHint"))}
      <Field label={translate("settings.frame")} hint={translate("settings.frameHint")}>
        {seg(settings.newFrame, [
          { value: "none", label: translate("common.none") },
          { value: "subtle", label: translate("settings.frameSubtle") },
          { value: "studio", label: translate("settings.frameStudio") },
        ])}
      </Field>
      {bind(settings.newDenoise, translate("settings.denoise"), translate("settings.denoiseHint"))}
      <p class="settings-note muted">{translate("settings.recordingNote")}</p>
    </>
  );
}

function EditorTab() {
  const { playback } = useEditor();
  return (
    <>
      <h3>{translate("settings.timelineSection")}</h3>
      {bind(settings.snapping, translate("settings.snapping"), translate("settings.snappingHint"))}
      {bind(layoutFlags.compactNotes, translate("titlebar.compactNotes"))}
      <Field label={translate("settings.loop")}>
        <Switch
          label={translate("settings.loop")}
          checked={settings.loop()}
          onChange={(v) => {
            settings.loop.set(v);
            playback.setLooping(v);
          }}
        />
      </Field>
      <h3>{translate("settings.exportSection")}</h3>
      <Field label={translate("settings.defaultFormat")}>
        <Segmented
          options={[
            { value: "gif", label: translate("export.gif") },
            { value: "mp4", label: translate("export.mp4") },
          ]}
          value={settings.exportFormat()}
          onChange={(v) => settings.exportFormat.set(v)}
        />
      </Field>
    </>
  );
}

function AiTab() {
  const { clip, panels } = useEditor();
  // The key goes to the core when the user commits it (Enter or leaving the field), never a
  // partly typed one; the field then empties again, its placeholder saying that a key is stored.
  const [draft, setDraft] = createSignal("");
  const [edited, setEdited] = createSignal(false);
  const commitKey = () => {
    if (!edited()) return;
    settings.aiApiKey.set(draft().trim());
    setDraft("");
    setEdited(false);
  };
  const text = (setting, label, placeholder, trim = true) => (
    <Field stack label={label}>
      <input
        class="input"
        type="text"
        spellcheck={false}
        placeholder={placeholder}
        value={setting()}
        onInput={(e) => setting.set(trim ? e.currentTarget.value.trim() : e.currentTarget.value)}
      />
    </Field>
  );
  return (
    <>
      <h3>{translate("settings.aiRelay")}</h3>
      <p class="settings-note muted">{translate("settings.aiRelayNote")}</p>
      {text(settings.aiBaseUrl, translate("settings.aiBaseUrl"), "https://api.example.com/v1")}
      <Show when={exposesKey(settings.aiBaseUrl())}>
        <p class="settings-warn" role="alert">
          <Icon name="warning" size={13} />
          {translate("settings.aiHttpWarning")}
        </p>
      </Show>
      <Field stack label={translate("settings.aiApiKey")} hint={translate("settings.aiKeyHint")}>
        <input
          class="input ai-key"
          type="password"
          autocomplete="off"
          spellcheck={false}
          placeholder={settings.aiKeyStored() ? translate("settings.aiKeyStored") : "xxxx-xxxxxxxxxxxxxxxx"}
          value={draft()}
          onInput={(e) => {
            setDraft(e.currentTarget.value);
            setEdited(true);
          }}
          onKeyDown={(e) => e.key === "Enter" && commitKey()}
          // The window losing the focus (a switch to copy the rest of the key) is no commit.
          onBlur={() => document.hasFocus() && commitKey()}
        />
      </Field>
      {text(settings.aiModel, translate("settings.aiModel"), "gpt-4o-mini")}
      {text(settings.aiTranslateTarget, translate("settings.aiTranslateTarget"), "English", false)}
      <button type="button" class="btn full ai-test" disabled={panels.testingAi()} onClick={() => clip.testAiConnection()}>
        <Icon name="sparkle" size={14} />
        {translate(panels.testingAi() ? "settings.aiTesting" : "settings.aiTest")}
      </button>
      <p class="settings-note muted">{translate("settings.aiPrivacyNote")}</p>
    </>
  );
}

function StorageTab() {
  const { panels, project } = useEditor();
  const measured = () => panels.recoveryBytes() !== null;
  return (
    <>
      <h3>{translate("settings.crashRecovery")}</h3>
      <p class="settings-note muted">{translate("settings.crashNote")}</p>
      <div class="storage-card">
        <Icon name="drive" size={20} />
        <span class="grow">
          <strong class="storage-size">{measured() ? formatBytes(panels.recoveryBytes()) : translate("settings.measuring")}</strong>{" "}
          <span class="muted">{translate("settings.usedByRecovery")}</span>
        </span>
        <button type="button" class="btn sm danger storage-clear" disabled={panels.clearingStorage() || !measured() || panels.recoveryBytes() <= 0} onClick={() => project.clearStorage()}>
          {translate(panels.clearingStorage() ? "settings.clearing" : "settings.clear")}
        </button>
      </div>
      <p class="settings-note muted">{translate("settings.clearNote")}</p>
    </>
  );
}

function ShortcutsTab() {
  return (
    <div class="shortcut-grid">
      <For each={SHORTCUTS}>
        {(group) => (
          <section class="shortcut-group">
            <h3>{translate(group.group)}</h3>
            <For each={group.rows}>
              {(row) => (
                <div class="shortcut-row">
                  <span class="grow">{translate(row.label)}</span>
                  <KeyCaps keys={row.keys} />
                </div>
              )}
            </For>
          </section>
        )}
      </For>
    </div>
  );
}

function AboutTab() {
  const { engine, project } = useEditor();
  const [version] = createResource(() => appVersion().then((v) => String(v), () => "?"));
  return (
    <div class="about">
      <Icon name="film" size={28} />
      <p class="about-name">
        {brand.productName}
        <Show when={version()}>{` v${version()}`}</Show>
      </p>
      <Show
        when={engine.update()}
        fallback={
          <button type="button" class="btn" onClick={() => project.checkForUpdate()}>
            <Icon name="reset" size={14} />
            {translate("settings.checkUpdates")}
          </button>
        }
      >
        <button type="button" class="btn primary" disabled={engine.updating()} onClick={() => project.runUpdate()}>
          <Icon name="download" size={14} />
          {translate("settings.installVersion", { version: `v${engine.update().version}` })}
        </button>
      </Show>
    </div>
  );
}

const TAB_VIEWS = {
  general: AppearanceTab,
  recording: RecordingTab,
  editing: EditorTab,
  ai: AiTab,
  storage: StorageTab,
  shortcuts: ShortcutsTab,
  about: AboutTab,
};

export function SettingsDialog() {
  const { panels } = useEditor();
  const close = () => panels.setSettingsTab(null);
  return (
    <div class="settings-layer" onPointerDown={(e) => e.target.classList?.contains("modal-backdrop") && close()}>
      <Modal label={translate("settings.title")} class="settings" onClose={close}>
        <nav class="settings-nav" aria-label={translate("settings.sectionsAria")}>
          <h2>{translate("settings.title")}</h2>
          <For each={SETTINGS_TABS}>
            {(tab) => (
              <button type="button" class="settings-tab" classList={{ on: panels.settingsTab() === tab.id }} data-tab={tab.id} onClick={() => panels.setSettingsTab(tab.id)}>
                <Icon name={tab.icon} size={15} />
                {translate(tab.label, { product: brand.productName })}
              </button>
            )}
          </For>
        </nav>
        <div class="settings-body" data-tab={panels.settingsTab()}>
          <button type="button" class="ibtn settings-close" aria-label={translate("settings.closeAria")} data-tip={translate("settings.closeAria")} onClick={close}>
            <Icon name="close" size={16} />
          </button>
          <Dynamic component={TAB_VIEWS[panels.settingsTab()]} />
        </div>
      </Modal>
    </div>
  );
}
