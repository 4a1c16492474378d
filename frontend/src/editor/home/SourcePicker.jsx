// The dialog that asks which display or window to record.
import { For, Show } from "solid-js";
import { translate, Icon, Modal, Segmented, brand } from "../../shared/index.js";
import { useEditor } from "../context.js";
import { displayTarget, windowTarget } from "../recording.js";

export function SourcePicker() {
  const { panels, recording } = useEditor();
  const close = () => panels.setShowSource(false);
  const both = () => panels.sources().displays.length > 0 && panels.sources().windows.length > 0;
  return (
    <div class="source-layer" onPointerDown={(e) => e.target.classList?.contains("modal-backdrop") && close()}>
      <Modal label={translate("source.dialogLabel")} class="source-picker" onClose={close}>
        <div class="dialog-head">
          <div class="grow">
            <h2>{translate("source.title", { product: brand.productName })}</h2>
            <p class="muted">{translate("source.sub")}</p>
          </div>
          <button type="button" class="ibtn" aria-label={translate("common.close")} data-tip={translate("common.close")} onClick={close}>
            <Icon name="close" size={16} />
          </button>
        </div>
        <Show when={both()}>
          <Segmented
            full
            options={[
              { value: "display", label: translate("source.displays") },
              { value: "window", label: translate("source.windows") },
            ]}
            value={panels.sourceTab()}
            onChange={(v) => panels.setSourceTab(v)}
          />
        </Show>
        <Show
          when={panels.sourceTab() === "window"}
          fallback={
            <ul class="source-list displays">
              <For each={panels.sources().displays}>
                {(d) => (
                  <li>
                    <button type="button" class="source-entry" onClick={() => recording.beginRecordWith(displayTarget(d))}>
                      <span class="screen-shape" style={{ "aspect-ratio": `${Math.max(1, d.w)} / ${Math.max(1, d.h)}` }} />
                      <span class="grow">{translate("source.display", { index: d.index })}</span>
                      <Show when={d.primary}>
                        <span class="badge">{translate("source.primary")}</span>
                      </Show>
                      <span class="muted">{`${d.w} × ${d.h}`}</span>
                    </button>
                  </li>
                )}
              </For>
            </ul>
          }
        >
          <Show when={panels.sources().windows.length > 0} fallback={<p class="muted source-empty">{translate("source.noWindows")}</p>}>
            <ul class="source-list windows">
              <For each={panels.sources().windows}>
                {(w) => (
                  <li>
                    <button type="button" class="source-entry" onClick={() => recording.beginRecordWith(windowTarget(w))}>
                      <Icon name="window" size={16} />
                      <span class="grow source-title">{w.title ? w.title : translate("source.untitledWindow")}</span>
                      <span class="muted">{`${w.w} × ${w.h}`}</span>
                    </button>
                  </li>
                )}
              </For>
            </ul>
          </Show>
        </Show>
      </Modal>
    </div>
  );
}
