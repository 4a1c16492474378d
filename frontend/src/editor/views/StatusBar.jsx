// The status bar: the status line (a polite live region), the take's length and zoom count, the
// frame rate of the next recording and the shortcuts button.
import { Show } from "solid-js";
import { translate, Icon, DropDown, settings, FPS_OPTIONS, fileDialogPending, formatSeconds } from "../../shared/index.js";
import { useEditor } from "../context.js";

export function StatusBar() {
  const c = useEditor();
  const fpsEntries = () => [
    { heading: translate("status.frameRateHeading") },
    ...FPS_OPTIONS.map((o) => ({
      label: translate("status.fpsItem", { label: translate(o.label), tip: translate(o.tip) }),
      checked: settings.captureFps() === o.value,
      onSelect: () => settings.captureFps.set(o.value),
    })),
  ];
  return (
    <footer class="statusbar">
      <div class="sb-status" role="status" aria-live="polite">
        <span class="sb-dot" classList={{ busy: c.playing() || fileDialogPending() }} aria-hidden="true" />
        <span class="sb-text">{fileDialogPending() ? translate("status.fileDialogWaiting") : c.status()}</span>
      </div>
      <Show when={c.hasClip()}>
        <span class="sb-item" data-tip={translate("status.recordedLength")}>
          <Icon name="film" size={12} />
          {formatSeconds(c.duration())}
        </span>
        <span class="sb-item" data-tip={translate("status.zoomBlocks")}>
          <Icon name="zoomIn" size={12} />
          {String(c.zooms().length)}
        </span>
      </Show>
      <div class="grow" />
      <DropDown
        align="end"
        entries={fpsEntries()}
        trigger={({ open, toggle, ref }) => (
          <button type="button" ref={ref} class="sb-item sb-button" classList={{ on: open() }} data-tip={translate("status.frameRateHeading")} onClick={toggle}>
            <Icon name="monitor" size={12} />
            {translate("record.fpsValue", { fps: settings.captureFps() })}
          </button>
        )}
      />
      <button type="button" class="sb-item sb-button" data-tip={translate("titlebar.shortcuts")} data-kbd="?" onClick={() => c.setSettingsTab("shortcuts")}>
        <Icon name="keyboard" size={12} />
        {translate("settings.shortcuts")}
      </button>
    </footer>
  );
}
