// The shared controls: buttons, segmented controls, switches, sliders, fields, key caps, sections
// with a shared search, menus, tooltips, notices, level meters and the camera bubble.
import { createSignal, createEffect, onMount, onCleanup, For, Show, createMemo } from "solid-js";
import { Portal } from "solid-js/web";
import { Icon } from "./icon.jsx";
import { sections } from "../settings.js";
import { translate, keyName, formatKeys } from "../i18n.js";
import { trapFocus } from "./focus-trap.js";

export function IconButton(props) {
  return (
    <button
      type="button"
      class={`ibtn${props.class ? ` ${props.class}` : ""}`}
      classList={{ on: !!props.active }}
      aria-label={props.tip}
      data-tip={props.tip}
      data-kbd={props.kbd}
      aria-pressed={props.active === undefined ? undefined : String(!!props.active)}
      disabled={props.disabled}
      onClick={(e) => props.onClick?.(e)}
    >
      <Icon name={props.icon} size={props.size ?? 16} />
    </button>
  );
}

export function Segmented(props) {
  const index = () => {
    const i = props.options.findIndex((o) => o.value === props.value);
    return i < 0 ? 0 : i;
  };
  return (
    <div
      class={`seg${props.class ? ` ${props.class}` : ""}`}
      classList={{ disabled: !!props.disabled, full: !!props.full }}
      role="group"
      style={{ "--n": props.options.length, "--i": index() }}
    >
      <span class="seg-thumb" aria-hidden="true" />
      <For each={props.options}>
        {(o) => (
          <button
            type="button"
            class="seg-btn"
            classList={{ on: o.value === props.value }}
            aria-pressed={String(o.value === props.value)}
            data-tip={o.tip}
            disabled={props.disabled}
            onClick={() => props.onChange?.(o.value)}
          >
            {o.label}
          </button>
        )}
      </For>
    </div>
  );
}

export function Switch(props) {
  return (
    <button
      type="button"
      class="switch"
      role="switch"
      aria-checked={String(!!props.checked)}
      aria-label={props.label}
      disabled={props.disabled}
      onClick={() => props.onChange?.(!props.checked)}
    >
      <span class="switch-knob" />
    </button>
  );
}

export function sliderPercent(value, min, max) {
  const span = max - min || 1;
  return ((value - min) / span) * 100;
}

export function Slider(props) {
  return (
    <div class="slider" classList={{ disabled: !!props.disabled }}>
      <input
        type="range"
        min={props.min}
        max={props.max}
        step={props.step ?? "any"}
        value={props.value}
        aria-label={props.label}
        disabled={props.disabled}
        style={{ "--pct": `${sliderPercent(props.value, props.min, props.max)}%` }}
        onInput={(e) => props.onInput?.(Number(e.currentTarget.value))}
        onChange={(e) => props.onCommit?.(Number(e.currentTarget.value))}
      />
      <Show when={props.format}>
        <span class="slider-value">{props.format(props.value)}</span>
      </Show>
    </div>
  );
}

export function Field(props) {
  return (
    <label class="field" classList={{ stack: !!props.stack }}>
      <span class="field-label" data-tip={props.hint}>
        {props.label}
      </span>
      {props.children}
    </label>
  );
}

export function KeyCaps(props) {
  const parts = () => String(props.keys ?? "").split("+").filter((p) => p !== "");
  return (
    <span class="kbd-row">
      <For each={parts()}>{(p) => <kbd class="kbd">{keyName(p)}</kbd>}</For>
    </span>
  );
}

// --- sections and their shared search ------------------------------------------------------------

const [searchText, setSearchTextSignal] = createSignal("");
export const sectionSearch = searchText;
export function setSectionSearch(text) {
  setSearchTextSignal(String(text ?? "").trim().toLowerCase());
}

export function sectionMatches(haystack, search) {
  const words = search.split(/\s+/).filter(Boolean);
  const text = haystack.toLowerCase();
  return words.every((w) => text.includes(w));
}

export function Section(props) {
  let body;
  const defaultOpen = () => props.defaultOpen ?? true;
  const matched = createMemo(() => {
    const search = searchText();
    if (!search) return null;
    const haystack = [props.title, ...(props.keywords ?? []), body?.textContent ?? ""].join(" ");
    return sectionMatches(haystack, search);
  });
  const open = () => (matched() === null ? sections.isOpen(props.id, defaultOpen()) : matched());
  return (
    <section class="sect" classList={{ open: open(), "sect-miss": matched() === false }} data-sect={props.id}>
      <div class="sect-head">
        <button type="button" class="sect-toggle" aria-expanded={String(open())} onClick={() => sections.toggle(props.id, defaultOpen())}>
          <Icon name="chevronRight" size={14} class="sect-chevron" />
          <Show when={props.icon}>
            <Icon name={props.icon} size={15} />
          </Show>
          <span>{props.title}</span>
        </button>
        {props.aside}
      </div>
      <div class="sect-body" ref={body}>
        {props.children}
      </div>
    </section>
  );
}

// --- menus -------------------------------------------------------------------------------------------

export const MENU_MARGIN = 8;

/** Where a laid-out menu of size w x h opened at (x, y) ends up inside a page of pageW x pageH. */
export function placeMenu({ x, y, w, h, pageW, pageH, align, flipAbove }) {
  let left = align === "end" ? x - w : x;
  let top = y;
  const overRight = left + w - (pageW - MENU_MARGIN);
  if (overRight > 0) left -= overRight;
  if (top + h > pageH - MENU_MARGIN) top = flipAbove !== undefined ? flipAbove - 6 - h : top - (h + 12);
  return { left, top };
}

export function Menu(props) {
  let el;
  // The left of the menu's box, or of its right edge for a menu aligned to it.
  const [pos, setPos] = createSignal({ left: props.x, top: props.y });
  const items = () => [...el.querySelectorAll(".menu-item:not([disabled])")];
  const close = (returnFocus) => props.onClose?.(returnFocus);

  onMount(() => {
    // offset sizes: the opening animation scales the box, layout size is what counts
    const placed = placeMenu({ x: props.x, y: props.y, w: el.offsetWidth, h: el.offsetHeight, pageW: innerWidth, pageH: innerHeight, align: props.align, flipAbove: props.flipAbove });
    // A menu aligned to its right edge is drawn shifted left by its width (the style sheet's `end`).
    setPos({ left: props.align === "end" ? placed.left + el.offsetWidth : placed.left, top: placed.top });
    items()[0]?.focus();
    const onKey = (e) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopImmediatePropagation();
        close(true);
      } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        e.stopImmediatePropagation();
        const list = items();
        if (!list.length) return;
        const i = list.indexOf(document.activeElement);
        const next = e.key === "ArrowDown" ? (i + 1) % list.length : (i - 1 + list.length) % list.length;
        list[next].focus();
      }
    };
    const onPress = (e) => {
      if (el.contains(e.target) || props.keepOpenOn?.contains(e.target)) return;
      close(false);
    };
    const onGone = () => close(false);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("pointerdown", onPress, true);
    window.addEventListener("resize", onGone);
    window.addEventListener("blur", onGone);
    onCleanup(() => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("pointerdown", onPress, true);
      window.removeEventListener("resize", onGone);
      window.removeEventListener("blur", onGone);
    });
  });

  return (
    <Portal>
      <div
        ref={el}
        class="menu"
        classList={{ end: props.align === "end" }}
        role="menu"
        style={{ left: `${pos().left}px`, top: `${pos().top}px` }}
        onContextMenu={(e) => e.preventDefault()}
      >
        <For each={props.entries}>
          {(entry) =>
            entry === "separator" || entry?.separator ? (
              <div class="menu-sep" role="separator" />
            ) : entry.heading !== undefined ? (
              <div class="menu-heading">{entry.heading}</div>
            ) : (
              <button
                type="button"
                class="menu-item"
                classList={{ danger: !!entry.danger }}
                role={entry.checked === undefined ? "menuitem" : "menuitemcheckbox"}
                aria-checked={entry.checked === undefined ? undefined : String(!!entry.checked)}
                disabled={entry.disabled}
                onClick={() => {
                  close(false);
                  entry.onSelect?.();
                }}
              >
                <span class="menu-icon">
                  {entry.checked !== undefined ? <Show when={entry.checked}>{<Icon name="check" size={14} />}</Show> : entry.icon ? <Icon name={entry.icon} size={15} /> : null}
                </span>
                <span class="menu-label">{entry.label}</span>
                <Show when={entry.kbd}>
                  <span class="menu-kbd">{formatKeys(entry.kbd)}</span>
                </Show>
              </button>
            )
          }
        </For>
      </div>
    </Portal>
  );
}

export function DropDown(props) {
  let trigger;
  const [at, setAt] = createSignal(null);
  const toggle = () => {
    if (at()) return setAt(null);
    const r = trigger.getBoundingClientRect();
    setAt({ x: props.align === "end" ? r.right : r.left, y: r.bottom + 6, flipAbove: r.top });
  };
  const ref = (el) => (trigger = el);
  return (
    <span class={`dropdown${props.class ? ` ${props.class}` : ""}`}>
      {props.trigger({ open: () => !!at(), toggle, ref })}
      <Show when={at()}>
        <Menu
          entries={props.entries}
          x={at().x}
          y={at().y}
          align={props.align}
          flipAbove={at().flipAbove}
          keepOpenOn={trigger}
          onClose={(returnFocus) => {
            setAt(null);
            if (returnFocus) trigger?.focus();
          }}
        />
      </Show>
    </span>
  );
}

const [contextMenu, setContextMenu] = createSignal(null);

/** Opens the page's context menu at the pointer for a right-click event. */
export function openContextMenu(event, entries) {
  event.preventDefault();
  event.stopPropagation();
  setContextMenu(null);
  const { clientX: x, clientY: y } = event;
  setTimeout(() => setContextMenu({ x, y, entries }), 0);
}

export function ContextMenuLayer() {
  return (
    <Show when={contextMenu()} keyed>
      {(m) => <Menu entries={m.entries} x={m.x} y={m.y} onClose={() => setContextMenu(null)} />}
    </Show>
  );
}

// --- tooltip -----------------------------------------------------------------------------------------

export const TOOLTIP_DELAY_MS = 420;
export const TOOLTIP_EDGE = 90;

export function TooltipLayer() {
  const [tip, setTip] = createSignal(null);
  let timer;
  let target;
  const cancel = () => {
    clearTimeout(timer);
    target = null;
    setTip(null);
  };
  onMount(() => {
    const onOver = (e) => {
      const el = e.target instanceof Element ? e.target.closest("[data-tip]") : null;
      if (el === target) return;
      cancel();
      if (!el || !el.getAttribute("data-tip")) return;
      target = el;
      timer = setTimeout(() => {
        if (target !== el || !el.isConnected) return;
        const r = el.getBoundingClientRect();
        const x = Math.min(Math.max(r.left + r.width / 2, TOOLTIP_EDGE), innerWidth - TOOLTIP_EDGE);
        const below = r.top < 64;
        setTip({ text: el.getAttribute("data-tip"), kbd: el.getAttribute("data-kbd"), x, y: below ? r.bottom + 8 : r.top - 8, below });
      }, TOOLTIP_DELAY_MS);
    };
    const onOut = (e) => {
      if (target && !(e.relatedTarget instanceof Node && target.contains(e.relatedTarget))) cancel();
    };
    window.addEventListener("pointerover", onOver);
    window.addEventListener("pointerout", onOut);
    window.addEventListener("pointerdown", cancel, true);
    window.addEventListener("keydown", cancel, true);
    window.addEventListener("blur", cancel);
    onCleanup(() => {
      clearTimeout(timer);
      window.removeEventListener("pointerover", onOver);
      window.removeEventListener("pointerout", onOut);
      window.removeEventListener("pointerdown", cancel, true);
      window.removeEventListener("keydown", cancel, true);
      window.removeEventListener("blur", cancel);
    });
  });
  return (
    <Show when={tip()}>
      <div class="tooltip" classList={{ below: tip().below }} role="tooltip" style={{ left: `${tip().x}px`, top: `${tip().y}px` }}>
        {tip().text}
        <Show when={tip().kbd}>
          <span class="tooltip-kbd">{formatKeys(tip().kbd)}</span>
        </Show>
      </div>
    </Show>
  );
}

// --- notices -----------------------------------------------------------------------------------------

export const NOTICE_DEFAULT_MS = 3800;
export const NOTICE_ERROR_EXTRA_MS = 2200;
export const NOTICE_RESUME_MS = 2000;
export const NOTICE_LIMIT = 4;

const [notices, setNotices] = createSignal([]);
const noticeTimers = new Map();
let nextNoticeId = 1;

export function dismissNotice(id) {
  clearTimeout(noticeTimers.get(id));
  noticeTimers.delete(id);
  setNotices((list) => list.filter((n) => n.id !== id));
}

function armNotice(id, ms) {
  clearTimeout(noticeTimers.get(id));
  noticeTimers.set(id, setTimeout(() => dismissNotice(id), ms));
}

/** Raises a notice; returns its id. */
export function notify(text, kind = "info", duration = NOTICE_DEFAULT_MS, action) {
  const id = nextNoticeId++;
  const notice = { id, kind, text: String(text), action };
  setNotices((list) => {
    const kept = [...list, notice];
    for (const gone of kept.slice(0, Math.max(0, kept.length - NOTICE_LIMIT))) {
      clearTimeout(noticeTimers.get(gone.id));
      noticeTimers.delete(gone.id);
    }
    return kept.slice(-NOTICE_LIMIT);
  });
  armNotice(id, duration + (kind === "error" ? NOTICE_ERROR_EXTRA_MS : 0));
  return id;
}

export const currentNotices = notices;

const NOTICE_ICONS = { success: "check", error: "warning", info: "info" };

export function NoticeLayer() {
  return (
    <div class="toasts" role="status" aria-live="polite">
      <For each={notices()}>
        {(n) => (
          <div
            class={`toast ${n.kind}`}
            data-notice={n.id}
            onPointerEnter={() => clearTimeout(noticeTimers.get(n.id))}
            onPointerLeave={() => armNotice(n.id, NOTICE_RESUME_MS)}
          >
            <span class="toast-icon">
              <Icon name={NOTICE_ICONS[n.kind] ?? "info"} size={14} />
            </span>
            <span class="toast-text">{n.text}</span>
            <Show when={n.action}>
              <button
                type="button"
                class="toast-action"
                onClick={() => {
                  n.action.run();
                  dismissNotice(n.id);
                }}
              >
                {n.action.label}
              </button>
            </Show>
            <button type="button" class="ibtn sm toast-close" aria-label={translate("common.dismissNotification")} onClick={() => dismissNotice(n.id)}>
              <Icon name="close" size={14} />
            </button>
          </div>
        )}
      </For>
    </div>
  );
}

// --- meters, camera bubble, modal ------------------------------------------------------------------

export function meterWidth(level) {
  return Math.round(Math.min(1, Math.sqrt(Math.max(0, Number(level) || 0))) * 100);
}

export function LevelMeter(props) {
  return (
    <div class={`meter${props.class ? ` ${props.class}` : ""}`} classList={{ hot: props.level > 0.5, clip: props.level > 0.95 }}>
      <div class="meter-fill" style={{ width: `${meterWidth(props.level)}%` }} />
    </div>
  );
}

export function CameraBubble(props) {
  return (
    <div class="cam-bubble" classList={{ empty: !props.src, starting: !!props.starting }} aria-hidden="true" style={props.style}>
      <Show when={props.src} fallback={<Icon name={props.starting ? "camera" : "cameraOff"} size={22} />}>
        <img src={props.src} draggable={false} alt="" />
      </Show>
    </div>
  );
}

/** A dialog with the modal focus trap; `onClose` runs on Escape. */
export function Modal(props) {
  let el;
  onMount(() => {
    const release = trapFocus(el, { label: props.label, onClose: () => props.onClose?.() });
    onCleanup(release);
  });
  return (
    <div class="modal-backdrop">
      <div ref={el} class={`dialog${props.class ? ` ${props.class}` : ""}`}>
        {props.children}
      </div>
    </div>
  );
}
