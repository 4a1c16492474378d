#include "mirel_desktop/builder.h"

#include "mirel_desktop/plugin.h"

namespace mirel_desktop {

Builder::Builder() = default;
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  m_registrations.push_back(plugin->name());
  m_plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::on_window_event(WindowEventFn handler) {
  m_registrations.emplace_back("window-event");
  m_window_event = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupFn setup) {
  m_registrations.emplace_back("setup");
  m_setup = std::move(setup);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandlerFn handler) {
  m_registrations.emplace_back("invoke-handler");
  m_invoke_handler = std::move(handler);
  return *this;
}

Builder& Builder::stage_feed(StageFeedFactory factory) {
  m_stage_feed = std::move(factory);
  return *this;
}

std::string shown_command(std::string_view command) {
  if (command.size() <= kShownCommandBytes) return std::string(command);
  size_t end = kShownCommandBytes;
  while (end > 0 && (static_cast<unsigned char>(command[end]) & 0xC0) == 0x80) --end;
  return std::string(command.substr(0, end)) + "\u2026";
}

}  // namespace mirel_desktop
