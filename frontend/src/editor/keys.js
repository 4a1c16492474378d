// The page-wide input handlers of the editor: global keys (capture phase), editor keys (bubble
// phase, what no element consumed), the context-menu guard and the wheel guard. Keys are matched by
// their physical code, except "?", Escape, Enter, Delete, Backspace, F2, Home, End and the arrows.
//
// Adds: installGlobalHandlers, keyOutOfTurn, onContextMenu, onGlobalKey, onKey, onWheelGuard.
// Uses: controller.js doRedo, doUndo; project.js onOpenProject, onSaveProject; playback.js scrub, tEnd,
//   tStart, togglePlay; annotations.js copySelected; stage/editing.js typeAhead; and the controller's
//   state.
import { createEffect, on } from "solid-js";
import { layoutFlags, toolForCode, simulated } from "../shared/index.js";
import { createKeyOrder, createFieldWatch, typeInto } from "./key-order.js";

const STEP_FRAME = 1 / 30;

/** A key press counts as in a field when its target is inside an input or a text area. */
export function inField(target) {
  return target instanceof Element && !!target.closest("input, textarea");
}

// Where typed keys belong to the element: text and number fields, lists and editable text.
const TYPING = "input, textarea, select, [contenteditable]:not([contenteditable='false']), [role='spinbutton'], [role='textbox'], [role='searchbox'], [role='combobox']";

/** The element under target that takes typed keys, or null. */
export function typingField(target) {
  return target instanceof Element ? target.closest(TYPING) : null;
}

function editable(target) {
  return target instanceof Element && !!target.closest("input, textarea, [contenteditable]:not([contenteditable='false'])");
}

// The web view's own shortcuts (reload, find, print, zoom, developer tools, history) never act.
const GUARDED_CTRL_CODES = new Set(["KeyJ", "KeyF", "KeyG", "KeyH", "KeyL", "KeyK", "KeyT", "KeyN", "KeyP", "KeyU", "KeyD", "KeyW", "Equal", "Minus", "Digit0"]);

function guarded(e, field) {
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl && !e.shiftKey && !e.altKey && GUARDED_CTRL_CODES.has(e.code)) return true;
  if (ctrl && !e.shiftKey && e.code === "KeyR") return true;
  if (ctrl && e.shiftKey && !field && ["KeyI", "KeyJ", "KeyC"].includes(e.code)) return true;
  if (e.altKey && !field && (e.key === "ArrowLeft" || e.key === "ArrowRight")) return true;
  return ["F3", "F5", "F7", "F11"].includes(e.key);
}

/** Calls c[name](...args) when the member exists; tells whether it did. */
function act(c, name, ...args) {
  if (typeof c[name] !== "function") return false;
  c[name](...args);
  return true;
}

const keptClamp = (c, t) => Math.min(c.tEnd(), Math.max(c.tStart(), t));
const annotationSelected = (c) => c.selected() !== null;

// The editor keys; the first matching row acts. Answers whether one did.
function editorKey(c, e) {
  const ctrl = e.ctrlKey || e.metaKey;
  const bare = !ctrl && !e.altKey && !e.shiftKey;
  const letters = !ctrl && !e.altKey && !e.metaKey;
  const take = c.hasClip();
  const notEditing = take && c.editingText() === null;
  const del = e.key === "Delete" || e.key === "Backspace";

  if (ctrl && e.shiftKey && e.code === "KeyR") return c.recordPhase() === "idle" && act(c, "startRecord");
  if (del && c.selZoom() !== null) return act(c, "deleteSelectedZoom");
  if (del && c.selSpeed() !== null) return act(c, "deleteSelectedSpeed");
  if (del && c.selCut() !== null) return act(c, "deleteSelectedCut");
  if ((e.key === "Enter" || e.key === "F2") && c.selected()?.kind === "text" && c.selExtra().size === 0 && c.editingText() === null) {
    return act(c, "beginTextEdit", c.selected().id);
  }
  if (del && c.selCaption() !== null) return act(c, "deleteSelectedCaption");
  if (del && annotationSelected(c)) return act(c, "deleteSelection");
  if (e.key === "Escape" && (c.selected() !== null || c.selZoom() !== null || c.selSpeed() !== null || c.selCut() !== null || c.selCaption() !== null || c.tool() !== "select")) {
    c.setTool("select");
    c.setSelected(null);
    c.setSelZoom(null);
    c.setSelSpeed(null);
    c.setSelCut(null);
    c.setSelCaption(null);
    return true;
  }
  if (e.code === "Space" && take) return act(c, "togglePlay");
  if ((e.key === "ArrowLeft" || e.key === "ArrowRight") && !ctrl && take) {
    const sign = e.key === "ArrowLeft" ? -1 : 1;
    if (annotationSelected(c) && !c.playing() && act(c, "nudgeSelected", sign * (e.shiftKey ? 0.02 : 0.005), 0)) return true;
    c.scrub(keptClamp(c, c.playhead() + sign * (e.shiftKey ? 1 : 0.05)));
    return true;
  }
  if ((e.key === "ArrowUp" || e.key === "ArrowDown") && !ctrl && take && annotationSelected(c) && !c.playing()) {
    return act(c, "nudgeSelected", 0, (e.key === "ArrowUp" ? -1 : 1) * (e.shiftKey ? 0.02 : 0.005));
  }
  if ((e.code === "Comma" || e.code === "Period") && !ctrl && !e.altKey && take) {
    if (c.playing()) c.togglePlay();
    const step = (e.shiftKey ? 10 : 1) * STEP_FRAME * (e.code === "Comma" ? -1 : 1);
    c.scrub(keptClamp(c, c.playhead() + step));
    return true;
  }
  if ((e.key === "Home" || e.key === "End") && take) {
    c.scrub(e.key === "Home" ? c.tStart() : c.tEnd());
    return true;
  }
  if (!letters || !notEditing) return false;
  if (e.code === "KeyG") {
    layoutFlags.guides.set(!layoutFlags.guides());
    return true;
  }
  if (e.code === "KeyI") return act(c, "commitTrim", e.shiftKey ? 0 : c.playhead(), c.tEnd());
  if (e.code === "KeyO") return act(c, "commitTrim", c.tStart(), e.shiftKey ? c.duration() : c.playhead());
  if (!bare) return false;
  if (e.code === "KeyX") return act(c, "addSpeedAtPlayhead");
  if (e.code === "KeyC") return act(c, "addCutAtPlayhead");
  if (e.code === "KeyR") return act(c, "beginCropEdit");
  const tool = toolForCode(e.code);
  if (tool) {
    c.pickTool(tool);
    return true;
  }
  return false;
}

/** The workspace's Ctrl shortcuts: undo and redo, save, open, export, and the selection's duplicate, copy, paste and reorder. */
function workspaceShortcut(c, e, { ctrl, plain, field }) {
  const takeAndSelection = () => c.hasClip() && c.selected() !== null;
  if (ctrl && !e.altKey && e.code === "KeyZ" && !field) {
    e.preventDefault();
    if (e.shiftKey) c.doRedo();
    else c.doUndo();
  } else if (plain && e.code === "KeyY" && !field) {
    e.preventDefault();
    c.doRedo();
  } else if (plain && e.code === "KeyS") {
    e.preventDefault();
    if (c.hasClip()) c.onSaveProject();
  } else if (plain && e.code === "KeyO") {
    e.preventDefault();
    c.onOpenProject();
  } else if (plain && e.code === "KeyE") {
    e.preventDefault();
    if (c.hasClip()) c.setShowExport(true);
  } else if (plain && e.code === "KeyD" && !field) {
    e.preventDefault();
    if (takeAndSelection()) act(c, "duplicateSelected");
  } else if (plain && e.code === "KeyC" && !field && takeAndSelection()) {
    const copied = c.copySelected?.();
    if (copied) e.preventDefault();
  } else if (plain && e.code === "KeyV" && !field && c.hasClip() && c.clipboard().length > 0) {
    if (act(c, "pasteClipboard")) e.preventDefault();
  } else if (ctrl && !e.altKey && (e.code === "BracketRight" || e.code === "BracketLeft") && !field && takeAndSelection()) {
    const dir = e.code === "BracketRight" ? (e.shiftKey ? "front" : "forward") : e.shiftKey ? "back" : "backward";
    if (act(c, "reorderSelected", dir)) e.preventDefault();
  }
}

export function installKeys(c) {
  // The recording overlay covers the take: nothing may edit it from the keyboard meanwhile.
  const blocked = () => c.isModal() || c.recordPhase() === "active";

  // Keys in the order they were typed against pointer presses, and the field they were typed into
  // (key-order.js).
  const order = createKeyOrder({
    typingField,
    mayHold: () => c.hasClip() && !blocked(),
    typeAhead: (k) => c.typeAhead?.(k) ?? false,
    shortcut: (k) => c.onKey(k),
    queuesApart: !simulated,
  });
  const watch = createFieldWatch({ typingField });

  // Keys pressed while the window was not the editor (the region selector or the stop bar) act
  // nowhere once it is again: those that come late, and a key held across. A held key's repeats act
  // only with the modifiers it went down with: the web view reports a repeat as a fresh press once the
  // modifiers are let go, and the held letter of the stop shortcut made a speed region.
  let editorSince = -Infinity;
  // Each key held now, with the modifiers it went down with.
  const down = new Map();
  let heldAcross = new Set();
  createEffect(
    on(
      () => c.recordPhase() === "idle",
      (idle) => {
        if (!idle) return;
        editorSince = performance.now();
        heldAcross = new Set(down.keys());
      },
      { defer: true },
    ),
  );
  const modifiers = (e) => `${e.ctrlKey}${e.shiftKey}${e.altKey}${e.metaKey}`;
  const repeatWithOthers = (e) => down.has(e.code) && down.get(e.code) !== modifiers(e);
  // Only the keyboard's own keys count (those a page makes have no key-up and keep the page's time).
  const notForTheEditor = (e) => e.isTrusted === true && (e.timeStamp < editorSince || heldAcross.has(e.code) || repeatWithOthers(e));
  const trackDown = (e) => {
    if (e.type !== "blur" && e.isTrusted !== true) return;
    if (e.type === "keydown") {
      if (!down.has(e.code)) down.set(e.code, modifiers(e));
    } else if (e.type === "keyup") {
      down.delete(e.code);
      heldAcross.delete(e.code);
    } else {
      down.clear();
      heldAcross.clear();
    }
  };
  c.keyOutOfTurn = (e) => notForTheEditor(e) || order.outOfTurn(e);
  const onPress = (e) => {
    order.onPress(e);
    watch.onPress(e);
  };
  /** A key typed into a field the page has taken from under it: back into the field, or nowhere. */
  const intoLostField = (e, field) => {
    e.preventDefault();
    e.stopImmediatePropagation();
    order.release();
    const text = e.key.length === 1 || e.key === "Backspace" || e.key === "Delete";
    if (text && field.isConnected && field.matches("input, textarea")) typeInto(field, e);
  };
  let lostWith = null;

  c.onGlobalKey = (e) => {
    // Typed before a press that has moved the focus since: it acts nowhere.
    if (c.keyOutOfTurn(e)) {
      e.preventDefault();
      e.stopImmediatePropagation();
      return;
    }
    // A text being placed on the stage opens on the release: keys typed meanwhile go into it.
    if (c.typeAhead?.(e)) return;
    const lost = watch.lostFieldOf(e);
    const ctrl = e.ctrlKey || e.metaKey;
    if (lost && !ctrl && !e.altKey) {
      intoLostField(e, lost);
      return;
    }
    // With Ctrl or Alt it acts as it would in the field: Ctrl+S saves, Ctrl+Z undoes nothing.
    lostWith = lost ? e : null;
    if (order.hold(e)) return;
    const field = inField(e.target) || lost !== null;
    const plain = ctrl && !e.shiftKey && !e.altKey;
    if (!blocked()) workspaceShortcut(c, e, { ctrl, plain, field });
    if (guarded(e, field)) {
      e.preventDefault();
      e.stopPropagation();
      // Ctrl+F finds in the inspector's settings instead of the page.
      const search = plain && e.code === "KeyF" && !blocked() ? document.querySelector(".inspector .clip-search-input") : null;
      if (search) {
        search.focus();
        search.select();
      }
    }
  };

  c.onKey = (e) => {
    if (e.defaultPrevented || typingField(e.target) !== null || e === lostWith) return;
    if (e.key === "?") {
      if (!c.showExport() && !c.showWelcome() && !c.showPalette()) {
        e.preventDefault();
        c.setShowShortcuts((open) => !open);
      }
      return;
    }
    if (blocked()) return;
    if (c.cropEdit()) {
      if (e.key === "Enter" || e.key === "Escape") {
        e.preventDefault();
        act(c, "finishCropEdit", e.key === "Enter");
      }
      return;
    }
    if (editorKey(c, e)) e.preventDefault();
  };

  c.onContextMenu = (e) => {
    if (!editable(e.target)) e.preventDefault();
  };
  c.onWheelGuard = (e) => {
    if (e.ctrlKey) e.preventDefault();
  };

  c.installGlobalHandlers = () => {
    document.addEventListener("contextmenu", c.onContextMenu);
    window.addEventListener("pointerdown", onPress, true);
    window.addEventListener("focusin", watch.onFocusIn, true);
    window.addEventListener("focusout", watch.onFocusOut, true);
    window.addEventListener("keydown", trackDown, true);
    window.addEventListener("keyup", trackDown, true);
    window.addEventListener("blur", trackDown);
    window.addEventListener("keydown", c.onGlobalKey, true);
    window.addEventListener("wheel", c.onWheelGuard, { passive: false });
    window.addEventListener("keydown", c.onKey);
    c.onDispose(() => {
      document.removeEventListener("contextmenu", c.onContextMenu);
      window.removeEventListener("pointerdown", onPress, true);
      window.removeEventListener("focusin", watch.onFocusIn, true);
      window.removeEventListener("focusout", watch.onFocusOut, true);
      window.removeEventListener("keydown", trackDown, true);
      window.removeEventListener("keyup", trackDown, true);
      window.removeEventListener("blur", trackDown);
      window.removeEventListener("keydown", c.onGlobalKey, true);
      window.removeEventListener("wheel", c.onWheelGuard, { passive: false });
      window.removeEventListener("keydown", c.onKey);
    });
  };
}
