// The audio and camera pickers: a button that shows the current choice and opens its menu. Each
// time a menu opens its device list is fetched again, so a device plugged in later is listed.
import { Show } from "solid-js";
import { Icon, DropDown, LevelMeter, settings } from "../../shared/index.js";
import { audioSummary, audioMenuEntries, cameraSummary, cameraMenuEntries, refreshAudioDevices, refreshCameras } from "./setup.js";

function PickerButton(props) {
  return (
    <button
      type="button"
      ref={props.trigger.ref}
      class={`picker ${props.class ?? ""}`}
      classList={{ off: props.summary.off, on: props.trigger.open() }}
      data-tip={props.summary.tip}
      aria-label={props.aria ?? props.summary.text}
      aria-haspopup="menu"
      aria-expanded={String(props.trigger.open())}
      onClick={async () => {
        if (!props.trigger.open()) await props.refresh();
        props.trigger.toggle();
      }}
    >
      <Icon name={props.summary.icon} size={15} />
      <span class="picker-text">{props.summary.text}</span>
      {props.children}
      <Icon name={props.chevron ?? "chevronDown"} size={13} />
    </button>
  );
}

/** `props.level`: the microphone level to show beside the text (region selector). */
export function AudioPicker(props) {
  return (
    <DropDown
      class="audio-picker"
      entries={audioMenuEntries()}
      trigger={(t) => (
        <PickerButton trigger={t} class={props.class} chevron={props.chevron} summary={audioSummary()} refresh={refreshAudioDevices}>
          <Show when={props.level !== undefined && settings.recordMic()}>
            <LevelMeter class="mini" level={props.level()} />
          </Show>
        </PickerButton>
      )}
    />
  );
}

export function CameraPicker(props) {
  return (
    <DropDown
      class="camera-picker"
      entries={cameraMenuEntries()}
      trigger={(t) => (
        <PickerButton trigger={t} class={props.class} chevron={props.chevron} summary={cameraSummary()} aria={cameraSummary().aria} refresh={refreshCameras} />
      )}
    />
  );
}
