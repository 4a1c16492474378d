#include "mirel_desktop/capability_grant.h"

namespace mirel_desktop {

void CapabilityGrant::allow(const std::string& command, const std::vector<std::string>& labels) {
  auto& entry = m_entries[command];
  entry.insert(labels.begin(), labels.end());
}

bool CapabilityGrant::opener_scope_allows(std::string_view url) const {
  for (const auto& pattern : m_opener_scope) {
    std::string_view p = pattern;
    if (!p.empty() && p.back() == '*') {
      if (url.starts_with(p.substr(0, p.size() - 1))) return true;
    } else if (url == p) {
      return true;
    }
  }
  return false;
}

bool CapabilityGrant::allows(std::string_view command, std::string_view window_label,
                             const nlohmann::json& args) const {
  auto it = m_entries.find(command);
  if (it == m_entries.end() || !it->second.contains(std::string(window_label))) return false;
  if (command == "plugin:opener|open_url") {
    auto url = args.is_object() ? args.find("url") : args.end();
    if (!args.is_object() || url == args.end() || !url->is_string()) return false;
    return opener_scope_allows(url->get_ref<const std::string&>());
  }
  return true;
}

std::vector<std::string> CapabilityGrant::commands_for(std::string_view window_label) const {
  std::vector<std::string> out;
  for (const auto& [command, labels] : m_entries) {
    if (labels.contains(std::string(window_label))) out.push_back(command);
  }
  return out;
}

}  // namespace mirel_desktop
