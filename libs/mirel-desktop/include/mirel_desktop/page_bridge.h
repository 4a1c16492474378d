#pragma once
// The page bridge: one global object, window.__TARNO__, injected into every page before its own
// scripts run.
//
//   __TARNO__.invoke(cmd, args?) -> Promise
//       Calls an application command (`cmd` = its name, `args` = an object of named arguments) or a
//       plug-in command (`cmd` = "plugin:<plug-in>|<command>", e.g. "plugin:dialog|open"). Each call
//       gets exactly one answer: it resolves with the JSON value, or with a Uint8Array when the
//       command answers raw bytes, or rejects with the error text (a string). An application command
//       that does not exist rejects with "Command <name> not found"; a plug-in command that the
//       capability grant does not give the calling window rejects with "<cmd> not allowed on window
//       <label>".
//   __TARNO__.listen(event, handler) -> Promise<unlisten function>
//       Registers `handler({event, id, payload})` for events with that name ("plugin:event|listen",
//       so the grant applies).
//   __TARNO__.unlisten(event, id) -> Promise
//   __TARNO__.emit(event, payload?) -> Promise   sends an event to every page ("plugin:event|emit").
//   __TARNO__.composited                         false where the view paints without compositing
//       (no GPU): it draws no backdrop filter there.
//
// Transport: a WebKit script message handler named "tarno"; the message is the call's number, a
// space and the JSON text {"cmd": ..., "args": ...}, or {"cmd": ..., "bytes": base64} when the page
// passes an ArrayBuffer or a typed array in place of the arguments. The program answers with a
// script run in the page, __TARNO__._answer(number, reply, error): the reply is the JSON text
// {"k":"j","v":value} or {"k":"b","v":base64}, or null with the error text. Answers do not travel
// as the web view's own script replies: a reply is a value of the script context the web view keeps
// for the page's calls, which it drops after ten idle seconds and makes anew for the next call; a
// late answer (a file chooser left open) was then made in the dropped context and read in the new
// one, and the program crashed in the web engine when it later dropped the new one.

#include <string>

namespace mirel_desktop {

inline constexpr const char* kPageBridgeGlobal = "__TARNO__";
inline constexpr const char* kPageBridgeHandler = "tarno";
// Told of each pointer button press and release the page gets, before the page's own listeners see
// it: keys typed after one wait in the program until the page has it.
inline constexpr const char* kPageBridgePressHandler = "tarnoPress";
// The app protocol's scheme: pages load from tarno://localhost/<path>.
inline constexpr const char* kAppScheme = "tarno";
// Sent to a window's page when its size or its maximised or full-screen state changes.
inline constexpr const char* kWindowResizedEvent = "window://resized";

// The bridge's script for a view that paints with compositing or without.
std::string page_bridge_script(bool composited);

}  // namespace mirel_desktop
