// Annotation actions: the selection shared by the stage, the timeline and the inspector, the keyed
// edit queue that carries rapid edits to the core without flooding it, temporary ids of texts still
// being added, and every edit the inspector, the menus and the keys call.
//
// Members: addCaptionAtPlayhead, clearExtra, clearTimelineSelection, copySelected, deleteSelectedCaption,
//   deleteSelection, drawingToolActive, duplicateSelected, editFades, editFontSize, editRange,
//   editStyle, editText, editTextStyle, editsIdle, ensureRealId, inspTitle, isMask, isSpotlight,
//   pasteClipboard, patchAnn, pendingIds, pushEdit, reorderSelected, retimedStatus, selCount,
//   selectCaption, selectOnly, selectedArrow, selectedBox, selectedCaption, selectedColor,
//   selectedRange, selectedStroke, selectedText, selectionAll, setArrowStyle, setColor, setMaskStyle,
//   setOpacity, setShape, setStrokeLook, somethingSelected, toggleSelect.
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

/** The annotations: the selection's actions, temporary ids, the keyed edit queue and the edits. */
export function createAnnotations({ engine, take, playback, selection, stage, captions }) {
  const annotations = {};
  const deps = { engine, take, playback, selection, stage, captions, annotations };
  for (const add of [addSelection, addAnnotationMirror, addTemporaryIds, addEditQueue, addAnnotationActions, addCaptionSelection]) add(deps);
  return annotations;
}

/** The selection: one primary annotation and extra ones, and the timeline's items beside them. */
function addSelection({ annotations, playback, selection, stage }) {
  annotations.clearExtra = () => {
    if (selection.selExtra().size) selection.setSelExtra(new Set());
  };
  annotations.selectionAll = () => {
    const s = selection.selected();
    if (s === null) return [];
    const extra = [...selection.selExtra()].map((key) => {
      const at = key.indexOf(":");
      return { kind: key.slice(0, at), id: Number(key.slice(at + 1)) };
    });
    return [s, ...extra];
  };
  annotations.selCount = () => (selection.selected() === null ? 0 : 1 + selection.selExtra().size);
  annotations.clearTimelineSelection = () => {
    selection.setSelZoom(null);
    selection.setSelSpeed(null);
    selection.setSelCut(null);
  };
  /** Makes {kind, id} the only selection. */
  annotations.selectOnly = (kind, id) => {
    annotations.clearTimelineSelection();
    annotations.clearExtra();
    selection.setSelected({ kind, id });
  };
  annotations.toggleSelect = (kind, id) => {
    annotations.clearTimelineSelection();
    const s = selection.selected();
    const key = selection.selKey(kind, id);
    if (s !== null && s.kind === kind && s.id === id) {
      const [first] = selection.selExtra();
      if (first === undefined) {
        selection.setSelected(null);
        return;
      }
      const rest = new Set(selection.selExtra());
      rest.delete(first);
      const at = first.indexOf(":");
      selection.setSelected({ kind: first.slice(0, at), id: Number(first.slice(at + 1)) });
      selection.setSelExtra(rest);
      return;
    }
    if (selection.selExtra().has(key)) {
      const rest = new Set(selection.selExtra());
      rest.delete(key);
      selection.setSelExtra(rest);
      return;
    }
    const extra = new Set(selection.selExtra());
    if (s !== null) extra.add(selection.selKey(s.kind, s.id));
    selection.setSelected({ kind, id });
    selection.setSelExtra(extra);
  };
  annotations.somethingSelected = () =>
    selection.selected() !== null || selection.selZoom() !== null || selection.selSpeed() !== null || selection.selCut() !== null || selection.selCaption() !== null;
  annotations.drawingToolActive = () => playback.hasClip() && selection.tool() !== "select";

  const primaryOf = (kind) => () => {
    const s = selection.selected();
    return s?.kind === kind ? stage.recordOf(kind, s.id) : null;
  };
  annotations.selectedText = primaryOf("text");
  annotations.selectedBox = primaryOf("box");
  annotations.selectedArrow = primaryOf("arrow");
  annotations.selectedStroke = primaryOf("stroke");
  const primaryRecord = () => {
    const s = selection.selected();
    return s === null ? null : stage.recordOf(s.kind, s.id);
  };
  annotations.selectedColor = () => primaryRecord()?.color ?? null;
  annotations.selectedRange = () => primaryRecord()?.range ?? null;
  annotations.isMask = () => annotations.selectedBox()?.shape === "Mask";
  annotations.isSpotlight = () => annotations.selectedBox()?.shape === "Spotlight";
  annotations.inspTitle = () => {
    const s = selection.selected();
    return s === null ? "inspector.textFallback" : titleKeyOf(s.kind, stage.recordOf(s.kind, s.id));
  };
}

/** Changes of one record in the page's copy. */
function addAnnotationMirror({ annotations, take }) {
  annotations.patchAnn = (kind, id, change) => {
    const key = LIST_OF_KIND[kind];
    const anns = take.anns();
    const list = anns[key] ?? [];
    const at = list.findIndex((a) => a.id === id);
    if (at < 0) return;
    const copy = structuredClone(unwrap(list[at]));
    change(copy);
    const next = list.slice();
    next[at] = copy;
    take.setAnns({ ...anns, [key]: next });
  };
}

/** Records still on their way to the core, under temporary ids until it answers. */
function addTemporaryIds({ annotations }) {
  annotations.pendingIds = new Map();
  annotations.ensureRealId = async (id) => {
    if (id >= 0) return id;
    const pending = annotations.pendingIds.get(id);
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
function addEditQueue({ annotations, engine, playback, selection, stage, take }) {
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
            await take.refresh();
            notify(translate("status.editFailed", { error: describeError(e, translate) }), "error");
          }
          // The list the core answered with does not take back changes still waiting to be sent.
          for (const waiting of queue.values()) waiting.local?.();
        }
        await playback.pushSeek(playback.playhead());
      }
    } finally {
      working = false;
    }
  };
  annotations.pushEdit = (key, local, command) => {
    local?.();
    take.setDirty(true);
    // A waiting closure under the same key is replaced and keeps its place.
    queue.set(key, { local, command });
    if (!working) work();
  };
  /** Settles when the edit queue has nothing waiting or running. */
  annotations.editsIdle = async () => {
    while (working || queue.size) await new Promise((r) => setTimeout(r, 5));
  };

  /** Queues one command for the primary item under `word:id`, with its local change. */
  const queued = (kind, word, change, command, after, done) => {
    const s = selection.selected();
    if (s === null || (kind && s.kind !== kind)) return;
    const { id } = s;
    annotations.pushEdit(
      `${word}${id}`,
      () => annotations.patchAnn(s.kind, id, change),
      async () => {
        const real = await annotations.ensureRealId(id);
        await take.send(...command(real));
        await take.refresh();
        done?.(stage.recordOf(s.kind, real));
        if (after) await playback.pushSeek(playback.playhead());
      },
    );
  };
  /** The status after a retime, from the record as the core has it. */
  annotations.retimedStatus = (record) => record?.range && engine.setStatus(localized("status.annotationRetimed", spanText(record.range)));

  annotations.editStyle = (patch) => {
    const s = selection.selected();
    if (s === null) return;
    const args = {};
    if (patch.thickness !== undefined) args.thickness = patch.thickness;
    if (patch.filled !== undefined && s.kind === "box") args.filled = patch.filled;
    queued(null, "sty:", (r) => Object.assign(r, args), (id) => ["set_annotation_style", { id, ...args }]);
  };
  annotations.setOpacity = (a) => queued(null, "opa:", (r) => (r.color = { ...r.color, a }), (id) => ["set_annotation_opacity", { id, a }]);
  annotations.setColor = (hex) => {
    const rgb = hexToColor(hex);
    if (!rgb) return;
    queued(null, "col:", (r) => (r.color = { ...r.color, ...rgb }), (id) => ["set_annotation_color", { id, ...rgb }]);
  };
  annotations.editText = (text) => queued("text", "text:", (r) => (r.text = text), (id) => ["update_text", { id, text }]);
  annotations.editFontSize = (size) => queued("text", "fs:", (r) => (r.font_size = size), (id) => ["update_text", { id, fontSize: size }]);
  annotations.editTextStyle = (patch) => {
    const field = Object.keys(patch)[0] ?? "style";
    queued("text", `tstyle:${field}:`, (r) => Object.assign(r, patch), (id) => ["update_text", { id, ...patch }], true);
  };
  annotations.editRange = (start, end) =>
    queued(null, "range:", (r) => (r.range = { ...r.range, start, end }), (id) => ["update_annotation_range", { id, start, end }], true, annotations.retimedStatus);
  annotations.editFades = (fadeIn, fadeOut) =>
    queued(null, "fades:", (r) => (r.range = { ...r.range, fade_in: fadeIn, fade_out: fadeOut }), (id) => ["set_annotation_fades", { id, fadeIn, fadeOut }], true);
}

/** The actions on the selection: shapes and styles, delete, duplicate, reorder, copy and paste. */
function addAnnotationActions({ annotations, engine, playback, selection, stage, take }) {
  const direct = async (kind, change, commands, failKey) => {
    const s = selection.selected();
    if (s === null || s.kind !== kind) return;
    annotations.patchAnn(kind, s.id, change);
    take.setDirty(true);
    try {
      const id = await annotations.ensureRealId(s.id);
      for (const command of commands(id)) await take.send(...command);
      await take.refresh();
      await playback.pushSeek(playback.playhead());
    } catch (e) {
      await take.refresh();
      notify(translate(failKey, { error: describeError(e, translate) }), "error");
    }
  };
  annotations.setShape = (ellipse) =>
    direct("box", (r) => (r.shape = ellipse ? "Ellipse" : "Rect"), (id) => [["set_highlight_shape", { id, ellipse: !!ellipse }]], "status.shapeFailed");
  annotations.setMaskStyle = (style) =>
    direct("box", (r) => (r.mask_style = style), (id) => [["set_mask_style", { id, style: String(style).toLowerCase() }]], "status.styleFailed");
  annotations.setArrowStyle = (style) =>
    direct("arrow", (r) => (r.style = ARROW_STYLES[style] ?? "DoubleArrow"), (id) => [["set_arrow_style", { id, style }]], "status.styleFailed");
  annotations.setStrokeLook = (marker) => {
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
  annotations.deleteSelection = async () => {
    const items = annotations.selectionAll();
    if (!items.length) return;
    const ids = [];
    for (const item of items) ids.push({ ...item, id: await annotations.ensureRealId(item.id) });
    const tag = ids.length > 1 ? `multidel:${++multiDeletes}` : null;
    for (const item of ids) {
      try {
        await take.send("delete_annotation", tag ? { id: item.id, tag } : { id: item.id });
      } catch (e) {
        // What was deleted before this item stays deleted; the rest stays, and so does the selection.
        const done = ids.indexOf(item);
        const error = describeError(e, translate);
        engine.setStatus(localized("status.deleteFailed", { error: errorText(e) }));
        notify(translate(done > 0 ? "status.deletePartlyFailed" : "status.deleteFailed", { error, done, count: ids.length }), "error");
        await take.refresh();
        return;
      }
    }
    selection.setSelected(null);
    engine.setStatus(ids.length === 1 ? localized("status.deletedOne") : localized("status.deletedMany", { count: ids.length }));
    await take.refresh();
    await playback.pushSeek(playback.playhead());
  };

  annotations.duplicateSelected = async () => {
    const s = selection.selected();
    if (s === null) return;
    const id = await annotations.ensureRealId(s.id);
    if (id !== s.id && selection.selected()?.id === s.id) selection.setSelected({ kind: s.kind, id });
    let copy;
    try {
      copy = await take.send("duplicate_annotation", { id });
    } catch (e) {
      engine.setStatus(localized("status.duplicateFailed", { error: errorText(e) }));
      return;
    }
    await take.refresh();
    await playback.pushSeek(playback.playhead());
    annotations.clearExtra();
    selection.setSelected({ kind: s.kind, id: copy });
    engine.setStatus(localized("status.duplicated"));
  };

  const REORDERED = { forward: "status.reorderForward", backward: "status.reorderBackward", front: "status.reorderFront", back: "status.reorderBack" };
  annotations.reorderSelected = async (dir) => {
    const s = selection.selected();
    if (s === null) return;
    try {
      await take.send("reorder_annotation", { id: await annotations.ensureRealId(s.id), dir });
    } catch (e) {
      engine.setStatus(localized("status.reorderFailed", { error: errorText(e) }));
      return;
    }
    await take.refresh();
    await playback.pushSeek(playback.playhead());
    engine.setStatus(localized(REORDERED[dir] ?? "status.reorderForward"));
  };

  annotations.copySelected = () => {
    const items = annotations.selectionAll();
    if (!items.length || items.some((i) => i.id < 0)) return false;
    const copied = [];
    for (const { kind, id } of items) {
      const record = stage.recordOf(kind, id);
      if (record) copied.push({ ...structuredClone(unwrap(record)), kind });
    }
    if (!copied.length) return false;
    selection.setClipboard(copied);
    engine.setStatus(localized(copied.length === 1 ? "status.copiedOne" : "status.copiedMany", { count: copied.length }));
    return true;
  };

  annotations.pasteClipboard = async () => {
    const items = selection.clipboard();
    if (!items.length) return;
    let pasted;
    try {
      pasted = await take.send("paste_annotations", { items, at: playback.playhead() });
    } catch (e) {
      engine.setStatus(localized("status.pasteFailed", { error: errorText(e) }));
      return;
    }
    await take.refresh();
    await playback.pushSeek(playback.playhead());
    annotations.clearTimelineSelection();
    annotations.clearExtra();
    const list = Array.isArray(pasted) ? pasted : [];
    if (list.length) {
      selection.setSelected({ kind: list[0].kind, id: list[0].id });
      selection.setSelExtra(new Set(list.slice(1).map((p) => selection.selKey(p.kind, p.id))));
    }
    engine.setStatus(localized(list.length === 1 ? "status.pastedOne" : "status.pastedMany", { count: list.length }));
  };
}

/** The selected caption: picking, deleting and adding one at the playhead. */
function addCaptionSelection({ annotations, captions, engine, playback, selection }) {
  annotations.selectedCaption = () => {
    const id = selection.selCaption();
    return id === null ? null : (captions.list?.() ?? []).find((cap) => cap.id === id) ?? null;
  };
  annotations.selectCaption = (id) => {
    selection.setSelected(null);
    annotations.clearTimelineSelection();
    selection.setSelCaption(id);
  };
  annotations.deleteSelectedCaption = async () => {
    const id = selection.selCaption();
    if (id === null) return;
    selection.setSelCaption(null);
    await captions.remove?.(id);
    engine.setStatus(localized("status.captionDeleted"));
  };
  annotations.addCaptionAtPlayhead = async () => {
    if (!playback.hasClip()) return;
    const id = await captions.add?.(playback.playhead(), "");
    if (id !== undefined && id !== null) annotations.selectCaption(id);
  };
}
