// Stage coordinates and what of an annotation shows when: positions are normalised to the stage
// box ((0, 0) top left, (1, 1) bottom right); sizes and thicknesses are fractions of its height.
//
// Members: editingTextAnn, geomOf, inView, inWindow, isGhost, isSelected, liveFont, liveGeom, px,
//   recordOf, textBlock.
import { textBox } from "../../shared/index.js";
import { signals } from "../stores/signals.js";
import { LIST_OF_KIND } from "../constants.js";
import { inWindow, geometryOf, strokePoints } from "./shapes.js";

export { inWindow, geometryOf, strokePoints };

/** The stage's size and geometry, from the take, the selection and the playhead. */
export function createStageGeometry({ take, selection, playback }) {
  const stage = signals({ stage: { w: 1, h: 1 } });
  stage.setStageSignal = stage.setStage;
  stage.setStage = (size) => stage.setStageSignal({ w: Math.max(1, size?.w || 1), h: Math.max(1, size?.h || 1) });
  addGeometry({ take, selection, playback, stage });
  return stage;
}

function addGeometry({ playback, selection, stage, take }) {
  stage.px = (p) => ({ x: p[0] * stage.stage().w, y: p[1] * stage.stage().h });
  stage.isSelected = (kind, id) => {
    const s = selection.selected();
    return (s !== null && s.kind === kind && s.id === id) || selection.selExtra().has(selection.selKey(kind, id));
  };
  stage.inWindow = (range) => inWindow(range, playback.playhead());
  stage.inView = (range, selected) => stage.inWindow(range) || (selected && !playback.playing());
  stage.isGhost = (range, selected) => selected && !playback.playing() && !stage.inWindow(range);
  stage.recordOf = (kind, id) => (take.anns()[LIST_OF_KIND[kind]] ?? []).find((a) => a.id === id) ?? null;
  stage.geomOf = (kind, id) => geometryOf(kind, stage.recordOf(kind, id));
  // A running move or resize gesture shows its own geometry for the dragged annotations.
  stage.liveGeom = (kind, id) => {
    const d = selection.drag();
    if (d && (d.mode === "move" || d.mode === "resize")) {
      if (d.kind === kind && d.id === id && d.geom) return d.geom;
      const member = d.group?.find((g) => g.kind === kind && g.id === id);
      if (member?.geom) return member.geom;
    }
    return stage.geomOf(kind, id);
  };
  stage.liveFont = (id, size) => {
    const d = selection.drag();
    return d && d.mode === "scale-text" && d.id === id ? d.cur : size;
  };
  stage.textBlock = (text, sizePx) => textBox(text, sizePx);
  stage.editingTextAnn = () => (selection.editingText() === null ? null : stage.recordOf("text", selection.editingText()));
}
