// The editor page's application: the frame (title bar, GPU banner, workspace or home view, status
// bar) and the layers above it, later ones on top.
import { Show, createEffect, onCleanup, onMount } from "solid-js";
import { translate, Icon, settings, NoticeLayer, TooltipLayer, ContextMenuLayer, fileDialogPending } from "../shared/index.js";
import { EditorContext } from "./context.js";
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

export function App(props) {
  const c = props.controller;
  createEffect(() => document.documentElement.setAttribute("data-motion", settings.reduceMotion() ? "reduced" : ""));
  // The coach mark goes away when a recording begins.
  // Nothing else stays open over or under the recording overlay.
  createEffect(() => {
    if (c.recordPhase() !== "active") return;
    c.setCoachRecord(false);
    c.setShowPalette(false);
    c.setSettingsTab(null);
    c.setShowExport(false);
    c.setShowWelcome(false);
  });
  onMount(() => {
    window.addEventListener("keydown", c.onWorkspaceKey, true);
    onCleanup(() => window.removeEventListener("keydown", c.onWorkspaceKey, true));
  });
  return (
    <EditorContext.Provider value={c}>
      <div class="app" classList={{ "file-dialog-pending": fileDialogPending(), playing: c.playing() }}>
        <TitleBar />
        <Show when={c.gpuLost()}>
          <GpuBanner onClose={() => c.setGpuLost(false)} />
        </Show>
        <Show when={c.hasClip()} fallback={<HomeView />}>
          <Workspace />
        </Show>
        <StatusBar />
      </div>
      <Show when={c.showExport()}>
        <ExportDialog
          name={c.projectName()}
          duration={c.duration()}
          aspect={c.frameAspect()}
          srcWidth={c.sourceWidth()}
          trim={c.trim()}
          speed={c.speed()}
          cuts={c.cuts()}
          hasAudio={c.audio.tracks().some((t) => !t.muted)}
          clickSound={c.clickSound()}
          hasCaptions={c.captions.list().length > 0}
          onClose={() => c.setShowExport(false)}
          onStatus={(text) => c.setStatus(text)}
          onExported={() => c.setDirty(false)}
          onCanvasChange={() => {
            c.setDirty(true);
            return c.pushSeek(c.playhead());
          }}
        />
      </Show>
      <Show when={c.recordPhase() === "active"}>
        <RegionSelector
          backdrop={c.backdrop()}
          zoom={c.zoomAmount()}
          target={c.recordTarget()}
          initialMode={c.recordMode() === "full" ? "full" : "region"}
          onZoomChange={(v) => c.setZoomAmount(v)}
          onFinished={(summary) => c.onRecordFinished(summary)}
          onCancel={() => c.onRecordCancel()}
          onFailed={(error) => c.onRecordFailed(error)}
        />
      </Show>
      <Show when={c.showSource()}>
        <SourcePicker />
      </Show>
      <Show when={c.settingsTab() !== null}>
        <SettingsDialog />
      </Show>
      <Show when={c.showPalette()}>
        <Palette />
      </Show>
      <Show when={c.showWelcome()}>
        <Welcome />
      </Show>
      <Show when={c.coachRecord()}>
        <CoachMark />
      </Show>
      <ContextMenuLayer />
      <TooltipLayer />
      <NoticeLayer />
    </EditorContext.Provider>
  );
}
