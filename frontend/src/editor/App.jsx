// The editor page's application: the editor's provider, the frame (title bar, GPU banner, workspace or home view, status
// bar) and the layers above it, later ones on top.
import { Show, createEffect, onCleanup, onMount } from "solid-js";
import { translate, Icon, settings, NoticeLayer, TooltipLayer, ContextMenuLayer, fileDialogPending } from "../shared/index.js";
import { EditorContext } from "./context.js";
import { createEditor } from "./editor.js";
import { TitleBar } from "./views/TitleBar.jsx";
import { ToolRail } from "./views/ToolRail.jsx";
import { StatusBar } from "./views/StatusBar.jsx";
import { Welcome, CoachMark } from "./views/Welcome.jsx";
import { StageView } from "./stage/StageView.jsx";
import { HomeView } from "./home/HomeView.jsx";
import { Timeline } from "./timeline/Timeline.jsx";
import { Inspector } from "./inspector/Inspector.jsx";
import { ExportDialog } from "./dialogs/ExportDialog.jsx";
import { SourcePicker } from "./home/SourcePicker.jsx";
import { RegionSelector } from "./record/RegionSelector.jsx";
import { SettingsDialog } from "./settings/SettingsDialog.jsx";
import { Palette } from "./palette/Palette.jsx";
import "./record/record.css";
import { layoutFlags } from "../shared/index.js";

function GpuBanner(props) {
  return (
    <div class="banner" role="alert">
      <Icon name="warning" size={15} />
      <span class="grow">{translate("error.gpuUnavailable")}</span>
      <button type="button" class="ibtn sm" aria-label="Dismiss" data-tip="Dismiss" onClick={props.onClose}>
        <Icon name="close" size={14} />
      </button>
    </div>
  );
}

export function Workspace() {
  return (
    <div class="workspace">
      <div class="center">
        <div class="upper">
          <Show when={layoutFlags.railOpen()}>
            <ToolRail />
          </Show>
          <StageView />
        </div>
        <Timeline />
      </div>
      <Show when={layoutFlags.inspectorOpen()}>
        <Inspector />
      </Show>
    </div>
  );
}

/**
 * The page: composes the editor (createEditor with `props.options`), hands it to `props.ready` and
 * provides it to the views; the editor is released with the page.
 */
export function App(props) {
  const editor = createEditor(props.options);
  onCleanup(() => editor.dispose());
  props.ready?.(editor);
  const { audio, boot, captions, engine, panels, playback, project, recording, take } = editor;
  createEffect(() => document.documentElement.setAttribute("data-motion", settings.reduceMotion() ? "reduced" : ""));
  // The coach mark goes away when a recording begins.
  // Nothing else stays open over or under the recording overlay.
  createEffect(() => {
    if (recording.recordPhase() !== "active") return;
    panels.setCoachRecord(false);
    panels.setShowPalette(false);
    panels.setSettingsTab(null);
    panels.setShowExport(false);
    panels.setShowWelcome(false);
  });
  onMount(() => {
    window.addEventListener("keydown", boot.onWorkspaceKey, true);
    onCleanup(() => window.removeEventListener("keydown", boot.onWorkspaceKey, true));
  });
  return (
    <EditorContext.Provider value={editor}>
      <div class="app" classList={{ "file-dialog-pending": fileDialogPending(), playing: playback.playing() }}>
        <TitleBar />
        <Show when={engine.gpuLost()}>
          <GpuBanner onClose={() => engine.setGpuLost(false)} />
        </Show>
        <Show when={playback.hasClip()} fallback={<HomeView />}>
          <Workspace />
        </Show>
        <StatusBar />
      </div>
      <Show when={panels.showExport()}>
        <ExportDialog
          name={project.projectName()}
          duration={playback.duration()}
          aspect={take.frameAspect()}
          srcWidth={take.sourceWidth()}
          trim={take.trim()}
          speed={take.speed()}
          cuts={take.cuts()}
          hasAudio={audio.tracks().some((t) => !t.muted)}
          clickSound={take.clickSound()}
          hasCaptions={captions.list().length > 0}
          onClose={() => panels.setShowExport(false)}
          onStatus={(text) => engine.setStatus(text)}
          onExported={() => take.setDirty(false)}
          onCanvasChange={() => {
            take.setDirty(true);
            return playback.pushSeek(playback.playhead());
          }}
        />
      </Show>
      <Show when={recording.recordPhase() === "active"}>
        <RegionSelector
          backdrop={recording.backdrop()}
          zoom={recording.zoomAmount()}
          target={recording.recordTarget()}
          initialMode={panels.recordMode() === "full" ? "full" : "region"}
          onZoomChange={(v) => recording.setZoomAmount(v)}
          onFinished={(summary) => recording.onRecordFinished(summary)}
          onCancel={() => recording.onRecordCancel()}
          onFailed={(error) => recording.onRecordFailed(error)}
        />
      </Show>
      <Show when={panels.showSource()}>
        <SourcePicker />
      </Show>
      <Show when={panels.settingsTab() !== null}>
        <SettingsDialog />
      </Show>
      <Show when={panels.showPalette()}>
        <Palette />
      </Show>
      <Show when={panels.showWelcome()}>
        <Welcome />
      </Show>
      <Show when={panels.coachRecord()}>
        <CoachMark />
      </Show>
      <ContextMenuLayer />
      <TooltipLayer />
      <NoticeLayer />
    </EditorContext.Provider>
  );
}
