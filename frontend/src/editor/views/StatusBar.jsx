// The status bar: the status line (a polite live region), the take's length and zoom count, the
// frame rate of the next recording and the shortcuts button.
import { Show, createEffect, createSignal, onCleanup } from "solid-js";
import { translate, Icon, DropDown, settings, FPS_OPTIONS, fileDialogPending, formatSeconds, inQuietFrame } from "../../shared/index.js";
import { useEditor } from "../context.js";

// The busy dot's pulse, as the style sheet's `pulse`: opacity 0.35 at the middle of each second,
// eased in and out (cubic-bezier 0.42 0 0.58 1).
const PULSE_MS = 1000;
const PULSE_LOW = 0.35;
// Display frames the dot may wait for one that paints no stage picture.
const PULSE_WAIT_FRAMES = 4;

function easeInOut(x) {
  const at = (t, a, b) => 3 * (1 - t) * (1 - t) * t * a + 3 * (1 - t) * t * t * b + t * t * t;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 24; i++) {
    const mid = (lo + hi) / 2;
    if (at(mid, 0.42, 0.58) < x) lo = mid;
    else hi = mid;
  }
  return at((lo + hi) / 2, 0, 1);
}

/** The dot's opacity `ms` into its pulse. */
export function pulseOpacity(ms) {
  const phase = (((ms % PULSE_MS) + PULSE_MS) % PULSE_MS) / PULSE_MS;
  const down = phase < 0.5;
  const eased = easeInOut(down ? phase * 2 : phase * 2 - 1);
  return down ? 1 - (1 - PULSE_LOW) * eased : PULSE_LOW + (1 - PULSE_LOW) * eased;
}

/**
 * While playing, the dot pulses by script in display frames that paint no stage picture: the style
 * sheet's animation would repaint it in every frame, and with it everything between it and the stage.
 */
function playingPulse({ engine, playback }) {
  const [opacity, setOpacity] = createSignal(1);
  createEffect(() => {
    if (!playback.playing()) return;
    let start = null;
    let cancel = null;
    const step = (now) => {
      start ??= now;
      setOpacity(pulseOpacity(now - start));
      cancel = inQuietFrame(engine.preview, step, PULSE_WAIT_FRAMES);
    };
    cancel = inQuietFrame(engine.preview, step, PULSE_WAIT_FRAMES);
    onCleanup(() => {
      cancel();
      setOpacity(1);
    });
  });
  return opacity;
}

export function StatusBar() {
  const editor = useEditor();
  const { engine, panels, playback, take } = editor;
  const pulse = playingPulse(editor);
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
        <span
          class="sb-dot"
          classList={{ busy: !playback.playing() && fileDialogPending() }}
          style={{ opacity: playback.playing() ? pulse() : undefined }}
          aria-hidden="true"
        />
        <span class="sb-text">{fileDialogPending() ? translate("status.fileDialogWaiting") : engine.status()}</span>
      </div>
      <Show when={playback.hasClip()}>
        <span class="sb-item" data-tip={translate("status.recordedLength")}>
          <Icon name="film" size={12} />
          {formatSeconds(playback.duration())}
        </span>
        <span class="sb-item" data-tip={translate("status.zoomBlocks")}>
          <Icon name="zoomIn" size={12} />
          {String(take.zooms().length)}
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
      <button type="button" class="sb-item sb-button" data-tip={translate("titlebar.shortcuts")} data-kbd="?" onClick={() => panels.setSettingsTab("shortcuts")}>
        <Icon name="keyboard" size={12} />
        {translate("settings.shortcuts")}
      </button>
    </footer>
  );
}
