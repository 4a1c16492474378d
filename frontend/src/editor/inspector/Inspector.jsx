// The inspector panel beside the stage: a resizer on its left edge, the Selection and Clip tabs and
// the hide button in its head, and the open tab in a scrolling body. The open tab follows what is
// selected until the user picks one by hand.
import { Show, createEffect, createSignal, on, onCleanup } from "solid-js";
import { translate, layoutFlags, IconButton, capturePointer } from "../../shared/index.js";
import { useEditor } from "../context.js";
import { SelectionInspector } from "./SelectionInspector.jsx";
import { ClipInspector } from "./ClipInspector.jsx";
import { inOwnFrame } from "../own-frame.js";
import "./inspector.css";

const RESIZER_GAP = 8;

export function Inspector() {
  const { annotations, engine, playback, selection } = useEditor();
  const [tab, setTabSignal] = createSignal("clip");
  const wanted = () => (annotations.somethingSelected() || annotations.drawingToolActive() ? "selection" : "clip");
  // Whenever the selection, the tool or the take changes (and once at first), the tab follows, in
  // a frame of its own: the timeline shows the selection in the frame before.
  let following = null;
  const setTab = (name) => {
    following?.();
    following = null;
    setTabSignal(name);
  };
  let first = true;
  createEffect(
    on([selection.selected, selection.selExtra, selection.selZoom, selection.selSpeed, selection.selCut, selection.selCaption, selection.tool, playback.hasClip], () => {
      if (first) {
        first = false;
        setTab(wanted());
        return;
      }
      following?.();
      following = inOwnFrame(engine.preview, () => {
        following = null;
        setTabSignal(wanted());
      });
    }),
  );
  onCleanup(() => following?.());

  let resizing = false;
  const onResizeDown = (e) => {
    if (e.button > 0) return;
    e.preventDefault();
    capturePointer(e);
    resizing = true;
    document.body.classList.add("resizing-x");
  };
  const onResizeMove = (e) => {
    if (resizing) layoutFlags.inspectorW.set(window.innerWidth - e.clientX - RESIZER_GAP);
  };
  const onResizeEnd = () => {
    resizing = false;
    document.body.classList.remove("resizing-x");
  };

  return (
    <aside class="inspector panel" aria-label={translate("titlebar.inspector")} style={{ width: `min(${layoutFlags.inspectorW()}px, 36vw)` }}>
      <div
        class="insp-resizer"
        aria-hidden="true"
        onPointerDown={onResizeDown}
        onPointerMove={onResizeMove}
        onPointerUp={onResizeEnd}
        onLostPointerCapture={onResizeEnd}
        onDblClick={() => layoutFlags.inspectorW.reset()}
      />
      <div class="insp-head">
        <div class="insp-tabs" role="tablist">
          <button type="button" role="tab" class="insp-tab" aria-selected={String(tab() === "selection")} onClick={() => setTab("selection")}>
            {translate("inspector.selection")}
            <Show when={annotations.selCount() > 1}>
              <span class="tab-badge">{annotations.selCount()}</span>
            </Show>
          </button>
          <button type="button" role="tab" class="insp-tab" aria-selected={String(tab() === "clip")} onClick={() => setTab("clip")}>
            {translate("inspector.clip")}
          </button>
        </div>
        <IconButton icon="panelRight" tip={translate("inspector.hideTip")} kbd="Ctrl+2" class="sm" onClick={() => layoutFlags.inspectorOpen.set(false)} />
      </div>
      <div class="insp-scroll">
        <Show when={tab() === "selection"} fallback={<ClipInspector />}>
          <SelectionInspector />
        </Show>
      </div>
    </aside>
  );
}
