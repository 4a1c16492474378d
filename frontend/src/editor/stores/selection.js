// What the user has picked and holds: the selected annotations, timeline items and caption, the
// clipboard, the gesture under way on the stage, the crop being drawn, and the drawing tool. One
// selection at a time: picking an annotation clears the caption's, clearing it clears the others'.
import { createSignal } from "solid-js";
import { signals, capitalised } from "./signals.js";

export function selKey(kind, id) {
  return `${kind}:${id}`;
}

/** `penLook` and `fullFrame` are the starting pen and crop (constants.js). */
export function createSelectionStore({ penLook, fullFrame }) {
  const s = signals({ selExtra: new Set(), selCaption: null });
  const [selected, setSelectedSignal] = createSignal(null);
  s.selected = selected;
  s.setSelected = (v) => {
    const next = typeof v === "function" ? v(selected()) : v;
    setSelectedSignal(next);
    if (next === null) s.setSelExtra(new Set());
    else s.setSelCaption(null);
  };
  for (const name of ["selZoom", "selSpeed", "selCut"]) {
    const [get, set] = createSignal(null);
    s[name] = get;
    s[`set${capitalised(name)}`] = (v) => {
      const next = typeof v === "function" ? v(get()) : v;
      set(next);
      if (next !== null) s.setSelCaption(null);
    };
  }
  s.selKey = selKey;
  Object.assign(
    s,
    signals({
      editingText: null,
      clipboard: [],
      drag: null,
      snapX: null,
      snapY: null,
      focusDrag: null,
      cropEdit: null,
      cropDraft: { ...fullFrame },
      tool: "select",
      toolLock: false,
      penLook: { ...penLook, color: { ...penLook.color } },
    }),
  );
  s.pickTool = (t) => s.setTool(t);
  s.lockTool = (t) => {
    s.setTool(t);
    s.setToolLock(true);
  };
  return s;
}
