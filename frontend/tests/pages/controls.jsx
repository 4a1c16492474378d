// A page with every shared control, for behaviour tests and theme screenshots.
import { render } from "solid-js/web";
import { createSignal, For, Show } from "solid-js";
import "../../src/main.css";
import * as shared from "../../src/shared/index.js";
import {
  Icon, ICON_NAMES, IconButton, Segmented, Switch, Slider, Field, KeyCaps, Section, setSectionSearch, DropDown,
  openContextMenu, ContextMenuLayer, TooltipLayer, NoticeLayer, notify, LevelMeter, CameraBubble, Modal,
  translate, applyStoredTheme, setLocalePreference, formatBytes,
} from "../../src/shared/index.js";

applyStoredTheme();

function Gallery() {
  const [seg, setSeg] = createSignal("gif");
  const [on, setOn] = createSignal(true);
  const [vol, setVol] = createSignal(0.4);
  const [committed, setCommitted] = createSignal(null);
  const [dialog, setDialog] = createSignal(false);
  const [chosen, setChosen] = createSignal("");
  const entries = [
    { heading: "Arrange" },
    { label: "Duplicate", icon: "duplicate", kbd: "Ctrl+D", onSelect: () => setChosen("duplicate") },
    { label: "Disabled", icon: "lock", disabled: true },
    { label: "Snapping", checked: true, onSelect: () => setChosen("snapping") },
    "separator",
    { label: "Delete", icon: "trash", danger: true, onSelect: () => setChosen("delete") },
  ];
  return (
    <div class="gallery">
      <header class="row">
        <h1 id="title">{translate("theme.title")}</h1>
        <span id="tp-title" data-tip="Prompter">{translate("tp.title")}</span>
        <span id="chosen">{chosen()}</span>
      </header>
      <div class="row">
        <IconButton icon="undo" tip="Undo" kbd="Ctrl+Z" />
        <IconButton icon="magnet" tip="Snapping" active={on()} onClick={() => setOn(!on())} />
        <IconButton icon="trash" tip="Delete" class="danger" />
        <IconButton icon="redo" tip="Redo" disabled />
        <Switch checked={on()} label="Loop" onChange={setOn} />
        <Segmented options={[{ value: "gif", label: "GIF" }, { value: "mp4", label: "MP4 video" }, { value: "webm", label: "W" }]} value={seg()} onChange={setSeg} />
        <Segmented class="seg-missing" options={[{ value: 1, label: "One" }, { value: 2, label: "Two" }]} value={7} />
      </div>
      <div class="row">
        <Field label="Volume" hint="Track volume">
          <Slider value={vol()} min={0} max={1} step={0.01} label="Volume" format={(v) => `${Math.round(v * 100)}%`} onInput={setVol} onCommit={setCommitted} />
        </Field>
        <span id="committed">{String(committed())}</span>
        <KeyCaps keys="Ctrl+Shift+Z" />
        <LevelMeter level={0.25} class="m1" />
        <LevelMeter level={0.5} class="m2" />
        <LevelMeter level={0.97} class="m3" />
        <CameraBubble starting />
      </div>
      <div class="row">
        <DropDown entries={entries} trigger={(t) => <button ref={t.ref} id="dd" class="seg-btn" onClick={t.toggle}>Menu ▾</button>} />
        <button id="ctx" onContextMenu={(e) => openContextMenu(e, entries)}>Right-click me</button>
        <button id="open-dialog" onClick={() => setDialog(true)}>Open dialog</button>
        <button id="toast" onClick={() => notify(`Saved ${formatBytes(3 * 1048576)}`, "success")}>Toast</button>
        <input id="search" placeholder="Search sections" onInput={(e) => setSectionSearch(e.currentTarget.value)} />
      </div>
      <div class="panel">
        <Section id="clip-frame" title="Frame" icon="frame" keywords={["padding", "shadow"]}>
          <p>Corner radius and backdrop colour.</p>
        </Section>
        <Section id="clip-audio" title="Audio" icon="volume" defaultOpen={false}>
          <p>Microphone volume and noise removal.</p>
        </Section>
        <Section id="clip-icons" title="Icons" icon="grid">
          <div class="icons">
            <For each={ICON_NAMES}>{(n) => <Icon name={n} size={18} />}</For>
          </div>
        </Section>
      </div>
      <Show when={dialog()}>
        <Modal label="Test dialog" onClose={() => setDialog(false)}>
          <h2>Dialog</h2>
          <input id="dialog-input" />
          <div class="row">
            <button id="dialog-cancel" onClick={() => setDialog(false)}>Cancel</button>
            <button id="dialog-ok">OK</button>
          </div>
        </Modal>
      </Show>
      <TooltipLayer />
      <NoticeLayer />
      <ContextMenuLayer />
    </div>
  );
}

const style = document.createElement("style");
style.textContent = `
  .gallery { padding: 20px; display: grid; gap: 16px; min-height: 100vh; box-sizing: border-box; }
  .row { display: flex; gap: 12px; align-items: center; flex-wrap: wrap; }
  .panel { background: var(--panel); border: 1px solid var(--line); border-radius: var(--r-lg); box-shadow: var(--shadow-panel); max-width: 560px; }
  .icons { display: flex; flex-wrap: wrap; gap: 8px; color: var(--text-2); }
  h1 { font-size: var(--fs-xl); margin: 0; } #search { background: var(--raised); color: var(--text); border: 1px solid var(--line-2); border-radius: var(--r-sm); height: 28px; padding: 0 10px; }
  p { margin: 0; color: var(--text-2); font-size: var(--fs-sm); }
`;
document.head.append(style);
render(() => <Gallery />, document.getElementById("root"));
window.T = { ...shared, setLocalePreference, placeMenu: shared.placeMenu };
