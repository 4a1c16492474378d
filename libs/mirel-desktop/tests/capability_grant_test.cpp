#include "mirel_desktop/capability_grant.h"

#include <gtest/gtest.h>

namespace mirel_desktop {
namespace {

TEST(CapabilityGrant, EntriesNameExactWindowLabels) {
  CapabilityGrant grant;
  grant.allow("plugin:dialog|open", {"main"});
  grant.allow("plugin:window|start_dragging", {"main"});
  grant.allow("plugin:window|start_dragging", {"teleprompter"});
  const nlohmann::json none = nlohmann::json::object();
  EXPECT_TRUE(grant.allows("plugin:dialog|open", "main", none));
  EXPECT_FALSE(grant.allows("plugin:dialog|open", "teleprompter", none));
  EXPECT_FALSE(grant.allows("plugin:dialog|open", "Main", none));
  EXPECT_FALSE(grant.allows("plugin:dialog|open", "mai*", none));
  EXPECT_FALSE(grant.allows("plugin:dialog|ope", "main", none));
  EXPECT_TRUE(grant.allows("plugin:window|start_dragging", "teleprompter", none));
  EXPECT_EQ(grant.size(), 2u);
}

TEST(CapabilityGrant, OpenUrlNeedsAnAddressInScope) {
  CapabilityGrant grant;
  grant.allow("plugin:opener|open_url", {"main"});
  grant.set_opener_scope({"mailto:*", "tel:*", "http://*", "https://*"});
  auto url = [](const char* u) { return nlohmann::json{{"url", u}}; };
  EXPECT_TRUE(grant.allows("plugin:opener|open_url", "main", url("https://example.org/a")));
  EXPECT_TRUE(grant.allows("plugin:opener|open_url", "main", url("mailto:someone@example.org")));
  EXPECT_FALSE(grant.allows("plugin:opener|open_url", "main", url("file:///etc/passwd")));
  EXPECT_FALSE(grant.allows("plugin:opener|open_url", "main", url("javascript:alert(1)")));
  EXPECT_FALSE(grant.allows("plugin:opener|open_url", "main", nlohmann::json::object()));
  EXPECT_FALSE(grant.allows("plugin:opener|open_url", "teleprompter", url("https://example.org")));
}

}  // namespace
}  // namespace mirel_desktop
