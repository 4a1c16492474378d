#pragma once
// The plug-ins the application registers. Page calls and their answers:
//   single-instance: no page commands. A second launch hands its arguments and working folder to the
//     running instance (callback on the UI thread) and exits 0 before it creates any window.
//   opener: open_url {url} -> null; reveal_item_in_dir {path} -> null.
//   dialog: open {options:{title?, defaultPath?, directory?, multiple?, filters?:[{name, extensions}]}}
//     -> path | [paths] | null (cancelled); save {options:{title?, defaultPath?, filters?}} -> path |
//     null; message {message, title?, kind?: "info"|"warning"|"error"} -> true.
//   process: restart -> replaces the process with a fresh start of the installed program.
//   updater: check -> {currentVersion, version, date, body} | null (also while no update endpoint is
//     configured); download, install, download_and_install -> null, with "updater-download" events
//     {event: "Started", data: {contentLength}}, {event: "Progress", data: {chunkLength}},
//     {event: "Finished"} (see updater.h).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mirel_desktop/plugin.h"

namespace mirel_desktop {

using SecondInstanceFn = std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)>;

std::unique_ptr<Plugin> single_instance_plugin(SecondInstanceFn on_second_instance);
std::unique_ptr<Plugin> opener_plugin();
std::unique_ptr<Plugin> dialog_plugin();
std::unique_ptr<Plugin> process_plugin();
std::unique_ptr<Plugin> updater_plugin();

// The arguments the process started with; the process plug-in restarts with them.
void set_process_arguments(int argc, char** argv);

}  // namespace mirel_desktop
