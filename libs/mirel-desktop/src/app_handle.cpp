#include "mirel_desktop/app_handle.h"

#include <future>

namespace mirel_desktop {

mirel_platform::Status AppHandle::run_on_main_thread_and_wait(std::function<mirel_platform::Status()> task,
                                                              std::chrono::milliseconds timeout) {
  if (on_ui_thread()) return task();
  auto done = std::make_shared<std::promise<mirel_platform::Status>>();
  auto outcome = done->get_future();
  run_on_main_thread([done, task = std::move(task)] { done->set_value(task()); });
  if (outcome.wait_for(timeout) != std::future_status::ready) {
    return mirel_platform::fail_text("the UI thread did not answer");
  }
  return outcome.get();
}

}  // namespace mirel_desktop
