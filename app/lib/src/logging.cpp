#include "tarno_lib/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "mirel_platform/log_output.h"

namespace tarno_lib {

void init_logging(std::filesystem::path folder) {
  namespace log = mirel_platform::log;
  // The console output keeps a stream of its own, so a library's error output that is taken for the
  // log for a moment does not take the log's own lines with it.
  int console = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (console < 0) console = STDERR_FILENO;
  log::init({std::move(folder), std::getenv(kLogFilterVariable), std::getenv("NO_COLOR"), {}, console});
  MLOG_EVENT(Level::Info, kLogTarget, (log::field("version", kVersion)), "TARNO starting");
}

}  // namespace tarno_lib
