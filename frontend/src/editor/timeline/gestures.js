// The timeline domain: how it is shown, its scale, the time under the pointer, scrubbing and the
// zoom-lane click, the trim handles, dragging zooms, speed regions, cuts, annotation bars and
// captions with snapping, Ctrl+wheel zoom, following the playhead and the context menus.
//
// Members: annBars, annGeom, applyScaleAnchored, beginSnapGesture, captionGeom, clampSegDrag, cutGeom,
//   endSnapGesture, fitPps, fitTimeline, invalidateTlRect, isSwallowed, minorStep, onAnnContext,
//   onAnnDown, onAnnMove, onAnnUp, onCaptionDown, onCaptionMove, onCaptionUp, onCutContext, onCutDown,
//   onCutMove, onCutUp, onSpeedContext, onSpeedDown, onSpeedMove, onSpeedUp, onTlCancel,
//   onTlContextMenu, onTlDown, onTlHoverLeave, onTlHoverMove, onTlPointerMove, onTlResizeDown, onTlUp,
//   onTlWheel, onTrimDown, onTrimMove, onTrimUp, onZoomContext, onZoomDown, onZoomMove, onZoomUp,
//   outputDuration, pct, pxPerSec, refreshTlRect, snapGrid, snapProbes, snapSegDrag, snapTargets,
//   speedGeom, tickMarks, tickStep, timeFromClientX, tlSeekFromEvent, tlTime, trackWidth, zoomGeom,
//   zoomTimeline.
import { batch, createEffect, createMemo, on } from "solid-js";
import { translate, notify, describeError, clamp, settings, layoutFlags, openContextMenu, capturePointer, outputDuration, spanText, localized, formatNumber, formatDecimal, perFrame } from "../../shared/index.js";
import { createTimelineViewStore } from "../stores/timeline-view.js";
import { MIN_SPAN, MIN_CUT, trimSpan } from "../clip.js";
import {
  tickMarks, tickStep, minorStep, snapGrid, clampSegDrag, roomOf, mergedCuts, isSwallowed, buildAnnBars,
  TL_MAX_PPS, ZOOM_STEP, CLICK_SLOP_PX, MOVE_THRESHOLD_S,
} from "./scale.js";
import { createSnapper, snapSegment, snapTargetsOf } from "./snapping.js";

const FOLLOW_EDGE_PX = 24;
const WHEEL_RATE = 0.0015;

/** The timeline: how it is shown (stores/timeline-view.js) and its gestures. */
export function createTimeline({ engine, take, playback, selection, refs, clip, annotations, stage, captions }) {
  const timeline = createTimelineViewStore();
  const deps = { engine, take, playback, selection, refs, clip, annotations, stage, captions, timeline };
  for (const add of [
    addTimelineScale,
    addPointerTime,
    addSnapping,
    addScrubbing,
    addTrimDrag,
    addSegmentDrags,
    addScaleGestures,
    addPanelHeight,
    addTimelineMenus,
  ]) {
    add(deps);
  }
  // Each pointer-move handler runs at most once per display frame, with the latest event of that frame.
  const moves = { frameTl: "onTlPointerMove", frameZoom: "onZoomMove", frameSpeed: "onSpeedMove", frameCut: "onCutMove", frameAnn: "onAnnMove", frameTrim: "onTrimMove", frameCaption: "onCaptionMove" };
  for (const [name, handler] of Object.entries(moves)) timeline[name] = perFrame((e) => timeline[handler](e));
  return timeline;
}

/** The scale: pixels a second, ticks, the export's length, the bars and the live ranges. */
function addTimelineScale({ playback, selection, take, timeline }) {
  timeline.fitPps = () => (playback.duration() > 0 ? timeline.tlWidth() / playback.duration() : 0);
  timeline.pxPerSec = () => timeline.tlScale() ?? timeline.fitPps();
  timeline.trackWidth = () => (timeline.tlScale() === null || !(playback.duration() > 0) ? "100%" : `${Math.max(playback.duration() * timeline.tlScale(), timeline.tlWidth())}px`);
  timeline.pct = (t) => (playback.duration() > 0 ? (t / playback.duration()) * 100 : 0);
  timeline.tickStep = () => tickStep(playback.duration(), timeline.pxPerSec());
  timeline.minorStep = () => minorStep(timeline.tickStep(), timeline.pxPerSec());
  timeline.tickMarks = createMemo(() => tickMarks(playback.duration(), timeline.pxPerSec()));
  timeline.snapGrid = () => snapGrid(timeline.pxPerSec());
  /** The export's length: the kept time with cuts taken out and speed regions played at their rate. */
  timeline.outputDuration = createMemo(() => outputDuration(playback.duration(), take.trim(), take.speed(), take.cuts()));

  // While a text is typed on the stage its bar keeps its label until the typing ends: the label
  // and the field changed in one frame would repaint the whole stage between them.
  let previousBars = [];
  timeline.annBars = createMemo(() => {
    const anns = take.anns();
    const editing = selection.editingText();
    const held = editing === null ? undefined : previousBars.find((b) => b.kind === "text" && b.id === editing);
    const texts = held ? anns.texts.map((t) => (t.id === editing ? { ...t, text: held.label } : t)) : anns.texts;
    return (previousBars = buildAnnBars({ ...anns, texts }, previousBars));
  });
  const merged = createMemo(() => mergedCuts(take.cuts()));
  timeline.isSwallowed = (range) => isSwallowed(range, take.trim(), playback.duration(), merged());

  // The live range of an item: the gesture's while it is dragged, else the stored one.
  const live = (drag, match, stored) => {
    const d = drag();
    return d && match(d) ? d.cur : stored;
  };
  timeline.zoomGeom = (i) => live(timeline.zoomDrag, (d) => d.idx === i, take.zooms()[i]);
  timeline.speedGeom = (i) => live(timeline.speedDrag, (d) => d.idx === i, take.speed()[i]);
  timeline.cutGeom = (i) => live(timeline.cutDrag, (d) => d.idx === i, take.cuts()[i]);
  timeline.annGeom = (bar) => live(timeline.annDrag, (d) => d.kind === bar.kind && d.id === bar.id, bar);
  timeline.captionGeom = (cap) => live(timeline.captionDrag, (d) => d.id === cap.id, cap.range);
}

/** The time under the pointer. */
function addPointerTime({ playback, refs, timeline }) {
  let rect = null;
  timeline.refreshTlRect = () => {
    const el = refs.el.tlTrack ?? refs.el.timeline;
    rect = el ? el.getBoundingClientRect() : null;
    return rect;
  };
  timeline.invalidateTlRect = () => (rect = null);
  timeline.timeFromClientX = (x) => {
    const r = rect ?? timeline.refreshTlRect();
    if (!r || !r.width) return 0;
    return clamp((x - r.left) / r.width, 0, 1) * playback.duration();
  };
  timeline.tlTime = (e) => timeline.timeFromClientX(e.clientX);
  createEffect(on([timeline.tlScale, playback.duration], () => timeline.invalidateTlRect()));
}

/** Snapping of dragged edges. */
function addSnapping({ playback, take, timeline }) {
  const snapper = createSnapper();
  timeline.snapTargets = (key) =>
    snapTargetsOf({ duration: playback.duration(), trim: take.trim(), zooms: take.zooms(), speed: take.speed(), cuts: take.cuts(), bars: timeline.annBars() }, key);
  timeline.beginSnapGesture = (key) => snapper.begin(timeline.snapTargets(key));
  timeline.endSnapGesture = () => snapper.end();
  /** The nearest snap line for any of the probe times, as {offset, line}, or null. */
  timeline.snapProbes = (probes, key, bypass) => {
    const pps = timeline.pxPerSec();
    if (bypass || !settings.snapping() || !(pps > 0)) {
      snapper.drop();
      return null;
    }
    return snapper.probe(probes, { pps, lines: () => timeline.snapTargets(key), grid: timeline.snapGrid(), playhead: playback.playhead(), duration: playback.duration() });
  };
  timeline.clampSegDrag = clampSegDrag;
  timeline.snapSegDrag = (mode, orig, dt, minimum, lo, hi, key, bypass) => {
    const { range, line } = snapSegment(mode, orig, dt, minimum, lo, hi, (edges) => timeline.snapProbes(edges, key, bypass), () => snapper.drop());
    timeline.setSnapLine(line);
    return range;
  };
}

/** Scrubbing, the hover line and the zoom lane's click. */
function addScrubbing({ clip, playback, timeline }) {
  let scrubbing = null;
  const onZoomLane = (target) => !!target?.closest?.(".tl-zoomlane") && !target.closest(".tl-seg, .tl-handle");
  const segmentDragging = () => timeline.zoomDrag() !== null || timeline.speedDrag() !== null || timeline.cutDrag() !== null;
  const clearHover = () => {
    timeline.setHoverT(null);
    timeline.setGhostT(null);
  };

  timeline.onTlDown = (e) => {
    if (!playback.hasClip() || e.button !== 0) return;
    capturePointer(e);
    timeline.refreshTlRect();
    scrubbing = { x: e.clientX, y: e.clientY, lane: onZoomLane(e.target) };
    clearHover();
    playback.scrub(timeline.tlTime(e));
  };
  timeline.onTlHoverMove = (e) => {
    if (scrubbing || segmentDragging() || !playback.hasClip()) return clearHover();
    const t = timeline.tlTime(e);
    timeline.setHoverT(t);
    timeline.setGhostT(e.target?.closest?.(".tl-zoomlane") ? t : null);
  };
  timeline.onTlPointerMove = (e) => {
    timeline.onTlHoverMove(e);
    if (scrubbing) playback.scrub(timeline.tlTime(e));
  };
  timeline.tlSeekFromEvent = (e) => playback.scrub(timeline.tlTime(e));
  timeline.onTlUp = (e) => {
    const press = scrubbing;
    scrubbing = null;
    if (!press) return;
    if (press.lane && Math.abs(e.clientX - press.x) <= CLICK_SLOP_PX && Math.abs(e.clientY - press.y) <= CLICK_SLOP_PX) clip.addZoomAt(timeline.tlTime(e));
  };
  timeline.onTlCancel = () => {
    scrubbing = null;
    timeline.endSnapGesture();
    timeline.setSnapLine(null);
    clearHover();
  };
  timeline.onTlHoverLeave = () => clearHover();
}

/** The trim handles. */
function addTrimDrag({ clip, playback, take, timeline }) {
  let trimDrag = null;
  timeline.onTrimDown = (which, e) => {
    if (!playback.hasClip()) return;
    e.stopPropagation();
    capturePointer(e);
    timeline.beginSnapGesture(which === "start" ? "tS" : "tE");
    timeline.refreshTlRect();
    trimDrag = { which, local: null };
  };
  timeline.onTrimMove = (e) => {
    if (!trimDrag) return;
    const cur = trimDrag.local ?? take.trim() ?? { start: 0, end: playback.duration() };
    let t = timeline.tlTime(e);
    const hit = timeline.snapProbes([t], trimDrag.which === "start" ? "tS" : "tE", e.altKey);
    if (hit) t += hit.offset;
    timeline.setSnapLine(hit ? hit.line : null);
    trimDrag.local = trimDrag.which === "start" ? trimSpan(t, cur.end, playback.duration(), "end") : trimSpan(cur.start, t, playback.duration(), "start");
    take.setTrimState(trimDrag.local);
  };
  timeline.onTrimUp = (e) => {
    if (!trimDrag) return;
    if (e && e.type === "pointerup") timeline.onTrimMove(e);
    const { local } = trimDrag;
    trimDrag = null;
    timeline.endSnapGesture();
    timeline.setSnapLine(null);
    if (local) clip.commitTrim(local.start, local.end);
  };
}

/**
 * One kind of dragged item. `room(d)` gives [lo, hi], `release(d)` commits a moved range,
 * `click(d, e)` handles a press released without a move.
 */
function segmentDrag({ annotations, selection, timeline }, { drag, setDrag, key, minimum, room, release, click, clearsTimeline }) {
  const down = (record, e) => {
    e.stopPropagation();
    capturePointer(e);
    timeline.refreshTlRect();
    const d = { ...record, grabT: timeline.tlTime(e), cur: { ...record.orig }, moved: record.mode !== "move" };
    timeline.beginSnapGesture(key(d));
    setDrag(d);
  };
  const move = (e) => {
    const d = drag();
    if (!d) return;
    const dt = timeline.tlTime(e) - d.grabT;
    const { lo, hi } = room(d);
    const cur = timeline.snapSegDrag(d.mode, d.orig, dt, minimum, lo, hi, key(d), e.altKey);
    setDrag({ ...d, cur, moved: d.moved || Math.abs(dt) > MOVE_THRESHOLD_S });
  };
  const up = (e) => {
    if (!drag()) return;
    // The last move may still wait for its frame: the release point counts.
    if (e && e.type === "pointerup") move(e);
    const d = drag();
    batch(() => {
      timeline.setSnapLine(null);
      timeline.endSnapGesture();
      setDrag(null);
      if (clearsTimeline) {
        selection.setSelected(null);
        annotations.clearTimelineSelection();
      }
    });
    if (d.moved) release(d);
    else click(d, e);
  };
  return { down, move, up };
}

/** Zooms, speed regions and cuts: the list item i, its neighbours as room, an edit on release. */
function listDrag(deps, { drag, setDrag, prefix, list, setList, select, minimum, apply }) {
  const { playback, take } = deps;
  const g = segmentDrag(deps, {
    drag,
    setDrag,
    key: (d) => prefix + d.idx,
    minimum,
    room: (d) => roomOf(list(), d.idx, playback.duration()),
    clearsTimeline: true,
    release: (d) => {
      const items = list().slice();
      const item = items[d.idx];
      if (!item) return;
      items[d.idx] = { ...item, start: d.cur.start, end: d.cur.end };
      setList(items);
      take.setDirty(true);
      apply(d.idx, d.cur.start, d.cur.end, item);
    },
    click: (d) => {
      select(d.idx);
      playback.scrub(d.orig.start);
    },
  });
  return { down: (idx, item, mode, e) => g.down({ idx, mode, orig: { start: item.start, end: item.end } }, e), move: g.move, up: g.up };
}

/** Drags of zooms, speed regions, cuts, annotation bars and captions. */
function addSegmentDrags(deps) {
  const { annotations, captions, clip, engine, playback, selection, stage, take, timeline } = deps;
  const zoomG = listDrag(deps, {
    drag: timeline.zoomDrag, setDrag: timeline.setZoomDrag, prefix: "z", list: take.zooms, setList: take.setZooms, select: selection.setSelZoom, minimum: MIN_SPAN,
    apply: (i, start, end, z) => clip.applyZoomEdit(i, start, end, z.amount ?? 1.8),
  });
  timeline.onZoomDown = zoomG.down;
  timeline.onZoomMove = zoomG.move;
  timeline.onZoomUp = zoomG.up;

  const speedG = listDrag(deps, {
    drag: timeline.speedDrag, setDrag: timeline.setSpeedDrag, prefix: "s", list: take.speed, setList: take.setSpeed, select: selection.setSelSpeed, minimum: MIN_SPAN,
    apply: (i, start, end, s) => clip.applySpeedEdit(i, start, end, s.factor ?? take.skimFactor()),
  });
  timeline.onSpeedDown = speedG.down;
  timeline.onSpeedMove = speedG.move;
  timeline.onSpeedUp = speedG.up;

  const cutG = listDrag(deps, {
    drag: timeline.cutDrag, setDrag: timeline.setCutDrag, prefix: "c", list: take.cuts, setList: take.setCuts, select: selection.setSelCut, minimum: MIN_CUT,
    apply: (i, start, end) => clip.applyCutEdit(i, start, end),
  });
  timeline.onCutDown = cutG.down;
  timeline.onCutMove = cutG.move;
  timeline.onCutUp = cutG.up;

  const annG = segmentDrag(deps, {
    drag: timeline.annDrag,
    setDrag: timeline.setAnnDrag,
    key: (d) => `a${d.kind}${d.id}`,
    minimum: MIN_SPAN,
    room: () => ({ lo: 0, hi: playback.duration() }),
    release: async (d) => {
      const { start, end } = d.cur;
      annotations.selectOnly(d.kind, d.id);
      annotations.patchAnn(d.kind, d.id, (r) => (r.range = { ...r.range, start, end }));
      take.setDirty(true);
      try {
        const id = await annotations.ensureRealId(d.id);
        await take.send("update_annotation_range", { id, start, end });
        await take.refresh();
        annotations.retimedStatus(stage.recordOf(d.kind, id));
        await playback.pushSeek(playback.playhead());
      } catch (err) {
        await take.refresh();
        notify(translate("status.retimeFailed", { error: describeError(err, translate) }), "error");
      }
    },
    click: (d) => {
      if (d.additive) annotations.toggleSelect(d.kind, d.id);
      else annotations.selectOnly(d.kind, d.id);
      playback.scrub(d.orig.start);
    },
  });
  timeline.onAnnDown = (bar, mode, e) =>
    annG.down({ kind: bar.kind, id: bar.id, mode, orig: { start: bar.start, end: bar.end }, additive: mode === "move" && (e.shiftKey || e.ctrlKey || e.metaKey) }, e);
  timeline.onAnnMove = annG.move;
  timeline.onAnnUp = annG.up;

  const captionList = () => captions.list?.() ?? [];
  const captionG = segmentDrag(deps, {
    drag: timeline.captionDrag,
    setDrag: timeline.setCaptionDrag,
    key: (d) => `cap${d.id}`,
    minimum: MIN_SPAN,
    room: (d) => {
      const list = captionList();
      const i = list.findIndex((cap) => cap.id === d.id);
      return {
        lo: Math.max(0, i > 0 ? list[i - 1].range.end : 0),
        hi: Math.min(playback.duration(), i >= 0 && i + 1 < list.length ? list[i + 1].range.start : playback.duration()),
      };
    },
    release: async (d) => {
      annotations.selectCaption(d.id);
      if (!(await captions.setRange(d.id, d.cur.start, d.cur.end))) return;
      const cap = captionList().find((x) => x.id === d.id);
      if (cap) engine.setStatus(localized("status.captionRetimed", spanText(cap.range)));
    },
    click: (d) => {
      annotations.selectCaption(d.id);
      playback.scrub(d.orig.start + 0.01);
    },
  });
  timeline.onCaptionDown = (cap, mode, e) => captionG.down({ id: cap.id, mode, orig: { start: cap.range.start, end: cap.range.end } }, e);
  timeline.onCaptionMove = captionG.move;
  timeline.onCaptionUp = captionG.up;
}

/** Zooming the timeline in and out: the wheel, the keys and following the playhead. */
function addScaleGestures({ playback, refs, timeline }) {
  timeline.applyScaleAnchored = (pps, anchorT, anchorX) => {
    if (!(playback.duration() > 0) || pps <= timeline.fitPps() + 0.001) {
      timeline.setTlScale(null);
      return;
    }
    const scale = Math.min(TL_MAX_PPS, pps);
    timeline.setTlScale(scale);
    requestAnimationFrame(() => {
      const el = refs.el.tlScroll;
      if (!el) return;
      el.scrollLeft = clamp(anchorT * scale - anchorX, 0, Math.max(0, playback.duration() * scale - el.clientWidth));
      timeline.invalidateTlRect();
    });
  };
  timeline.zoomTimeline = (direction) => {
    const el = refs.el.tlScroll;
    const pps = timeline.pxPerSec();
    if (!(pps > 0)) return;
    const half = (el?.clientWidth ?? timeline.tlWidth()) / 2;
    const anchorT = ((el?.scrollLeft ?? 0) + half) / pps;
    timeline.applyScaleAnchored(direction > 0 ? pps * ZOOM_STEP : pps / ZOOM_STEP, anchorT, half);
  };
  timeline.fitTimeline = () => timeline.setTlScale(null);
  timeline.onTlWheel = (e) => {
    if (!playback.hasClip() || !(playback.duration() > 0)) return;
    const el = refs.el.tlScroll;
    if (e.ctrlKey) {
      e.preventDefault();
      timeline.refreshTlRect();
      const left = el ? el.getBoundingClientRect().left : 0;
      timeline.applyScaleAnchored(timeline.pxPerSec() * Math.exp(-e.deltaY * WHEEL_RATE), timeline.tlTime(e), e.clientX - left);
      return;
    }
    if (timeline.tlScale() === null || !el) return;
    const delta = Math.abs(e.deltaX) > Math.abs(e.deltaY) ? e.deltaX : e.deltaY;
    if (!delta) return;
    e.preventDefault();
    el.scrollLeft += delta;
    timeline.invalidateTlRect();
  };
  // A scale below the fit scale (the panel grew, the take got shorter) is the fit scale.
  createEffect(() => {
    const scale = timeline.tlScale();
    if (scale !== null && scale < timeline.fitPps()) timeline.setTlScale(null);
  });
  // While zoomed the view keeps the playhead in sight.
  createEffect(() => {
    const scale = timeline.tlScale();
    const t = playback.playhead();
    const el = refs.el.tlScroll;
    if (scale === null || !el) return;
    const x = t * scale;
    const left = el.scrollLeft;
    if (x < left + FOLLOW_EDGE_PX || x > left + el.clientWidth - FOLLOW_EDGE_PX) {
      el.scrollLeft = clamp(x - 0.4 * el.clientWidth, 0, Math.max(0, playback.duration() * scale - el.clientWidth));
      timeline.invalidateTlRect();
    }
  });
}

/** The panel's height. */
function addPanelHeight({ timeline }) {
  timeline.onTlResizeDown = (e) => {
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
      timeline.invalidateTlRect();
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
}

/** The timeline's context menus. */
function addTimelineMenus({ annotations, clip, playback, stage, take, timeline }) {
  const one = (v) => formatNumber(Math.round(v * 10) / 10, 1);
  timeline.onZoomContext = (i, e) => {
    const z = take.zooms()[i];
    if (!z) return;
    clip.selectTimelineItem("zoom", i);
    const focus = clip.selZoomFocus();
    openContextMenu(e, [
      { heading: `${translate("menu.zoomHeading")} ${one(z.amount)}×` },
      ...[1.5, 1.8, 2, 2.5, 3].map((a) => ({ label: `${formatDecimal(a)}×`, checked: Math.abs(z.amount - a) < 0.05, onSelect: () => clip.applyZoomEdit(i, z.start, z.end, a) })),
      "separator",
      { label: translate("menu.followPointer"), checked: !focus, onSelect: () => clip.applyZoomFocus(null) },
      { label: translate("menu.fixedPoint"), checked: !!focus, onSelect: () => clip.applyZoomFocus(focus ?? { x: 0.5, y: 0.5 }) },
      { label: translate("menu.jumpToStart"), onSelect: () => playback.scrub(z.start) },
      "separator",
      { label: translate("menu.deleteZoom"), kbd: "Del", danger: true, onSelect: () => clip.deleteSelectedZoom() },
    ]);
  };
  timeline.onSpeedContext = (i, e) => {
    const s = take.speed()[i];
    if (!s) return;
    clip.selectTimelineItem("speed", i);
    openContextMenu(e, [
      { heading: `${translate("menu.speedHeading")} ${one(s.factor)}×` },
      ...[1.5, 2, 3, 4, 6, 8].map((f) => ({ label: `${formatDecimal(f)}×`, checked: s.factor === f, onSelect: () => clip.applySpeedEdit(i, s.start, s.end, f) })),
      "separator",
      { label: translate("menu.deleteSpeed"), kbd: "Del", danger: true, onSelect: () => clip.deleteSelectedSpeed() },
    ]);
  };
  timeline.onCutContext = (i, e) => {
    if (!take.cuts()[i]) return;
    clip.selectTimelineItem("cut", i);
    openContextMenu(e, [
      { heading: translate("timeline.cut") },
      { label: translate("menu.restoreSection"), kbd: "Del", onSelect: () => clip.deleteSelectedCut() },
    ]);
  };
  timeline.onAnnContext = (bar, e) => {
    if (!stage.isSelected(bar.kind, bar.id)) annotations.selectOnly(bar.kind, bar.id);
    openContextMenu(e, stage.annotationMenu());
  };
  timeline.onTlContextMenu = (e) => {
    if (!playback.hasClip()) return;
    timeline.refreshTlRect();
    playback.scrub(timeline.tlTime(e));
    const keptStart = playback.tStart();
    const keptEnd = playback.tEnd();
    openContextMenu(e, [
      { heading: translate("menu.headingAtThisMoment") },
      { label: translate("menu.zoomHere"), kbd: "Z", onSelect: () => clip.addZoomAt(playback.playhead()) },
      { label: translate("menu.speedUpHere"), kbd: "X", onSelect: () => clip.addSpeedAtPlayhead() },
      { label: translate("menu.cutHere"), kbd: "C", onSelect: () => clip.addCutAtPlayhead() },
      "separator",
      { label: translate("menu.setTrimStart"), onSelect: () => clip.commitTrim(Math.min(playback.playhead(), keptEnd - MIN_SPAN), keptEnd) },
      { label: translate("menu.setTrimEnd"), onSelect: () => clip.commitTrim(keptStart, Math.max(playback.playhead(), keptStart + MIN_SPAN)) },
      { label: translate("menu.clearTrim"), disabled: !take.trim(), onSelect: () => clip.commitTrim(0, playback.duration()) },
    ]);
  };
}
