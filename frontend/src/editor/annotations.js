// Annotation actions: the selection shared by the stage, the timeline and the inspector, the keyed
// edit queue that carries rapid edits to the core without flooding it, temporary ids of texts still
// being added, and every edit the inspector, the menus and the keys call.
//
// Adds: addCaptionAtPlayhead, clearExtra, clearTimelineSelection, copySelected, deleteSelectedCaption,
//   deleteSelection, drawingToolActive, duplicateSelected, editFades, editFontSize, editRange,
//   editStyle, editText, editTextStyle, editsIdle, ensureRealId, inspTitle, isMask, isSpotlight,
//   pasteClipboard, patchAnn, pendingIds, pushEdit, reorderSelected, retimedStatus, selCount,
//   selectCaption, selectOnly, selectedArrow, selectedBox, selectedCaption, selectedColor,
//   selectedRange, selectedStroke, selectedText, selectionAll, setArrowStyle, setColor, setMaskStyle,
//   setOpacity, setShape, setStrokeLook, somethingSelected, toggleSelect.
// Uses: controller.js refresh, send; playback.js pushSeek; stage/geometry.js recordOf; and the
//   controller's state.
import { unwrap } from "solid-js/store";
import { translate, notify, describeError, hexToColor, spanText, localized, reportQuietly } from "../shared/index.js";
import { LIST_OF_KIND, PEN_STROKE, MARKER_STROKE } from "./constants.js";

/** A stroke counts as marker when its colour's alpha is below 0.8. */
export const isMarker = (color) => (color?.a ?? 1) < 0.8;

const errorText = (e) => (e instanceof Error ? e.message : String(e));

/** The text key of the selection card's title for a record of `kind`. */
export function titleKeyOf(kind, record) {
  if (kind === "box") {
    if (!record) return "inspector.box";
    if (record.shape === "Mask") return "tools.mask";
    if (record.shape === "Spotlight") return "tools.spotlight";
    if (record.shape === "Ellipse") return "inspector.ellipse";
    if (record.filled && (record.color?.a ?? 1) < 0.6) return "tools.highlight";
    return "inspector.box";
  }
  if (kind === "arrow") return record?.style === "Line" ? "inspector.line" : "tools.arrow";
  if (kind === "stroke") return isMarker(record?.color) ? "tools.marker" : "tools.pen";
  return "inspector.textFallback";
}

const ARROW_STYLES = { arrow: "Arrow", line: "Line" };

export function installAnnotations(c) {
  for (const install of [installSelection, installAnnotationMirror, installTemporaryIds, installEditQueue, installAnnotationActions, installCaptionSelection]) install(c);
}

/** The selection: one primary annotation and extra ones, and the timeline's items beside them. */
function installSelection(c) {
  c.clearExtra = () => {
    if (c.selExtra().size) c.setSelExtra(new Set());
  };
  c.selectionAll = () => {
    const s = c.selected();
    if (s === null) return [];
    const extra = [...c.selExtra()].map((key) => {
      const at = key.indexOf(":");
      return { kind: key.slice(0, at), id: Number(key.slice(at + 1)) };
    });
    return [s, ...extra];
  };
  c.selCount = () => (c.selected() === null ? 0 : 1 + c.selExtra().size);
  c.clearTimelineSelection = () => {
    c.setSelZoom(null);
    c.setSelSpeed(null);
    c.setSelCut(null);
  };
  /** Makes {kind, id} the only selection. */
  c.selectOnly = (kind, id) => {
    c.clearTimelineSelection();
    c.clearExtra();
    c.setSelected({ kind, id });
  };
  c.toggleSelect = (kind, id) => {
    c.clearTimelineSelection();
    const s = c.selected();
    const key = c.selKey(kind, id);
    if (s !== null && s.kind === kind && s.id === id) {
      const [first] = c.selExtra();
      if (first === undefined) {
        c.setSelected(null);
        return;
      }
      const rest = new Set(c.selExtra());
      rest.delete(first);
      const at = first.indexOf(":");
      c.setSelected({ kind: first.slice(0, at), id: Number(first.slice(at + 1)) });
      c.setSelExtra(rest);
      return;
    }
    if (c.selExtra().has(key)) {
      const rest = new Set(c.selExtra());
      rest.delete(key);
      c.setSelExtra(rest);
      return;
    }
    const extra = new Set(c.selExtra());
    if (s !== null) extra.add(c.selKey(s.kind, s.id));
    c.setSelected({ kind, id });
    c.setSelExtra(extra);
  };
  c.somethingSelected = () =>
    c.selected() !== null || c.selZoom() !== null || c.selSpeed() !== null || c.selCut() !== null || c.selCaption() !== null;
  c.drawingToolActive = () => c.hasClip() && c.tool() !== "select";

  const primaryOf = (kind) => () => {
    const s = c.selected();
    return s?.kind === kind ? c.recordOf(kind, s.id) : null;
  };
  c.selectedText = primaryOf("text");
  c.selectedBox = primaryOf("box");
  c.selectedArrow = primaryOf("arrow");
  c.selectedStroke = primaryOf("stroke");
  const primaryRecord = () => {
    const s = c.selected();
    return s === null ? null : c.recordOf(s.kind, s.id);
  };
  c.selectedColor = () => primaryRecord()?.color ?? null;
  c.selectedRange = () => primaryRecord()?.range ?? null;
  c.isMask = () => c.selectedBox()?.shape === "Mask";
  c.isSpotlight = () => c.selectedBox()?.shape === "Spotlight";
  c.inspTitle = () => {
    const s = c.selected();
    return s === null ? "inspector.textFallback" : titleKeyOf(s.kind, c.recordOf(s.kind, s.id));
  };
}

/** Changes of one record in the page's copy. */
function installAnnotationMirror(c) {
  c.patchAnn = (kind, id, change) => {
    const key = LIST_OF_KIND[kind];
    const anns = c.anns();
    const list = anns[key] ?? [];
    const at = list.findIndex((a) => a.id === id);
    if (at < 0) return;
    const copy = structuredClone(unwrap(list[at]));
    change(copy);
    const next = list.slice();
    next[at] = copy;
    c.setAnns({ ...anns, [key]: next });
  };
}

/** Records still on their way to the core, under temporary ids until it answers. */
function installTemporaryIds(c) {
  c.pendingIds = new Map();
  c.ensureRealId = async (id) => {
    if (id >= 0) return id;
    const pending = c.pendingIds.get(id);
    if (!pending) return id;
    try {
      return await pending;
    } catch (e) {
      reportQuietly("an annotation's id", e);
      return id;
    }
  };
}

/** The keyed edit queue (a record's edits in order, the newest value winning) and the edits of the selection's look, text and time. */
function installEditQueue(c) {
  const queue = new Map();
  let working = false;
  const work = async () => {
    working = true;
    try {
      while (queue.size) {
        const batch = [...queue.values()];
        queue.clear();
        for (const edit of batch) {
          try {
            await edit.command();
          } catch (e) {
            await c.refresh();
            notify(translate("status.editFailed", { error: describeError(e, translate) }), "error");
          }
          // The list the core answered with does not take back changes still waiting to be sent.
          for (const waiting of queue.values()) waiting.local?.();
        }
        await c.pushSeek(c.playhead());
      }
    } finally {
      working = false;
    }
  };
  c.pushEdit = (key, local, command) => {
    local?.();
    c.setDirty(true);
    // A waiting closure under the same key is replaced and keeps its place.
    queue.set(key, { local, command });
    if (!working) work();
  };
  /** Settles when the edit queue has nothing waiting or running. */
  c.editsIdle = async () => {
    while (working || queue.size) await new Promise((r) => setTimeout(r, 5));
  };

  /** Queues one command for the primary item under `word:id`, with its local change. */
  const queued = (kind, word, change, command, after, done) => {
    const s = c.selected();
    if (s === null || (kind && s.kind !== kind)) return;
    const { id } = s;
    c.pushEdit(
      `${word}${id}`,
      () => c.patchAnn(s.kind, id, change),
      async () => {
        const real = await c.ensureRealId(id);
        await c.send(...command(real));
        await c.refresh();
        done?.(c.recordOf(s.kind, real));
        if (after) await c.pushSeek(c.playhead());
      },
    );
  };
  /** The status after a retime, from the record as the core has it. */
  c.retimedStatus = (record) => record?.range && c.setStatus(localized("status.annotationRetimed", spanText(record.range)));

  c.editStyle = (patch) => {
    const s = c.selected();
    if (s === null) return;
    const args = {};
    if (patch.thickness !== undefined) args.thickness = patch.thickness;
    if (patch.filled !== undefined && s.kind === "box") args.filled = patch.filled;
    queued(null, "sty:", (r) => Object.assign(r, args), (id) => ["set_annotation_style", { id, ...args }]);
  };
  c.setOpacity = (a) => queued(null, "opa:", (r) => (r.color = { ...r.color, a }), (id) => ["set_annotation_opacity", { id, a }]);
  c.setColor = (hex) => {
    const rgb = hexToColor(hex);
    if (!rgb) return;
    queued(null, "col:", (r) => (r.color = { ...r.color, ...rgb }), (id) => ["set_annotation_color", { id, ...rgb }]);
  };
  c.editText = (text) => queued("text", "text:", (r) => (r.text = text), (id) => ["update_text", { id, text }]);
  c.editFontSize = (size) => queued("text", "fs:", (r) => (r.font_size = size), (id) => ["update_text", { id, fontSize: size }]);
  c.editTextStyle = (patch) => {
    const field = Object.keys(patch)[0] ?? "style";
    queued("text", `tstyle:${field}:`, (r) => Object.assign(r, patch), (id) => ["update_text", { id, ...patch }], true);
  };
  c.editRange = (start, end) =>
    queued(null, "range:", (r) => (r.range = { ...r.range, start, end }), (id) => ["update_annotation_range", { id, start, end }], true, c.retimedStatus);
  c.editFades = (fadeIn, fadeOut) =>
    queued(null, "fades:", (r) => (r.range = { ...r.range, fade_in: fadeIn, fade_out: fadeOut }), (id) => ["set_annotation_fades", { id, fadeIn, fadeOut }], true);
}

/** The actions on the selection: shapes and styles, delete, duplicate, reorder, copy and paste. */
function installAnnotationActions(c) {
  const direct = async (kind, change, commands, failKey) => {
    const s = c.selected();
    if (s === null || s.kind !== kind) return;
    c.patchAnn(kind, s.id, change);
    c.setDirty(true);
    try {
      const id = await c.ensureRealId(s.id);
      for (const command of commands(id)) await c.send(...command);
      await c.refresh();
      await c.pushSeek(c.playhead());
    } catch (e) {
      await c.refresh();
      notify(translate(failKey, { error: describeError(e, translate) }), "error");
    }
  };
  c.setShape = (ellipse) =>
    direct("box", (r) => (r.shape = ellipse ? "Ellipse" : "Rect"), (id) => [["set_highlight_shape", { id, ellipse: !!ellipse }]], "status.shapeFailed");
  c.setMaskStyle = (style) =>
    direct("box", (r) => (r.mask_style = style), (id) => [["set_mask_style", { id, style: String(style).toLowerCase() }]], "status.styleFailed");
  c.setArrowStyle = (style) =>
    direct("arrow", (r) => (r.style = ARROW_STYLES[style] ?? "DoubleArrow"), (id) => [["set_arrow_style", { id, style }]], "status.styleFailed");
  c.setStrokeLook = (marker) => {
    const look = marker ? MARKER_STROKE : PEN_STROKE;
    const { r, g, b, a } = look.color;
    return direct(
      "stroke",
      (rec) => {
        rec.color = { ...look.color };
        rec.thickness = look.width;
      },
      (id) => [
        ["set_annotation_color", { id, r, g, b }],
        ["set_annotation_opacity", { id, a }],
        ["set_annotation_style", { id, thickness: look.width }],
      ],
      "status.restyleFailed",
    );
  };

  let multiDeletes = 0;
  c.deleteSelection = async () => {
    const items = c.selectionAll();
    if (!items.length) return;
    const ids = [];
    for (const item of items) ids.push({ ...item, id: await c.ensureRealId(item.id) });
    const tag = ids.length > 1 ? `multidel:${++multiDeletes}` : null;
    for (const item of ids) {
      try {
        await c.send("delete_annotation", tag ? { id: item.id, tag } : { id: item.id });
      } catch (e) {
        // What was deleted before this item stays deleted; the rest stays, and so does the selection.
        const done = ids.indexOf(item);
        const error = describeError(e, translate);
        c.setStatus(localized("status.deleteFailed", { error: errorText(e) }));
        notify(translate(done > 0 ? "status.deletePartlyFailed" : "status.deleteFailed", { error, done, count: ids.length }), "error");
        await c.refresh();
        return;
      }
    }
    c.setSelected(null);
    c.setStatus(ids.length === 1 ? localized("status.deletedOne") : localized("status.deletedMany", { count: ids.length }));
    await c.refresh();
    await c.pushSeek(c.playhead());
  };

  c.duplicateSelected = async () => {
    const s = c.selected();
    if (s === null) return;
    const id = await c.ensureRealId(s.id);
    if (id !== s.id && c.selected()?.id === s.id) c.setSelected({ kind: s.kind, id });
    let copy;
    try {
      copy = await c.send("duplicate_annotation", { id });
    } catch (e) {
      c.setStatus(localized("status.duplicateFailed", { error: errorText(e) }));
      return;
    }
    await c.refresh();
    await c.pushSeek(c.playhead());
    c.clearExtra();
    c.setSelected({ kind: s.kind, id: copy });
    c.setStatus(localized("status.duplicated"));
  };

  const REORDERED = { forward: "status.reorderForward", backward: "status.reorderBackward", front: "status.reorderFront", back: "status.reorderBack" };
  c.reorderSelected = async (dir) => {
    const s = c.selected();
    if (s === null) return;
    try {
      await c.send("reorder_annotation", { id: await c.ensureRealId(s.id), dir });
    } catch (e) {
      c.setStatus(localized("status.reorderFailed", { error: errorText(e) }));
      return;
    }
    await c.refresh();
    await c.pushSeek(c.playhead());
    c.setStatus(localized(REORDERED[dir] ?? "status.reorderForward"));
  };

  c.copySelected = () => {
    const items = c.selectionAll();
    if (!items.length || items.some((i) => i.id < 0)) return false;
    const copied = [];
    for (const { kind, id } of items) {
      const record = c.recordOf(kind, id);
      if (record) copied.push({ ...structuredClone(unwrap(record)), kind });
    }
    if (!copied.length) return false;
    c.setClipboard(copied);
    c.setStatus(localized(copied.length === 1 ? "status.copiedOne" : "status.copiedMany", { count: copied.length }));
    return true;
  };

  c.pasteClipboard = async () => {
    const items = c.clipboard();
    if (!items.length) return;
    let pasted;
    try {
      pasted = await c.send("paste_annotations", { items, at: c.playhead() });
    } catch (e) {
      c.setStatus(localized("status.pasteFailed", { error: errorText(e) }));
      return;
    }
    await c.refresh();
    await c.pushSeek(c.playhead());
    c.clearTimelineSelection();
    c.clearExtra();
    const list = Array.isArray(pasted) ? pasted : [];
    if (list.length) {
      c.setSelected({ kind: list[0].kind, id: list[0].id });
      c.setSelExtra(new Set(list.slice(1).map((p) => c.selKey(p.kind, p.id))));
    }
    c.setStatus(localized(list.length === 1 ? "status.pastedOne" : "status.pastedMany", { count: list.length }));
  };
}

/** The selected caption: picking, deleting and adding one at the playhead. */
function installCaptionSelection(c) {
  c.selectedCaption = () => {
    const id = c.selCaption();
    return id === null ? null : (c.captions.list?.() ?? []).find((cap) => cap.id === id) ?? null;
  };
  c.selectCaption = (id) => {
    c.setSelected(null);
    c.clearTimelineSelection();
    c.setSelCaption(id);
  };
  c.deleteSelectedCaption = async () => {
    const id = c.selCaption();
    if (id === null) return;
    c.setSelCaption(null);
    await c.captions.remove?.(id);
    c.setStatus(localized("status.captionDeleted"));
  };
  c.addCaptionAtPlayhead = async () => {
    if (!c.hasClip()) return;
    const id = await c.captions.add?.(c.playhead(), "");
    if (id !== undefined && id !== null) c.selectCaption(id);
  };
}
