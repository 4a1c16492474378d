// The open take as the page shows it: a copy of the core's take, refreshed from the core's answers.
// One store holds the take-wide edits (the fields of `clip_state`, one row each in TAKE_FIELDS) and
// the annotation lists (`list_annotations`). Every write replaces a field whole, never changes a
// value in place: a value read before a write (the list before an edit, to put back on failure)
// keeps what it held. An annotation answer keeps each record it repeats unchanged as the same
// object, so that the views of unchanged records stay as they are.
import { createStore, unwrap } from "solid-js/store";

export const ANNOTATION_KINDS = ["texts", "arrows", "highlights", "strokes"];

/**
 * The take's fields: the page's name, the key of `clip_state`'s answer and how a missing or odd
 * value reads. `setter` names a setter that is not set + Name.
 */
export const TAKE_FIELDS = [
  { name: "zooms", key: "zooms", read: (v) => v ?? [] },
  { name: "trim", key: "trim", read: (v) => v ?? null, setter: "setTrimState" },
  { name: "speed", key: "speed_regions", read: (v) => v ?? [] },
  { name: "cuts", key: "cuts", read: (v) => v ?? [] },
  { name: "showClicks", key: "show_clicks", read: (v) => !!v },
  { name: "clickSound", key: "click_sound", read: (v) => v ?? false },
  { name: "motionBlur", key: "motion_blur", read: (v) => v ?? true },
  { name: "showKeys", key: "show_keys", read: (v) => !!v },
  { name: "crop", key: "crop", read: (v) => v ?? null },
  { name: "framePreset", key: "frame_preset", read: (v) => v ?? "none" },
  { name: "bgPreset", key: "background_preset", read: (v) => v ?? "" },
  { name: "frameInfo", key: "frame", read: (v) => v ?? null },
  { name: "cursorStyle", key: "cursor", read: (v) => v ?? null },
  { name: "pointerCaptured", key: "pointer_captured", read: (v) => v ?? true },
  { name: "cameraOverlay", key: "camera", read: (v) => v ?? null },
  { name: "recordingWidth", key: "source_width", read: (v) => (v > 0 ? v : 0) },
  { name: "recordingHeight", key: "source_height", read: (v) => (v > 0 ? v : 0) },
];

export function emptyAnns() {
  return { texts: [], arrows: [], highlights: [], strokes: [] };
}

/**
 * The records of `next` (each with an `id`) as a new list in which a record equal to the one of
 * `old` under its id is that old record. A value read before the answer keeps what it held: the
 * list and the records the answer changes are new objects, never the old ones changed in place.
 */
export function keepUnchanged(old, next) {
  const byId = new Map(old.map((record) => [record.id, record]));
  return next.map((record) => {
    const known = byId.get(record.id);
    return known && JSON.stringify(known) === JSON.stringify(record) ? known : record;
  });
}

const setterName = (field) => field.setter ?? `set${field.name[0].toUpperCase()}${field.name.slice(1)}`;

/**
 * Makes the take store. Answers {take, fields, adoptClip, adoptAnns}: `take` is the store to read,
 * `fields` maps each field's reader and setter name to its function (`zooms`, `setZooms`, ...,
 * `anns`, `setAnns`); a setter takes a value or a function of the current one.
 */
export function createTakeStore() {
  const initial = { anns: emptyAnns() };
  for (const field of TAKE_FIELDS) initial[field.name] = field.read(undefined);
  const [take, setTake] = createStore(initial);

  const fields = {};
  for (const name of ["anns", ...TAKE_FIELDS.map((f) => f.name)]) {
    const setter = name === "anns" ? "setAnns" : setterName(TAKE_FIELDS.find((f) => f.name === name));
    fields[name] = () => take[name];
    // Set through the store's root: the field is replaced, not merged into the old value.
    fields[setter] = (v) => setTake({ [name]: typeof v === "function" ? v(take[name]) : v });
  }

  /** Takes in an answer of `clip_state`. */
  const adoptClip = (state) => {
    for (const field of TAKE_FIELDS) setTake({ [field.name]: field.read(state[field.key]) });
  };

  /**
   * Takes in an answer of `list_annotations`. A record the answer repeats unchanged stays the same
   * object; a record under a temporary id is still on its way to the core, which cannot list it
   * yet: it stays, after the listed ones.
   */
  const adoptAnns = (lists) => {
    const old = unwrap(take.anns);
    const next = {};
    for (const kind of ANNOTATION_KINDS) {
      next[kind] = keepUnchanged(old[kind] ?? [], lists?.[kind] ?? []);
      next[kind].push(...(old[kind] ?? []).filter((a) => a.id < 0));
    }
    setTake({ anns: next });
  };

  return { take, fields, adoptClip, adoptAnns };
}
