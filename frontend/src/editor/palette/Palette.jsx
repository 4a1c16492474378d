// The command palette: a search field over the editor's actions; Enter or a click runs one.
import { For, Show, createMemo, createSignal, onMount } from "solid-js";
import { translate, Icon, Modal, KeyCaps } from "../../shared/index.js";
import { useEditor } from "../context.js";
import { paletteEntries, filterEntries } from "./entries.js";
import "../dialogs/dialogs.css";

export function Palette() {
  const editor = useEditor();
  const { panels } = editor;
  const [search, setSearch] = createSignal("");
  const [index, setIndex] = createSignal(0);
  const entries = paletteEntries(editor);
  const shown = createMemo(() => filterEntries(entries, search()));
  let field;
  let list;

  const close = () => panels.setShowPalette(false);
  const run = (entry) => {
    close();
    // The entry runs once the palette has gone (its focus trap has handed the focus back).
    setTimeout(() => entry.run(), 0);
  };
  const select = (i) => {
    setIndex(i);
    list?.children[i]?.scrollIntoView({ block: "nearest" });
  };
  const onKey = (e) => {
    const n = shown().length;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (n > 0) select((index() + (e.key === "ArrowDown" ? 1 : n - 1)) % n);
    } else if (e.key === "Enter") {
      e.preventDefault();
      const entry = shown()[index()];
      if (entry) run(entry);
    }
  };
  onMount(() => field.focus());

  return (
    <div class="palette-layer" onPointerDown={(e) => e.target.classList?.contains("modal-backdrop") && close()}>
      <Modal label={translate("palette.dialogLabel")} class="palette" onClose={close}>
        <div class="palette-search">
          <Icon name="search" size={16} />
          <input
            ref={field}
            class="palette-input"
            type="text"
            value={search()}
            placeholder={translate("palette.searchPlaceholder")}
            aria-label={translate("palette.searchAria")}
            aria-controls="palette-list"
            aria-activedescendant={shown()[index()] ? `palette-${shown()[index()].id}` : undefined}
            onInput={(e) => {
              setSearch(e.currentTarget.value);
              setIndex(0);
            }}
            onKeyDown={onKey}
          />
          <KeyCaps keys="Esc" />
        </div>
        <Show when={shown().length > 0} fallback={<p class="palette-empty muted">{translate("palette.noMatch")}</p>}>
          <ul class="palette-list" id="palette-list" role="listbox" ref={list}>
            <For each={shown()}>
              {(entry, i) => (
                <li
                  id={`palette-${entry.id}`}
                  class="palette-item"
                  classList={{ on: i() === index() }}
                  role="option"
                  aria-selected={String(i() === index())}
                  data-id={entry.id}
                  onPointerMove={() => i() !== index() && setIndex(i())}
                  onClick={() => run(entry)}
                >
                  <Icon name={entry.icon} size={15} />
                  <span class="palette-label">{entry.label}</span>
                  <span class="palette-group">{entry.group}</span>
                  <Show when={entry.kbd}>
                    <KeyCaps keys={entry.kbd} />
                  </Show>
                </li>
              )}
            </For>
          </ul>
        </Show>
      </Modal>
    </div>
  );
}
