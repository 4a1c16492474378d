// The scrub field: a number that is dragged sideways (Shift ×8, Ctrl ×0.15), stepped with the keys,
// or typed after a click. Reports `onInput` while it changes and `onCommit` when a change is final.
import { Show, createSignal, createEffect } from "solid-js";
import { clamp } from "../utils.js";
import { formatNumber, decimalMark } from "../i18n.js";

const DRAG_START_PX = 3;

/** Decimals shown for a step at a display scale. */
export function scrubDecimals(step, displayScale = 1) {
  const shown = step * displayScale;
  if (!(shown > 0) || !Number.isFinite(shown)) return 0;
  return clamp(Math.ceil(-Math.log10(shown)), 0, 4);
}

const decimalsOf = (step) => {
  const text = String(step);
  const at = text.indexOf(".");
  return at < 0 ? 0 : text.length - at - 1;
};

/** A raw value on the step grid, rounded and kept in [min, max]. */
export function snapScrub(raw, { step, min, max }) {
  const snapped = step > 0 ? Math.round(raw / step) * step : raw;
  return clamp(Number(snapped.toFixed(decimalsOf(step) + 2)), min, max);
}

/** The shown text of a value: value × displayScale with the step's decimals and the suffix; "-" when mixed. */
export function scrubText(value, { step, displayScale = 1, suffix = "" }) {
  if (value === null || value === undefined) return "-";
  return `${formatNumber(value * displayScale, scrubDecimals(step, displayScale))}${suffix}`;
}

/**
 * The committed value of a typed text, or null: the language's decimal mark reads as ".", then all
 * but digits, ".", "+" and "-" is dropped.
 */
export function parseScrubEntry(text, { displayScale = 1, ...range }) {
  const mark = decimalMark();
  const typed = mark === "." ? String(text) : String(text).replaceAll(".", "").replaceAll(mark, ".");
  const kept = typed.replace(/[^0-9.+-]/g, "").trim();
  if (!kept) return null;
  const n = Number(kept);
  if (!Number.isFinite(n)) return null;
  return snapScrub(n / displayScale, range);
}

/** The typed entry after a click, Enter or a digit: opened with a text, kept or dropped on leaving. */
function createScrubEntry(props, els, k) {
  const [entry, setEntry] = createSignal(null);
  const open = (text, caretAtEnd = false) => {
    setEntry(text);
    queueMicrotask(() => {
      const input = els.input;
      if (!input) return;
      input.focus();
      if (caretAtEnd) input.setSelectionRange(text.length, text.length);
      else input.select();
    });
  };
  const numberText = () =>
    props.value === null || props.value === undefined ? "" : formatNumber(props.value * k.scale(), scrubDecimals(props.step, k.scale())).replace(/[^0-9.,+-]/g, "");
  let leaving = false;
  const finish = (keep) => {
    if (leaving || entry() === null) return;
    leaving = true;
    const text = els.input?.value ?? entry();
    setEntry(null);
    if (keep) {
      const v = parseScrubEntry(text, { ...k.range(), displayScale: k.scale() });
      if (v !== null) k.commit(v);
    }
    leaving = false;
  };
  return { entry, open, finish, numberText };
}

/** Dragging sideways; a press that does not move is a click, which opens the entry. */
function createScrubDrag(props, els, k, typed) {
  const [pending, setPending] = createSignal(null);
  let press = null;
  const sensitivity = () => props.sensitivity ?? (props.max - props.min) / 320;
  // The pending value goes once the value that comes back is within half a step of it.
  createEffect(() => {
    const p = pending();
    if (p !== null && press === null && props.value !== null && Math.abs(props.value - p) <= props.step / 2) setPending(null);
  });
  const onPointerDown = (e) => {
    if (props.disabled || typed.entry() !== null || e.button > 0) return;
    e.preventDefault();
    try {
      els.field.setPointerCapture(e.pointerId);
    } catch {
      // capture is a nicety
    }
    els.field.focus();
    press = { x: e.clientX, value: k.start(), dragging: false };
  };
  const onPointerMove = (e) => {
    if (!press) return;
    const dx = e.clientX - press.x;
    if (!press.dragging && Math.abs(dx) < DRAG_START_PX) return;
    press.dragging = true;
    const f = e.shiftKey ? 8 : e.ctrlKey || e.metaKey ? 0.15 : 1;
    const v = snapScrub(press.value + dx * sensitivity() * f, k.range());
    setPending(v);
    props.onInput?.(v);
  };
  const end = (click) => {
    const p = press;
    press = null;
    if (!p) return;
    if (p.dragging) {
      // Once the commit has been answered the field shows the value as it came back, which may
      // be clamped far from where the drag ended.
      if (pending() !== null) {
        Promise.resolve(props.onCommit?.(pending())).finally(() => press === null && setPending(null));
      }
    } else if (click) typed.open(typed.numberText());
  };
  return { pending, onPointerDown, onPointerMove, end };
}

/** The keys of the field: arrows and pages step, Home and End go to the ends, Enter, F2 or a digit type. */
function scrubKeys(props, k, typed) {
  const stepBy = (n) => k.commit(snapScrub(k.start() + n * props.step, k.range()));
  return (e) => {
    if (props.disabled || typed.entry() !== null) return;
    const big = e.shiftKey ? 10 : 1;
    let handled = true;
    if (e.key === "ArrowUp") stepBy(big);
    else if (e.key === "ArrowDown") stepBy(-big);
    else if (e.key === "PageUp") stepBy(10);
    else if (e.key === "PageDown") stepBy(-10);
    else if (e.key === "Home") k.commit(snapScrub(props.min, k.range()));
    else if (e.key === "End") k.commit(snapScrub(props.max, k.range()));
    else if (e.key === "Enter" || e.key === "F2") typed.open(typed.numberText());
    else if (/^[0-9.+-]$/.test(e.key) && !e.ctrlKey && !e.metaKey) typed.open(e.key, true);
    else handled = false;
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };
}

export function ScrubField(props) {
  const els = { field: null, input: null };
  const k = {
    range: () => ({ step: props.step, min: props.min, max: props.max }),
    scale: () => props.displayScale ?? 1,
    start: () => props.value ?? (props.min + props.max) / 2,
    commit: (v) => {
      props.onInput?.(v);
      props.onCommit?.(v);
    },
  };
  const typed = createScrubEntry(props, els, k);
  const drag = createScrubDrag(props, els, k, typed);
  const onKeyDown = scrubKeys(props, k, typed);
  const scale = k.scale;
  const shown = () => scrubText(drag.pending() ?? props.value, { step: props.step, displayScale: scale(), suffix: props.suffix ?? "" });
  const leaveEntry = (keep) => {
    typed.finish(keep);
    els.field?.focus();
  };

  return (
    <Show
      when={typed.entry() === null}
      fallback={
        <input
          ref={(el) => (els.input = el)}
          class="scrub-input"
          spellcheck={false}
          aria-label={props.title}
          value={typed.entry()}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Enter" || e.key === "Escape") {
              e.preventDefault();
              leaveEntry(e.key === "Enter");
            }
          }}
          onBlur={() => typed.finish(true)}
        />
      }
    >
      <div
        ref={(el) => (els.field = el)}
        class="scrub"
        classList={{ mixed: props.value === null || props.value === undefined, disabled: !!props.disabled }}
        role="spinbutton"
        tabIndex={props.disabled ? -1 : 0}
        aria-label={props.title}
        data-tip={props.title}
        aria-valuemin={props.min * scale()}
        aria-valuemax={props.max * scale()}
        aria-valuenow={props.value === null || props.value === undefined ? undefined : props.value * scale()}
        aria-valuetext={props.value === null || props.value === undefined ? "mixed" : shown()}
        aria-disabled={props.disabled ? "true" : undefined}
        onPointerDown={drag.onPointerDown}
        onPointerMove={drag.onPointerMove}
        onPointerUp={() => drag.end(true)}
        onLostPointerCapture={() => drag.end(false)}
        onKeyDown={onKeyDown}
      >
        {shown()}
      </div>
    </Show>
  );
}
