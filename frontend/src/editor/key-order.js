// Keys and pointer presses in the order the user made them. The web view hands pointer events and
// keys to the page through separate queues, so while the page is busy one can overtake the other:
// a key typed into a field before a click arrives after the click has moved the focus away, and a
// key typed right after a click on a field arrives before the click. The events' times tell the
// true order, and each key goes where the focus was when it was typed. Keys typed into a field
// that the page rebuilt, removed or left on its own before it got them stay the field's too.

// Event times of keys and of pointer presses come from different sources, which may differ by a
// millisecond of rounding.
const STAMP_SLACK_MS = 2;
// A key this much older than its arrival may have overtaken a press...
const LAG_MS = 15;
// ...and waits this long for it.
const HOLD_MS = 80;

const BUTTONS = "button, [role='button'], a[href], summary";

/** Whether a key left behind a press could be a shortcut to hold back: a character, or a delete. */
function holdable(e) {
  if (e.ctrlKey || e.metaKey || e.altKey) return false;
  if (e.key === "Backspace" || e.key === "Delete") return true;
  if (e.key.length !== 1) return false;
  // Space on a button presses it.
  return !(e.key === " " && e.target instanceof Element && e.target.closest(BUTTONS));
}

/** What is kept of a held key: enough to act on it later. */
function copyOf(e) {
  return {
    key: e.key, code: e.code, shiftKey: e.shiftKey, ctrlKey: false, altKey: false, metaKey: false,
    timeStamp: e.timeStamp, target: e.target, defaultPrevented: false,
    preventDefault() {}, stopPropagation() {}, stopImmediatePropagation() {},
  };
}

/** Types one held key into a text field, as the field would have taken it. */
export function typeInto(field, k) {
  if (!field.matches("input, textarea") || typeof field.setRangeText !== "function") {
    field.dispatchEvent(new KeyboardEvent("keydown", { key: k.key, code: k.code, shiftKey: k.shiftKey, bubbles: true, cancelable: true }));
    return;
  }
  let start;
  let end;
  try {
    start = field.selectionStart ?? field.value.length;
    end = field.selectionEnd ?? start;
  } catch {
    return;
  }
  let text = k.key;
  let inputType = "insertText";
  if (k.key === "Backspace" || k.key === "Delete") {
    text = "";
    inputType = k.key === "Backspace" ? "deleteContentBackward" : "deleteContentForward";
    if (start === end) {
      if (k.key === "Backspace") start = Math.max(0, start - 1);
      else end = Math.min(field.value.length, end + 1);
    }
  }
  field.setRangeText(text, start, end, "end");
  field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType, data: text || null }));
}

/**
 * `typingField(el)` answers the field under el that takes typed keys or null; `mayHold()` tells
 * whether editor shortcuts could act now; `typeAhead(k)` takes a key for a text about to open;
 * `shortcut(k)` lets the editor act on a key. `queuesApart` says whether the web view hands keys and
 * pointer events over apart (the desktop's does; a browser keeps them in one queue, so nothing
 * there ever waits).
 */
export function createKeyOrder({ typingField, mayHold, typeAhead, shortcut, queuesApart = true }) {
  let pressedAt = -Infinity;
  let held = [];
  let timer = null;

  const release = () => {
    clearTimeout(timer);
    timer = null;
    const keys = held;
    held = [];
    for (const k of keys) {
      // Typed after a press the page saw only later: it belongs to where that press put the focus.
      if (k.afterPress) {
        if (typeAhead(k)) continue;
        const field = typingField(document.activeElement);
        if (field) {
          typeInto(field, k);
          continue;
        }
      }
      shortcut(k);
    }
  };

  return {
    onPress(e) {
      pressedAt = Math.max(pressedAt, e.timeStamp);
      for (const k of held) if (k.timeStamp >= e.timeStamp - STAMP_SLACK_MS) k.afterPress = true;
    },
    /** Tells whether a key arrived after a later press: it was typed where the focus no longer is. */
    outOfTurn: (e) => e.timeStamp < pressedAt - STAMP_SLACK_MS,
    /** Takes a key that may have overtaken a press (answers true: the page must not act on it now). */
    hold(e) {
      const lagging = performance.now() - e.timeStamp > LAG_MS;
      if (!queuesApart || !holdable(e) || typingField(e.target) !== null || !(held.length || lagging) || !mayHold()) {
        if (held.length) release();
        return false;
      }
      e.preventDefault();
      e.stopImmediatePropagation();
      held.push(copyOf(e));
      timer ??= setTimeout(release, HOLD_MS);
      return true;
    },
    release,
  };
}

// A key typed this soon after the field went (or after the key before it) still belonged to it.
const LOST_FIELD_MS = 1000;

/**
 * Follows the field that has the focus, for keys typed into it that the page gets only after the
 * view has rebuilt or removed it, or moved the focus away on its own. Such keys go back into the
 * field while it is on the page, and act nowhere once it has gone. A press or a key that leaves a
 * field (Enter, Escape, Tab) is the user's own move; a pause in typing ends the watch too.
 * `typingField(el)` answers the field under el that takes typed keys or null.
 */
export function createFieldWatch({ typingField }) {
  let field = null;
  let lostAt = null;
  let leaving = null;
  let lastKeyAt = -Infinity;
  const observer = typeof MutationObserver === "function" ? new MutationObserver(() => field && !field.isConnected && gone()) : null;

  const stop = () => {
    field = null;
    lostAt = null;
    observer?.disconnect();
  };
  function gone() {
    observer?.disconnect();
    if (leaving === field) stop();
    else lostAt ??= performance.now();
  }
  const follow = (el) => {
    field = el;
    lostAt = null;
    observer?.disconnect();
    observer?.observe(document.documentElement, { childList: true, subtree: true });
  };

  return {
    onPress(e) {
      // A press in the field keeps it; anywhere else the user has moved on.
      if (!(lostAt === null && field && e.target instanceof Node && field.contains(e.target))) stop();
    },
    onFocusIn(e) {
      const el = typingField(e.target);
      if (el) follow(el);
    },
    onFocusOut(e) {
      if (!field || lostAt !== null || !(e.target instanceof Node) || !field.contains(e.target)) return;
      if (e.relatedTarget instanceof Node && field.contains(e.relatedTarget)) return;
      gone();
    },
    /**
     * Sees every key first; answers the field the key was typed into when the page has since
     * taken that field from under it (the field may have left the page), else null.
     */
    lostFieldOf(e) {
      const before = lastKeyAt;
      lastKeyAt = Math.max(lastKeyAt, e.timeStamp);
      const typed = typingField(e.target);
      if (typed) {
        // Enter, Escape and Tab may take the focus out of the field: that move is the user's.
        leaving = e.key === "Enter" || e.key === "Escape" || e.key === "Tab" ? typed : null;
        if (leaving) setTimeout(() => leaving === typed && (leaving = null));
        return null;
      }
      if (!field) return null;
      if (lostAt === null && !field.isConnected) gone();
      if (lostAt === null) return null;
      if (e.timeStamp - Math.max(lostAt, before) >= LOST_FIELD_MS || e.key === "Tab") {
        stop();
        return null;
      }
      const lost = field;
      if (e.key === "Escape") stop();
      return lost;
    },
  };
}
