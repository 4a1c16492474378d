// Reactive values by name, for the stores of the editor page: `signals({ name: initial })` answers
// the reader `name` and the setter `setName` of each.
import { createSignal } from "solid-js";

export const capitalised = (name) => name[0].toUpperCase() + name.slice(1);

export function signals(initialValues) {
  const out = {};
  for (const [name, initial] of Object.entries(initialValues)) {
    const [get, set] = createSignal(initial);
    out[name] = get;
    out[`set${capitalised(name)}`] = set;
  }
  return out;
}

/** One object with the members of `parts`, accessors kept as accessors (a later part wins). */
export function joined(...parts) {
  const out = {};
  for (const part of parts) Object.defineProperties(out, Object.getOwnPropertyDescriptors(part));
  return out;
}
