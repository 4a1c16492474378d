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

export function ScrubField(props) {
  const [pending, setPending] = createSignal(null);
  const [entry, setEntry] = createSignal(null);
  let field;
  let input;
  let press = null;

  const range = () => ({ step: props.step, min: props.min, max: props.max });
  const scale = () => props.displayScale ?? 1;
  const sensitivity = () => props.sensitivity ?? (props.max - props.min) / 320;
  const shown = () => scrubText(pending() ?? props.value, { step: props.step, displayScale: scale(), suffix: props.suffix ?? "" });
  const start = () => props.value ?? (props.min + props.max) / 2;

  // The pending value goes once the value that comes back is within half a step of it.
  createEffect(() => {
    const p = pending();
    if (p !== null && press === null && props.value !== null && Math.abs(props.value - p) <= props.step / 2) setPending(null);
  });

  const openEntry = (text, caretAtEnd = false) => {
    setEntry(text);
    queueMicrotask(() => {
      if (!input) return;
      input.focus();
      if (caretAtEnd) input.setSelectionRange(text.length, text.length);
      else input.select();
    });
  };
  const numberText = () =>
    props.value === null || props.value === undefined ? "" : formatNumber(props.value * scale(), scrubDecimals(props.step, scale())).replace(/[^0-9.,+-]/g, "");

  const commit = (v) => {
    props.onInput?.(v);
    props.onCommit?.(v);
  };

  const onPointerDown = (e) => {
    if (props.disabled || entry() !== null || e.button > 0) return;
    e.preventDefault();
    try {
      field.setPointerCapture(e.pointerId);
    } catch {
      // capture is a nicety
    }
    field.focus();
    press = { x: e.clientX, value: start(), dragging: false };
  };
  const onPointerMove = (e) => {
    if (!press) return;
    const dx = e.clientX - press.x;
    if (!press.dragging && Math.abs(dx) < DRAG_START_PX) return;
    press.dragging = true;
    const f = e.shiftKey ? 8 : e.ctrlKey || e.metaKey ? 0.15 : 1;
    const v = snapScrub(press.value + dx * sensitivity() * f, range());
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
    } else if (click) openEntry(numberText());
  };

  const stepBy = (n) => commit(snapScrub(start() + n * props.step, range()));
  const onKeyDown = (e) => {
    if (props.disabled || entry() !== null) return;
    const big = e.shiftKey ? 10 : 1;
    let handled = true;
    if (e.key === "ArrowUp") stepBy(big);
    else if (e.key === "ArrowDown") stepBy(-big);
    else if (e.key === "PageUp") stepBy(10);
    else if (e.key === "PageDown") stepBy(-10);
    else if (e.key === "Home") commit(snapScrub(props.min, range()));
    else if (e.key === "End") commit(snapScrub(props.max, range()));
    else if (e.key === "Enter" || e.key === "F2") openEntry(numberText());
    else if (/^[0-9.+-]$/.test(e.key) && !e.ctrlKey && !e.metaKey) openEntry(e.key, true);
    else handled = false;
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };

  let leaving = false;
  const finishEntry = (keep) => {
    if (leaving || entry() === null) return;
    leaving = true;
    const text = input?.value ?? entry();
    setEntry(null);
    if (keep) {
      const v = parseScrubEntry(text, { ...range(), displayScale: scale() });
      if (v !== null) commit(v);
    }
    leaving = false;
  };

  return (
    <Show
      when={entry() === null}
      fallback={
        <input
          ref={input}
          class="scrub-input"
          spellcheck={false}
          aria-label={props.title}
          value={entry()}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Enter") {
              e.preventDefault();
              finishEntry(true);
              field?.focus();
            } else if (e.key === "Escape") {
              e.preventDefault();
              finishEntry(false);
              field?.focus();
            }
          }}
          onBlur={() => finishEntry(true)}
        />
      }
    >
      <div
        ref={field}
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
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={() => end(true)}
        onLostPointerCapture={() => end(false)}
        onKeyDown={onKeyDown}
      >
        {shown()}
      </div>
    </Show>
  );
}
