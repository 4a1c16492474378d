#pragma once
// Runs a function when its scope ends, however it ends, unless it was disarmed first: the clean-up
// of a half-built object, disarmed once the object is whole.
//
//   ScopeGuard close_file([&] { ::close(fd); });
//   ...
//   close_file.disarm();

#include <utility>

namespace mirel_platform {

template <class OnExit>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(OnExit on_exit) : m_on_exit(std::move(on_exit)) {}
  ~ScopeGuard() {
    if (m_armed) m_on_exit();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  void disarm() { m_armed = false; }

 private:
  OnExit m_on_exit;
  bool m_armed = true;
};

}  // namespace mirel_platform
