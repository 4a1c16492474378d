// The desktop layer's page bridge: one global object offering
//   invoke(cmd, args) -> Promise            (core commands and "plugin:<name>|<cmd>" calls; byte
//                                            answers arrive as a Uint8Array, errors as a plain text)
//   listen(event, handler) -> Promise<unlisten function>   (handler receives {event, id, payload})
//   unlisten(event, id)
//   composited                              false where the view paints without compositing
// The page runs simulated when the object is absent or the address carries `mock`.
export const BRIDGE_GLOBAL = "__TARNO__";

export function pageBridge() {
  const bridge = typeof window !== "undefined" ? window[BRIDGE_GLOBAL] : undefined;
  return bridge && typeof bridge.invoke === "function" ? bridge : undefined;
}

/**
 * Marks the page root with data-paint "flat" where the desktop layer's view paints without
 * compositing (no GPU): it draws no backdrop filter there, and the style sheets lay their glass
 * another way.
 */
export function markPaintMode(root = globalThis.document?.documentElement) {
  if (pageBridge()?.composited === false) root?.setAttribute("data-paint", "flat");
}

export function addressSwitch(name) {
  if (typeof location === "undefined") return null;
  return new URLSearchParams(location.search).get(name);
}

export function hasAddressSwitch(name) {
  return addressSwitch(name) !== null;
}
