#include "mirel_desktop/page_bridge.h"

namespace mirel_desktop {

namespace {

// The script, with COMPOSITED in place of the view's way of painting.
constexpr const char* kScript = R"JS((() => {
  if (window.__TARNO__) return;
  const channel = window.webkit.messageHandlers.tarno;
  // Each button press and release, once: with another button held down it comes as a mouse event
  // alone, else as a pointer event and then a mouse event.
  const presses = window.webkit.messageHandlers.tarnoPress;
  const told = { mousedown: null, mouseup: null };
  const pressed = (e) => {
    const mouse = e.type.startsWith('mouse');
    const kind = e.type.endsWith('down') ? 'mousedown' : 'mouseup';
    if (mouse && e.timeStamp === told[kind]) return;
    if (!mouse) told[kind] = e.timeStamp;
    presses.postMessage(0);
  };
  for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) window.addEventListener(type, pressed, true);
  const listeners = new Map();
  const toBytes = (b64) => {
    const s = atob(b64);
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  };
  const toBase64 = (bytes) => {
    let s = '';
    for (let i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    return btoa(s);
  };
  const errorText = (e) => (typeof e === 'string' ? e : e && e.message !== undefined ? e.message : String(e));
  // Calls in flight by number; the program answers each through _answer.
  const calls = new Map();
  let lastCall = 0;
  const bridge = {
    composited: COMPOSITED,
    invoke(cmd, args) {
      let message;
      try {
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          const view = args instanceof ArrayBuffer
            ? new Uint8Array(args)
            : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
          message = JSON.stringify({ cmd: String(cmd), bytes: toBase64(view) });
        } else {
          message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
        }
      } catch (e) {
        return Promise.reject(errorText(e));
      }
      const id = ++lastCall;
      return new Promise((resolve, reject) => {
        calls.set(id, { resolve, reject });
        try {
          channel.postMessage(id + ' ' + message);
        } catch (e) {
          calls.delete(id);
          reject(errorText(e));
        }
      });
    },
    async listen(event, handler) {
      const id = await bridge.invoke('plugin:event|listen', { event });
      let byId = listeners.get(event);
      if (!byId) listeners.set(event, (byId = new Map()));
      byId.set(id, handler);
      return () => bridge.unlisten(event, id);
    },
    unlisten(event, id) {
      const byId = listeners.get(event);
      if (byId) byId.delete(id);
      return bridge.invoke('plugin:event|unlisten', { event, id });
    },
    emit(event, payload) {
      return bridge.invoke('plugin:event|emit', { event, payload: payload === undefined ? null : payload });
    },
    _answer(id, reply, error) {
      const call = calls.get(id);
      if (!call) return;
      calls.delete(id);
      if (reply === null) return call.reject(error);
      const r = JSON.parse(reply);
      call.resolve(r.k === 'b' ? toBytes(r.v) : r.v);
    },
    _emit(event, payload) {
      const byId = listeners.get(event);
      if (!byId) return;
      for (const [id, handler] of [...byId]) {
        try {
          handler({ event, id, payload });
        } catch (e) {
          console.error(e);
        }
      }
    },
  };
  Object.defineProperty(window, '__TARNO__', { value: Object.freeze(bridge), writable: false, configurable: false });
})();
)JS";

}  // namespace

std::string page_bridge_script(bool composited) {
  std::string script = kScript;
  const std::string_view mark = "COMPOSITED";
  script.replace(script.find(mark), mark.size(), composited ? "true" : "false");
  return script;
}

}  // namespace mirel_desktop
