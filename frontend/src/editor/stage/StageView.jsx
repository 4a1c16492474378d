// The stage: the preview picture of the take and over it the vector overlay with the annotations in
// view, selection handles, the rubber band of a gesture, the zoom focus crosshair, snap lines, the
// thirds guides, the safe areas of a vertical frame, the tool hint and the in-place text area.
// Pointer events go to the stage editing members; this view only draws.
import { For, Show, createEffect, on, onCleanup, onMount } from "solid-js";
import {
  translate, Icon, layoutFlags, colorToRgba, arrowHeads, arrowHeadPoints, aimZoom, fontFamilyOf, textBox, TOOLS, toPoint, formatTimes, sameBoxes, sameVeil,
} from "../../shared/index.js";
import { useEditor } from "../context.js";
import { strokePoints } from "./geometry.js";
import { CropEditor, CropBar } from "../crop/CropEditor.jsx";
import { MaskPreviews } from "./MaskPreview.jsx";
import { followStageShadow, stageShadowPicture } from "./shadow-picture.js";

const GHOST_OPACITY = 0.35;
const CORNER_CURSORS = ["nwse-resize", "nesw-resize", "nesw-resize", "nwse-resize"];
const one = (v) => Math.round(v * 10) / 10;
const pointsAttr = (pts) => pts.map((p) => `${one(p.x)},${one(p.y)}`).join(" ");

/** The stroke path through its points with one decimal; one point is a 0.01 px segment. */
export function strokePath(points) {
  if (!points.length) return "";
  const [first, ...rest] = points;
  const head = `M${one(first.x)} ${one(first.y)}`;
  if (!rest.length) return `${head} L${(one(first.x) + 0.01).toFixed(2)} ${one(first.y)}`;
  return `${head}${rest.map((p) => ` L${one(p.x)} ${one(p.y)}`).join("")}`;
}

// What the page may lay over the stage from outside it: layers the program's picture leaves out (the
// recording layer covers it whole), and the backdrops of dialogs, whose colour it lays over its picture.
const FLOATING = ".menu, .tooltip, .toast, .stage-hint, .coach, .dialog, .record-layer, [role='menu'], [role='listbox'], [role='dialog']";
const BACKDROPS = ".modal-backdrop";

/**
 * [r, g, b, a] of a CSS colour, 0 to 1 ("rgb(...)", "rgba(...)" or "color(srgb ...)", the form of
 * colours made from others); transparent otherwise.
 */
export function cssColour(text) {
  const [, kind, inner] = /^(rgba?|color)\(([^)]*)\)$/.exec(String(text).trim()) ?? [];
  let parts = inner?.split(/[\s,/]+/).filter(Boolean);
  if (kind === "color") parts = parts[0] === "srgb" ? parts.slice(1) : null;
  parts = parts?.map(Number);
  if (!parts || parts.length < 3 || parts.some((v) => !Number.isFinite(v))) return [0, 0, 0, 0];
  const scale = kind === "color" ? 1 : 255;
  return [parts[0] / scale, parts[1] / scale, parts[2] / scale, parts.length > 3 ? parts[3] : 1];
}

/** The opacity an element is drawn with: its own and its ancestors'. */
function drawnOpacity(el) {
  let opacity = 1;
  for (let e = el; e && e.nodeType === 1; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity) || 0;
  return opacity;
}

/** One colour that lays `layers` ([r, g, b, a], bottom first) over a picture; null for none. */
export function veilOf(layers) {
  let [r, g, b, a] = [0, 0, 0, 0];
  for (const [lr, lg, lb, la] of layers) {
    r = lr * la + (1 - la) * r;
    g = lg * la + (1 - la) * g;
    b = lb * la + (1 - la) * b;
    a = la + (1 - la) * a;
  }
  return a > 0 ? { r: r / a, g: g / a, b: b / a, a } : null;
}

/**
 * What the page draws over the stage, for the program's own picture: `holes` is null when the page
 * has something in the stage itself (its overlay is not empty), else the boxes of the floating
 * layers and dialogs that cross it ({x, y, width, height, radius}, page pixels), which the program
 * leaves out; `veil` the colour of the dialogs' backdrops over it, or null; `moving` tells that one
 * of them is animated (sliding or fading), so that it is looked at again in the next frame.
 */
export function stageCover(stage, doc = globalThis.document) {
  const none = { holes: null, veil: null, moving: false };
  if (!stage?.isConnected) return none;
  const clip = stage.querySelector(".stage-clip");
  const overlay = clip?.querySelector(":scope > svg.overlay");
  if (!overlay || overlay.classList.contains("hidden") || clip.childElementCount !== 1 || overlay.childElementCount !== 0) return none;
  const r = stage.getBoundingClientRect();
  const crosses = (b) => b.width > 0 && b.height > 0 && b.right > r.left && b.left < r.right && b.bottom > r.top && b.top < r.bottom;
  let moving = false;
  const layers = [];
  for (const el of doc.querySelectorAll(BACKDROPS)) {
    moving ||= (el.getAnimations?.() ?? []).length > 0;
    if (!crosses(el.getBoundingClientRect())) continue;
    const [cr, cg, cb, ca] = cssColour(getComputedStyle(el).backgroundColor);
    layers.push([cr, cg, cb, ca * drawnOpacity(el)]);
  }
  const holes = [];
  for (const el of doc.querySelectorAll(FLOATING)) {
    moving ||= (el.getAnimations?.() ?? []).length > 0;
    const b = el.getBoundingClientRect();
    if (!crosses(b)) continue;
    const radius = parseFloat(getComputedStyle(el).borderTopLeftRadius) || 0;
    holes.push({ x: b.left, y: b.top, width: b.width, height: b.height, radius });
  }
  return { holes, veil: veilOf(layers), moving };
}

function Handles(props) {
  return (
    <For each={props.points}>
      {(p, i) => (
        <g class="handle-pair" style={{ cursor: props.cursors?.[i()] ?? "move" }}>
          <rect class="handle-ring" x={p.x - 5.5} y={p.y - 5.5} width="11" height="11" rx="2" />
          <rect class="handle" x={p.x - 4} y={p.y - 4} width="8" height="8" rx="1.5" />
        </g>
      )}
    </For>
  );
}

const corners = (x, y, w, h) => [
  { x, y },
  { x: x + w, y },
  { x, y: y + h },
  { x: x + w, y: y + h },
];

/** One annotation's group: drawn at ghost opacity outside its time, with the move cursor while selected. */
function AnnGroup(props) {
  const { stage } = useEditor();
  const selected = () => stage.isSelected(props.kind, props.record.id);
  return (
    <Show when={stage.inView(props.record.range, selected())}>
      <g
        class={`ann ann-${props.kind}`}
        data-id={props.record.id}
        opacity={stage.isGhost(props.record.range, selected()) ? GHOST_OPACITY : 1}
        style={{ cursor: selected() ? "move" : undefined }}
      >
        {props.children(selected)}
      </g>
    </Show>
  );
}

function BoxAnn(props) {
  const { stage } = useEditor();
  const W = () => stage.stage().w;
  const H = () => stage.stage().h;
  const g = () => stage.liveGeom("box", props.record.id);
  const r = () => ({ x: g()[0] * W(), y: g()[1] * H(), w: g()[2] * W(), h: g()[3] * H() });
  const color = () => colorToRgba(props.record.color);
  const width = () => Math.max(props.record.thickness * H(), 1.5);
  // A pixelating or blurring mask is drawn from the picture under the overlay (MaskPreviews).
  const previewed = () => props.record.shape === "Mask" && (props.record.mask_style === "Pixelate" || props.record.mask_style === "Blur");
  const fill = () => (props.record.filled && !previewed() ? color() : "none");
  return (
    <AnnGroup kind="box" record={props.record}>
      {(selected) => (
        <>
          <Show when={props.record.shape === "Spotlight"}>
            <path fill-rule="evenodd" fill={color()} d={`M0 0H${W()}V${H()}H0Z M${r().x} ${r().y}h${r().w}v${r().h}h${-r().w}Z`} />
          </Show>
          <Show when={props.record.shape === "Ellipse"}>
            <ellipse cx={r().x + r().w / 2} cy={r().y + r().h / 2} rx={r().w / 2} ry={r().h / 2} fill={fill()} stroke={color()} stroke-width={width()} />
          </Show>
          <Show when={props.record.shape === "Rect" || props.record.shape === "Mask"}>
            <rect x={r().x} y={r().y} width={r().w} height={r().h} fill={fill()} stroke={previewed() ? "none" : color()} stroke-width={width()} />
          </Show>
          <Show when={selected()}>
            <Handles points={corners(r().x, r().y, r().w, r().h)} cursors={CORNER_CURSORS} />
          </Show>
        </>
      )}
    </AnnGroup>
  );
}

function StrokeAnn(props) {
  const { stage } = useEditor();
  const W = () => stage.stage().w;
  const H = () => stage.stage().h;
  const box = () => stage.liveGeom("stroke", props.record.id);
  const pts = () => strokePoints(props.record.points, box()).map(([x, y]) => ({ x: x * W(), y: y * H() }));
  const b = () => ({ x: box()[0] * W(), y: box()[1] * H(), w: box()[2] * W(), h: box()[3] * H() });
  return (
    <AnnGroup kind="stroke" record={props.record}>
      {(selected) => (
        <>
          <path
            class="pen-stroke"
            d={strokePath(pts())}
            fill="none"
            stroke={colorToRgba(props.record.color)}
            stroke-width={Math.max(props.record.thickness * H(), 1)}
            stroke-linecap="round"
            stroke-linejoin="round"
          />
          <Show when={selected()}>
            <rect class="sel-outline" x={b().x - 4} y={b().y - 4} width={b().w + 8} height={b().h + 8} fill="none" />
            <Handles points={corners(b().x, b().y, b().w, b().h)} cursors={CORNER_CURSORS} />
          </Show>
        </>
      )}
    </AnnGroup>
  );
}

function ArrowShape(props) {
  const heads = () => arrowHeads(props.style);
  return (
    <g class="arrow-shape">
      <line x1={props.from.x} y1={props.from.y} x2={props.to.x} y2={props.to.y} stroke={props.color} stroke-width={props.width} stroke-linecap="round" />
      <Show when={heads().to}>
        <polygon points={pointsAttr(arrowHeadPoints(props.from, props.to, props.width))} fill={props.color} />
      </Show>
      <Show when={heads().from}>
        <polygon points={pointsAttr(arrowHeadPoints(props.to, props.from, props.width))} fill={props.color} />
      </Show>
    </g>
  );
}

function ArrowAnn(props) {
  const { stage } = useEditor();
  const g = () => stage.liveGeom("arrow", props.record.id);
  const from = () => ({ x: g()[0] * stage.stage().w, y: g()[1] * stage.stage().h });
  const to = () => ({ x: g()[2] * stage.stage().w, y: g()[3] * stage.stage().h });
  return (
    <AnnGroup kind="arrow" record={props.record}>
      {(selected) => (
        <>
          <ArrowShape from={from()} to={to()} color={colorToRgba(props.record.color)} width={Math.max(props.record.thickness * stage.stage().h, 1.5)} style={props.record.style} />
          <Show when={selected()}>
            <Handles points={[from(), to()]} />
          </Show>
        </>
      )}
    </AnnGroup>
  );
}

function TextAnn(props) {
  const { selection, stage } = useEditor();
  const g = () => stage.liveGeom("text", props.record.id);
  const f = () => stage.liveFont(props.record.id, props.record.font_size) * stage.stage().h;
  const x = () => g()[0] * stage.stage().w;
  const y = () => g()[1] * stage.stage().h;
  const block = () => textBox(props.record, f());
  return (
    <Show when={selection.editingText() !== props.record.id}>
      <AnnGroup kind="text" record={props.record}>
        {(selected) => (
          <>
            <Show when={props.record.background}>
              <rect class="text-plate" x={x() - 0.3 * f()} y={y() - 0.16 * f()} width={block().w + 0.6 * f()} height={block().h + 0.32 * f()} rx={0.12 * f()} />
            </Show>
            <text
              class="ann-text"
              font-family={fontFamilyOf(props.record.font)}
              font-weight={props.record.bold ? 700 : 400}
              font-style={props.record.italic ? "italic" : "normal"}
              font-size={f()}
              fill={colorToRgba(props.record.color)}
              style={{ "white-space": "pre" }}
            >
              <For each={block().lines}>
                {(line, i) => (
                  <tspan x={x()} y={y() + f() + i() * 1.25 * f()}>
                    {line === "" ? " " : line}
                  </tspan>
                )}
              </For>
            </text>
            <Show when={selected()}>
              <rect class="sel-outline" x={x() - 4} y={y() - 4} width={block().w + 8} height={block().h + 8} fill="none" />
              <Handles points={corners(x() - 4, y() - 4, block().w + 8, block().h + 8)} cursors={CORNER_CURSORS} />
            </Show>
          </>
        )}
      </AnnGroup>
    </Show>
  );
}

/** The rubber band of the gesture being made. */
function RubberBand() {
  const { selection, stage, take } = useEditor();
  const W = () => stage.stage().w;
  const H = () => stage.stage().h;
  const d = () => selection.drag();
  const mode = () => d()?.mode ?? "";
  const r = () => {
    const { start, cur } = d();
    const x = Math.min(start.x, cur.x) * W();
    const y = Math.min(start.y, cur.y) * H();
    return { x, y, w: Math.abs(cur.x - start.x) * W(), h: Math.abs(cur.y - start.y) * H() };
  };
  const zoom = () => {
    const a = aimZoom(d().start, d().cur, take.zoomStrength());
    const w = a.side * W();
    const h = a.side * H();
    return { x: a.x * W() - w / 2, y: a.y * H() - h / 2, w, h, amount: a.amount };
  };
  return (
    <>
      <Show when={mode() === "create-stroke" && d().pts?.length}>
        <path
          class="pen-stroke"
          d={strokePath(d().pts.map((p) => ({ x: p.x * W(), y: p.y * H() })))}
          fill="none"
          stroke={colorToRgba(selection.penLook().color)}
          stroke-width={Math.max(selection.penLook().width * H(), 1)}
          stroke-linecap="round"
          stroke-linejoin="round"
        />
      </Show>
      <Show when={mode() === "create-arrow"}>
        <ArrowShape from={{ x: d().start.x * W(), y: d().start.y * H() }} to={{ x: d().cur.x * W(), y: d().cur.y * H() }} color="#e5484d" width={3} style="Arrow" />
      </Show>
      <Show when={mode() === "create-box"}>
        <rect class="band" x={r().x} y={r().y} width={r().w} height={r().h} fill="none" stroke="#ffd23f" stroke-width="2" />
      </Show>
      <Show when={mode() === "create-highlight"}>
        <rect class="band" x={r().x} y={r().y} width={r().w} height={r().h} fill="rgba(255,214,63,0.3)" stroke="#ffd23f" stroke-width="1.5" />
      </Show>
      <Show when={mode() === "create-mask"}>
        <rect class="band" x={r().x} y={r().y} width={r().w} height={r().h} fill="rgba(10,10,13,0.85)" stroke="#e5484d" stroke-width="1.5" stroke-dasharray="5 3" />
      </Show>
      <Show when={mode() === "create-spotlight"}>
        <path class="band" fill-rule="evenodd" fill="rgba(0,0,0,0.6)" d={`M0 0H${W()}V${H()}H0Z M${r().x} ${r().y}h${r().w}v${r().h}h${-r().w}Z`} />
        <rect x={r().x} y={r().y} width={r().w} height={r().h} fill="none" stroke="#ffd23f" stroke-width="1.5" />
      </Show>
      <Show when={mode() === "create-zoom"}>
        <g class="zoom-draft">
          <rect x={zoom().x} y={zoom().y} width={zoom().w} height={zoom().h} rx="6" />
          <text x={zoom().x + 10} y={zoom().y + 22}>{formatTimes(zoom().amount)}</text>
        </g>
      </Show>
    </>
  );
}

function FocusReticle() {
  const { clip, selection, stage } = useEditor();
  // The crosshair being dragged ([x, y]) or the selected zoom's fixed point ({x, y}).
  const at = () => {
    const point = selection.focusDrag() ?? clip.selZoomFocus();
    return point ? toPoint(point) : null;
  };
  const p = () => ({ x: at().x * stage.stage().w, y: at().y * stage.stage().h });
  return (
    <Show when={at()}>
      <g
        class="focus-reticle"
        onPointerDown={(e) => stage.onFocusDown?.(e)}
        onPointerMove={(e) => stage.onFocusMove?.(e)}
        onPointerUp={(e) => stage.onFocusUp?.(e)}
      >
        <circle cx={p().x} cy={p().y} r="16" fill="none" />
        <circle cx={p().x} cy={p().y} r="3" />
        <path d={`M${p().x - 26} ${p().y}H${p().x - 10}M${p().x + 10} ${p().y}H${p().x + 26}M${p().x} ${p().y - 26}V${p().y - 10}M${p().x} ${p().y + 10}V${p().y + 26}`} />
      </g>
    </Show>
  );
}

function TextEdit() {
  const { stage } = useEditor();
  let area;
  const t = () => stage.editingTextAnn();
  const f = () => (t()?.font_size ?? 0.05) * stage.stage().h;
  const block = () => textBox(t(), f());
  onMount(() => {
    area.value = t()?.text ?? "";
    area.focus();
    area.select();
    // What was typed while the press that opened it was still held replaces the text, and the
    // Enter or Escape typed then ends it.
    const ahead = stage.takeTypedAhead?.() ?? { text: "", end: null };
    if (ahead.text) {
      area.value = ahead.text;
      stage.editTextLive?.(ahead.text);
    }
    if (ahead.end) queueMicrotask(() => stage.finishTextEdit?.(ahead.end === "cancel"));
  });
  createEffect(() => {
    if (area && document.activeElement !== area) area.value = t()?.text ?? "";
  });
  return (
    <textarea
      ref={area}
      class="text-edit"
      classList={{ plate: !!t()?.background }}
      aria-label={translate("inspector.labelText")}
      spellcheck={false}
      style={{
        left: `${t().pos[0] * stage.stage().w}px`,
        top: `${t().pos[1] * stage.stage().h}px`,
        "font-size": `${f()}px`,
        width: `${block().w + 0.7 * f()}px`,
        height: `${block().h}px`,
        "line-height": 1.25,
        "font-family": fontFamilyOf(t().font),
        "font-weight": t().bold ? 700 : 400,
        "font-style": t().italic ? "italic" : "normal",
        color: colorToRgba(t().color),
      }}
      onInput={(e) => stage.editTextLive?.(e.currentTarget.value)}
      onKeyDown={(e) => stage.onTextEditKey?.(e)}
      onBlur={() => stage.finishTextEdit?.()}
    />
  );
}

/**
 * The program draws the picture over the stage while the page has nothing of its own in it: it
 * leaves out where a menu, a tip, a notice or a dialog of the page crosses it and lays a dialog's
 * backdrop over the rest; with something in the stage (an annotation, a handle, a guide) the page
 * paints the picture itself, under it.
 */
function useProgramCover({ engine, recording, refs }) {
  onMount(() => {
    let raf = 0;
    // What the page laid over the stage at the last look: the program takes it over a frame later,
    // once the page has drawn it (drawing a dialog can take the page a while); what went away or
    // faded it takes over at once, since the page drew it last. `atOnce` takes what is there now.
    let seen = { holes: [], veil: null };
    const check = (atOnce = false) => {
      raf = 0;
      const now = stageCover(refs.el.stage);
      if (now.holes === null) {
        seen = { holes: [], veil: null };
        engine.preview.wantNative?.(false);
        return;
      }
      const gone = atOnce === true || now.holes.length < seen.holes.length || (now.veil?.a ?? 0) < (seen.veil?.a ?? 0);
      const taken = gone ? now : seen;
      engine.preview.wantNative?.(true, taken.holes, taken.veil);
      const settled = taken === now || (sameBoxes(now.holes, seen.holes) && sameVeil(now.veil, seen.veil));
      seen = now;
      // A layer sliding or fading in or out is followed frame by frame, and a new one in the next.
      if (now.moving || !settled) soon();
    };
    const soon = () => {
      if (!raf) raf = requestAnimationFrame(check);
    };
    const observer = new MutationObserver(soon);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["class", "style", "hidden"] });
    check();
    // The recording layer is left out at once, before the window turns into the region selector: a
    // hidden window paints no frames, and the program's picture stayed over the selector.
    createEffect(
      on(
        () => recording.recordPhase(),
        () => {
          if (raf) cancelAnimationFrame(raf);
          check(true);
        },
        { defer: true },
      ),
    );
    onCleanup(() => {
      observer.disconnect();
      if (raf) cancelAnimationFrame(raf);
      engine.preview.placeStage?.(null);
    });
  });
}

/** The vertical frame's safe area with its switch, and the thirds and centre guides. */
function StageGuides(props) {
  return (
    <>
      <Show when={layoutFlags.safeArea() && props.vertical && !props.cropping}>
        <div class="stage-safe safe-rail" />
        <div class="stage-safe safe-bottom" />
      </Show>
      <Show when={props.vertical && !props.cropping}>
        <button
          type="button"
          class="stage-safe-toggle ibtn"
          classList={{ on: layoutFlags.safeArea() }}
          aria-pressed={String(layoutFlags.safeArea())}
          aria-label={translate("stage.safeArea")}
          data-tip={translate("stage.safeArea")}
          onClick={() => layoutFlags.safeArea.set(!layoutFlags.safeArea())}
        >
          <Icon name="frame" size={15} />
        </button>
      </Show>
      <Show when={layoutFlags.guides() && !props.cropping}>
        <div class="stage-guides" aria-hidden="true">
          <For each={[1 / 3, 2 / 3]}>
            {(v) => (
              <>
                <i class="guide v" style={{ left: `${v * 100}%` }} />
                <i class="guide h" style={{ top: `${v * 100}%` }} />
              </>
            )}
          </For>
          <i class="guide v centre" style={{ left: "50%" }} />
          <i class="guide h centre" style={{ top: "50%" }} />
        </div>
      </Show>
    </>
  );
}

/** The drawing layer over the picture: the annotations, the gestures' marks and the snap lines. */
function StageOverlay(props) {
  const { selection, stage, take } = useEditor();
  const cursorClass = () => {
    const t = selection.tool();
    if (t === "text") return "tool-text";
    if (t === "zoom") return "tool-zoom";
    return t === "select" ? "" : "tool-draw";
  };
  return (
    <svg
      class={`overlay ${cursorClass()}`}
      classList={{ hidden: props.cropping }}
      width={stage.stage().w}
      height={stage.stage().h}
      viewBox={`0 0 ${stage.stage().w} ${stage.stage().h}`}
      onPointerDown={(e) => stage.onPointerDown?.(e)}
      onPointerMove={(e) => {
        stage.trackStroke?.(e);
        stage.frameCanvas(e);
      }}
      onPointerUp={(e) => stage.onPointerUp?.(e)}
      onContextMenu={(e) => stage.onStageContextMenu?.(e)}
      onLostPointerCapture={() => {
        if (selection.drag()?.mode?.startsWith("create-")) selection.setDrag(null);
        selection.setSnapX(null);
        selection.setSnapY(null);
      }}
    >
      <For each={take.anns().highlights}>{(r) => <BoxAnn record={r} />}</For>
      <For each={take.anns().strokes}>{(r) => <StrokeAnn record={r} />}</For>
      <For each={take.anns().arrows}>{(r) => <ArrowAnn record={r} />}</For>
      <For each={take.anns().texts}>{(r) => <TextAnn record={r} />}</For>
      <RubberBand />
      <FocusReticle />
      <Show when={selection.snapX() !== null}>
        <line class="canvas-snap" x1={selection.snapX() * stage.stage().w} y1="0" x2={selection.snapX() * stage.stage().w} y2={stage.stage().h} />
      </Show>
      <Show when={selection.snapY() !== null}>
        <line class="canvas-snap" x1="0" y1={selection.snapY() * stage.stage().h} x2={stage.stage().w} y2={selection.snapY() * stage.stage().h} />
      </Show>
    </svg>
  );
}

/** The drawing tool's hint under the stage, with the way back to selecting. */
function ToolHint() {
  const { selection } = useEditor();
  const toolInfo = () => TOOLS.find((t) => t.id === selection.tool());
  return (
    <div class="stage-hint" role="note">
      <Icon name="info" size={14} />
      <span>{translate(toolInfo()?.hint ?? "tools.hintSelect")}</span>
      <button type="button" class="stage-hint-done" onClick={() => selection.setTool("select")}>
        <kbd class="kbd">Esc</kbd>
        {translate("common.done")}
      </button>
    </div>
  );
}

export function StageView() {
  const { engine, recording, refs, selection, stage, take } = useEditor();
  const vertical = () => Math.abs(take.frameAspect() - 9 / 16) < 0.02;
  const cropping = () => !!selection.cropEdit();
  onMount(() => onCleanup(followStageShadow()));
  useProgramCover({ engine, recording, refs });
  // A stage too small for the picture's corners keeps the drawn shadow.
  const shadowPicture = () => {
    const p = stageShadowPicture();
    return !!p && stage.stage().w >= p.minWidth && stage.stage().h >= p.minHeight;
  };
  return (
    <main class="stage-wrap" classList={{ cropping: cropping() }}>
      <div
        class="stage"
        classList={{ "shadow-picture": shadowPicture() }}
        ref={refs.stage}
        style={{ "aspect-ratio": String(take.frameAspect()), "--ar": String(take.frameAspect()) }}
      >
        <canvas class="stage-canvas" classList={{ "under-program": engine.nativeStage() }} ref={refs.canvas} />
        <div class="stage-clip">
          <Show when={!cropping()}>
            <MaskPreviews />
          </Show>
          <StageGuides vertical={vertical()} cropping={cropping()} />
          <StageOverlay cropping={cropping()} />
          <Show when={stage.editingTextAnn()}>
            <TextEdit />
          </Show>
          <Show when={cropping()}>
            <CropEditor />
          </Show>
        </div>
      </div>
      <Show when={cropping()}>
        <CropBar />
      </Show>
      <Show when={selection.tool() !== "select" && !cropping()}>
        <ToolHint />
      </Show>
    </main>
  );
}
