// The timeline panel under the stage: the header (transport, time, insert buttons, tools), then the
// lane heads beside the scrolling track with the ruler, film strip, zoom lane, annotation lanes,
// speed and cut lane, caption lane and one waveform per audio track, the trim handles, the
// playhead and the guide lines. The gestures are the timeline domain's (gestures.js).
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
function span({ timeline }, range) {
  const left = timeline.pct(range.start);
  return { left: `${left}%`, width: `${Math.max(timeline.pct(range.end) - left, 0.18)}%` };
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
  const { timeline } = useEditor();
  return (
    <div class="tl-ruler">
      <For each={timeline.tickMarks()}>
        {(tick) => (
          <span class="tl-tick" classList={{ major: tick.major, mid: tick.mid }} style={{ left: `${timeline.pct(tick.t)}%` }}>
            <Show when={tick.major}>
              <span class="tl-tick-label">{tickLabel(tick.t, timeline.tickStep())}</span>
            </Show>
          </span>
        )}
      </For>
    </div>
  );
}

function FilmStrip() {
  const { playback, take, timeline } = useEditor();
  const width = () => (timeline.tlScale() === null ? timeline.tlWidth() : playback.duration() * timeline.tlScale());
  const cells = () => filmCells(width(), take.frameAspect(), take.thumbs().length);
  return (
    <div class="tl-film">
      <For each={cells()}>{(cell) => <img class="tl-film-cell" alt="" draggable={false} src={take.thumbs()[cell.picture]} style={{ left: `${cell.left}%`, width: `${cell.width}%` }} />}</For>
    </div>
  );
}

function ZoomLane() {
  const editor = useEditor();
  const { clip, playback, selection, take, timeline } = editor;
  const ghost = () => {
    const t = timeline.ghostT();
    if (t === null || timeline.zoomDrag() || timeline.speedDrag() || timeline.cutDrag()) return null;
    const width = playback.duration() > 0 ? Math.min(100, (1.6 / playback.duration()) * 100) : 10;
    const left = Math.min(Math.max(0, timeline.pct(t) - width / 2), 100 - width);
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
      <Index each={take.zooms()}>
        {(z, i) => (
          <Segment
            class="zoom"
            classList={{ swallowed: timeline.isSwallowed(timeline.zoomGeom(i)) }}
            selected={selection.selZoom() === i}
            style={span(editor, timeline.zoomGeom(i))}
            aria={translate("timeline.zoomAria", { amount: one(z().amount), start: one(z().start), end: one(z().end) })}
            tip={timeline.isSwallowed(timeline.zoomGeom(i)) ? translate("timeline.hiddenByCut") : undefined}
            onDown={(mode, e) => timeline.onZoomDown(i, z(), mode, e)}
            onMove={(e) => timeline.frameZoom(e)}
            onUp={(e) => timeline.onZoomUp(e)}
            onContext={(e) => timeline.onZoomContext(i, e)}
            onActivate={() => {
              clip.selectTimelineItem("zoom", i);
              playback.scrub(z().start);
            }}
          >
            {`${one(z().amount)}×`}
            <Show when={zoomFocusOf(z())}>
              <Icon name="target" size={11} />
            </Show>
          </Segment>
        )}
      </Index>
      <Show when={settings.hints() && take.zooms().length === 0}>
        <span class="tl-hint">{translate("timeline.hintZoomLane")}</span>
      </Show>
    </div>
  );
}

/** The notes lane's height: one row when compact, else one a note (at least one). */
const notesLaneHeight = ({ timeline }) => `calc(var(--lane-h) * ${layoutFlags.compactNotes() ? 1 : Math.max(1, timeline.annBars().length)} + 6px)`;

function NotesLanes() {
  const editor = useEditor();
  const { annotations, playback, stage, timeline } = editor;
  const compact = () => layoutFlags.compactNotes();
  return (
    <div class="tl-lane tl-notes" style={{ height: notesLaneHeight(editor) }}>
      <For each={timeline.annBars()}>
        {(bar, k) => (
          <Segment
            class={`ann ${bar.kind}`}
            classList={{ swallowed: timeline.isSwallowed(timeline.annGeom(bar)) }}
            selected={stage.isSelected(bar.kind, bar.id)}
            style={{ ...span(editor, timeline.annGeom(bar)), top: `calc(var(--lane-h) * ${compact() ? 0 : k()} + 3px)` }}
            aria={bar.label || translate(bar.labelKey)}
            tip={timeline.isSwallowed(timeline.annGeom(bar)) ? translate("timeline.hiddenByCut") : undefined}
            onDown={(mode, e) => timeline.onAnnDown(bar, mode, e)}
            onMove={(e) => timeline.frameAnn(e)}
            onUp={(e) => timeline.onAnnUp(e)}
            onContext={(e) => timeline.onAnnContext(bar, e)}
            onActivate={() => {
              annotations.selectOnly(bar.kind, bar.id);
              playback.scrub(bar.start);
            }}
          >
            <Icon name={KIND_ICONS[bar.kind]} size={11} />
            <span class="tl-seg-label">{bar.label || translate(bar.labelKey)}</span>
          </Segment>
        )}
      </For>
      <Show when={settings.hints() && timeline.annBars().length === 0}>
        <span class="tl-hint">{translate("timeline.hintNotesLane")}</span>
      </Show>
    </div>
  );
}

function EffectsLane() {
  const editor = useEditor();
  const { selection, take, timeline } = editor;
  return (
    <div class="tl-lane tl-effects">
      <Index each={take.speed()}>
        {(s, i) => (
          <Segment
            class="speed"
            classList={{ swallowed: timeline.isSwallowed(timeline.speedGeom(i)) }}
            selected={selection.selSpeed() === i}
            style={span(editor, timeline.speedGeom(i))}
            aria={translate("timeline.speedAria", { rate: formatDecimal(s().factor), start: one(s().start), end: one(s().end) })}
            tip={timeline.isSwallowed(timeline.speedGeom(i)) ? translate("timeline.hiddenByCut") : undefined}
            onDown={(mode, e) => timeline.onSpeedDown(i, s(), mode, e)}
            onMove={(e) => timeline.frameSpeed(e)}
            onUp={(e) => timeline.onSpeedUp(e)}
            onContext={(e) => timeline.onSpeedContext(i, e)}
          >
            {`${formatDecimal(s().factor)}×`}
          </Segment>
        )}
      </Index>
      <Index each={take.cuts()}>
        {(k, i) => (
          <Segment
            class="cut"
            selected={selection.selCut() === i}
            style={span(editor, timeline.cutGeom(i))}
            aria={translate("timeline.removedSection")}
            tip={translate("timeline.removedTip")}
            onDown={(mode, e) => timeline.onCutDown(i, k(), mode, e)}
            onMove={(e) => timeline.frameCut(e)}
            onUp={(e) => timeline.onCutUp(e)}
            onContext={(e) => timeline.onCutContext(i, e)}
          >
            {translate("timeline.cut")}
          </Segment>
        )}
      </Index>
      <Show when={settings.hints() && take.speed().length === 0 && take.cuts().length === 0}>
        <span class="tl-hint">{translate("timeline.hintEffectsLane")}</span>
      </Show>
    </div>
  );
}

function CaptionLane() {
  const editor = useEditor();
  const { annotations, captions, playback, selection, timeline } = editor;
  return (
    <div class="tl-lane tl-captions">
      <For each={captions.list()}>
        {(cap) => {
          const text = () => (cap.text ?? "").trim();
          return (
            <Segment
              class="caption"
              classList={{ empty: !text(), swallowed: timeline.isSwallowed(timeline.captionGeom(cap)) }}
              selected={selection.selCaption() === cap.id}
              style={span(editor, timeline.captionGeom(cap))}
              aria={text() ? translate("timeline.captionAria", { text: text() }) : translate("timeline.emptyCaption")}
              onDown={(mode, e) => timeline.onCaptionDown(cap, mode, e)}
              onMove={(e) => timeline.frameCaption(e)}
              onUp={(e) => timeline.onCaptionUp(e)}
              onActivate={() => {
                annotations.selectCaption(cap.id);
                playback.scrub(cap.range.start + 0.01);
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
  const { audio, engine, playback, take, timeline } = useEditor();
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
      peaks: audio.peaks(props.track.kind),
      width,
      height,
      ratio,
      duration: playback.duration(),
      track: props.track,
      trim: take.trim(),
      cuts: take.cuts(),
      speed: take.speed(),
    });
    for (const bar of bars) {
      ctx.fillStyle = bar.plays ? plays : silent;
      ctx.fillRect(bar.x, bar.y, bar.w, bar.h);
    }
    canvas.dataset.bars = String(bars.length);
  };
  createEffect(() => {
    audio.peaks(props.track.kind);
    void [props.track.gain, props.track.muted, props.track.offset, playback.duration(), take.trim(), take.cuts(), take.speed(), engine.theme(), resolveTheme(engine.theme()), timeline.tlScale(), timeline.tlWidth()];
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
  const { playback, take, timeline } = useEditor();
  const kept = () => take.trim() ?? { start: 0, end: playback.duration() };
  const handle = (which) => ({
    onPointerDown: (e) => e.button === 0 && timeline.onTrimDown(which, e),
    onPointerMove: (e) => timeline.frameTrim(e),
    onPointerUp: (e) => timeline.onTrimUp(e),
    onLostPointerCapture: (e) => timeline.onTrimUp(e),
  });
  return (
    <>
      <div class="tl-shade" style={{ left: "0%", width: `${timeline.pct(kept().start)}%` }} />
      <div class="tl-shade" style={{ left: `${timeline.pct(kept().end)}%`, width: `${100 - timeline.pct(kept().end)}%` }} />
      <div class="tl-trim-line" style={{ left: `${timeline.pct(kept().start)}%` }} />
      <div class="tl-trim-line" style={{ left: `${timeline.pct(kept().end)}%` }} />
      <div class="tl-trim start" style={{ "--at": `${timeline.pct(kept().start)}%` }} data-tip={translate("timeline.trimStart")} aria-label={translate("timeline.trimStart")} {...handle("start")} />
      <div class="tl-trim end" style={{ "--at": `${timeline.pct(kept().end)}%` }} data-tip={translate("timeline.trimEnd")} aria-label={translate("timeline.trimEnd")} {...handle("end")} />
    </>
  );
}

function LaneHeads() {
  const editor = useEditor();
  const { audio, captions, take, timeline } = editor;
  return (
    <div class="tl-heads">
      <div class="tl-headcell ruler" />
      <Show when={layoutFlags.filmstrip() && take.thumbs().length > 0}>
        <div class="tl-headcell film">{translate("timeline.frames")}</div>
      </Show>
      <div class="tl-headcell zoom">
        {translate("timeline.zooms")} <span class="tl-count">{take.zooms().length}</span>
      </div>
      <div class="tl-headcell notes" style={{ height: notesLaneHeight(editor) }}>
        {translate("timeline.notes")} <span class="tl-count">{timeline.annBars().length}</span>
      </div>
      <div class="tl-headcell effects">{translate("timeline.speedCuts")}</div>
      <Show when={captions.list().length > 0}>
        <div class="tl-headcell captions">
          {translate("timeline.captions")} <span class="tl-count">{captions.list().length}</span>
        </div>
      </Show>
      <For each={audio.tracks()}>
        {(track) => (
          <div class="tl-headcell wave">
            <span>{audio.laneName(track.kind)}</span>
            <button
              type="button"
              class="ibtn sm tl-mute"
              classList={{ on: !!track.muted }}
              data-tip={translate(track.muted ? "timeline.unmute" : "timeline.mute")}
              aria-label={`${translate(track.muted ? "timeline.unmute" : "timeline.mute")} ${audio.trackName(track.kind)}`}
              onClick={() => audio.toggleMute(track.kind)}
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
  const { clip, playback, take, timeline } = useEditor();
  const rate = () => playback.previewRate();
  const rateEntries = () =>
    PREVIEW_RATES.map((r) => ({ label: r === 1 ? translate("timeline.normalSpeed") : `${formatDecimal(r)}×`, checked: rate() === r, onSelect: () => settings.previewRate.set(r) }));
  const edited = () => take.trim() !== null || take.speed().length > 0 || take.cuts().length > 0;
  return (
    <div class="tl-head">
      <div class="tl-transport">
        <IconButton icon="toStart" tip={translate("timeline.backToStart")} kbd="Home" onClick={() => playback.restart()} />
        <Show
          when={playback.playing()}
          fallback={<IconButton class="tl-play" icon="play" tip={translate("timeline.play", { keys: "Space" })} kbd="Space" onClick={() => playback.togglePlay()} />}
        >
          <IconButton class="tl-play" icon="pause" tip={translate("timeline.pause", { keys: "Space" })} kbd="Space" onClick={() => playback.togglePlay()} />
        </Show>
        <IconButton icon="loop" tip={translate("settings.loop")} active={playback.looping()} onClick={() => playback.toggleLooping()} />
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
          <span class="muted"> / {formatTime(playback.duration())}</span>
          <Show when={edited()}>
            <span class="tl-final" data-tip={translate("timeline.finalLengthTip")}>
              {formatSeconds(timeline.outputDuration())}
            </span>
          </Show>
        </span>
      </div>
      <div class="tl-insert">
        <button type="button" class="btn sm tl-add-zoom" disabled={!playback.hasClip()} data-tip={translate("timeline.addZoomTip")} onClick={() => clip.addZoomAt(playback.playhead())}>
          <Icon name="zoomIn" size={14} />
          {translate("timeline.zoom")}
        </button>
        <button type="button" class="btn sm tl-add-speed" disabled={!playback.hasClip()} data-tip={translate("timeline.speedUpTip", { keys: "X" })} data-kbd="X" onClick={() => clip.addSpeedAtPlayhead()}>
          <Icon name="speed" size={14} />
          {translate("timeline.speed")}
        </button>
        <button type="button" class="btn sm tl-add-cut" disabled={!playback.hasClip()} data-tip={translate("timeline.removeTip", { keys: "C" })} data-kbd="C" onClick={() => clip.addCutAtPlayhead()}>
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
        <IconButton icon="zoomOut" tip={translate("timeline.zoomTimelineOut")} disabled={timeline.tlScale() === null} onClick={() => timeline.zoomTimeline(-1)} />
        <button type="button" class="tl-fit" classList={{ on: timeline.tlScale() === null }} data-tip={translate("timeline.fitTip")} onClick={() => timeline.fitTimeline()}>
          {translate("timeline.fit")}
        </button>
        <IconButton icon="zoomIn" tip={translate("timeline.zoomTimelineIn")} onClick={() => timeline.zoomTimeline(1)} />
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
function shownPlayhead({ engine, playback }) {
  const [shown, setShown] = createSignal(playback.playhead());
  let cancel = null;
  createEffect(() => {
    const t = playback.playhead();
    if (playback.playing()) {
      cancel ??= inQuietFrame(engine.preview, () => {
        cancel = null;
        setShown(playback.playhead());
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
  const editor = useEditor();
  const { audio, captions, playback, refs, take, timeline } = editor;
  const open = () => layoutFlags.timelineOpen();
  // The playhead moves by a transform in track pixels, which repaints it without a layout.
  const trackPixels = () => (timeline.tlScale() === null ? timeline.tlWidth() : Math.max(playback.duration() * timeline.tlScale(), timeline.tlWidth()));
  const shown = shownPlayhead(editor);
  const playheadX = () => (timeline.pct(shown()) / 100) * trackPixels();
  return (
    <section
      class="timeline panel"
      classList={{ collapsed: !open() }}
      style={{ height: open() ? `${layoutFlags.timelineH()}px` : undefined }}
      ref={refs.timeline}
      aria-label={translate("titlebar.timeline")}
    >
      <Show when={open()}>
        <div class="tl-resize" onPointerDown={(e) => timeline.onTlResizeDown(e)} onDblClick={() => layoutFlags.timelineH.reset()} />
      </Show>
      <Header playhead={shown} />
      <Show when={open()}>
        <div class="tl-body">
          <LaneHeads />
          <div class="tl-scroll" ref={refs.tlScroll} onScroll={() => timeline.invalidateTlRect()}>
            <div
              class="tl-track"
              ref={refs.tlTrack}
              style={{ width: timeline.trackWidth() }}
              onPointerDown={(e) => timeline.onTlDown(e)}
              onPointerMove={(e) => timeline.frameTl(e)}
              onPointerUp={(e) => timeline.onTlUp(e)}
              onPointerCancel={() => timeline.onTlCancel()}
              onPointerLeave={() => timeline.onTlHoverLeave()}
              onContextMenu={(e) => timeline.onTlContextMenu(e)}
            >
              <Ruler />
              <Show when={layoutFlags.filmstrip() && take.thumbs().length > 0}>
                <FilmStrip />
              </Show>
              <ZoomLane />
              <NotesLanes />
              <EffectsLane />
              <Show when={captions.list().length > 0}>
                <CaptionLane />
              </Show>
              <For each={audio.tracks()}>{(track) => <WaveLane track={track} />}</For>
              <Show when={playback.hasClip()}>
                <TrimLayer />
              </Show>
              <Show when={timeline.hoverT() !== null}>
                <div class="tl-hover" style={{ left: `${timeline.pct(timeline.hoverT())}%` }}>
                  <span class="tl-hover-time">{formatTimeTenths(timeline.hoverT())}</span>
                </div>
              </Show>
              <Show when={timeline.snapLine() !== null}>
                <div class="tl-snap" style={{ left: `${timeline.pct(timeline.snapLine())}%` }} />
              </Show>
              <Show when={playback.hasClip()}>
                <div class="tl-playhead" style={{ transform: `translateX(${playheadX()}px)` }} />
              </Show>
            </div>
          </div>
        </div>
      </Show>
    </section>
  );
}
