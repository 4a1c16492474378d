#include "mirel_desktop/page_bridge.h"

namespace mirel_desktop {

namespace {

// The script, with COMPOSITED in place of the view's way of painting.
constexpr const char* kScript = R"JS((() => {
  if (window.__TARNO__) return;
  const channel = window.webkit.messageHandlers.tarno;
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
      return channel.postMessage(message).then(
        (reply) => {
          const r = JSON.parse(reply);
          return r.k === 'b' ? toBytes(r.v) : r.v;
        },
        (e) => {
          throw errorText(e);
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
