// Editing on the stage: hit testing and handles, the create, move, resize and scale gestures, the
// commands they send on release, placing a text and typing it in place, nudging with the keys, the
// zoom focus crosshair and the stage's context menu. Nothing goes to the core while a gesture runs.
//
// Members: CANVAS_SNAPS, TOL, annotationMenu, applyGeom, beginTextEdit, editTextLive, finishTextEdit,
//   handleAt, hitTest, norm, nudgeSelected, onFocusDown, onFocusMove, onFocusUp, onPointerDown,
//   onPointerMove, onPointerUp, onStageContextMenu, onTextEditKey, placeText, takeTypedAhead,
//   textHNorm, textWNorm, trackStroke, typeAhead.
import { batch } from "solid-js";
import { translate, notify, describeError, clamp, clamp01, aimZoom, openContextMenu, TOOLS, capturePointer, localized, localNumber, perFrame } from "../../shared/index.js";
import { joined } from "../stores/signals.js";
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

/** The stage: its size and geometry (`view`, createStageGeometry) with its gestures. */
export function createStage({ view, engine, take, playback, selection, annotations, clip, refs }) {
  const stage = joined(view);
  const deps = { engine, take, playback, selection, annotations, clip, refs, stage };
  const kit = { ...addStageHits(deps), ...gestureSends(deps), ...addTypeAhead(deps) };
  for (const add of [addPress, addMove, addRelease, addTextEditing, addNudgeAndMenu]) add(deps, kit);
  // The pointer moves at most once per display frame, with the latest event of that frame.
  stage.frameCanvas = perFrame((e) => stage.onPointerMove(e));
  return stage;
}

/** Stage coordinates under the pointer, hit testing and the selection's handles. */
function addStageHits({ playback, refs, selection, stage, take }) {
  const W = () => stage.stage().w;
  const H = () => stage.stage().h;
  stage.TOL = () => 11 / Math.max(W(), H());
  stage.CANVAS_SNAPS = CANVAS_SNAPS;

  stage.norm = (e) => {
    const box = refs.el.stage?.getBoundingClientRect();
    if (!box || !box.width || !box.height) return { x: 0, y: 0 };
    return { x: clamp01((e.clientX - box.left) / box.width), y: clamp01((e.clientY - box.top) / box.height) };
  };

  stage.textWNorm = (t) => Math.max(stage.textBlock(t, t.font_size * H()).w / W(), 0.02);
  stage.textHNorm = (t) => String(t.text ?? "").split("\n").length * 1.25 * t.font_size;

  const textSize = (t) => ({ w: stage.textWNorm(t), h: stage.textHNorm(t) });
  stage.hitTest = (p) =>
    hitAt(p, { anns: take.anns(), playhead: playback.playhead(), tol: stage.TOL(), width: W(), height: H(), geomOf: (kind, id) => stage.liveGeom(kind, id), textSize });

  /** The corners of a selected text's block: nw, ne, sw, se. */
  const textCorners = (t) => handlePoints("text", stage.liveGeom("text", t.id), textSize(t));

  stage.handleAt = (p) => {
    const s = selection.selected();
    if (s === null) return null;
    const record = stage.recordOf(s.kind, s.id);
    if (!record) return null;
    const geom = stage.liveGeom(s.kind, s.id);
    return handleNear(p, handlePoints(s.kind, geom, s.kind === "text" ? textSize(record) : null), 1.4 * stage.TOL());
  };
  return { W, H, textSize, textCorners };
}

/** A finished gesture's commands, and how the mirror follows them. */
function gestureSends({ annotations, playback, selection, stage, take }) {
  const geomArgs = (kind, id, g) => {
    if (kind === "box") return ["update_box", { id, x: g[0], y: g[1], w: g[2], h: g[3] }];
    if (kind === "arrow") return ["update_arrow", { id, fx: g[0], fy: g[1], tx: g[2], ty: g[3] }];
    if (kind === "stroke") return ["update_stroke", { id, points: strokePoints(stage.recordOf("stroke", id)?.points ?? [], g) }];
    return ["update_text", { id, x: g[0], y: g[1] }];
  };
  stage.applyGeom = async (kind, id, geom) => take.send(...geomArgs(kind, await annotations.ensureRealId(id), geom));

  /** Writes a geometry into the local record. */
  const patchGeom = (kind, id, g) =>
    annotations.patchAnn(kind, id, (r) => {
      if (kind === "box") r.rect = { x: g[0], y: g[1], w: g[2], h: g[3] };
      else if (kind === "arrow") {
        r.from = [g[0], g[1]];
        r.to = [g[2], g[3]];
      } else if (kind === "stroke") r.points = strokePoints(r.points, g);
      else r.pos = [g[0], g[1]];
    });

  /** A gesture whose commands went through: the take is changed, the mirror and the picture follow. */
  const gestureDone = async (t) => {
    selection.setDrag(null);
    take.setDirty(true);
    // The core has the gesture's commands: the picture need not wait for the list.
    const seek = playback.pushSeek(t);
    await take.refresh();
    await seek;
  };

  /** A gesture whose commands failed: the mirror is reloaded from the core and a notice says so. */
  const gestureFailed = async (key, e) => {
    selection.setDrag(null);
    selection.setSnapX(null);
    selection.setSnapY(null);
    await take.refresh();
    notify(translate(key, { error: describeError(e, translate) }), "error");
  };
  return { patchGeom, gestureDone, gestureFailed };
}

/** A text opened by a press once the press is released, and the keys typed before then. */
function addTypeAhead({ selection, stage }) {
  let editOnRelease = null;
  // What was typed between the press and its release, which opens the text for typing: the
  // characters, and how the typing ended ("finish" with Enter, "cancel" with Escape) if it did.
  let typedAhead = { text: "", end: null };
  const onWindowUp = () => {
    window.removeEventListener("pointerup", onWindowUp, true);
    const pending = editOnRelease;
    editOnRelease = null;
    if (!pending) return;
    const s = selection.selected();
    const id = pending.current();
    if (s?.kind === "text" && s.id === id) stage.beginTextEdit(id, pending.isNew);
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
  stage.typeAhead = (e) => {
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
  stage.takeTypedAhead = () => {
    const ahead = typedAhead;
    typedAhead = { text: "", end: null };
    return ahead;
  };
  return { editWhenReleased };
}

/** The press: a new shape, a text opened, a handle grabbed, a selection moved or cleared. */
function addPress({ annotations, playback, selection, stage }, { textCorners, editWhenReleased }) {
  let lastPress = { at: -Infinity, x: 0, y: 0, count: 0 };
  stage.onPointerDown = (e) => {
    if (!playback.hasClip() || e.button > 0) return;
    const now = performance.now();
    const rapid = now - lastPress.at < RAPID_MS && Math.hypot(e.clientX - lastPress.x, e.clientY - lastPress.y) <= RAPID_PX;
    const count = Math.max(rapid ? lastPress.count + 1 : 1, e.detail || 0);
    lastPress = { at: now, x: e.clientX, y: e.clientY, count };
    capturePointer(e);
    const p = stage.norm(e);
    const tool = selection.tool();
    if (tool === "text") {
      stage.placeText(p);
      return;
    }
    if (CREATE_MODES[tool]) {
      const mode = CREATE_MODES[tool];
      selection.setDrag(mode === "create-stroke" ? { mode, pts: [p], marker: selection.penLook().marker, start: p, cur: p } : { mode, start: p, cur: p });
      return;
    }
    if (count >= 2) {
      const hit = stage.hitTest(p);
      if (hit?.kind === "text") {
        annotations.selectOnly("text", hit.id);
        try {
          e.currentTarget?.releasePointerCapture?.(e.pointerId);
        } catch {
          // not captured
        }
        const id = hit.id;
        editWhenReleased(() => (stage.recordOf("text", id) ? id : selection.selected()?.id), false);
        return;
      }
    }
    const handle = stage.handleAt(p);
    if (handle) {
      const s = selection.selected();
      if (s.kind === "text") {
        const t = stage.recordOf("text", s.id);
        const anchor = textCorners(t)[OPPOSITE[handle]];
        selection.setDrag({ mode: "scale-text", id: s.id, anchor, startFont: t.font_size, startDist: dist(p, anchor) || 0.0001, cur: t.font_size });
      } else {
        const g = stage.geomOf(s.kind, s.id);
        selection.setDrag({ mode: "resize", kind: s.kind, id: s.id, handle, orig: g, geom: g });
      }
      return;
    }
    const hit = stage.hitTest(p);
    if (hit) {
      if (e.shiftKey || e.ctrlKey || e.metaKey) {
        annotations.toggleSelect(hit.kind, hit.id);
        return;
      }
      if (!(stage.isSelected(hit.kind, hit.id) && annotations.selCount() > 1)) annotations.selectOnly(hit.kind, hit.id);
      const g = stage.geomOf(hit.kind, hit.id);
      const group = annotations
        .selectionAll()
        .filter((i) => !(i.kind === hit.kind && i.id === hit.id))
        .map((i) => ({ ...i, orig: stage.geomOf(i.kind, i.id), geom: stage.geomOf(i.kind, i.id) }))
        .filter((i) => i.orig);
      selection.setDrag({ mode: "move", kind: hit.kind, id: hit.id, grab: p, orig: g, geom: g, group });
      return;
    }
    annotations.clearTimelineSelection();
    selection.setSelected(null);
  };
}

/** The pointer's moves while a gesture runs. */
function addMove({ selection, stage }, { W, H }) {
  stage.trackStroke = (e) => {
    const d = selection.drag();
    if (d?.mode !== "create-stroke") return;
    const samples = typeof e.getCoalescedEvents === "function" ? e.getCoalescedEvents() : [];
    for (const sample of samples.length ? samples : [e]) {
      const p = stage.norm(sample);
      const last = d.pts[d.pts.length - 1];
      if (Math.hypot((p.x - last.x) * W(), (p.y - last.y) * H()) >= STROKE_SAMPLE_PX) d.pts.push(p);
    }
  };

  stage.onPointerMove = (e) => {
    const d = selection.drag();
    if (!d) return;
    const p = stage.norm(e);
    if (d.mode === "create-stroke") selection.setDrag({ ...d, cur: p });
    else if (d.mode.startsWith("create-")) selection.setDrag({ ...d, cur: p });
    else if (d.mode === "scale-text") selection.setDrag({ ...d, cur: clamp((d.startFont * dist(p, d.anchor)) / d.startDist, 0.02, 0.2) });
    else if (d.mode === "move") {
      const moved = movedGeom(d.kind, d.orig, p.x - d.grab.x, p.y - d.grab.y);
      const snapped = snapMoveGeom(d.kind, moved, W(), H());
      selection.setSnapX(snapped.snapX);
      selection.setSnapY(snapped.snapY);
      const dx = snapped.geom[0] - d.orig[0];
      const dy = snapped.geom[1] - d.orig[1];
      const group = d.group.map((m) => ({ ...m, geom: movedGeom(m.kind, m.orig, dx, dy) }));
      selection.setDrag({ ...d, geom: snapped.geom, group });
    } else if (d.mode === "resize") {
      if (d.kind === "arrow") {
        const g = d.geom.slice();
        if (d.handle === "from") [g[0], g[1]] = [p.x, p.y];
        else [g[2], g[3]] = [p.x, p.y];
        selection.setDrag({ ...d, geom: g });
      } else selection.setDrag({ ...d, geom: resizedGeom(d.orig, d.handle, p) });
    }
  };
}

/** The release: the gesture's commands go out. */
function addRelease({ annotations, engine, playback, selection, stage, take }, { W, H, patchGeom, gestureDone, gestureFailed }) {
  const afterAdd = async (kind, id) => {
    await take.refresh();
    await playback.pushSeek(playback.playhead());
    selection.setSelZoom(null);
    selection.setSelSpeed(null);
    annotations.clearExtra();
    selection.setSelected({ kind, id });
    if (!selection.toolLock()) selection.setTool("select");
  };

  stage.onPointerUp = async (e) => {
    selection.setSnapX(null);
    selection.setSnapY(null);
    const d = selection.drag();
    if (!d) return;
    const p = stage.norm(e);
    const t = playback.playhead();
    if (d.mode === "create-zoom") {
      selection.setDrag(null);
      const a = aimZoom(d.start, p, take.zoomStrength());
      try {
        const zooms = await take.send("add_zoom_aimed", { t, x: a.x, y: a.y, amount: a.amount });
        if (Array.isArray(zooms)) take.setZooms(zooms);
        selection.setSelected(null);
        selection.setSelSpeed(null);
        selection.setSelCut(null);
        const index = take.zooms().findIndex((z) => z.start - 0.000001 <= t && t <= z.end + 0.000001);
        selection.setSelZoom(index >= 0 ? index : null);
        take.setDirty(true);
        engine.setStatus(localized("status.zoomAddedAmount", { amount: localNumber(a.amount, 1) }));
        await playback.pushSeek(t);
      } catch (err) {
        notify(translate("status.zoomAddFailed", { error: describeError(err, translate) }), "error");
      }
      if (!selection.toolLock()) selection.setTool("select");
      return;
    }
    if (d.mode === "create-arrow") {
      selection.setDrag(null);
      if (dist(d.start, p) <= MIN_CREATE) return;
      try {
        const id = await take.send("add_arrow", { fx: d.start.x, fy: d.start.y, tx: p.x, ty: p.y, t });
        await afterAdd("arrow", id);
      } catch (err) {
        await gestureFailed("status.addFailed", err);
      }
      return;
    }
    if (BOX_COMMANDS[d.mode]) {
      selection.setDrag(null);
      const x = Math.min(d.start.x, p.x);
      const y = Math.min(d.start.y, p.y);
      const w = Math.abs(p.x - d.start.x);
      const h = Math.abs(p.y - d.start.y);
      if (w <= MIN_CREATE || h <= MIN_CREATE) return;
      try {
        const id = await take.send(BOX_COMMANDS[d.mode], { x, y, w, h, t });
        await afterAdd("box", id);
      } catch (err) {
        await gestureFailed("status.addFailed", err);
      }
      return;
    }
    if (d.mode === "create-stroke") {
      selection.setDrag(null);
      const raw = [...d.pts, p];
      const points = simplifyPoints(smoothPoints(raw), W(), H()).map((q) => [clamp01(q.x), clamp01(q.y)]);
      const look = selection.penLook();
      try {
        const id = await take.send("add_stroke", { points, color: { ...look.color }, thickness: look.width, t });
        await take.refresh();
        await playback.pushSeek(t);
        selection.setSelZoom(null);
        selection.setSelSpeed(null);
        annotations.clearExtra();
        if (selection.tool() === "pen") selection.setSelected(null);
        else selection.setSelected({ kind: "stroke", id });
      } catch (err) {
        notify(translate("status.drawFailed", { error: describeError(err, translate) }), "error");
      }
      return;
    }
    if (d.mode === "scale-text") {
      try {
        await take.send("update_text", { id: await annotations.ensureRealId(d.id), fontSize: d.cur });
        annotations.patchAnn("text", d.id, (r) => (r.font_size = d.cur));
        await gestureDone(t);
      } catch (err) {
        await gestureFailed("status.moveFailed", err);
      }
      return;
    }
    if (d.mode === "move" || d.mode === "resize") {
      try {
        await stage.applyGeom(d.kind, d.id, d.geom);
        patchGeom(d.kind, d.id, d.geom);
        if (d.mode === "move") {
          for (const m of d.group) {
            await stage.applyGeom(m.kind, m.id, m.geom);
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
function addTextEditing({ annotations, playback, selection, stage, take }, { editWhenReleased }) {
  stage.placeText = (p) => {
    const t = playback.playhead();
    const temp = -(Date.now() + Math.floor(Math.random() * 1000000));
    const { text, font_size, color, bold, italic, background, font, fade } = NEW_TEXT;
    // Fields in the order the core lists them, so the record compares equal once it answers.
    const record = { id: temp, text, pos: [p.x, p.y], font_size, color: { ...color }, bold, italic, background, font, range: newRange(t, playback.duration(), fade) };
    const anns = take.anns();
    take.setAnns({ ...anns, texts: [...anns.texts, record] });
    take.setDirty(true);
    annotations.selectOnly("text", temp);
    let realId = temp;
    editWhenReleased(() => realId, true);
    if (!selection.toolLock()) selection.setTool("select");
    const adding = take.send("add_text", { text: NEW_TEXT.text, x: p.x, y: p.y, t });
    annotations.pendingIds.set(temp, adding);
    adding.then(
      async (id) => {
        // The answered add stays in the map: edits made with the temporary id still find the real one.
        realId = id;
        // One change: the text being typed in place must never be seen without its record.
        batch(() => {
          const now = take.anns();
          // A refresh may already have brought the core's record of it.
          const listed = now.texts.some((r) => r.id === id);
          take.setAnns({ ...now, texts: listed ? now.texts.filter((r) => r.id !== temp) : now.texts.map((r) => (r.id === temp ? { ...r, id } : r)) });
          take.idAnswered();
          if (selection.selected()?.kind === "text" && selection.selected().id === temp) {
            const extra = selection.selExtra();
            selection.setSelected({ kind: "text", id });
            selection.setSelExtra(extra);
          }
          if (selection.editingText() === temp) selection.setEditingText(id);
        });
        if (textEdit?.id === temp) textEdit.id = id;
        await take.refresh();
        await playback.pushSeek(playback.playhead());
      },
      (err) => {
        annotations.pendingIds.delete(temp);
        const now = take.anns();
        take.setAnns({ ...now, texts: now.texts.filter((r) => r.id !== temp) });
        if (selection.selected()?.id === temp) selection.setSelected(null);
        if (selection.editingText() === temp) selection.setEditingText(null);
        if (textEdit?.id === temp) textEdit = null;
        notify(translate("status.addTextFailed", { error: describeError(err, translate) }), "error");
      },
    );
  };

  let textEdit = null;
  stage.beginTextEdit = (id, isNew = false) => {
    const record = stage.recordOf("text", id);
    if (!record) return;
    textEdit = { id, before: record.text, isNew };
    selection.setEditingText(id);
  };
  stage.editTextLive = (value) => {
    if (!textEdit) return;
    const { id } = textEdit;
    annotations.pushEdit(
      `text:${id}`,
      () => annotations.patchAnn("text", id, (r) => (r.text = value)),
      async () => {
        await take.send("update_text", { id: await annotations.ensureRealId(id), text: value });
        await take.refresh();
      },
    );
  };
  stage.onTextEditKey = (e) => {
    e.stopPropagation();
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      stage.finishTextEdit(false);
    } else if (e.key === "Escape") {
      e.preventDefault();
      stage.finishTextEdit(true);
    }
  };
  stage.finishTextEdit = async (cancel = false) => {
    const edit = textEdit;
    if (!edit) return;
    textEdit = null;
    selection.setEditingText(null);
    const id = await annotations.ensureRealId(edit.id);
    await annotations.editsIdle();
    try {
      if (cancel && !edit.isNew) {
        annotations.patchAnn("text", id, (r) => (r.text = edit.before));
        await take.send("update_text", { id, text: edit.before });
      }
      await take.refresh();
      const now = stage.recordOf("text", id);
      if ((now && now.text.trim() === "") || (cancel && edit.isNew)) {
        await take.send("delete_annotation", { id });
        selection.setSelected(null);
        await take.refresh();
      }
    } catch (e) {
      await take.refresh();
      notify(translate("status.editFailed", { error: describeError(e, translate) }), "error");
    }
    await playback.pushSeek(playback.playhead());
  };
}

/** Nudging with the keys, the zoom focus crosshair and the stage's context menu. */
function addNudgeAndMenu({ annotations, clip, playback, selection, stage, take }, { patchGeom }) {
  stage.nudgeSelected = async (dx, dy) => {
    const s = selection.selected();
    if (s === null) return false;
    const g = stage.geomOf(s.kind, s.id);
    if (!g) return false;
    const next = movedGeom(s.kind, g, dx, dy);
    patchGeom(s.kind, s.id, next);
    take.setDirty(true);
    try {
      await stage.applyGeom(s.kind, s.id, next);
      await take.refresh();
      await playback.pushSeek(playback.playhead());
    } catch (e) {
      await take.refresh();
      notify(translate("status.moveFailed", { error: describeError(e, translate) }), "error");
    }
    return true;
  };

  stage.onFocusDown = (e) => {
    e.stopPropagation();
    e.preventDefault();
    capturePointer(e);
    const p = stage.norm(e);
    selection.setFocusDrag([p.x, p.y]);
  };
  stage.onFocusMove = (e) => {
    if (selection.focusDrag() === null) return;
    const p = stage.norm(e);
    selection.setFocusDrag([p.x, p.y]);
  };
  stage.onFocusUp = (e) => {
    if (selection.focusDrag() === null) return;
    e.stopPropagation();
    const p = stage.norm(e);
    selection.setFocusDrag(null);
    clip.applyZoomFocus({ x: p.x, y: p.y });
  };

  stage.onStageContextMenu = (e) => {
    if (!playback.hasClip()) return;
    const hit = stage.hitTest(stage.norm(e));
    if (hit && !stage.isSelected(hit.kind, hit.id)) annotations.selectOnly(hit.kind, hit.id);
    openContextMenu(e, hit ? selectionMenu() : emptyStageMenu());
  };
  // The timeline's annotation bars offer the same menu.
  stage.annotationMenu = () => selectionMenu();
  const selectionMenu = () => {
    const count = annotations.selCount();
    const range = annotations.selectedRange();
    return [
      { heading: count > 1 ? translate("menu.selectedCount", { count }) : translate(annotations.inspTitle()) },
      { label: translate("menu.duplicate"), kbd: "Ctrl+D", icon: "duplicate", onSelect: () => annotations.duplicateSelected() },
      { label: translate("common.copy"), kbd: "Ctrl+C", onSelect: () => annotations.copySelected() },
      "separator",
      { label: translate("menu.bringForward"), kbd: "Ctrl+]", onSelect: () => annotations.reorderSelected("forward") },
      { label: translate("menu.sendBackward"), kbd: "Ctrl+[", onSelect: () => annotations.reorderSelected("backward") },
      { label: translate("menu.bringToFront"), onSelect: () => annotations.reorderSelected("front") },
      { label: translate("menu.sendToBack"), onSelect: () => annotations.reorderSelected("back") },
      "separator",
      {
        label: translate("menu.showFromPlayhead"),
        icon: "timer",
        onSelect: () => range && annotations.editRange(playback.playhead(), Math.min(playback.duration(), playback.playhead() + (range.end - range.start))),
      },
      "separator",
      { label: translate("common.delete"), kbd: "Del", danger: true, onSelect: () => annotations.deleteSelection() },
    ];
  };
  const emptyStageMenu = () => [
    { label: translate("shortcuts.paste"), kbd: "Ctrl+V", disabled: selection.clipboard().length === 0, onSelect: () => annotations.pasteClipboard() },
    "separator",
    { heading: translate("menu.headingDraw") },
    ...TOOLS.filter((tool) => tool.id !== "select").map((tool) => ({ label: translate(tool.label), kbd: tool.key, onSelect: () => selection.setTool(tool.id) })),
    "separator",
    { heading: translate("menu.headingAtPlayhead") },
    { label: translate("menu.zoomHere"), kbd: "Z", onSelect: () => clip.addZoomAt?.(playback.playhead()) },
    { label: translate("menu.speedUpHere"), kbd: "X", onSelect: () => clip.addSpeedAtPlayhead?.() },
    { label: translate("menu.cutHere"), kbd: "C", onSelect: () => clip.addCutAtPlayhead?.() },
  ];
}
