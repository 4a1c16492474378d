// The desktop layer's page bridge: one global object offering
//   invoke(cmd, args) -> Promise            (core commands and "plugin:<name>|<cmd>" calls; byte
//                                            answers arrive as a Uint8Array, errors as a plain text)
//   listen(event, handler) -> Promise<unlisten function>   (handler receives {event, id, payload})
//   unlisten(event, id)
// The page runs simulated when the object is absent or the address carries `mock`.
export const BRIDGE_GLOBAL = "__TARNO__";

export function pageBridge() {
  const bridge = typeof window !== "undefined" ? window[BRIDGE_GLOBAL] : undefined;
  return bridge && typeof bridge.invoke === "function" ? bridge : undefined;
}

export function addressSwitch(name) {
  if (typeof location === "undefined") return null;
  return new URLSearchParams(location.search).get(name);
}

export function hasAddressSwitch(name) {
  return addressSwitch(name) !== null;
}
