// The timeline's members on the controller: its scale, the time under the pointer, scrubbing and the
// zoom-lane click, the trim handles, dragging zooms, speed regions, cuts, annotation bars and
// captions with snapping, Ctrl+wheel zoom, following the playhead and the context menus.
//
// Adds: annBars, annGeom, applyScaleAnchored, beginSnapGesture, captionGeom, clampSegDrag, cutGeom,
//   endSnapGesture, fitPps, fitTimeline, invalidateTlRect, isSwallowed, minorStep, onAnnContext,
//   onAnnDown, onAnnMove, onAnnUp, onCaptionDown, onCaptionMove, onCaptionUp, onCutContext, onCutDown,
//   onCutMove, onCutUp, onSpeedContext, onSpeedDown, onSpeedMove, onSpeedUp, onTlCancel,
//   onTlContextMenu, onTlDown, onTlHoverLeave, onTlHoverMove, onTlPointerMove, onTlResizeDown, onTlUp,
//   onTlWheel, onTrimDown, onTrimMove, onTrimUp, onZoomContext, onZoomDown, onZoomMove, onZoomUp,
//   outputDuration, pct, pxPerSec, refreshTlRect, snapGrid, snapProbes, snapSegDrag, snapTargets,
//   speedGeom, tickMarks, tickStep, timeFromClientX, tlSeekFromEvent, tlTime, trackWidth, zoomGeom,
//   zoomTimeline.
// Uses: controller.js refresh, send; playback.js pushSeek, scrub, tEnd, tStart; stage/geometry.js
//   isSelected, recordOf; annotations.js clearTimelineSelection, ensureRealId, patchAnn, retimedStatus,
//   selectCaption, selectOnly, toggleSelect; stage/editing.js annotationMenu; clip.js addCutAtPlayhead,
//   addSpeedAtPlayhead, addZoomAt, applyCutEdit, applySpeedEdit, applyZoomEdit, applyZoomFocus,
//   commitTrim, deleteSelectedCut, deleteSelectedSpeed, deleteSelectedZoom, selZoomFocus,
//   selectTimelineItem; refs.js el; and the controller's state.
import { batch, createEffect, createMemo, on } from "solid-js";
import { translate, notify, describeError, clamp, settings, layoutFlags, openContextMenu, capturePointer, outputDuration, spanText, localized, formatNumber, formatDecimal } from "../../shared/index.js";
import { MIN_SPAN, MIN_CUT, trimSpan } from "../clip.js";
import {
  tickMarks, tickStep, minorStep, snapGrid, clampSegDrag, roomOf, mergedCuts, isSwallowed, buildAnnBars,
  TL_MAX_PPS, ZOOM_STEP, CLICK_SLOP_PX, MOVE_THRESHOLD_S,
} from "./scale.js";
import { createSnapper, snapSegment, snapTargetsOf } from "./snapping.js";

const FOLLOW_EDGE_PX = 24;
const WHEEL_RATE = 0.0015;

export function installTimeline(c) {
  for (const install of [
    installTimelineScale,
    installPointerTime,
    installSnapping,
    installScrubbing,
    installTrimDrag,
    installSegmentDrags,
    installScaleGestures,
    installPanelHeight,
    installTimelineMenus,
  ]) {
    install(c);
  }
}

/** The scale: pixels a second, ticks, the export's length, the bars and the live ranges. */
function installTimelineScale(c) {
  c.fitPps = () => (c.duration() > 0 ? c.tlWidth() / c.duration() : 0);
  c.pxPerSec = () => c.tlScale() ?? c.fitPps();
  c.trackWidth = () => (c.tlScale() === null || !(c.duration() > 0) ? "100%" : `${Math.max(c.duration() * c.tlScale(), c.tlWidth())}px`);
  c.pct = (t) => (c.duration() > 0 ? (t / c.duration()) * 100 : 0);
  c.tickStep = () => tickStep(c.duration(), c.pxPerSec());
  c.minorStep = () => minorStep(c.tickStep(), c.pxPerSec());
  c.tickMarks = createMemo(() => tickMarks(c.duration(), c.pxPerSec()));
  c.snapGrid = () => snapGrid(c.pxPerSec());
  /** The export's length: the kept time with cuts taken out and speed regions played at their rate. */
  c.outputDuration = createMemo(() => outputDuration(c.duration(), c.trim(), c.speed(), c.cuts()));

  // While a text is typed on the stage its bar keeps its label until the typing ends: the label
  // and the field changed in one frame would repaint the whole stage between them.
  let previousBars = [];
  c.annBars = createMemo(() => {
    const anns = c.anns();
    const editing = c.editingText();
    const held = editing === null ? undefined : previousBars.find((b) => b.kind === "text" && b.id === editing);
    const texts = held ? anns.texts.map((t) => (t.id === editing ? { ...t, text: held.label } : t)) : anns.texts;
    return (previousBars = buildAnnBars({ ...anns, texts }, previousBars));
  });
  const merged = createMemo(() => mergedCuts(c.cuts()));
  c.isSwallowed = (range) => isSwallowed(range, c.trim(), c.duration(), merged());

  // The live range of an item: the gesture's while it is dragged, else the stored one.
  const live = (drag, match, stored) => {
    const d = drag();
    return d && match(d) ? d.cur : stored;
  };
  c.zoomGeom = (i) => live(c.zoomDrag, (d) => d.idx === i, c.zooms()[i]);
  c.speedGeom = (i) => live(c.speedDrag, (d) => d.idx === i, c.speed()[i]);
  c.cutGeom = (i) => live(c.cutDrag, (d) => d.idx === i, c.cuts()[i]);
  c.annGeom = (bar) => live(c.annDrag, (d) => d.kind === bar.kind && d.id === bar.id, bar);
  c.captionGeom = (cap) => live(c.captionDrag, (d) => d.id === cap.id, cap.range);
}

/** The time under the pointer. */
function installPointerTime(c) {
  let rect = null;
  c.refreshTlRect = () => {
    const el = c.el.tlTrack ?? c.el.timeline;
    rect = el ? el.getBoundingClientRect() : null;
    return rect;
  };
  c.invalidateTlRect = () => (rect = null);
  c.timeFromClientX = (x) => {
    const r = rect ?? c.refreshTlRect();
    if (!r || !r.width) return 0;
    return clamp((x - r.left) / r.width, 0, 1) * c.duration();
  };
  c.tlTime = (e) => c.timeFromClientX(e.clientX);
  createEffect(on([c.tlScale, c.duration], () => c.invalidateTlRect()));
}

/** Snapping of dragged edges. */
function installSnapping(c) {
  const snapper = createSnapper();
  c.snapTargets = (key) =>
    snapTargetsOf({ duration: c.duration(), trim: c.trim(), zooms: c.zooms(), speed: c.speed(), cuts: c.cuts(), bars: c.annBars() }, key);
  c.beginSnapGesture = (key) => snapper.begin(c.snapTargets(key));
  c.endSnapGesture = () => snapper.end();
  /** The nearest snap line for any of the probe times, as {offset, line}, or null. */
  c.snapProbes = (probes, key, bypass) => {
    const pps = c.pxPerSec();
    if (bypass || !settings.snapping() || !(pps > 0)) {
      snapper.drop();
      return null;
    }
    return snapper.probe(probes, { pps, lines: () => c.snapTargets(key), grid: c.snapGrid(), playhead: c.playhead(), duration: c.duration() });
  };
  c.clampSegDrag = clampSegDrag;
  c.snapSegDrag = (mode, orig, dt, minimum, lo, hi, key, bypass) => {
    const { range, line } = snapSegment(mode, orig, dt, minimum, lo, hi, (edges) => c.snapProbes(edges, key, bypass), () => snapper.drop());
    c.setSnapLine(line);
    return range;
  };
}

/** Scrubbing, the hover line and the zoom lane's click. */
function installScrubbing(c) {
  let scrubbing = null;
  const onZoomLane = (target) => !!target?.closest?.(".tl-zoomlane") && !target.closest(".tl-seg, .tl-handle");
  const segmentDragging = () => c.zoomDrag() !== null || c.speedDrag() !== null || c.cutDrag() !== null;
  const clearHover = () => {
    c.setHoverT(null);
    c.setGhostT(null);
  };

  c.onTlDown = (e) => {
    if (!c.hasClip() || e.button !== 0) return;
    capturePointer(e);
    c.refreshTlRect();
    scrubbing = { x: e.clientX, y: e.clientY, lane: onZoomLane(e.target) };
    clearHover();
    c.scrub(c.tlTime(e));
  };
  c.onTlHoverMove = (e) => {
    if (scrubbing || segmentDragging() || !c.hasClip()) return clearHover();
    const t = c.tlTime(e);
    c.setHoverT(t);
    c.setGhostT(e.target?.closest?.(".tl-zoomlane") ? t : null);
  };
  c.onTlPointerMove = (e) => {
    c.onTlHoverMove(e);
    if (scrubbing) c.scrub(c.tlTime(e));
  };
  c.tlSeekFromEvent = (e) => c.scrub(c.tlTime(e));
  c.onTlUp = (e) => {
    const press = scrubbing;
    scrubbing = null;
    if (!press) return;
    if (press.lane && Math.abs(e.clientX - press.x) <= CLICK_SLOP_PX && Math.abs(e.clientY - press.y) <= CLICK_SLOP_PX) c.addZoomAt(c.tlTime(e));
  };
  c.onTlCancel = () => {
    scrubbing = null;
    c.endSnapGesture();
    c.setSnapLine(null);
    clearHover();
  };
  c.onTlHoverLeave = () => clearHover();
}

/** The trim handles. */
function installTrimDrag(c) {
  let trimDrag = null;
  c.onTrimDown = (which, e) => {
    if (!c.hasClip()) return;
    e.stopPropagation();
    capturePointer(e);
    c.beginSnapGesture(which === "start" ? "tS" : "tE");
    c.refreshTlRect();
    trimDrag = { which, local: null };
  };
  c.onTrimMove = (e) => {
    if (!trimDrag) return;
    const cur = trimDrag.local ?? c.trim() ?? { start: 0, end: c.duration() };
    let t = c.tlTime(e);
    const hit = c.snapProbes([t], trimDrag.which === "start" ? "tS" : "tE", e.altKey);
    if (hit) t += hit.offset;
    c.setSnapLine(hit ? hit.line : null);
    trimDrag.local = trimDrag.which === "start" ? trimSpan(t, cur.end, c.duration(), "end") : trimSpan(cur.start, t, c.duration(), "start");
    c.setTrimState(trimDrag.local);
  };
  c.onTrimUp = (e) => {
    if (!trimDrag) return;
    if (e && e.type === "pointerup") c.onTrimMove(e);
    const { local } = trimDrag;
    trimDrag = null;
    c.endSnapGesture();
    c.setSnapLine(null);
    if (local) c.commitTrim(local.start, local.end);
  };
}

/**
 * One kind of dragged item. `room(d)` gives [lo, hi], `release(d)` commits a moved range,
 * `click(d, e)` handles a press released without a move.
 */
function segmentDrag(c, { drag, setDrag, key, minimum, room, release, click, clearsTimeline }) {
  const down = (record, e) => {
    e.stopPropagation();
    capturePointer(e);
    c.refreshTlRect();
    const d = { ...record, grabT: c.tlTime(e), cur: { ...record.orig }, moved: record.mode !== "move" };
    c.beginSnapGesture(key(d));
    setDrag(d);
  };
  const move = (e) => {
    const d = drag();
    if (!d) return;
    const dt = c.tlTime(e) - d.grabT;
    const { lo, hi } = room(d);
    const cur = c.snapSegDrag(d.mode, d.orig, dt, minimum, lo, hi, key(d), e.altKey);
    setDrag({ ...d, cur, moved: d.moved || Math.abs(dt) > MOVE_THRESHOLD_S });
  };
  const up = (e) => {
    if (!drag()) return;
    // The last move may still wait for its frame: the release point counts.
    if (e && e.type === "pointerup") move(e);
    const d = drag();
    batch(() => {
      c.setSnapLine(null);
      c.endSnapGesture();
      setDrag(null);
      if (clearsTimeline) {
        c.setSelected(null);
        c.clearTimelineSelection();
      }
    });
    if (d.moved) release(d);
    else click(d, e);
  };
  return { down, move, up };
}

/** Zooms, speed regions and cuts: the list item i, its neighbours as room, an edit on release. */
function listDrag(c, { drag, setDrag, prefix, list, setList, select, minimum, apply }) {
  const g = segmentDrag(c, {
    drag,
    setDrag,
    key: (d) => prefix + d.idx,
    minimum,
    room: (d) => roomOf(list(), d.idx, c.duration()),
    clearsTimeline: true,
    release: (d) => {
      const items = list().slice();
      const item = items[d.idx];
      if (!item) return;
      items[d.idx] = { ...item, start: d.cur.start, end: d.cur.end };
      setList(items);
      c.setDirty(true);
      apply(d.idx, d.cur.start, d.cur.end, item);
    },
    click: (d) => {
      select(d.idx);
      c.scrub(d.orig.start);
    },
  });
  return { down: (idx, item, mode, e) => g.down({ idx, mode, orig: { start: item.start, end: item.end } }, e), move: g.move, up: g.up };
}

/** Drags of zooms, speed regions, cuts, annotation bars and captions. */
function installSegmentDrags(c) {
  const zoomG = listDrag(c, {
    drag: c.zoomDrag, setDrag: c.setZoomDrag, prefix: "z", list: c.zooms, setList: c.setZooms, select: c.setSelZoom, minimum: MIN_SPAN,
    apply: (i, start, end, z) => c.applyZoomEdit(i, start, end, z.amount ?? 1.8),
  });
  c.onZoomDown = zoomG.down;
  c.onZoomMove = zoomG.move;
  c.onZoomUp = zoomG.up;

  const speedG = listDrag(c, {
    drag: c.speedDrag, setDrag: c.setSpeedDrag, prefix: "s", list: c.speed, setList: c.setSpeed, select: c.setSelSpeed, minimum: MIN_SPAN,
    apply: (i, start, end, s) => c.applySpeedEdit(i, start, end, s.factor ?? c.skimFactor()),
  });
  c.onSpeedDown = speedG.down;
  c.onSpeedMove = speedG.move;
  c.onSpeedUp = speedG.up;

  const cutG = listDrag(c, {
    drag: c.cutDrag, setDrag: c.setCutDrag, prefix: "c", list: c.cuts, setList: c.setCuts, select: c.setSelCut, minimum: MIN_CUT,
    apply: (i, start, end) => c.applyCutEdit(i, start, end),
  });
  c.onCutDown = cutG.down;
  c.onCutMove = cutG.move;
  c.onCutUp = cutG.up;

  const annG = segmentDrag(c, {
    drag: c.annDrag,
    setDrag: c.setAnnDrag,
    key: (d) => `a${d.kind}${d.id}`,
    minimum: MIN_SPAN,
    room: () => ({ lo: 0, hi: c.duration() }),
    release: async (d) => {
      const { start, end } = d.cur;
      c.selectOnly(d.kind, d.id);
      c.patchAnn(d.kind, d.id, (r) => (r.range = { ...r.range, start, end }));
      c.setDirty(true);
      try {
        const id = await c.ensureRealId(d.id);
        await c.send("update_annotation_range", { id, start, end });
        await c.refresh();
        c.retimedStatus(c.recordOf(d.kind, id));
        await c.pushSeek(c.playhead());
      } catch (err) {
        await c.refresh();
        notify(translate("status.retimeFailed", { error: describeError(err, translate) }), "error");
      }
    },
    click: (d) => {
      if (d.additive) c.toggleSelect(d.kind, d.id);
      else c.selectOnly(d.kind, d.id);
      c.scrub(d.orig.start);
    },
  });
  c.onAnnDown = (bar, mode, e) =>
    annG.down({ kind: bar.kind, id: bar.id, mode, orig: { start: bar.start, end: bar.end }, additive: mode === "move" && (e.shiftKey || e.ctrlKey || e.metaKey) }, e);
  c.onAnnMove = annG.move;
  c.onAnnUp = annG.up;

  const captionList = () => c.captions.list?.() ?? [];
  const captionG = segmentDrag(c, {
    drag: c.captionDrag,
    setDrag: c.setCaptionDrag,
    key: (d) => `cap${d.id}`,
    minimum: MIN_SPAN,
    room: (d) => {
      const list = captionList();
      const i = list.findIndex((cap) => cap.id === d.id);
      return {
        lo: Math.max(0, i > 0 ? list[i - 1].range.end : 0),
        hi: Math.min(c.duration(), i >= 0 && i + 1 < list.length ? list[i + 1].range.start : c.duration()),
      };
    },
    release: async (d) => {
      c.selectCaption(d.id);
      if (!(await c.captions.setRange(d.id, d.cur.start, d.cur.end))) return;
      const cap = captionList().find((x) => x.id === d.id);
      if (cap) c.setStatus(localized("status.captionRetimed", spanText(cap.range)));
    },
    click: (d) => {
      c.selectCaption(d.id);
      c.scrub(d.orig.start + 0.01);
    },
  });
  c.onCaptionDown = (cap, mode, e) => captionG.down({ id: cap.id, mode, orig: { start: cap.range.start, end: cap.range.end } }, e);
  c.onCaptionMove = captionG.move;
  c.onCaptionUp = captionG.up;
}

/** Zooming the timeline in and out: the wheel, the keys and following the playhead. */
function installScaleGestures(c) {
  c.applyScaleAnchored = (pps, anchorT, anchorX) => {
    if (!(c.duration() > 0) || pps <= c.fitPps() + 0.001) {
      c.setTlScale(null);
      return;
    }
    const scale = Math.min(TL_MAX_PPS, pps);
    c.setTlScale(scale);
    requestAnimationFrame(() => {
      const el = c.el.tlScroll;
      if (!el) return;
      el.scrollLeft = clamp(anchorT * scale - anchorX, 0, Math.max(0, c.duration() * scale - el.clientWidth));
      c.invalidateTlRect();
    });
  };
  c.zoomTimeline = (direction) => {
    const el = c.el.tlScroll;
    const pps = c.pxPerSec();
    if (!(pps > 0)) return;
    const half = (el?.clientWidth ?? c.tlWidth()) / 2;
    const anchorT = ((el?.scrollLeft ?? 0) + half) / pps;
    c.applyScaleAnchored(direction > 0 ? pps * ZOOM_STEP : pps / ZOOM_STEP, anchorT, half);
  };
  c.fitTimeline = () => c.setTlScale(null);
  c.onTlWheel = (e) => {
    if (!c.hasClip() || !(c.duration() > 0)) return;
    const el = c.el.tlScroll;
    if (e.ctrlKey) {
      e.preventDefault();
      c.refreshTlRect();
      const left = el ? el.getBoundingClientRect().left : 0;
      c.applyScaleAnchored(c.pxPerSec() * Math.exp(-e.deltaY * WHEEL_RATE), c.tlTime(e), e.clientX - left);
      return;
    }
    if (c.tlScale() === null || !el) return;
    const delta = Math.abs(e.deltaX) > Math.abs(e.deltaY) ? e.deltaX : e.deltaY;
    if (!delta) return;
    e.preventDefault();
    el.scrollLeft += delta;
    c.invalidateTlRect();
  };
  // A scale below the fit scale (the panel grew, the take got shorter) is the fit scale.
  createEffect(() => {
    const scale = c.tlScale();
    if (scale !== null && scale < c.fitPps()) c.setTlScale(null);
  });
  // While zoomed the view keeps the playhead in sight.
  createEffect(() => {
    const scale = c.tlScale();
    const t = c.playhead();
    const el = c.el.tlScroll;
    if (scale === null || !el) return;
    const x = t * scale;
    const left = el.scrollLeft;
    if (x < left + FOLLOW_EDGE_PX || x > left + el.clientWidth - FOLLOW_EDGE_PX) {
      el.scrollLeft = clamp(x - 0.4 * el.clientWidth, 0, Math.max(0, c.duration() * scale - el.clientWidth));
      c.invalidateTlRect();
    }
  });
}

/** The panel's height. */
function installPanelHeight(c) {
  c.onTlResizeDown = (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const startY = e.clientY;
    const startH = layoutFlags.timelineH();
    document.body.classList.add("resizing-y");
    const move = (ev) => layoutFlags.timelineH.set(startH + (startY - ev.clientY));
    const up = () => {
      document.body.classList.remove("resizing-y");
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      c.invalidateTlRect();
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
}

/** The timeline's context menus. */
function installTimelineMenus(c) {
  const one = (v) => formatNumber(Math.round(v * 10) / 10, 1);
  c.onZoomContext = (i, e) => {
    const z = c.zooms()[i];
    if (!z) return;
    c.selectTimelineItem("zoom", i);
    const focus = c.selZoomFocus();
    openContextMenu(e, [
      { heading: `${translate("menu.zoomHeading")} ${one(z.amount)}×` },
      ...[1.5, 1.8, 2, 2.5, 3].map((a) => ({ label: `${formatDecimal(a)}×`, checked: Math.abs(z.amount - a) < 0.05, onSelect: () => c.applyZoomEdit(i, z.start, z.end, a) })),
      "separator",
      { label: translate("menu.followPointer"), checked: !focus, onSelect: () => c.applyZoomFocus(null) },
      { label: translate("menu.fixedPoint"), checked: !!focus, onSelect: () => c.applyZoomFocus(focus ?? { x: 0.5, y: 0.5 }) },
      { label: translate("menu.jumpToStart"), onSelect: () => c.scrub(z.start) },
      "separator",
      { label: translate("menu.deleteZoom"), kbd: "Del", danger: true, onSelect: () => c.deleteSelectedZoom() },
    ]);
  };
  c.onSpeedContext = (i, e) => {
    const s = c.speed()[i];
    if (!s) return;
    c.selectTimelineItem("speed", i);
    openContextMenu(e, [
      { heading: `${translate("menu.speedHeading")} ${one(s.factor)}×` },
      ...[1.5, 2, 3, 4, 6, 8].map((f) => ({ label: `${formatDecimal(f)}×`, checked: s.factor === f, onSelect: () => c.applySpeedEdit(i, s.start, s.end, f) })),
      "separator",
      { label: translate("menu.deleteSpeed"), kbd: "Del", danger: true, onSelect: () => c.deleteSelectedSpeed() },
    ]);
  };
  c.onCutContext = (i, e) => {
    if (!c.cuts()[i]) return;
    c.selectTimelineItem("cut", i);
    openContextMenu(e, [
      { heading: translate("timeline.cut") },
      { label: translate("menu.restoreSection"), kbd: "Del", onSelect: () => c.deleteSelectedCut() },
    ]);
  };
  c.onAnnContext = (bar, e) => {
    if (!c.isSelected(bar.kind, bar.id)) c.selectOnly(bar.kind, bar.id);
    openContextMenu(e, c.annotationMenu());
  };
  c.onTlContextMenu = (e) => {
    if (!c.hasClip()) return;
    c.refreshTlRect();
    c.scrub(c.tlTime(e));
    const keptStart = c.tStart();
    const keptEnd = c.tEnd();
    openContextMenu(e, [
      { heading: translate("menu.headingAtThisMoment") },
      { label: translate("menu.zoomHere"), kbd: "Z", onSelect: () => c.addZoomAt(c.playhead()) },
      { label: translate("menu.speedUpHere"), kbd: "X", onSelect: () => c.addSpeedAtPlayhead() },
      { label: translate("menu.cutHere"), kbd: "C", onSelect: () => c.addCutAtPlayhead() },
      "separator",
      { label: translate("menu.setTrimStart"), onSelect: () => c.commitTrim(Math.min(c.playhead(), keptEnd - MIN_SPAN), keptEnd) },
      { label: translate("menu.setTrimEnd"), onSelect: () => c.commitTrim(keptStart, Math.max(c.playhead(), keptStart + MIN_SPAN)) },
      { label: translate("menu.clearTrim"), disabled: !c.trim(), onSelect: () => c.commitTrim(0, c.duration()) },
    ]);
  };
}
