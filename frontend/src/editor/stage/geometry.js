// Stage coordinates and what of an annotation shows when: positions are normalised to the stage
// box ((0, 0) top left, (1, 1) bottom right); sizes and thicknesses are fractions of its height.
//
// Adds: editingTextAnn, geomOf, inView, inWindow, isGhost, isSelected, liveFont, liveGeom, px,
//   recordOf, textBlock.
// Uses: the controller's state.
import { textBox } from "../../shared/index.js";
import { LIST_OF_KIND } from "../constants.js";
import { inWindow, geometryOf, strokePoints } from "./shapes.js";

export { inWindow, geometryOf, strokePoints };

/** Adds the stage's geometry members to the controller. */
export function installStageGeometry(c) {
  c.px = (p) => ({ x: p[0] * c.stage().w, y: p[1] * c.stage().h });
  c.isSelected = (kind, id) => {
    const s = c.selected();
    return (s !== null && s.kind === kind && s.id === id) || c.selExtra().has(c.selKey(kind, id));
  };
  c.inWindow = (range) => inWindow(range, c.playhead());
  c.inView = (range, selected) => c.inWindow(range) || (selected && !c.playing());
  c.isGhost = (range, selected) => selected && !c.playing() && !c.inWindow(range);
  c.recordOf = (kind, id) => (c.anns()[LIST_OF_KIND[kind]] ?? []).find((a) => a.id === id) ?? null;
  c.geomOf = (kind, id) => geometryOf(kind, c.recordOf(kind, id));
  // A running move or resize gesture shows its own geometry for the dragged annotations.
  c.liveGeom = (kind, id) => {
    const d = c.drag();
    if (d && (d.mode === "move" || d.mode === "resize")) {
      if (d.kind === kind && d.id === id && d.geom) return d.geom;
      const member = d.group?.find((g) => g.kind === kind && g.id === id);
      if (member?.geom) return member.geom;
    }
    return c.geomOf(kind, id);
  };
  c.liveFont = (id, size) => {
    const d = c.drag();
    return d && d.mode === "scale-text" && d.id === id ? d.cur : size;
  };
  c.textBlock = (text, sizePx) => textBox(text, sizePx);
  c.editingTextAnn = () => (c.editingText() === null ? null : c.recordOf("text", c.editingText()));
}
