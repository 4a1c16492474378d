// The page-wide input handlers of the editor: global keys (capture phase), editor keys (bubble
// phase, what no element consumed), the context-menu guard and the wheel guard. Keys are matched by
// their physical code, except "?", Escape, Enter, Delete, Backspace, F2, Home, End and the arrows.
//
// Members: installGlobalHandlers, keyOutOfTurn, onContextMenu, onGlobalKey, onKey, onWheelGuard.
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

const keptClamp = ({ playback }, t) => Math.min(playback.tEnd(), Math.max(playback.tStart(), t));
const annotationSelected = ({ selection }) => selection.selected() !== null;

// The editor keys; the first matching row acts. Answers whether one did.
function editorKey(deps, e) {
  const { annotations, clip, crop, playback, recording, selection, stage } = deps;
  const ctrl = e.ctrlKey || e.metaKey;
  const bare = !ctrl && !e.altKey && !e.shiftKey;
  const letters = !ctrl && !e.altKey && !e.metaKey;
  const take = playback.hasClip();
  const notEditing = take && selection.editingText() === null;
  const del = e.key === "Delete" || e.key === "Backspace";

  if (ctrl && e.shiftKey && e.code === "KeyR") return recording.recordPhase() === "idle" && act(recording, "startRecord");
  if (del && selection.selZoom() !== null) return act(clip, "deleteSelectedZoom");
  if (del && selection.selSpeed() !== null) return act(clip, "deleteSelectedSpeed");
  if (del && selection.selCut() !== null) return act(clip, "deleteSelectedCut");
  if ((e.key === "Enter" || e.key === "F2") && selection.selected()?.kind === "text" && selection.selExtra().size === 0 && selection.editingText() === null) {
    return act(stage, "beginTextEdit", selection.selected().id);
  }
  if (del && selection.selCaption() !== null) return act(annotations, "deleteSelectedCaption");
  if (del && annotationSelected(deps)) return act(annotations, "deleteSelection");
  if (e.key === "Escape" && (selection.selected() !== null || selection.selZoom() !== null || selection.selSpeed() !== null || selection.selCut() !== null || selection.selCaption() !== null || selection.tool() !== "select")) {
    selection.setTool("select");
    selection.setSelected(null);
    selection.setSelZoom(null);
    selection.setSelSpeed(null);
    selection.setSelCut(null);
    selection.setSelCaption(null);
    return true;
  }
  if (e.code === "Space" && take) return act(playback, "togglePlay");
  if ((e.key === "ArrowLeft" || e.key === "ArrowRight") && !ctrl && take) {
    const sign = e.key === "ArrowLeft" ? -1 : 1;
    if (annotationSelected(deps) && !playback.playing() && act(stage, "nudgeSelected", sign * (e.shiftKey ? 0.02 : 0.005), 0)) return true;
    playback.scrub(keptClamp(deps, playback.playhead() + sign * (e.shiftKey ? 1 : 0.05)));
    return true;
  }
  if ((e.key === "ArrowUp" || e.key === "ArrowDown") && !ctrl && take && annotationSelected(deps) && !playback.playing()) {
    return act(stage, "nudgeSelected", 0, (e.key === "ArrowUp" ? -1 : 1) * (e.shiftKey ? 0.02 : 0.005));
  }
  if ((e.code === "Comma" || e.code === "Period") && !ctrl && !e.altKey && take) {
    if (playback.playing()) playback.togglePlay();
    const step = (e.shiftKey ? 10 : 1) * STEP_FRAME * (e.code === "Comma" ? -1 : 1);
    playback.scrub(keptClamp(deps, playback.playhead() + step));
    return true;
  }
  if ((e.key === "Home" || e.key === "End") && take) {
    playback.scrub(e.key === "Home" ? playback.tStart() : playback.tEnd());
    return true;
  }
  if (!letters || !notEditing) return false;
  if (e.code === "KeyG") {
    layoutFlags.guides.set(!layoutFlags.guides());
    return true;
  }
  if (e.code === "KeyI") return act(clip, "commitTrim", e.shiftKey ? 0 : playback.playhead(), playback.tEnd());
  if (e.code === "KeyO") return act(clip, "commitTrim", playback.tStart(), e.shiftKey ? playback.duration() : playback.playhead());
  if (!bare) return false;
  if (e.code === "KeyX") return act(clip, "addSpeedAtPlayhead");
  if (e.code === "KeyC") return act(clip, "addCutAtPlayhead");
  if (e.code === "KeyR") return act(crop, "beginCropEdit");
  const tool = toolForCode(e.code);
  if (tool) {
    selection.pickTool(tool);
    return true;
  }
  return false;
}

/** The workspace's Ctrl shortcuts: undo and redo, save, open, export, and the selection's duplicate, copy, paste and reorder. */
function workspaceShortcut({ annotations, panels, playback, project, selection, take }, e, { ctrl, plain, field }) {
  const takeAndSelection = () => playback.hasClip() && selection.selected() !== null;
  if (ctrl && !e.altKey && e.code === "KeyZ" && !field) {
    e.preventDefault();
    if (e.shiftKey) take.doRedo();
    else take.doUndo();
  } else if (plain && e.code === "KeyY" && !field) {
    e.preventDefault();
    take.doRedo();
  } else if (plain && e.code === "KeyS") {
    e.preventDefault();
    if (playback.hasClip()) project.onSaveProject();
  } else if (plain && e.code === "KeyO") {
    e.preventDefault();
    project.onOpenProject();
  } else if (plain && e.code === "KeyE") {
    e.preventDefault();
    if (playback.hasClip()) panels.setShowExport(true);
  } else if (plain && e.code === "KeyD" && !field) {
    e.preventDefault();
    if (takeAndSelection()) act(annotations, "duplicateSelected");
  } else if (plain && e.code === "KeyC" && !field && takeAndSelection()) {
    const copied = annotations.copySelected?.();
    if (copied) e.preventDefault();
  } else if (plain && e.code === "KeyV" && !field && playback.hasClip() && selection.clipboard().length > 0) {
    if (act(annotations, "pasteClipboard")) e.preventDefault();
  } else if (ctrl && !e.altKey && (e.code === "BracketRight" || e.code === "BracketLeft") && !field && takeAndSelection()) {
    const dir = e.code === "BracketRight" ? (e.shiftKey ? "front" : "forward") : e.shiftKey ? "back" : "backward";
    if (act(annotations, "reorderSelected", dir)) e.preventDefault();
  }
}

/**
 * Keys pressed while the window was not the editor (the region selector or the stop bar) act
 * nowhere once it is again: those that come late, and a key held across. A held key's repeats act
 * only with the modifiers it went down with: the web view reports a repeat as a fresh press once the
 * modifiers are let go, and the held letter of the stop shortcut made a speed region.
 */
function heldKeys(recording) {
  let editorSince = -Infinity;
  // Each key held now, with the modifiers it went down with.
  const down = new Map();
  let heldAcross = new Set();
  createEffect(
    on(
      () => recording.recordPhase() === "idle",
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
  return {
    // Only the keyboard's own keys count (those a page makes have no key-up and keep the page's time).
    notForTheEditor: (e) => e.isTrusted === true && (e.timeStamp < editorSince || heldAcross.has(e.code) || repeatWithOthers(e)),
    trackDown: (e) => {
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
    },
  };
}

/** The page-wide key, context-menu and wheel handlers. */
export function createKeys({ engine, take, playback, selection, recording, project, panels, annotations, stage, clip, crop }) {
  const keys = {};
  addKeys({ engine, take, playback, selection, recording, project, panels, annotations, stage, clip, crop, keys });
  return keys;
}

function addKeys(deps) {
  const { crop, engine, keys, panels, playback, recording, selection, stage } = deps;
  // The recording overlay covers the take: nothing may edit it from the keyboard meanwhile.
  const blocked = () => panels.isModal() || recording.recordPhase() === "active";

  // Keys in the order they were typed against pointer presses, and the field they were typed into
  // (key-order.js).
  const order = createKeyOrder({
    typingField,
    mayHold: () => playback.hasClip() && !blocked(),
    typeAhead: (k) => stage.typeAhead?.(k) ?? false,
    shortcut: (k) => keys.onKey(k),
    queuesApart: !simulated,
  });
  const watch = createFieldWatch({ typingField });

  const held = heldKeys(recording);
  keys.keyOutOfTurn = (e) => held.notForTheEditor(e) || order.outOfTurn(e);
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

  keys.onGlobalKey = (e) => {
    // Typed before a press that has moved the focus since: it acts nowhere.
    if (keys.keyOutOfTurn(e)) {
      e.preventDefault();
      e.stopImmediatePropagation();
      return;
    }
    // A text being placed on the stage opens on the release: keys typed meanwhile go into it.
    if (stage.typeAhead?.(e)) return;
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
    if (!blocked()) workspaceShortcut(deps, e, { ctrl, plain, field });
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

  keys.onKey = (e) => {
    if (e.defaultPrevented || typingField(e.target) !== null || e === lostWith) return;
    if (e.key === "?") {
      if (!panels.showExport() && !panels.showWelcome() && !panels.showPalette()) {
        e.preventDefault();
        panels.setShowShortcuts((open) => !open);
      }
      return;
    }
    if (blocked()) return;
    if (selection.cropEdit()) {
      if (e.key === "Enter" || e.key === "Escape") {
        e.preventDefault();
        act(crop, "finishCropEdit", e.key === "Enter");
      }
      return;
    }
    if (editorKey(deps, e)) e.preventDefault();
  };

  keys.onContextMenu = (e) => {
    if (!editable(e.target)) e.preventDefault();
  };
  keys.onWheelGuard = (e) => {
    if (e.ctrlKey) e.preventDefault();
  };

  keys.installGlobalHandlers = () => {
    const listeners = [
      [document, "contextmenu", keys.onContextMenu],
      [window, "pointerdown", onPress, true],
      [window, "focusin", watch.onFocusIn, true],
      [window, "focusout", watch.onFocusOut, true],
      [window, "keydown", held.trackDown, true],
      [window, "keyup", held.trackDown, true],
      [window, "blur", held.trackDown],
      [window, "keydown", keys.onGlobalKey, true],
      [window, "wheel", keys.onWheelGuard, { passive: false }],
      [window, "keydown", keys.onKey],
    ];
    for (const [target, type, fn, options] of listeners) target.addEventListener(type, fn, options);
    engine.onDispose(() => {
      for (const [target, type, fn, options] of listeners) target.removeEventListener(type, fn, options);
    });
  };
}
