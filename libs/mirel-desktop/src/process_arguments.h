#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirel_desktop {

// The arguments given to set_process_arguments (argv[0] first); empty when never set.
const std::vector<std::string>& process_arguments();

// The installed program this process was started from, resolved once, before an update can replace it.
const std::filesystem::path& program_path();

}  // namespace mirel_desktop
