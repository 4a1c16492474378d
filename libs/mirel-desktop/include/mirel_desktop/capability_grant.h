#pragma once
// Which window may call which plug-in command ("plugin:<plug-in>|<command>"). Application commands
// need no grant. A plug-in command runs only when its entry names the calling window's label; the
// opener's open_url also needs an address that matches the opener scope.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirel_desktop {

class CapabilityGrant {
 public:
  // Grants `command` (full name) to the windows in `labels`; grants add up.
  void allow(const std::string& command, const std::vector<std::string>& labels);
  // Address patterns for open_url: a literal prefix followed by "*".
  void set_opener_scope(std::vector<std::string> patterns) { m_opener_scope = std::move(patterns); }

  bool allows(std::string_view command, std::string_view window_label, const nlohmann::json& args) const;
  bool opener_scope_allows(std::string_view url) const;

  size_t size() const { return m_entries.size(); }
  std::vector<std::string> commands_for(std::string_view window_label) const;

 private:
  std::map<std::string, std::set<std::string>, std::less<>> m_entries;
  std::vector<std::string> m_opener_scope;
};

}  // namespace mirel_desktop
