// Editing on the stage: hit testing and handles, the create, move, resize and scale gestures, the
// commands they send on release, placing a text and typing it in place, nudging with the keys, the
// zoom focus crosshair and the stage's context menu. Nothing goes to the core while a gesture runs.
//
// Adds: CANVAS_SNAPS, TOL, annotationMenu, applyGeom, beginTextEdit, editTextLive, finishTextEdit,
//   handleAt, hitTest, norm, nudgeSelected, onFocusDown, onFocusMove, onFocusUp, onPointerDown,
//   onPointerMove, onPointerUp, onStageContextMenu, onTextEditKey, placeText, takeTypedAhead,
//   textHNorm, textWNorm, trackStroke, typeAhead.
// Uses: controller.js idAnswered, refresh, send; playback.js pushSeek; stage/geometry.js geomOf,
//   isSelected, liveGeom, recordOf, textBlock; annotations.js clearExtra, clearTimelineSelection,
//   copySelected, deleteSelection, duplicateSelected, editRange, editsIdle, ensureRealId, inspTitle,
//   pasteClipboard, patchAnn, pendingIds, pushEdit, reorderSelected, selCount, selectOnly,
//   selectedRange, toggleSelect; clip.js addCutAtPlayhead, addSpeedAtPlayhead, addZoomAt,
//   applyZoomFocus; refs.js el; and the controller's state.
import { batch } from "solid-js";
import { translate, notify, describeError, clamp, clamp01, aimZoom, openContextMenu, TOOLS, capturePointer, localized, localNumber } from "../../shared/index.js";
import { strokePoints } from "./geometry.js";
import { CANVAS_SNAPS, dist, movedGeom, resizedGeom, simplifyPoints, smoothPoints, snapMoveGeom } from "./shapes.js";
import { hitAt, handlePoints, handleNear } from "./hits.js";

export { CANVAS_SNAPS, SNAP_PIXELS, smoothPoints, simplifyPoints, snapMoveGeom, movedGeom, resizedGeom } from "./shapes.js";

const RAPID_MS = 450;
const RAPID_PX = 6;
const STROKE_SAMPLE_PX = 1.5;
const MIN_CREATE = 0.01;

/** What a text placed on the stage starts as: the core's own defaults for `add_text`. */
export const NEW_TEXT = Object.freeze({
  text: "Text",
  font_size: 0.05,
  color: Object.freeze({ r: 1, g: 1, b: 1, a: 1 }),
  bold: true,
  italic: false,
  background: false,
  font: "",
  fade: 0.2,
});

/** The core's time range for an annotation added at t in a take of `duration` seconds. */
export function newRange(t, duration, fade) {
  return { start: t, end: Math.min(t + 3, Math.max(duration, t + 0.5)), fade_in: fade, fade_out: fade };
}

const CREATE_MODES = {
  arrow: "create-arrow",
  pen: "create-stroke",
  zoom: "create-zoom",
  shape: "create-box",
  highlight: "create-highlight",
  mask: "create-mask",
  spotlight: "create-spotlight",
};
const BOX_COMMANDS = { "create-box": "add_box", "create-highlight": "add_highlighter", "create-mask": "add_mask", "create-spotlight": "add_spotlight" };
const OPPOSITE = { nw: "se", se: "nw", ne: "sw", sw: "ne" };
const CORNERS = ["nw", "ne", "sw", "se"];

export function installStageEditing(c) {
  const kit = { ...installStageHits(c), ...gestureSends(c), ...installTypeAhead(c) };
  for (const install of [installPress, installMove, installRelease, installTextEditing, installNudgeAndMenu]) install(c, kit);
}

/** Stage coordinates under the pointer, hit testing and the selection's handles. */
function installStageHits(c) {
  const W = () => c.stage().w;
  const H = () => c.stage().h;
  c.TOL = () => 11 / Math.max(W(), H());
  c.CANVAS_SNAPS = CANVAS_SNAPS;

  c.norm = (e) => {
    const box = c.el.stage?.getBoundingClientRect();
    if (!box || !box.width || !box.height) return { x: 0, y: 0 };
    return { x: clamp01((e.clientX - box.left) / box.width), y: clamp01((e.clientY - box.top) / box.height) };
  };

  c.textWNorm = (t) => Math.max(c.textBlock(t, t.font_size * H()).w / W(), 0.02);
  c.textHNorm = (t) => String(t.text ?? "").split("\n").length * 1.25 * t.font_size;

  const textSize = (t) => ({ w: c.textWNorm(t), h: c.textHNorm(t) });
  c.hitTest = (p) =>
    hitAt(p, { anns: c.anns(), playhead: c.playhead(), tol: c.TOL(), width: W(), height: H(), geomOf: (kind, id) => c.liveGeom(kind, id), textSize });

  /** The corners of a selected text's block: nw, ne, sw, se. */
  const textCorners = (t) => handlePoints("text", c.liveGeom("text", t.id), textSize(t));

  c.handleAt = (p) => {
    const s = c.selected();
    if (s === null) return null;
    const record = c.recordOf(s.kind, s.id);
    if (!record) return null;
    const geom = c.liveGeom(s.kind, s.id);
    return handleNear(p, handlePoints(s.kind, geom, s.kind === "text" ? textSize(record) : null), 1.4 * c.TOL());
  };
  return { W, H, textSize, textCorners };
}

/** A finished gesture's commands, and how the mirror follows them. */
function gestureSends(c) {
  const geomArgs = (kind, id, g) => {
    if (kind === "box") return ["update_box", { id, x: g[0], y: g[1], w: g[2], h: g[3] }];
    if (kind === "arrow") return ["update_arrow", { id, fx: g[0], fy: g[1], tx: g[2], ty: g[3] }];
    if (kind === "stroke") return ["update_stroke", { id, points: strokePoints(c.recordOf("stroke", id)?.points ?? [], g) }];
    return ["update_text", { id, x: g[0], y: g[1] }];
  };
  c.applyGeom = async (kind, id, geom) => c.send(...geomArgs(kind, await c.ensureRealId(id), geom));

  /** Writes a geometry into the local record. */
  const patchGeom = (kind, id, g) =>
    c.patchAnn(kind, id, (r) => {
      if (kind === "box") r.rect = { x: g[0], y: g[1], w: g[2], h: g[3] };
      else if (kind === "arrow") {
        r.from = [g[0], g[1]];
        r.to = [g[2], g[3]];
      } else if (kind === "stroke") r.points = strokePoints(r.points, g);
      else r.pos = [g[0], g[1]];
    });

  /** A gesture whose commands went through: the take is changed, the mirror and the picture follow. */
  const gestureDone = async (t) => {
    c.setDrag(null);
    c.setDirty(true);
    // The core has the gesture's commands: the picture need not wait for the list.
    const seek = c.pushSeek(t);
    await c.refresh();
    await seek;
  };

  /** A gesture whose commands failed: the mirror is reloaded from the core and a notice says so. */
  const gestureFailed = async (key, e) => {
    c.setDrag(null);
    c.setSnapX(null);
    c.setSnapY(null);
    await c.refresh();
    notify(translate(key, { error: describeError(e, translate) }), "error");
  };
  return { patchGeom, gestureDone, gestureFailed };
}

/** A text opened by a press once the press is released, and the keys typed before then. */
function installTypeAhead(c) {
  let editOnRelease = null;
  // What was typed between the press and its release, which opens the text for typing: the
  // characters, and how the typing ended ("finish" with Enter, "cancel" with Escape) if it did.
  let typedAhead = { text: "", end: null };
  const onWindowUp = () => {
    window.removeEventListener("pointerup", onWindowUp, true);
    const pending = editOnRelease;
    editOnRelease = null;
    if (!pending) return;
    const s = c.selected();
    const id = pending.current();
    if (s?.kind === "text" && s.id === id) c.beginTextEdit(id, pending.isNew);
    else typedAhead = { text: "", end: null };
  };
  const editWhenReleased = (current, isNew) => {
    editOnRelease = { current, isNew };
    typedAhead = { text: "", end: null };
    window.addEventListener("pointerup", onWindowUp, true);
  };
  /**
   * A key pressed while a text waits for the release that opens it, kept as the text's own keys
   * would act (characters, Backspace, Shift+Enter, Enter and Escape); every other key is held back,
   * and so is all that follows Enter or Escape. Tells whether the key was taken.
   */
  c.typeAhead = (e) => {
    if (!editOnRelease) return false;
    if (["Shift", "CapsLock", "AltGraph"].includes(e.key)) return true;
    e.preventDefault();
    e.stopImmediatePropagation();
    const ahead = typedAhead;
    if (ahead.end || e.ctrlKey || e.metaKey || e.altKey) return true;
    if (e.key.length === 1) ahead.text += e.key;
    else if (e.key === "Backspace") ahead.text = ahead.text.slice(0, -1);
    else if (e.key === "Enter" && e.shiftKey) ahead.text += "\n";
    else if (e.key === "Enter") ahead.end = "finish";
    else if (e.key === "Escape") ahead.end = "cancel";
    return true;
  };
  /** What was typed before the text opened, once: {text, end}. */
  c.takeTypedAhead = () => {
    const ahead = typedAhead;
    typedAhead = { text: "", end: null };
    return ahead;
  };
  return { editWhenReleased };
}

/** The press: a new shape, a text opened, a handle grabbed, a selection moved or cleared. */
function installPress(c, { textCorners, editWhenReleased }) {
  let lastPress = { at: -Infinity, x: 0, y: 0, count: 0 };
  c.onPointerDown = (e) => {
    if (!c.hasClip() || e.button > 0) return;
    const now = performance.now();
    const rapid = now - lastPress.at < RAPID_MS && Math.hypot(e.clientX - lastPress.x, e.clientY - lastPress.y) <= RAPID_PX;
    const count = Math.max(rapid ? lastPress.count + 1 : 1, e.detail || 0);
    lastPress = { at: now, x: e.clientX, y: e.clientY, count };
    capturePointer(e);
    const p = c.norm(e);
    const tool = c.tool();
    if (tool === "text") {
      c.placeText(p);
      return;
    }
    if (CREATE_MODES[tool]) {
      const mode = CREATE_MODES[tool];
      c.setDrag(mode === "create-stroke" ? { mode, pts: [p], marker: c.penLook().marker, start: p, cur: p } : { mode, start: p, cur: p });
      return;
    }
    if (count >= 2) {
      const hit = c.hitTest(p);
      if (hit?.kind === "text") {
        c.selectOnly("text", hit.id);
        try {
          e.currentTarget?.releasePointerCapture?.(e.pointerId);
        } catch {
          // not captured
        }
        const id = hit.id;
        editWhenReleased(() => (c.recordOf("text", id) ? id : c.selected()?.id), false);
        return;
      }
    }
    const handle = c.handleAt(p);
    if (handle) {
      const s = c.selected();
      if (s.kind === "text") {
        const t = c.recordOf("text", s.id);
        const anchor = textCorners(t)[OPPOSITE[handle]];
        c.setDrag({ mode: "scale-text", id: s.id, anchor, startFont: t.font_size, startDist: dist(p, anchor) || 0.0001, cur: t.font_size });
      } else {
        const g = c.geomOf(s.kind, s.id);
        c.setDrag({ mode: "resize", kind: s.kind, id: s.id, handle, orig: g, geom: g });
      }
      return;
    }
    const hit = c.hitTest(p);
    if (hit) {
      if (e.shiftKey || e.ctrlKey || e.metaKey) {
        c.toggleSelect(hit.kind, hit.id);
        return;
      }
      if (!(c.isSelected(hit.kind, hit.id) && c.selCount() > 1)) c.selectOnly(hit.kind, hit.id);
      const g = c.geomOf(hit.kind, hit.id);
      const group = c
        .selectionAll()
        .filter((i) => !(i.kind === hit.kind && i.id === hit.id))
        .map((i) => ({ ...i, orig: c.geomOf(i.kind, i.id), geom: c.geomOf(i.kind, i.id) }))
        .filter((i) => i.orig);
      c.setDrag({ mode: "move", kind: hit.kind, id: hit.id, grab: p, orig: g, geom: g, group });
      return;
    }
    c.clearTimelineSelection();
    c.setSelected(null);
  };
}

/** The pointer's moves while a gesture runs. */
function installMove(c, { W, H }) {
  c.trackStroke = (e) => {
    const d = c.drag();
    if (d?.mode !== "create-stroke") return;
    const samples = typeof e.getCoalescedEvents === "function" ? e.getCoalescedEvents() : [];
    for (const sample of samples.length ? samples : [e]) {
      const p = c.norm(sample);
      const last = d.pts[d.pts.length - 1];
      if (Math.hypot((p.x - last.x) * W(), (p.y - last.y) * H()) >= STROKE_SAMPLE_PX) d.pts.push(p);
    }
  };

  c.onPointerMove = (e) => {
    const d = c.drag();
    if (!d) return;
    const p = c.norm(e);
    if (d.mode === "create-stroke") c.setDrag({ ...d, cur: p });
    else if (d.mode.startsWith("create-")) c.setDrag({ ...d, cur: p });
    else if (d.mode === "scale-text") c.setDrag({ ...d, cur: clamp((d.startFont * dist(p, d.anchor)) / d.startDist, 0.02, 0.2) });
    else if (d.mode === "move") {
      const moved = movedGeom(d.kind, d.orig, p.x - d.grab.x, p.y - d.grab.y);
      const snapped = snapMoveGeom(d.kind, moved, W(), H());
      c.setSnapX(snapped.snapX);
      c.setSnapY(snapped.snapY);
      const dx = snapped.geom[0] - d.orig[0];
      const dy = snapped.geom[1] - d.orig[1];
      const group = d.group.map((m) => ({ ...m, geom: movedGeom(m.kind, m.orig, dx, dy) }));
      c.setDrag({ ...d, geom: snapped.geom, group });
    } else if (d.mode === "resize") {
      if (d.kind === "arrow") {
        const g = d.geom.slice();
        if (d.handle === "from") [g[0], g[1]] = [p.x, p.y];
        else [g[2], g[3]] = [p.x, p.y];
        c.setDrag({ ...d, geom: g });
      } else c.setDrag({ ...d, geom: resizedGeom(d.orig, d.handle, p) });
    }
  };
}

/** The release: the gesture's commands go out. */
function installRelease(c, { W, H, patchGeom, gestureDone, gestureFailed }) {
  const afterAdd = async (kind, id) => {
    await c.refresh();
    await c.pushSeek(c.playhead());
    c.setSelZoom(null);
    c.setSelSpeed(null);
    c.clearExtra();
    c.setSelected({ kind, id });
    if (!c.toolLock()) c.setTool("select");
  };

  c.onPointerUp = async (e) => {
    c.setSnapX(null);
    c.setSnapY(null);
    const d = c.drag();
    if (!d) return;
    const p = c.norm(e);
    const t = c.playhead();
    if (d.mode === "create-zoom") {
      c.setDrag(null);
      const a = aimZoom(d.start, p, c.zoomStrength());
      try {
        const zooms = await c.send("add_zoom_aimed", { t, x: a.x, y: a.y, amount: a.amount });
        if (Array.isArray(zooms)) c.setZooms(zooms);
        c.setSelected(null);
        c.setSelSpeed(null);
        c.setSelCut(null);
        const index = c.zooms().findIndex((z) => z.start - 0.000001 <= t && t <= z.end + 0.000001);
        c.setSelZoom(index >= 0 ? index : null);
        c.setDirty(true);
        c.setStatus(localized("status.zoomAddedAmount", { amount: localNumber(a.amount, 1) }));
        await c.pushSeek(t);
      } catch (err) {
        notify(translate("status.zoomAddFailed", { error: describeError(err, translate) }), "error");
      }
      if (!c.toolLock()) c.setTool("select");
      return;
    }
    if (d.mode === "create-arrow") {
      c.setDrag(null);
      if (dist(d.start, p) <= MIN_CREATE) return;
      try {
        const id = await c.send("add_arrow", { fx: d.start.x, fy: d.start.y, tx: p.x, ty: p.y, t });
        await afterAdd("arrow", id);
      } catch (err) {
        await gestureFailed("status.addFailed", err);
      }
      return;
    }
    if (BOX_COMMANDS[d.mode]) {
      c.setDrag(null);
      const x = Math.min(d.start.x, p.x);
      const y = Math.min(d.start.y, p.y);
      const w = Math.abs(p.x - d.start.x);
      const h = Math.abs(p.y - d.start.y);
      if (w <= MIN_CREATE || h <= MIN_CREATE) return;
      try {
        const id = await c.send(BOX_COMMANDS[d.mode], { x, y, w, h, t });
        await afterAdd("box", id);
      } catch (err) {
        await gestureFailed("status.addFailed", err);
      }
      return;
    }
    if (d.mode === "create-stroke") {
      c.setDrag(null);
      const raw = [...d.pts, p];
      const points = simplifyPoints(smoothPoints(raw), W(), H()).map((q) => [clamp01(q.x), clamp01(q.y)]);
      const look = c.penLook();
      try {
        const id = await c.send("add_stroke", { points, color: { ...look.color }, thickness: look.width, t });
        await c.refresh();
        await c.pushSeek(t);
        c.setSelZoom(null);
        c.setSelSpeed(null);
        c.clearExtra();
        if (c.tool() === "pen") c.setSelected(null);
        else c.setSelected({ kind: "stroke", id });
      } catch (err) {
        notify(translate("status.drawFailed", { error: describeError(err, translate) }), "error");
      }
      return;
    }
    if (d.mode === "scale-text") {
      try {
        await c.send("update_text", { id: await c.ensureRealId(d.id), fontSize: d.cur });
        c.patchAnn("text", d.id, (r) => (r.font_size = d.cur));
        await gestureDone(t);
      } catch (err) {
        await gestureFailed("status.moveFailed", err);
      }
      return;
    }
    if (d.mode === "move" || d.mode === "resize") {
      try {
        await c.applyGeom(d.kind, d.id, d.geom);
        patchGeom(d.kind, d.id, d.geom);
        if (d.mode === "move") {
          for (const m of d.group) {
            await c.applyGeom(m.kind, m.id, m.geom);
            patchGeom(m.kind, m.id, m.geom);
          }
        }
        await gestureDone(t);
      } catch (err) {
        await gestureFailed("status.moveFailed", err);
      }
    }
  };
}

/** Placing a text and typing it in place. */
function installTextEditing(c, { editWhenReleased }) {
  c.placeText = (p) => {
    const t = c.playhead();
    const temp = -(Date.now() + Math.floor(Math.random() * 1000000));
    const { text, font_size, color, bold, italic, background, font, fade } = NEW_TEXT;
    // Fields in the order the core lists them, so the record compares equal once it answers.
    const record = { id: temp, text, pos: [p.x, p.y], font_size, color: { ...color }, bold, italic, background, font, range: newRange(t, c.duration(), fade) };
    const anns = c.anns();
    c.setAnns({ ...anns, texts: [...anns.texts, record] });
    c.setDirty(true);
    c.selectOnly("text", temp);
    let realId = temp;
    editWhenReleased(() => realId, true);
    if (!c.toolLock()) c.setTool("select");
    const adding = c.send("add_text", { text: NEW_TEXT.text, x: p.x, y: p.y, t });
    c.pendingIds.set(temp, adding);
    adding.then(
      async (id) => {
        // The answered add stays in the map: edits made with the temporary id still find the real one.
        realId = id;
        // One change: the text being typed in place must never be seen without its record.
        batch(() => {
          const now = c.anns();
          // A refresh may already have brought the core's record of it.
          const listed = now.texts.some((r) => r.id === id);
          c.setAnns({ ...now, texts: listed ? now.texts.filter((r) => r.id !== temp) : now.texts.map((r) => (r.id === temp ? { ...r, id } : r)) });
          c.idAnswered();
          if (c.selected()?.kind === "text" && c.selected().id === temp) {
            const extra = c.selExtra();
            c.setSelected({ kind: "text", id });
            c.setSelExtra(extra);
          }
          if (c.editingText() === temp) c.setEditingText(id);
        });
        if (textEdit?.id === temp) textEdit.id = id;
        await c.refresh();
        await c.pushSeek(c.playhead());
      },
      (err) => {
        c.pendingIds.delete(temp);
        const now = c.anns();
        c.setAnns({ ...now, texts: now.texts.filter((r) => r.id !== temp) });
        if (c.selected()?.id === temp) c.setSelected(null);
        if (c.editingText() === temp) c.setEditingText(null);
        if (textEdit?.id === temp) textEdit = null;
        notify(translate("status.addTextFailed", { error: describeError(err, translate) }), "error");
      },
    );
  };

  let textEdit = null;
  c.beginTextEdit = (id, isNew = false) => {
    const record = c.recordOf("text", id);
    if (!record) return;
    textEdit = { id, before: record.text, isNew };
    c.setEditingText(id);
  };
  c.editTextLive = (value) => {
    if (!textEdit) return;
    const { id } = textEdit;
    c.pushEdit(
      `text:${id}`,
      () => c.patchAnn("text", id, (r) => (r.text = value)),
      async () => {
        await c.send("update_text", { id: await c.ensureRealId(id), text: value });
        await c.refresh();
      },
    );
  };
  c.onTextEditKey = (e) => {
    e.stopPropagation();
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      c.finishTextEdit(false);
    } else if (e.key === "Escape") {
      e.preventDefault();
      c.finishTextEdit(true);
    }
  };
  c.finishTextEdit = async (cancel = false) => {
    const edit = textEdit;
    if (!edit) return;
    textEdit = null;
    c.setEditingText(null);
    const id = await c.ensureRealId(edit.id);
    await c.editsIdle();
    try {
      if (cancel && !edit.isNew) {
        c.patchAnn("text", id, (r) => (r.text = edit.before));
        await c.send("update_text", { id, text: edit.before });
      }
      await c.refresh();
      const now = c.recordOf("text", id);
      if ((now && now.text.trim() === "") || (cancel && edit.isNew)) {
        await c.send("delete_annotation", { id });
        c.setSelected(null);
        await c.refresh();
      }
    } catch (e) {
      await c.refresh();
      notify(translate("status.editFailed", { error: describeError(e, translate) }), "error");
    }
    await c.pushSeek(c.playhead());
  };
}

/** Nudging with the keys, the zoom focus crosshair and the stage's context menu. */
function installNudgeAndMenu(c, { patchGeom }) {
  c.nudgeSelected = async (dx, dy) => {
    const s = c.selected();
    if (s === null) return false;
    const g = c.geomOf(s.kind, s.id);
    if (!g) return false;
    const next = movedGeom(s.kind, g, dx, dy);
    patchGeom(s.kind, s.id, next);
    c.setDirty(true);
    try {
      await c.applyGeom(s.kind, s.id, next);
      await c.refresh();
      await c.pushSeek(c.playhead());
    } catch (e) {
      await c.refresh();
      notify(translate("status.moveFailed", { error: describeError(e, translate) }), "error");
    }
    return true;
  };

  c.onFocusDown = (e) => {
    e.stopPropagation();
    e.preventDefault();
    capturePointer(e);
    const p = c.norm(e);
    c.setFocusDrag([p.x, p.y]);
  };
  c.onFocusMove = (e) => {
    if (c.focusDrag() === null) return;
    const p = c.norm(e);
    c.setFocusDrag([p.x, p.y]);
  };
  c.onFocusUp = (e) => {
    if (c.focusDrag() === null) return;
    e.stopPropagation();
    const p = c.norm(e);
    c.setFocusDrag(null);
    c.applyZoomFocus({ x: p.x, y: p.y });
  };

  c.onStageContextMenu = (e) => {
    if (!c.hasClip()) return;
    const hit = c.hitTest(c.norm(e));
    if (hit && !c.isSelected(hit.kind, hit.id)) c.selectOnly(hit.kind, hit.id);
    openContextMenu(e, hit ? selectionMenu() : emptyStageMenu());
  };
  // The timeline's annotation bars offer the same menu.
  c.annotationMenu = () => selectionMenu();
  const selectionMenu = () => {
    const count = c.selCount();
    const range = c.selectedRange();
    return [
      { heading: count > 1 ? translate("menu.selectedCount", { count }) : translate(c.inspTitle()) },
      { label: translate("menu.duplicate"), kbd: "Ctrl+D", icon: "duplicate", onSelect: () => c.duplicateSelected() },
      { label: translate("common.copy"), kbd: "Ctrl+C", onSelect: () => c.copySelected() },
      "separator",
      { label: translate("menu.bringForward"), kbd: "Ctrl+]", onSelect: () => c.reorderSelected("forward") },
      { label: translate("menu.sendBackward"), kbd: "Ctrl+[", onSelect: () => c.reorderSelected("backward") },
      { label: translate("menu.bringToFront"), onSelect: () => c.reorderSelected("front") },
      { label: translate("menu.sendToBack"), onSelect: () => c.reorderSelected("back") },
      "separator",
      {
        label: translate("menu.showFromPlayhead"),
        icon: "timer",
        onSelect: () => range && c.editRange(c.playhead(), Math.min(c.duration(), c.playhead() + (range.end - range.start))),
      },
      "separator",
      { label: translate("common.delete"), kbd: "Del", danger: true, onSelect: () => c.deleteSelection() },
    ];
  };
  const emptyStageMenu = () => [
    { label: translate("shortcuts.paste"), kbd: "Ctrl+V", disabled: c.clipboard().length === 0, onSelect: () => c.pasteClipboard() },
    "separator",
    { heading: translate("menu.headingDraw") },
    ...TOOLS.filter((tool) => tool.id !== "select").map((tool) => ({ label: translate(tool.label), kbd: tool.key, onSelect: () => c.setTool(tool.id) })),
    "separator",
    { heading: translate("menu.headingAtPlayhead") },
    { label: translate("menu.zoomHere"), kbd: "Z", onSelect: () => c.addZoomAt?.(c.playhead()) },
    { label: translate("menu.speedUpHere"), kbd: "X", onSelect: () => c.addSpeedAtPlayhead?.() },
    { label: translate("menu.cutHere"), kbd: "C", onSelect: () => c.addCutAtPlayhead?.() },
  ];
}
