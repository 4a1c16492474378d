// The timeline panel under the stage: the header (transport, time, insert buttons, tools), then the
// lane heads beside the scrolling track with the ruler, film strip, zoom lane, annotation lanes,
// speed and cut lane, caption lane and one waveform per audio track, the trim handles, the
// playhead and the guide lines. The gestures are the controller's (gestures.js).
import { For, Index, Show, createEffect, createSignal, onCleanup, onMount } from "solid-js";
import {
  translate, Icon, IconButton, DropDown, layoutFlags, settings, formatTime, formatTimeTenths, resolveTheme, formatDecimal, formatNumber, formatSeconds, inQuietFrame,
} from "../../shared/index.js";
import { useEditor } from "../context.js";
import { PREVIEW_RATES } from "../playback.js";
import { zoomFocusOf } from "../clip.js";
import { filmCells, waveBars, tickLabel, WAVE_MAX_PX } from "./scale.js";
import "./timeline.css";

const one = (v) => formatNumber(Math.round(v * 10) / 10, 1);
const KIND_ICONS = { text: "text", arrow: "arrow", box: "shape", stroke: "pen" };

/** Left and width of a range on the track, in percent; a very short item stays visible. */
function span(c, range) {
  const left = c.pct(range.start);
  return { left: `${left}%`, width: `${Math.max(c.pct(range.end) - left, 0.18)}%` };
}

/** The press mode of a segment element: its left or right handle, else the body. */
const modeOf = (e) => e.target?.closest?.(".tl-handle")?.dataset.side ?? "move";

function Segment(props) {
  return (
    <div
      class={`tl-seg ${props.class}`}
      classList={{ sel: !!props.selected, ...props.classList }}
      style={props.style}
      role="button"
      tabIndex={0}
      aria-label={props.aria}
      aria-pressed={props.selected === undefined ? undefined : String(!!props.selected)}
      data-tip={props.tip}
      onPointerDown={(e) => e.button === 0 && props.onDown(modeOf(e), e)}
      onPointerMove={(e) => props.onMove(e)}
      onPointerUp={(e) => props.onUp(e)}
      onLostPointerCapture={(e) => props.onUp(e)}
      onContextMenu={(e) => props.onContext?.(e)}
      onKeyDown={(e) => {
        if (e.key !== "Enter" && e.key !== " ") return;
        e.preventDefault();
        e.stopPropagation();
        props.onActivate?.();
      }}
    >
      <span class="tl-handle l" data-side="l" />
      <span class="tl-seg-body">{props.children}</span>
      <span class="tl-handle r" data-side="r" />
    </div>
  );
}

function Ruler() {
  const c = useEditor();
  return (
    <div class="tl-ruler">
      <For each={c.tickMarks()}>
        {(tick) => (
          <span class="tl-tick" classList={{ major: tick.major, mid: tick.mid }} style={{ left: `${c.pct(tick.t)}%` }}>
            <Show when={tick.major}>
              <span class="tl-tick-label">{tickLabel(tick.t, c.tickStep())}</span>
            </Show>
          </span>
        )}
      </For>
    </div>
  );
}

function FilmStrip() {
  const c = useEditor();
  const width = () => (c.tlScale() === null ? c.tlWidth() : c.duration() * c.tlScale());
  const cells = () => filmCells(width(), c.frameAspect(), c.thumbs().length);
  return (
    <div class="tl-film">
      <For each={cells()}>{(cell) => <img class="tl-film-cell" alt="" draggable={false} src={c.thumbs()[cell.picture]} style={{ left: `${cell.left}%`, width: `${cell.width}%` }} />}</For>
    </div>
  );
}

function ZoomLane() {
  const c = useEditor();
  const ghost = () => {
    const t = c.ghostT();
    if (t === null || c.zoomDrag() || c.speedDrag() || c.cutDrag()) return null;
    const width = c.duration() > 0 ? Math.min(100, (1.6 / c.duration()) * 100) : 10;
    const left = Math.min(Math.max(0, c.pct(t) - width / 2), 100 - width);
    return { left: `${left}%`, width: `${width}%` };
  };
  return (
    <div class="tl-lane tl-zoomlane">
      <Show when={ghost()}>
        <div class="tl-ghost" style={ghost()}>
          <Icon name="plus" size={11} />
          {translate("timeline.zoom")}
        </div>
      </Show>
      <Index each={c.zooms()}>
        {(z, i) => (
          <Segment
            class="zoom"
            classList={{ swallowed: c.isSwallowed(c.zoomGeom(i)) }}
            selected={c.selZoom() === i}
            style={span(c, c.zoomGeom(i))}
            aria={translate("timeline.zoomAria", { amount: one(z().amount), start: one(z().start), end: one(z().end) })}
            tip={c.isSwallowed(c.zoomGeom(i)) ? translate("timeline.hiddenByCut") : undefined}
            onDown={(mode, e) => c.onZoomDown(i, z(), mode, e)}
            onMove={(e) => c.frameZoom(e)}
            onUp={(e) => c.onZoomUp(e)}
            onContext={(e) => c.onZoomContext(i, e)}
            onActivate={() => {
              c.selectTimelineItem("zoom", i);
              c.scrub(z().start);
            }}
          >
            {`${one(z().amount)}×`}
            <Show when={zoomFocusOf(z())}>
              <Icon name="target" size={11} />
            </Show>
          </Segment>
        )}
      </Index>
      <Show when={settings.hints() && c.zooms().length === 0}>
        <span class="tl-hint">{translate("timeline.hintZoomLane")}</span>
      </Show>
    </div>
  );
}

/** The notes lane's height: one row when compact, else one a note (at least one). */
const notesLaneHeight = (c) => `calc(var(--lane-h) * ${layoutFlags.compactNotes() ? 1 : Math.max(1, c.annBars().length)} + 6px)`;

function NotesLanes() {
  const c = useEditor();
  const compact = () => layoutFlags.compactNotes();
  return (
    <div class="tl-lane tl-notes" style={{ height: notesLaneHeight(c) }}>
      <For each={c.annBars()}>
        {(bar, k) => (
          <Segment
            class={`ann ${bar.kind}`}
            classList={{ swallowed: c.isSwallowed(c.annGeom(bar)) }}
            selected={c.isSelected(bar.kind, bar.id)}
            style={{ ...span(c, c.annGeom(bar)), top: `calc(var(--lane-h) * ${compact() ? 0 : k()} + 3px)` }}
            aria={bar.label || translate(bar.labelKey)}
            tip={c.isSwallowed(c.annGeom(bar)) ? translate("timeline.hiddenByCut") : undefined}
            onDown={(mode, e) => c.onAnnDown(bar, mode, e)}
            onMove={(e) => c.frameAnn(e)}
            onUp={(e) => c.onAnnUp(e)}
            onContext={(e) => c.onAnnContext(bar, e)}
            onActivate={() => {
              c.selectOnly(bar.kind, bar.id);
              c.scrub(bar.start);
            }}
          >
            <Icon name={KIND_ICONS[bar.kind]} size={11} />
            <span class="tl-seg-label">{bar.label || translate(bar.labelKey)}</span>
          </Segment>
        )}
      </For>
      <Show when={settings.hints() && c.annBars().length === 0}>
        <span class="tl-hint">{translate("timeline.hintNotesLane")}</span>
      </Show>
    </div>
  );
}

function EffectsLane() {
  const c = useEditor();
  return (
    <div class="tl-lane tl-effects">
      <Index each={c.speed()}>
        {(s, i) => (
          <Segment
            class="speed"
            classList={{ swallowed: c.isSwallowed(c.speedGeom(i)) }}
            selected={c.selSpeed() === i}
            style={span(c, c.speedGeom(i))}
            aria={translate("timeline.speedAria", { rate: formatDecimal(s().factor), start: one(s().start), end: one(s().end) })}
            tip={c.isSwallowed(c.speedGeom(i)) ? translate("timeline.hiddenByCut") : undefined}
            onDown={(mode, e) => c.onSpeedDown(i, s(), mode, e)}
            onMove={(e) => c.frameSpeed(e)}
            onUp={(e) => c.onSpeedUp(e)}
            onContext={(e) => c.onSpeedContext(i, e)}
          >
            {`${formatDecimal(s().factor)}×`}
          </Segment>
        )}
      </Index>
      <Index each={c.cuts()}>
        {(k, i) => (
          <Segment
            class="cut"
            selected={c.selCut() === i}
            style={span(c, c.cutGeom(i))}
            aria={translate("timeline.removedSection")}
            tip={translate("timeline.removedTip")}
            onDown={(mode, e) => c.onCutDown(i, k(), mode, e)}
            onMove={(e) => c.frameCut(e)}
            onUp={(e) => c.onCutUp(e)}
            onContext={(e) => c.onCutContext(i, e)}
          >
            {translate("timeline.cut")}
          </Segment>
        )}
      </Index>
      <Show when={settings.hints() && c.speed().length === 0 && c.cuts().length === 0}>
        <span class="tl-hint">{translate("timeline.hintEffectsLane")}</span>
      </Show>
    </div>
  );
}

function CaptionLane() {
  const c = useEditor();
  return (
    <div class="tl-lane tl-captions">
      <For each={c.captions.list()}>
        {(cap) => {
          const text = () => (cap.text ?? "").trim();
          return (
            <Segment
              class="caption"
              classList={{ empty: !text(), swallowed: c.isSwallowed(c.captionGeom(cap)) }}
              selected={c.selCaption() === cap.id}
              style={span(c, c.captionGeom(cap))}
              aria={text() ? translate("timeline.captionAria", { text: text() }) : translate("timeline.emptyCaption")}
              onDown={(mode, e) => c.onCaptionDown(cap, mode, e)}
              onMove={(e) => c.frameCaption(e)}
              onUp={(e) => c.onCaptionUp(e)}
              onActivate={() => {
                c.selectCaption(cap.id);
                c.scrub(cap.range.start + 0.01);
              }}
            >
              <span class="tl-seg-label">{text() || translate("timeline.empty")}</span>
            </Segment>
          );
        }}
      </For>
    </div>
  );
}

function WaveLane(props) {
  const c = useEditor();
  let canvas;
  const draw = () => {
    if (!canvas) return;
    const box = canvas.getBoundingClientRect();
    const ratio = Math.min(2, globalThis.devicePixelRatio || 1);
    const width = Math.min(Math.max(Math.round(box.width * ratio), 1), WAVE_MAX_PX);
    const height = Math.max(1, Math.round(box.height * ratio));
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    const ctx = canvas.getContext("2d");
    ctx.clearRect(0, 0, width, height);
    const style = getComputedStyle(canvas);
    const plays = style.getPropertyValue("--t-audio").trim() || "#2fbfa8";
    const silent = style.getPropertyValue("--line-strong").trim() || "#444";
    const bars = waveBars({
      peaks: c.audio.peaks(props.track.kind),
      width,
      height,
      ratio,
      duration: c.duration(),
      track: props.track,
      trim: c.trim(),
      cuts: c.cuts(),
      speed: c.speed(),
    });
    for (const bar of bars) {
      ctx.fillStyle = bar.plays ? plays : silent;
      ctx.fillRect(bar.x, bar.y, bar.w, bar.h);
    }
    canvas.dataset.bars = String(bars.length);
  };
  createEffect(() => {
    c.audio.peaks(props.track.kind);
    void [props.track.gain, props.track.muted, props.track.offset, c.duration(), c.trim(), c.cuts(), c.speed(), c.theme(), resolveTheme(c.theme()), c.tlScale(), c.tlWidth()];
    draw();
  });
  onMount(() => {
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => draw());
    observer.observe(canvas);
    onCleanup(() => observer.disconnect());
  });
  return (
    <div class="tl-lane tl-wavelane" data-kind={props.track.kind}>
      <canvas class="tl-wave" ref={canvas} />
    </div>
  );
}

function TrimLayer() {
  const c = useEditor();
  const kept = () => c.trim() ?? { start: 0, end: c.duration() };
  const handle = (which) => ({
    onPointerDown: (e) => e.button === 0 && c.onTrimDown(which, e),
    onPointerMove: (e) => c.frameTrim(e),
    onPointerUp: (e) => c.onTrimUp(e),
    onLostPointerCapture: (e) => c.onTrimUp(e),
  });
  return (
    <>
      <div class="tl-shade" style={{ left: "0%", width: `${c.pct(kept().start)}%` }} />
      <div class="tl-shade" style={{ left: `${c.pct(kept().end)}%`, width: `${100 - c.pct(kept().end)}%` }} />
      <div class="tl-trim-line" style={{ left: `${c.pct(kept().start)}%` }} />
      <div class="tl-trim-line" style={{ left: `${c.pct(kept().end)}%` }} />
      <div class="tl-trim start" style={{ "--at": `${c.pct(kept().start)}%` }} data-tip={translate("timeline.trimStart")} aria-label={translate("timeline.trimStart")} {...handle("start")} />
      <div class="tl-trim end" style={{ "--at": `${c.pct(kept().end)}%` }} data-tip={translate("timeline.trimEnd")} aria-label={translate("timeline.trimEnd")} {...handle("end")} />
    </>
  );
}

function LaneHeads() {
  const c = useEditor();
  return (
    <div class="tl-heads">
      <div class="tl-headcell ruler" />
      <Show when={layoutFlags.filmstrip() && c.thumbs().length > 0}>
        <div class="tl-headcell film">{translate("timeline.frames")}</div>
      </Show>
      <div class="tl-headcell zoom">
        {translate("timeline.zooms")} <span class="tl-count">{c.zooms().length}</span>
      </div>
      <div class="tl-headcell notes" style={{ height: notesLaneHeight(c) }}>
        {translate("timeline.notes")} <span class="tl-count">{c.annBars().length}</span>
      </div>
      <div class="tl-headcell effects">{translate("timeline.speedCuts")}</div>
      <Show when={c.captions.list().length > 0}>
        <div class="tl-headcell captions">
          {translate("timeline.captions")} <span class="tl-count">{c.captions.list().length}</span>
        </div>
      </Show>
      <For each={c.audio.tracks()}>
        {(track) => (
          <div class="tl-headcell wave">
            <span>{c.audio.laneName(track.kind)}</span>
            <button
              type="button"
              class="ibtn sm tl-mute"
              classList={{ on: !!track.muted }}
              data-tip={translate(track.muted ? "timeline.unmute" : "timeline.mute")}
              aria-label={`${translate(track.muted ? "timeline.unmute" : "timeline.mute")} ${c.audio.trackName(track.kind)}`}
              onClick={() => c.audio.toggleMute(track.kind)}
            >
              <Icon name={track.muted ? "volumeOff" : "volume"} size={14} />
            </button>
          </div>
        )}
      </For>
    </div>
  );
}

function Header(props) {
  const c = useEditor();
  const rate = () => c.previewRate();
  const rateEntries = () =>
    PREVIEW_RATES.map((r) => ({ label: r === 1 ? translate("timeline.normalSpeed") : `${formatDecimal(r)}×`, checked: rate() === r, onSelect: () => settings.previewRate.set(r) }));
  const edited = () => c.trim() !== null || c.speed().length > 0 || c.cuts().length > 0;
  return (
    <div class="tl-head">
      <div class="tl-transport">
        <IconButton icon="toStart" tip={translate("timeline.backToStart")} kbd="Home" onClick={() => c.restart()} />
        <Show
          when={c.playing()}
          fallback={<IconButton class="tl-play" icon="play" tip={translate("timeline.play", { keys: "Space" })} kbd="Space" onClick={() => c.togglePlay()} />}
        >
          <IconButton class="tl-play" icon="pause" tip={translate("timeline.pause", { keys: "Space" })} kbd="Space" onClick={() => c.togglePlay()} />
        </Show>
        <IconButton icon="loop" tip={translate("settings.loop")} active={c.looping()} onClick={() => c.toggleLooping()} />
        <DropDown
          entries={rateEntries()}
          trigger={({ open, toggle, ref }) => (
            <button type="button" ref={ref} class="tl-rate" classList={{ on: open(), off: rate() !== 1 }} data-tip={translate("timeline.previewSpeedTip")} onClick={toggle}>
              {`${formatDecimal(rate())}×`}
            </button>
          )}
        />
        <span class="tl-time">
          <b>{formatTimeTenths(props.playhead())}</b>
          <span class="muted"> / {formatTime(c.duration())}</span>
          <Show when={edited()}>
            <span class="tl-final" data-tip={translate("timeline.finalLengthTip")}>
              {formatSeconds(c.outputDuration())}
            </span>
          </Show>
        </span>
      </div>
      <div class="tl-insert">
        <button type="button" class="btn sm tl-add-zoom" disabled={!c.hasClip()} data-tip={translate("timeline.addZoomTip")} onClick={() => c.addZoomAt(c.playhead())}>
          <Icon name="zoomIn" size={14} />
          {translate("timeline.zoom")}
        </button>
        <button type="button" class="btn sm tl-add-speed" disabled={!c.hasClip()} data-tip={translate("timeline.speedUpTip", { keys: "X" })} data-kbd="X" onClick={() => c.addSpeedAtPlayhead()}>
          <Icon name="speed" size={14} />
          {translate("timeline.speed")}
        </button>
        <button type="button" class="btn sm tl-add-cut" disabled={!c.hasClip()} data-tip={translate("timeline.removeTip", { keys: "C" })} data-kbd="C" onClick={() => c.addCutAtPlayhead()}>
          <Icon name="cut" size={14} />
          {translate("timeline.cut")}
        </button>
      </div>
      <div class="tl-tools">
        <IconButton icon="magnet" tip={translate(settings.snapping() ? "timeline.snappingOn" : "timeline.snappingOff")} active={settings.snapping()} onClick={() => settings.snapping.set(!settings.snapping())} />
        <IconButton icon="film" tip={translate(layoutFlags.filmstrip() ? "timeline.hideFrames" : "timeline.showFrames")} active={layoutFlags.filmstrip()} onClick={() => layoutFlags.filmstrip.set(!layoutFlags.filmstrip())} />
        <IconButton
          icon="layers"
          tip={translate(layoutFlags.compactNotes() ? "timeline.oneLanePer" : "timeline.allOneLane")}
          active={layoutFlags.compactNotes()}
          onClick={() => layoutFlags.compactNotes.set(!layoutFlags.compactNotes())}
        />
        <IconButton icon="zoomOut" tip={translate("timeline.zoomTimelineOut")} disabled={c.tlScale() === null} onClick={() => c.zoomTimeline(-1)} />
        <button type="button" class="tl-fit" classList={{ on: c.tlScale() === null }} data-tip={translate("timeline.fitTip")} onClick={() => c.fitTimeline()}>
          {translate("timeline.fit")}
        </button>
        <IconButton icon="zoomIn" tip={translate("timeline.zoomTimelineIn")} onClick={() => c.zoomTimeline(1)} />
        <IconButton
          icon={layoutFlags.timelineOpen() ? "chevronDown" : "chevronUp"}
          tip={translate(layoutFlags.timelineOpen() ? "timeline.collapse" : "timeline.expand")}
          kbd="Ctrl+3"
          onClick={() => layoutFlags.timelineOpen.set(!layoutFlags.timelineOpen())}
        />
      </div>
    </div>
  );
}

/** The playhead as the timeline shows it: while playing it moves in display frames that paint no stage picture (inQuietFrame). */
function shownPlayhead(c) {
  const [shown, setShown] = createSignal(c.playhead());
  let cancel = null;
  createEffect(() => {
    const t = c.playhead();
    if (c.playing()) {
      cancel ??= inQuietFrame(c.preview, () => {
        cancel = null;
        setShown(c.playhead());
      });
      return;
    }
    cancel?.();
    cancel = null;
    setShown(t);
  });
  onCleanup(() => cancel?.());
  return shown;
}

export function Timeline() {
  const c = useEditor();
  const open = () => layoutFlags.timelineOpen();
  // The playhead moves by a transform in track pixels, which repaints it without a layout.
  const trackPixels = () => (c.tlScale() === null ? c.tlWidth() : Math.max(c.duration() * c.tlScale(), c.tlWidth()));
  const shown = shownPlayhead(c);
  const playheadX = () => (c.pct(shown()) / 100) * trackPixels();
  return (
    <section
      class="timeline panel"
      classList={{ collapsed: !open() }}
      style={{ height: open() ? `${layoutFlags.timelineH()}px` : undefined }}
      ref={c.refs.timeline}
      aria-label={translate("titlebar.timeline")}
    >
      <Show when={open()}>
        <div class="tl-resize" onPointerDown={(e) => c.onTlResizeDown(e)} onDblClick={() => layoutFlags.timelineH.reset()} />
      </Show>
      <Header playhead={shown} />
      <Show when={open()}>
        <div class="tl-body">
          <LaneHeads />
          <div class="tl-scroll" ref={c.refs.tlScroll} onScroll={() => c.invalidateTlRect()}>
            <div
              class="tl-track"
              ref={c.refs.tlTrack}
              style={{ width: c.trackWidth() }}
              onPointerDown={(e) => c.onTlDown(e)}
              onPointerMove={(e) => c.frameTl(e)}
              onPointerUp={(e) => c.onTlUp(e)}
              onPointerCancel={() => c.onTlCancel()}
              onPointerLeave={() => c.onTlHoverLeave()}
              onContextMenu={(e) => c.onTlContextMenu(e)}
            >
              <Ruler />
              <Show when={layoutFlags.filmstrip() && c.thumbs().length > 0}>
                <FilmStrip />
              </Show>
              <ZoomLane />
              <NotesLanes />
              <EffectsLane />
              <Show when={c.captions.list().length > 0}>
                <CaptionLane />
              </Show>
              <For each={c.audio.tracks()}>{(track) => <WaveLane track={track} />}</For>
              <Show when={c.hasClip()}>
                <TrimLayer />
              </Show>
              <Show when={c.hoverT() !== null}>
                <div class="tl-hover" style={{ left: `${c.pct(c.hoverT())}%` }}>
                  <span class="tl-hover-time">{formatTimeTenths(c.hoverT())}</span>
                </div>
              </Show>
              <Show when={c.snapLine() !== null}>
                <div class="tl-snap" style={{ left: `${c.pct(c.snapLine())}%` }} />
              </Show>
              <Show when={c.hasClip()}>
                <div class="tl-playhead" style={{ transform: `translateX(${playheadX()}px)` }} />
              </Show>
            </div>
          </div>
        </div>
      </Show>
    </section>
  );
}
