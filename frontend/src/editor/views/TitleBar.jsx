// The frameless window's title bar: brand, record, menus, project name, search, undo and redo,
// panel toggles, settings, language, update, export and the window controls.
import { createSignal, createEffect, onMount, onCleanup, Show } from "solid-js";
import {
  translate, IconButton, Icon, DropDown, layoutFlags, layout, windowCall, listenEvent, currentLocale, localePreference,
  setLocalePreference, SUPPORTED_LOCALES, languageName, keyName, quietly,
} from "../../shared/index.js";
import { useEditor } from "../context.js";
import { LogoMark } from "./LogoMark.jsx";
import { ownFrameValue } from "../own-frame.js";

export const RECENTS_IN_MENU = 5;

/** Pressing on a drag region moves the window; a double click maximises or restores it. */
function dragRegion(e) {
  if (e.button !== 0 || e.target.closest("button, input, a, [role=menu]")) return;
  if (e.detail === 2) windowCall("toggle_maximize").catch(quietly("toggle_maximize"));
  else windowCall("start_dragging").catch(quietly("start_dragging"));
}

function fileEntries({ engine, panels, playback, project, recording, take }) {
  const entries = [
    { label: translate("titlebar.newRecording"), kbd: "Ctrl+Shift+R", icon: "region", onSelect: () => recording.startRecord?.() },
    { label: translate("titlebar.recordFull"), icon: "fullscreen", onSelect: () => recording.startRecord?.("full") },
    { label: translate("titlebar.recordWindow"), icon: "window", onSelect: () => recording.startRecord?.("window") },
    "separator",
    { label: translate("titlebar.openProject"), kbd: "Ctrl+O", icon: "folder", onSelect: () => project.onOpenProject() },
    { label: translate("titlebar.saveProject"), kbd: "Ctrl+S", icon: "save", disabled: !playback.hasClip(), onSelect: () => project.onSaveProject() },
    { label: translate("titlebar.exportMenu"), kbd: "Ctrl+E", icon: "export", disabled: !playback.hasClip(), onSelect: () => panels.setShowExport(true) },
  ];
  if (engine.recoverable() !== null) {
    entries.push("separator", { label: translate("titlebar.recoverSession"), icon: "history", onSelect: () => take.onRecover() });
  }
  const recents = project.recents().slice(0, RECENTS_IN_MENU);
  if (recents.length) {
    entries.push({ heading: translate("titlebar.recent") });
    for (const r of recents) entries.push({ label: r.name, icon: "film", onSelect: () => project.openRecent(r.dir) });
  }
  entries.push("separator", { label: translate("titlebar.settingsMenu"), kbd: "Ctrl+,", icon: "settings", onSelect: () => panels.setSettingsTab("general") });
  return entries;
}

function viewEntries({ panels }) {
  const flag = (key, f, kbd) => ({ label: translate(key), kbd, checked: f(), onSelect: () => f.set(!f()) });
  return [
    flag("titlebar.tools", layoutFlags.railOpen, "Ctrl+1"),
    flag("titlebar.inspector", layoutFlags.inspectorOpen, "Ctrl+2"),
    flag("titlebar.timeline", layoutFlags.timelineOpen, "Ctrl+3"),
    "separator",
    flag("titlebar.compactRail", layoutFlags.railCompact),
    flag("titlebar.guides", layoutFlags.guides, "G"),
    flag("titlebar.filmstrip", layoutFlags.filmstrip),
    flag("titlebar.compactNotes", layoutFlags.compactNotes),
    "separator",
    { label: translate("titlebar.resetLayout"), kbd: "Ctrl+0", icon: "reset", onSelect: () => layout.reset() },
    "separator",
    { label: translate("titlebar.shortcuts"), kbd: "?", icon: "keyboard", onSelect: () => panels.setSettingsTab("shortcuts") },
  ];
}

function languageEntries() {
  return [
    { heading: translate("locale.title") },
    { label: translate("locale.followSystem"), checked: localePreference() === "system", onSelect: () => setLocalePreference("system") },
    "separator",
    ...SUPPORTED_LOCALES.map((tag) => ({ label: languageName(tag), checked: localePreference() === tag, onSelect: () => setLocalePreference(tag) })),
  ];
}

function MenuButton(props) {
  return (
    <DropDown
      entries={props.entries()}
      trigger={({ open, toggle, ref }) => (
        <button type="button" ref={ref} class="tb-menu" classList={{ on: open() }} aria-pressed={String(open())} aria-haspopup="menu" onClick={toggle}>
          {props.label}
        </button>
      )}
    />
  );
}

function ProjectName() {
  const { engine, project, take } = useEditor();
  let input;
  // Set by the press that gives the field the focus, whose release would undo the selection.
  let focusingPress = false;
  const shown = () => project.projectName() || translate("common.untitled");
  // The mark of unsaved edits shows in a frame of its own, apart from the edit's timeline.
  const dirty = ownFrameValue(engine.preview, take.dirty);
  // The field follows the name only while nobody types in it.
  createEffect(() => {
    const text = shown();
    if (input && document.activeElement !== input) input.value = text;
  });
  return (
    <div class="tb-project">
      <input
        ref={input}
        class="tb-name"
        aria-label={translate("titlebar.projectName")}
        data-tip={translate("titlebar.renameTip")}
        spellcheck={false}
        onPointerDown={(e) => (focusingPress = document.activeElement !== e.currentTarget)}
        onMouseUp={(e) => {
          if (!focusingPress) return;
          focusingPress = false;
          e.preventDefault();
          e.currentTarget.select();
        }}
        onFocus={(e) => e.currentTarget.select()}
        onInput={(e) => project.setProjectName(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === "Escape") {
            e.preventDefault();
            e.currentTarget.blur();
          }
        }}
        onBlur={(e) => {
          if (!e.currentTarget.value.trim()) project.setProjectName("");
          e.currentTarget.value = shown();
        }}
      />
      <Show when={dirty()}>
        <span class="tb-dirty" data-tip={translate("titlebar.dirtyTip")} data-kbd="Ctrl+S" aria-label={translate("titlebar.dirtyTip")} />
      </Show>
    </div>
  );
}

function WindowControls() {
  const [maximized, setMaximized] = createSignal(false);
  const read = () => windowCall("is_maximized").then((v) => setMaximized(!!v), quietly("is_maximized"));
  onMount(() => {
    read();
    window.addEventListener("resize", read);
    // The host tells when the window's size or maximised state has changed.
    let unlisten = null;
    let gone = false;
    listenEvent("window://resized", read).then((off) => (gone ? off() : (unlisten = off)), quietly("listening for the window's size"));
    onCleanup(() => {
      gone = true;
      unlisten?.();
      window.removeEventListener("resize", read);
    });
  });
  return (
    <div class="tb-window">
      <button type="button" class="tb-win" title="Minimize" aria-label="Minimize" onClick={() => windowCall("minimize").catch(quietly("minimize"))}>
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true"><path d="M0 5.5h10" stroke="currentColor" /></svg>
      </button>
      <button type="button" class="tb-win" title="Maximize" aria-label="Maximize" data-maximized={String(maximized())} onClick={() => windowCall("toggle_maximize").then(read, () => {})}>
        <Show
          when={maximized()}
          fallback={<svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true"><rect x="0.5" y="0.5" width="9" height="9" fill="none" stroke="currentColor" /></svg>}
        >
          <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" data-glyph="restore">
            <rect x="0.5" y="2.5" width="7" height="7" fill="none" stroke="currentColor" />
            <path d="M2.5 2.5v-2h7v7h-2" fill="none" stroke="currentColor" />
          </svg>
        </Show>
      </button>
      <button type="button" class="tb-win close" title={translate("common.close")} aria-label={translate("common.close")} onClick={() => windowCall("close").catch(quietly("close"))}>
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true"><path d="M0.5 0.5l9 9M9.5 0.5l-9 9" stroke="currentColor" /></svg>
      </button>
    </div>
  );
}

export function TitleBar() {
  const editor = useEditor();
  const { boot, engine, panels, playback, project, recording, refs, take } = editor;
  const languageCode = () => currentLocale().split("-")[0].toUpperCase();
  return (
    <header class="titlebar" onMouseDown={dragRegion}>
      <div class="tb-brand" aria-label={boot.productName}>
        <LogoMark size={18} />
      </div>
      <button
        type="button"
        class="tb-record"
        ref={refs.recordBtn}
        data-tip={translate("titlebar.startTip")}
        data-kbd="Ctrl+Shift+R"
        onClick={() => recording.startRecord?.()}
      >
        <span class="rec-dot live" aria-hidden="true" />
        {translate("titlebar.record")}
      </button>
      <nav class="tb-menus" aria-label={translate("titlebar.menuAria")}>
        <MenuButton label={translate("titlebar.file")} entries={() => fileEntries(editor)} />
        <MenuButton label={translate("titlebar.view")} entries={() => viewEntries(editor)} />
      </nav>
      <Show when={playback.hasClip()}>
        <ProjectName />
      </Show>
      <div class="tb-drag grow" />
      <button type="button" class="tb-search" data-tip={translate("titlebar.searchTip")} data-kbd="Ctrl+K" onClick={() => panels.setShowPalette(true)}>
        <Icon name="search" size={14} />
        <span class="tb-search-label">{translate("titlebar.search")}</span>
        <kbd class="kbd">{`${keyName("Ctrl")} K`}</kbd>
      </button>
      <div class="tb-group">
        <IconButton icon="undo" tip={translate("titlebar.undo")} kbd="Ctrl+Z" disabled={!playback.hasClip()} onClick={() => take.doUndo()} />
        <IconButton icon="redo" tip={translate("titlebar.redo")} kbd="Ctrl+Y" disabled={!playback.hasClip()} onClick={() => take.doRedo()} />
      </div>
      <Show when={playback.hasClip()}>
        <div class="tb-panels" role="group">
          <IconButton icon="panelLeft" tip={translate("titlebar.tools")} kbd="Ctrl+1" active={layoutFlags.railOpen()} onClick={() => layoutFlags.railOpen.set(!layoutFlags.railOpen())} />
          <IconButton icon="panelBottom" tip={translate("titlebar.timeline")} kbd="Ctrl+3" active={layoutFlags.timelineOpen()} onClick={() => layoutFlags.timelineOpen.set(!layoutFlags.timelineOpen())} />
          <IconButton icon="panelRight" tip={translate("titlebar.inspector")} kbd="Ctrl+2" active={layoutFlags.inspectorOpen()} onClick={() => layoutFlags.inspectorOpen.set(!layoutFlags.inspectorOpen())} />
        </div>
      </Show>
      <IconButton icon="settings" tip={translate("titlebar.settingsTip")} kbd="Ctrl+," onClick={() => panels.setSettingsTab("general")} />
      <DropDown
        align="end"
        entries={languageEntries()}
        trigger={({ open, toggle, ref }) => (
          <button
            type="button"
            ref={ref}
            class="tb-lang"
            classList={{ on: open() }}
            data-tip={`${translate("locale.title")} · ${languageName(currentLocale())}`}
            aria-haspopup="menu"
            onClick={toggle}
          >
            <Icon name="globe" size={14} />
            {languageCode()}
          </button>
        )}
      />
      <Show when={engine.update()}>
        <button
          type="button"
          class="tb-update"
          disabled={engine.updating()}
          data-tip={translate("titlebar.updateTip", { version: engine.update()?.version ?? "" })}
          onClick={() => project.runUpdate()}
        >
          <Icon name="download" size={14} />
          {engine.updating() ? translate("titlebar.updating") : translate("titlebar.update")}
        </button>
      </Show>
      <button
        type="button"
        class="tb-export"
        disabled={!playback.hasClip()}
        aria-label={translate("titlebar.export")}
        data-tip={translate("titlebar.exportTip")}
        data-kbd="Ctrl+E"
        onClick={() => panels.setShowExport(true)}
      >
        <Icon name="export" size={14} />
        <span class="tb-export-label">{translate("titlebar.export")}</span>
      </button>
      <WindowControls />
    </header>
  );
}
