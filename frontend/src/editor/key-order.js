// Keys and pointer presses in the order the user made them. The web view hands pointer events and
// keys to the page through separate queues, so while the page is busy one can overtake the other:
// a key typed into a field before a click arrives after the click has moved the focus away, and a
// key typed right after a click on a field arrives before the click. The events' times tell the
// true order, and each key goes where the focus was when it was typed.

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
function typeInto(field, k) {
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
