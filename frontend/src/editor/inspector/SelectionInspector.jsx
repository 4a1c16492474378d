// The Selection tab: the card of what is selected (one annotation or several, a zoom, a speed-up, a
// cut, a caption), the active drawing tool's card, or the empty state. Every control calls one
// editor member; texts from the user are shown as text.
import { For, Show, createEffect } from "solid-js";
import {
  translate, Icon, IconButton, Segmented, Switch, Slider, Section, Field, KeyCaps, ScrubField, TOOLS, TYPEFACES, colorToHex, hexToColor, formatTime, formatNumber, formatDecimal,
} from "../../shared/index.js";
import { useEditor } from "../context.js";
import { TitleBlock } from "./TitleBlock.jsx";
import { PEN_STROKE, MARKER_STROKE } from "../constants.js";
import { isMarker } from "../annotations.js";

export const ANNOTATION_COLOURS = Object.freeze(["#ffffff", "#0e0e0f", "#e5484d", "#ffd23f", "#30a46c", "#6ea8ff"]);

const TITLE_ICONS = {
  "inspector.textFallback": "text",
  "tools.arrow": "arrow",
  "inspector.line": "line",
  "tools.highlight": "highlight",
  "tools.mask": "eyeOff",
  "tools.spotlight": "spotlight",
  "tools.pen": "pen",
  "tools.marker": "pen",
};
const two = (v) => formatNumber(Number(v) || 0, 2);
const one = (v) => formatNumber(Number(v) || 0, 1);
const PERCENT = { displayScale: 100, suffix: "%" };

function Swatches(props) {
  return (
    <div class="ann-swatches" role="group" aria-label={translate("inspector.color")}>
      <For each={ANNOTATION_COLOURS}>
        {(hex) => (
          <button
            type="button"
            class="ann-swatch"
            style={{ background: hex }}
            aria-label={translate("inspector.colorSwatch", { name: hex })}
            aria-pressed={String(props.value === hex)}
            onClick={() => props.onPick(hex)}
          />
        )}
      </For>
      <Show when={props.custom}>
        <label class="ann-swatch custom" data-tip={translate("inspector.customColor")}>
          <input type="color" aria-label={translate("inspector.customColor")} value={props.value} onInput={(e) => props.onPick(e.currentTarget.value)} />
        </label>
      </Show>
    </div>
  );
}

function Toggle(props) {
  return (
    <button type="button" class="ann-toggle" classList={{ on: !!props.on }} aria-pressed={String(!!props.on)} data-tip={props.tip} onClick={props.onClick}>
      {props.label}
    </button>
  );
}

function TextSections() {
  const { annotations, refs } = useEditor();
  const t = () => annotations.selectedText();
  const rows = () => Math.min(4, Math.max(1, String(t()?.text ?? "").split("\n").length));
  return (
    <>
      <Section id="ann-text" title={translate("inspector.textFallback")}>
        <textarea
          ref={(el) => {
            // Filled once here; afterwards it follows the text only while it has no focus (refs.js).
            el.value = t()?.text ?? "";
            refs.contentInput(el);
          }}
          class="ann-textfield"
          rows={rows()}
          spellcheck={false}
          placeholder={translate("inspector.labelText")}
          aria-label={translate("inspector.labelText")}
          data-tip={translate("inspector.textFieldTip")}
          onInput={(e) => annotations.editText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey) {
              e.preventDefault();
              e.currentTarget.blur();
            }
          }}
        />
        <Field label={translate("inspector.size")} hint={translate("inspector.fontSizeHint")}>
          <ScrubField value={t()?.font_size ?? null} min={0.02} max={0.2} step={0.005} {...PERCENT} title={translate("inspector.size")} onInput={(v) => annotations.editFontSize(v)} onCommit={(v) => annotations.editFontSize(v)} />
        </Field>
        <Field label={translate("inspector.style")}>
          <div class="ann-toggles">
            <Toggle label="B" tip={translate("inspector.bold")} on={t()?.bold} onClick={() => annotations.editTextStyle({ bold: !t()?.bold })} />
            <Toggle label="I" tip={translate("inspector.italic")} on={t()?.italic} onClick={() => annotations.editTextStyle({ italic: !t()?.italic })} />
            <Toggle label={translate("inspector.plate")} tip={translate("inspector.plateTip")} on={t()?.background} onClick={() => annotations.editTextStyle({ background: !t()?.background })} />
          </div>
        </Field>
      </Section>
      <Section id="ann-font" title={translate("inspector.typeface")}>
        <div class="ann-faces">
          <For each={TYPEFACES}>
            {(face) => (
              <button type="button" class="ann-face" aria-pressed={String((t()?.font ?? "") === face.id)} onClick={() => annotations.editTextStyle({ font: face.id })}>
                <span class="ann-face-sample" style={{ "font-family": face.family }}>
                  Aa
                </span>
                <span class="ann-face-name">{face.label ?? translate("inspector.fontDefault")}</span>
              </button>
            )}
          </For>
        </div>
      </Section>
    </>
  );
}

function BoxSections() {
  const { annotations } = useEditor();
  const b = () => annotations.selectedBox();
  return (
    <>
      <Show when={annotations.isSpotlight()}>
        <Section id="ann-spotlight" title={translate("tools.spotlight")}>
          <p class="ann-note">{translate("inspector.spotlightNote")}</p>
        </Section>
      </Show>
      <Show when={!annotations.isMask() && !annotations.isSpotlight()}>
        <Section id="ann-shape" title={translate("inspector.shape")}>
          <Field label={translate("inspector.shape")}>
            <Segmented
              full
              value={b()?.shape === "Ellipse" ? "ellipse" : "rect"}
              options={[
                { value: "rect", label: translate("inspector.rectangle") },
                { value: "ellipse", label: translate("inspector.ellipse") },
              ]}
              onChange={(v) => annotations.setShape(v === "ellipse")}
            />
          </Field>
          <Field label={translate("inspector.fill")}>
            <Segmented
              full
              value={b()?.filled ? "filled" : "outline"}
              options={[
                { value: "outline", label: translate("inspector.outline") },
                { value: "filled", label: translate("inspector.filled") },
              ]}
              onChange={(v) => annotations.editStyle({ filled: v === "filled" })}
            />
          </Field>
          <Show when={!b()?.filled}>
            <Field label={translate("inspector.stroke")} hint={translate("inspector.strokeHint")}>
              <ScrubField value={b()?.thickness ?? null} min={0.002} max={0.02} step={0.001} {...PERCENT} title={translate("inspector.stroke")} onInput={(v) => annotations.editStyle({ thickness: v })} onCommit={(v) => annotations.editStyle({ thickness: v })} />
            </Field>
          </Show>
        </Section>
      </Show>
      <Show when={annotations.isMask()}>
        <Section id="ann-mask" title={translate("inspector.hide")}>
          <Field label={translate("inspector.maskStyle")}>
            <Segmented
              full
              value={b()?.mask_style || "Black"}
              options={[
                { value: "Black", label: translate("inspector.maskStyleBlack") },
                { value: "Pixelate", label: translate("inspector.maskStylePixelate") },
                { value: "Blur", label: translate("inspector.maskStyleBlur") },
              ]}
              onChange={(v) => annotations.setMaskStyle(v)}
            />
          </Field>
          <p class="ann-note">{translate("inspector.maskNote")}</p>
        </Section>
      </Show>
    </>
  );
}

function ArrowSection() {
  const { annotations } = useEditor();
  const a = () => annotations.selectedArrow();
  const ends = () => ({ Arrow: "arrow", DoubleArrow: "double", Line: "line" })[a()?.style] ?? "arrow";
  return (
    <Section id="ann-arrow" title={translate("inspector.stroke")}>
      <Field label={translate("inspector.ends")}>
        <Segmented
          full
          value={ends()}
          options={[
            { value: "arrow", label: translate("tools.arrow") },
            { value: "double", label: translate("inspector.double") },
            { value: "line", label: translate("inspector.line") },
          ]}
          onChange={(v) => annotations.setArrowStyle(v)}
        />
      </Field>
      <Field label={translate("inspector.weight")}>
        <ScrubField value={a()?.thickness ?? null} min={0.002} max={0.02} step={0.001} {...PERCENT} title={translate("inspector.weight")} onInput={(v) => annotations.editStyle({ thickness: v })} onCommit={(v) => annotations.editStyle({ thickness: v })} />
      </Field>
    </Section>
  );
}

function StrokeSection() {
  const { annotations } = useEditor();
  const s = () => annotations.selectedStroke();
  return (
    <Section id="ann-stroke" title={translate("inspector.line")}>
      <Field label={translate("inspector.look")}>
        <Segmented
          full
          value={isMarker(s()?.color) ? "marker" : "pen"}
          options={[
            { value: "pen", label: translate("tools.pen") },
            { value: "marker", label: translate("tools.marker") },
          ]}
          onChange={(v) => annotations.setStrokeLook(v === "marker")}
        />
      </Field>
      <Field label={translate("inspector.width")}>
        <ScrubField value={s()?.thickness ?? null} min={0.002} max={0.05} step={0.001} {...PERCENT} title={translate("inspector.width")} onInput={(v) => annotations.editStyle({ thickness: v })} onCommit={(v) => annotations.editStyle({ thickness: v })} />
      </Field>
    </Section>
  );
}

function TimingSection() {
  const { annotations, playback, stage } = useEditor();
  const r = () => annotations.selectedRange();
  const ghost = () => r() && stage.isGhost(r(), true);
  return (
    <Section id="ann-timing" title={translate("inspector.timing")}>
      <div class="ann-pair">
        <Field label={translate("inspector.appears")} hint={translate("inspector.appearsHint")}>
          <ScrubField value={r()?.start ?? null} min={0} max={playback.duration()} step={0.05} suffix="s" title={translate("inspector.appears")} onCommit={(v) => annotations.editRange(v, r().end)} />
        </Field>
        <Field label={translate("inspector.disappears")} hint={translate("inspector.disappearsHint")}>
          <ScrubField value={r()?.end ?? null} min={0} max={playback.duration()} step={0.05} suffix="s" title={translate("inspector.disappears")} onCommit={(v) => annotations.editRange(r().start, v)} />
        </Field>
      </div>
      <p class="ann-readout">{translate("inspector.onScreen", { value: two((r()?.end ?? 0) - (r()?.start ?? 0)) })}</p>
      <div class="ann-pair">
        <Field label={translate("inspector.fadeIn")} hint={translate("inspector.fadeInHint")}>
          <ScrubField value={r()?.fade_in ?? null} min={0} max={2} step={0.05} suffix="s" title={translate("inspector.fadeInLength")} onInput={(v) => annotations.editFades(v, r().fade_out)} onCommit={(v) => annotations.editFades(v, r().fade_out)} />
        </Field>
        <Field label={translate("inspector.fadeOut")} hint={translate("inspector.fadeOutHint")}>
          <ScrubField value={r()?.fade_out ?? null} min={0} max={2} step={0.05} suffix="s" title={translate("inspector.fadeOutLength")} onInput={(v) => annotations.editFades(r().fade_in, v)} onCommit={(v) => annotations.editFades(r().fade_in, v)} />
        </Field>
      </div>
      <div class="ann-buttons">
        <button type="button" class="btn sm" data-tip={translate("inspector.startAtPlayhead")} onClick={() => annotations.editRange(playback.playhead(), Math.min(playback.duration(), playback.playhead() + (r().end - r().start)))}>
          {translate("inspector.moveToPlayhead")}
        </button>
        <button type="button" class="btn sm" data-tip={translate("inspector.untilEndTip")} onClick={() => annotations.editRange(r().start, playback.duration())}>
          {translate("inspector.untilEnd")}
        </button>
      </div>
      <Show when={ghost()}>
        <p class="ann-note">{translate("inspector.ghostNote", { start: formatTime(r().start), end: formatTime(r().end) })}</p>
      </Show>
    </Section>
  );
}

function AnnotationCard() {
  const { annotations, selection } = useEditor();
  const kind = () => selection.selected()?.kind;
  const title = () => annotations.inspTitle();
  const color = () => annotations.selectedColor();
  return (
    <div class="sel-card" data-card="annotation" data-kind={kind()}>
      <TitleBlock
        icon={TITLE_ICONS[title()] ?? "shape"}
        title={translate(title())}
        sub={translate("inspector.dragResize")}
        actions={
          <>
            <IconButton icon="duplicate" tip={translate("menu.duplicate")} kbd="Ctrl+D" class="sm" onClick={() => annotations.duplicateSelected()} />
            <IconButton icon="copy" tip={translate("common.copy")} kbd="Ctrl+C" class="sm" onClick={() => annotations.copySelected()} />
            <IconButton icon="trash" tip={translate("common.delete")} kbd="Del" class="sm danger" onClick={() => annotations.deleteSelection()} />
          </>
        }
      />
      <Show when={kind() === "text"}>
        <TextSections />
      </Show>
      <Show when={kind() === "box"}>
        <BoxSections />
      </Show>
      <Show when={kind() === "arrow"}>
        <ArrowSection />
      </Show>
      <Show when={kind() === "stroke"}>
        <StrokeSection />
      </Show>
      <Show when={color() && !annotations.isMask()}>
        <Section id="ann-color" title={translate("inspector.color")}>
          <Swatches value={colorToHex(color())} custom onPick={(hex) => annotations.setColor(hex)} />
          <Field label={translate("inspector.opacity")}>
            <Slider min={0.1} max={1} step={0.05} value={color().a ?? 1} label={translate("inspector.opacity")} format={(v) => `${Math.round(v * 100)}%`} onInput={(v) => annotations.setOpacity(v)} />
          </Field>
        </Section>
      </Show>
      <TimingSection />
      <Section id="ann-arrange" title={translate("inspector.arrange")} defaultOpen={false}>
        <div class="ann-buttons">
          <button type="button" class="btn sm" data-tip={translate("menu.bringForward")} data-kbd="Ctrl+]" onClick={() => annotations.reorderSelected("forward")}>
            {translate("inspector.forward")}
          </button>
          <button type="button" class="btn sm" data-tip={translate("menu.sendBackward")} data-kbd="Ctrl+[" onClick={() => annotations.reorderSelected("backward")}>
            {translate("inspector.backward")}
          </button>
          <button type="button" class="btn sm" data-tip={translate("menu.bringToFront")} data-kbd="Ctrl+Shift+]" onClick={() => annotations.reorderSelected("front")}>
            {translate("inspector.toFront")}
          </button>
          <button type="button" class="btn sm" data-tip={translate("menu.sendToBack")} data-kbd="Ctrl+Shift+[" onClick={() => annotations.reorderSelected("back")}>
            {translate("inspector.toBack")}
          </button>
        </div>
        <p class="ann-note">{translate("inspector.arrangeNote")}</p>
      </Section>
    </div>
  );
}

function MultiCard() {
  const { annotations } = useEditor();
  return (
    <div class="sel-card" data-card="multi">
      <TitleBlock icon="layers" title={translate("inspector.multiSelected", { count: annotations.selCount() })} sub={translate("inspector.multiHint")} />
      <button type="button" class="btn danger full" onClick={() => annotations.deleteSelection()}>
        {translate("inspector.deleteMany", { count: annotations.selCount() })}
      </button>
    </div>
  );
}

function SpanFields(props) {
  const { playback } = useEditor();
  return (
    <div class="ann-pair">
      <Field label={props.startLabel}>
        <ScrubField value={props.start} min={0} max={playback.duration()} step={0.05} suffix="s" title={props.startLabel} onCommit={props.onStart} />
      </Field>
      <Field label={props.endLabel}>
        <ScrubField value={props.end} min={0} max={playback.duration()} step={0.05} suffix="s" title={props.endLabel} onCommit={props.onEnd} />
      </Field>
    </div>
  );
}

function ZoomCard() {
  const { clip, selection, take } = useEditor();
  const z = () => take.zooms()[selection.selZoom()];
  const edit = (start, end, amount) => clip.applyZoomEdit(selection.selZoom(), start, end, amount);
  const slide = (amount) => clip.queueZoomEdit(selection.selZoom(), z().start, z().end, amount);
  const focus = () => clip.selZoomFocus();
  return (
    <Show when={z()}>
      <div class="sel-card" data-card="zoom">
        <TitleBlock
          icon="zoomIn"
          title={translate("tools.zoom")}
          sub={translate("inspector.zoomSub", { amount: one(z().amount), start: one(z().start), end: one(z().end) })}
          actions={<IconButton icon="trash" tip={translate("menu.deleteZoom")} kbd="Del" class="sm danger" onClick={() => clip.deleteSelectedZoom()} />}
        />
        <Section id="zoom-aim" title={translate("inspector.strengthAim")}>
          <Field label={translate("inspector.strength")}>
            <Slider min={1.2} max={4} step={0.1} value={z().amount} label={translate("inspector.strength")} format={(v) => `${one(v)}×`} onInput={slide} />
          </Field>
          <Field label={translate("inspector.aim")}>
            <Segmented
              full
              value={focus() ? "fixed" : "follow"}
              options={[
                { value: "follow", label: translate("menu.followPointer"), tip: translate("inspector.followPointerTip") },
                { value: "fixed", label: translate("menu.fixedPoint"), tip: translate("inspector.fixedPointTip") },
              ]}
              onChange={(v) => clip.applyZoomFocus(v === "fixed" ? (focus() ?? { x: 0.5, y: 0.5 }) : null)}
            />
          </Field>
          <Show when={focus()}>
            <p class="ann-note">{translate("inspector.crosshairNote")}</p>
          </Show>
          <Field label={translate("inspector.motion")}>
            <Segmented
              full
              value={z().style ?? "Smooth"}
              options={[
                { value: "Smooth", label: translate("inspector.smooth"), tip: translate("inspector.smoothTip") },
                { value: "Snappy", label: translate("inspector.snappy"), tip: translate("inspector.snappyTip") },
                { value: "Slow", label: translate("inspector.slow"), tip: translate("inspector.slowTip") },
              ]}
              onChange={(v) => clip.applyZoomStyle(v)}
            />
          </Field>
        </Section>
        <Section id="zoom-timing" title={translate("inspector.timing")}>
          <SpanFields start={z().start} end={z().end} startLabel={translate("inspector.start")} endLabel={translate("inspector.end")} onStart={(v) => edit(v, z().end, z().amount)} onEnd={(v) => edit(z().start, v, z().amount)} />
          <p class="ann-readout">{`${translate("inspector.length")}: ${two(z().end - z().start)}s`}</p>
        </Section>
      </div>
    </Show>
  );
}

const SPEED_CHIPS = [1.5, 2, 3, 4, 6, 8];
function SpeedCard() {
  const { clip, selection, take } = useEditor();
  const s = () => take.speed()[selection.selSpeed()];
  const edit = (start, end, factor) => clip.applySpeedEdit(selection.selSpeed(), start, end, factor);
  const slide = (factor) => clip.queueSpeedEdit(selection.selSpeed(), s().start, s().end, factor);
  return (
    <Show when={s()}>
      <div class="sel-card" data-card="speed">
        <TitleBlock
          icon="speed"
          title={translate("inspector.speedUp")}
          sub={translate("inspector.speedSub", { from: one(s().end - s().start), to: one((s().end - s().start) / s().factor) })}
          actions={<IconButton icon="trash" tip={translate("menu.deleteSpeed")} kbd="Del" class="sm danger" onClick={() => clip.deleteSelectedSpeed()} />}
        />
        <Section id="speed-rate" title={translate("inspector.rate")}>
          <Field label={translate("inspector.rate")}>
            <Slider min={1.25} max={8} step={0.25} value={s().factor} label={translate("inspector.playbackRate")} format={(v) => `${formatDecimal(v)}×`} onInput={slide} />
          </Field>
          <div class="ann-toggles">
            <For each={SPEED_CHIPS}>{(f) => <Toggle label={`${formatDecimal(f)}×`} on={s().factor === f} onClick={() => edit(s().start, s().end, f)} />}</For>
          </div>
        </Section>
        <Section id="speed-timing" title={translate("inspector.timing")}>
          <SpanFields start={s().start} end={s().end} startLabel={translate("inspector.start")} endLabel={translate("inspector.end")} onStart={(v) => edit(v, s().end, s().factor)} onEnd={(v) => edit(s().start, v, s().factor)} />
        </Section>
      </div>
    </Show>
  );
}

function CutCard() {
  const { clip, selection, take } = useEditor();
  const k = () => take.cuts()[selection.selCut()];
  const edit = (start, end) => clip.applyCutEdit(selection.selCut(), start, end);
  return (
    <Show when={k()}>
      <div class="sel-card" data-card="cut">
        <TitleBlock icon="cut" title={translate("inspector.cut")} sub={translate("inspector.cutSub", { value: two(k().end - k().start) })} />
        <Section id="cut-timing" title={translate("inspector.removedSpan")}>
          <SpanFields start={k().start} end={k().end} startLabel={translate("inspector.from")} endLabel={translate("inspector.to")} onStart={(v) => edit(v, k().end)} onEnd={(v) => edit(k().start, v)} />
          <p class="ann-note">{translate("inspector.cutNote")}</p>
          <button type="button" class="btn sm" onClick={() => clip.deleteSelectedCut()}>
            <Icon name="reset" size={14} />
            {translate("menu.restoreSection")}
          </button>
        </Section>
      </div>
    </Show>
  );
}

function CaptionCard() {
  const { annotations, captions } = useEditor();
  const cap = () => annotations.selectedCaption();
  let words;
  // The field follows the caption while nobody types in it: an answer of the core never lands under the caret.
  createEffect(() => {
    const text = cap()?.text ?? "";
    if (words && document.activeElement !== words) words.value = text;
  });
  return (
    <Show when={cap()}>
      <div class="sel-card" data-card="caption">
        <TitleBlock
          icon="captions"
          title={translate("inspector.caption")}
          sub={translate("inspector.captionSub", { value: one(cap().range.end - cap().range.start) })}
          actions={<IconButton icon="trash" tip={translate("inspector.deleteCaption")} kbd="Del" class="sm danger" onClick={() => annotations.deleteSelectedCaption()} />}
        />
        <Section id="caption-words" title={translate("inspector.words")}>
          <textarea
            ref={(el) => {
              words = el;
              el.value = cap()?.text ?? "";
            }}
            class="ann-textfield"
            rows={3}
            placeholder={translate("inspector.wordsPlaceholder")}
            aria-label={translate("inspector.captionWords")}
            onInput={(e) => captions.setText?.(cap().id, e.currentTarget.value)}
          />
          <p class="ann-note">{translate("inspector.captionNote")}</p>
        </Section>
        <Section id="caption-timing" title={translate("inspector.timing")}>
          <SpanFields
            start={cap().range.start}
            end={cap().range.end}
            startLabel={translate("inspector.showsAt")}
            endLabel={translate("inspector.hidesAt")}
            onStart={(v) => captions.setRange?.(cap().id, v, Math.max(cap().range.end, v + 0.2))}
            onEnd={(v) => captions.setRange?.(cap().id, Math.min(cap().range.start, v - 0.2), v)}
          />
        </Section>
      </div>
    </Show>
  );
}

function ToolCard() {
  const { selection } = useEditor();
  const tool = () => TOOLS.find((t) => t.id === selection.tool());
  const [before, after] = translate("inspector.toolCardNote").split("{keys}");
  return (
    <div class="sel-card" data-card="tool">
      <TitleBlock icon="wand" title={translate("palette.toolName", { name: translate(tool()?.label ?? "tools.select") })} sub={translate(tool()?.hint ?? "tools.hintSelect")} />
      <p class="ann-note">
        {before}
        <KeyCaps keys="Esc" />
        {after ?? ""}
      </p>
      <Field label={translate("inspector.drawSeveral")} hint={translate("inspector.drawSeveralHint")}>
        <Switch checked={selection.toolLock()} label={translate("inspector.drawSeveral")} onChange={(on) => selection.setToolLock(on)} />
      </Field>
    </div>
  );
}

function PenCard() {
  const { selection } = useEditor();
  const look = () => selection.penLook();
  const choose = (marker) => {
    const base = marker ? MARKER_STROKE : PEN_STROKE;
    selection.setPenLook({ marker, color: { ...base.color }, width: base.width });
  };
  const [before, after] = translate("inspector.penNote").split("{keys}");
  return (
    <div class="sel-card" data-card="pen">
      <TitleBlock icon="pen" title={translate("tools.pen")} sub={translate("inspector.penSub")} />
      <Field label={translate("inspector.drawWith")}>
        <Segmented
          full
          value={look().marker ? "marker" : "pen"}
          options={[
            { value: "pen", label: translate("tools.pen"), tip: translate("inspector.penTip") },
            { value: "marker", label: translate("tools.marker"), tip: translate("inspector.markerTip") },
          ]}
          onChange={(v) => choose(v === "marker")}
        />
      </Field>
      <Field label={translate("inspector.width")} hint={translate("inspector.lineWidthHint")}>
        <ScrubField value={look().width} min={0.002} max={0.05} step={0.001} {...PERCENT} title={translate("inspector.lineWidthHint")} onInput={(w) => selection.setPenLook({ ...look(), width: w })} onCommit={(w) => selection.setPenLook({ ...look(), width: w })} />
      </Field>
      <div class="field">
        <span class="field-label">{translate("inspector.color")}</span>
        <Swatches value={colorToHex(look().color)} onPick={(hex) => selection.setPenLook({ ...look(), color: { ...hexToColor(hex), a: look().color.a } })} />
      </div>
      <p class="ann-note">
        {before}
        <Show when={after !== undefined}>
          <KeyCaps keys="Esc" />
          {after}
        </Show>
      </p>
    </div>
  );
}

function EmptyState() {
  const chips = [
    ["Z", "tools.zoom"],
    ["C", "timeline.cut"],
    ["T", "tools.text"],
    ["A", "tools.arrow"],
  ];
  return (
    <div class="sel-empty" data-card="empty">
      <span class="sel-empty-icon">
        <Icon name="cursor" size={20} />
      </span>
      <div class="sel-empty-title">{translate("inspector.nothingSelected")}</div>
      <p class="ann-note">{translate("inspector.nothingSelectedHint")}</p>
      <div class="sel-empty-keys">
        <For each={chips}>
          {([key, label]) => (
            <span class="sel-key-chip">
              <kbd class="kbd">{key}</kbd>
              {translate(label)}
            </span>
          )}
        </For>
      </div>
    </div>
  );
}

export function SelectionInspector() {
  const { annotations, selection } = useEditor();
  const nothing = () => !annotations.somethingSelected();
  return (
    <div class="sel-inspector">
      <Show when={selection.selected() !== null}>
        <Show when={annotations.selCount() > 1} fallback={<AnnotationCard />}>
          <MultiCard />
        </Show>
      </Show>
      <Show when={selection.selZoom() !== null}>
        <ZoomCard />
      </Show>
      <Show when={selection.selSpeed() !== null}>
        <SpeedCard />
      </Show>
      <Show when={selection.selCut() !== null}>
        <CutCard />
      </Show>
      <Show when={selection.selCaption() !== null}>
        <CaptionCard />
      </Show>
      <Show when={nothing() && annotations.drawingToolActive()}>
        <Show when={selection.tool() === "pen"} fallback={<ToolCard />}>
          <PenCard />
        </Show>
      </Show>
      <Show when={nothing() && !annotations.drawingToolActive()}>
        <EmptyState />
      </Show>
    </div>
  );
}
