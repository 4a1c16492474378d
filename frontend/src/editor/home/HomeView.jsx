// What the window shows without a take: the three ways to start one, the audio, camera and
// recording options, the recovery card and the recent projects.
import { For, Show, createSignal } from "solid-js";
import {
  translate, Icon, KeyCaps, Segmented, splitAt, settings, FPS_OPTIONS, ZOOM_OPTIONS, COUNTDOWN_OPTIONS, formatNumber,
  stripProjectExtension, brand,
} from "../../shared/index.js";
import { useEditor } from "../context.js";
import { AudioPicker, CameraPicker } from "../record/Pickers.jsx";
import { optionsSummary } from "../record/setup.js";

export const CAPTURE_MODES = Object.freeze([
  { mode: "region", icon: "region", title: "home.region", line: "home.regionHint" },
  { mode: "full", icon: "fullscreen", title: "home.fullscreen", line: "home.fullscreenHint" },
  { mode: "window", icon: "window", title: "home.window", line: "home.windowHint" },
]);

/** A text with one {keys} placeholder drawn as key caps. */
export function WithKeys(props) {
  const parts = () => splitAt(props.text, "{keys}");
  return (
    <>
      {parts()[0]}
      <KeyCaps keys={props.keys} />
      {parts()[1]}
    </>
  );
}

const options = (list) => list.map((o) => ({ value: o.value, label: translate(o.label), tip: o.tip ? translate(o.tip) : undefined }));

function OptionsPanel() {
  return (
    <div class="home-options" role="group" aria-label={translate("overlay.options")}>
      <div class="home-option">
        <span class="home-option-label">{translate("record.fps")}</span>
        <Segmented options={options(FPS_OPTIONS)} value={settings.captureFps()} onChange={(v) => settings.captureFps.set(v)} />
      </div>
      <div class="home-option">
        <span class="home-option-label">
          <WithKeys text={translate("record.zoomShortcut")} keys="Ctrl+Shift+Z" />
        </span>
        <span class="sr-only">{translate("record.zoomStrength")}</span>
        <Segmented options={options(ZOOM_OPTIONS)} value={settings.recordZoom()} onChange={(v) => settings.recordZoom.set(v)} />
      </div>
      <div class="home-option">
        <span class="home-option-label">{translate("record.countdown")}</span>
        <Segmented options={options(COUNTDOWN_OPTIONS)} value={settings.countdown()} onChange={(v) => settings.countdown.set(v)} />
      </div>
    </div>
  );
}

function RecoveryCard() {
  const { engine, take } = useEditor();
  return (
    <div class="recovery-card" role="button" tabIndex={0} onClick={() => take.onRecover()} onKeyDown={(e) => e.key === "Enter" && take.onRecover()}>
      <Icon name="history" size={20} />
      <div class="grow">
        <div class="recovery-title">{translate("home.recoveryTitle")}</div>
        <div class="muted">{translate("home.recoveryBody", { seconds: formatNumber(engine.recoverable(), 1) })}</div>
      </div>
      <button type="button" class="btn sm">
        {translate("home.recover")}
      </button>
    </div>
  );
}

function Recents() {
  const { project } = useEditor();
  const query = () => project.recentSearch().trim().toLowerCase();
  const shown = () => project.recents().filter((r) => String(r.name ?? "").toLowerCase().includes(query()));
  return (
    <section class="home-recents" aria-labelledby="recents-title">
      <div class="home-recents-head">
        <h2 id="recents-title">{translate("home.recents")}</h2>
        <Show when={project.recents().length > 3}>
          <input
            class="input sm"
            type="search"
            placeholder={translate("common.search")}
            aria-label={translate("home.searchAria")}
            value={project.recentSearch()}
            onInput={(e) => project.setRecentSearch(e.currentTarget.value)}
          />
        </Show>
        <button type="button" class="btn sm quiet" onClick={() => project.onOpenProject()}>
          <Icon name="folder" size={14} />
          {translate("home.openProject")}
        </button>
      </div>
      <Show when={shown().length > 0} fallback={<p class="muted">{translate("home.noMatch", { query: project.recentSearch().trim() })}</p>}>
        <ul class="recent-list">
          <For each={shown()}>
            {(r) => (
              <li class="recent" data-tip={r.dir}>
                <button type="button" class="recent-open" onClick={() => project.openRecent(r.dir)}>
                  <Show when={r.thumb} fallback={<span class="recent-thumb empty"><Icon name="film" size={18} /></span>}>
                    <img class="recent-thumb" src={r.thumb} alt="" draggable={false} />
                  </Show>
                  <span class="recent-name">{stripProjectExtension(r.name)}</span>
                  <span class="recent-when muted">{project.fmtAgo(r.ts)}</span>
                </button>
                <button
                  type="button"
                  class="ibtn sm recent-remove"
                  data-tip={translate("home.removeTip")}
                  aria-label={translate("home.removeAria", { name: stripProjectExtension(r.name) })}
                  onClick={() => project.removeRecent(r.dir)}
                >
                  <Icon name="close" size={12} />
                </button>
              </li>
            )}
          </For>
        </ul>
      </Show>
    </section>
  );
}

export function HomeView() {
  const { engine, panels, project, recording } = useEditor();
  const [optionsOpen, setOptionsOpen] = createSignal(false);
  return (
    <section class="home" aria-labelledby="home-title">
      <div class="home-inner">
        <div class="home-spot" aria-hidden="true" />
        <div class="home-hero">
          <h1 id="home-title">{translate("home.title")}</h1>
          <p class="muted">
            <WithKeys text={translate("home.sub")} keys="Ctrl+Shift+Z" />
          </p>
        </div>
        <div class="source-cards">
          <For each={CAPTURE_MODES}>
            {(m) => (
              <button type="button" class="source-card" classList={{ primary: panels.recordMode() === m.mode }} data-mode={m.mode} onClick={() => recording.startRecord(m.mode)}>
                <span class="source-card-icon">
                  <Icon name={m.icon} size={22} />
                </span>
                <span class="source-card-go" aria-hidden="true">
                  <Icon name="chevronRight" size={15} />
                </span>
                <span class="source-card-title">{translate(m.title)}</span>
                <span class="source-card-line muted">{translate(m.line)}</span>
              </button>
            )}
          </For>
        </div>
        <div class="home-bar">
          <AudioPicker />
          <CameraPicker />
          <button type="button" class="picker options-button" classList={{ on: optionsOpen() }} aria-expanded={String(optionsOpen())} onClick={() => setOptionsOpen(!optionsOpen())}>
            <Icon name="sliders" size={15} />
            <span class="picker-text">{optionsSummary()}</span>
          </button>
        </div>
        <Show when={optionsOpen()}>
          <OptionsPanel />
        </Show>
        <p class="home-takes-note muted">
          <Icon name="info" size={13} />
          {translate("home.takesCleared", { product: brand.productName })}
        </p>
        <Show when={engine.recoverable() !== null}>
          <RecoveryCard />
        </Show>
        <Show
          when={project.recents().length > 0}
          fallback={
            <footer class="home-footer">
              <button type="button" class="btn quiet" onClick={() => project.onOpenProject()}>
                <Icon name="folder" size={14} />
                {translate("home.openSaved", { product: brand.productName })}
              </button>
              <span class="home-hint">
                <KeyCaps keys="Ctrl+Shift+R" /> {translate("home.hintRecord")}
              </span>
              <span class="home-hint">
                <KeyCaps keys="Ctrl+Shift+X" /> {translate("home.hintStop")}
              </span>
            </footer>
          }
        >
          <Recents />
        </Show>
      </div>
    </section>
  );
}
