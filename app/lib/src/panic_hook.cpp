#include "tarno_lib/panic_hook.h"

#include "mirel_platform/log.h"
#include "tarno_lib/logging.h"

namespace tarno_lib {

void log_panic(const mirel_platform::PanicInfo& info) {
  namespace log = mirel_platform::log;
  const std::string payload = info.payload ? *info.payload : std::string("<non-string panic payload>");
  MLOG_EVENT(Level::Error, kLogTarget,
             (log::field("location", log::display(fmt::format("{}:{}", info.file, info.line)))), "thread panicked: {}",
             payload);
}

void install_panic_hook() {
  auto previous = std::make_shared<mirel_platform::PanicHook>();
  *previous = mirel_platform::set_panic_hook([previous](const mirel_platform::PanicInfo& info) {
    log_panic(info);
    if (*previous) (*previous)(info);
  });
  mirel_platform::install_terminate_handler();
}

}  // namespace tarno_lib
