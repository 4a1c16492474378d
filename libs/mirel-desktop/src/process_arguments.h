#pragma once

#include <string>
#include <vector>

namespace mirel_desktop {

// The arguments given to set_process_arguments (argv[0] first); empty when never set.
const std::vector<std::string>& process_arguments();

}  // namespace mirel_desktop
