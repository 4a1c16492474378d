#include "tarno_lib/logging.h"

#include <cstdlib>

#include "mirel_platform/log_output.h"

namespace tarno_lib {

void init_logging(std::filesystem::path folder) {
  namespace log = mirel_platform::log;
  log::init({std::move(folder), std::getenv(kLogFilterVariable), std::getenv("NO_COLOR"), {}, 2});
  MLOG_EVENT(Level::Info, kLogTarget, (log::field("version", kVersion)), "TARNO starting");
}

}  // namespace tarno_lib
