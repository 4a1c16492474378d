#include "tarno_lib/main/app_context.h"

#include <gtest/gtest.h>

namespace tarno_lib {
namespace {

TEST(AppContext, GrantPerWindow) {
  auto grant = capability_grant();
  EXPECT_EQ(grant.size(), 113u);
  EXPECT_EQ(grant.commands_for("main").size(), 113u);
  EXPECT_EQ(grant.commands_for("teleprompter").size(), 97u);
  EXPECT_EQ(grant.commands_for("recorder").size(), 96u);
  EXPECT_EQ(grant.commands_for("selector").size(), 96u);
  EXPECT_TRUE(grant.commands_for("other").empty());

  const nlohmann::json none = nlohmann::json::object();
  struct Case {
    const char* command;
    const char* window;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:dialog|open", "main", true},
      {"plugin:dialog|open", "teleprompter", false},
      {"plugin:event|listen", "teleprompter", true},
      {"plugin:window|start_dragging", "teleprompter", true},
      {"plugin:window|start_dragging", "recorder", false},
      {"plugin:window|minimize", "teleprompter", false},
      {"plugin:window|show", "selector", true},
      {"plugin:process|restart", "teleprompter", false},
      {"plugin:updater|download_and_install", "main", true},
      {"plugin:event|listen", "other", false},
      {"plugin:fs|read_file", "main", false},
      {"plugin:stage|place", "main", true},
      {"plugin:stage|place", "teleprompter", false},
      {"plugin:stage|picture", "main", true},
      {"plugin:stage|picture", "teleprompter", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(grant.allows(c.command, c.window, none), c.allowed) << c.command << " " << c.window;
  EXPECT_FALSE(grant.allows("plugin:opener|open_url", "main", {{"url", "file:///home"}}));
  EXPECT_TRUE(grant.allows("plugin:opener|open_url", "main", {{"url", "https://example.org"}}));
}

TEST(AppContext, ConfigurationIconAndAssets) {
  auto context = app_context();
  EXPECT_EQ(context.config.product_name, "TARNO");
  EXPECT_EQ(context.config.version, "1.3.1");
  EXPECT_EQ(context.config.identifier, "com.tarno.desktop");
  ASSERT_EQ(context.config.windows.size(), 1u);
  const auto& main = context.config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "TARNO");
  EXPECT_EQ(std::tuple(main.width, main.height, main.min_width, main.min_height), std::tuple(1100, 720, 880, 560));
  EXPECT_TRUE(main.maximized);
  EXPECT_FALSE(main.decorations);
  ASSERT_TRUE(context.default_icon);
  EXPECT_EQ(context.default_icon->rgba.size(), 4096u);
  EXPECT_EQ(context.default_icon->rgba[3], 0);                     // transparent corner
  EXPECT_EQ(context.default_icon->rgba[(16 * 32 + 4) * 4], 0x0e);  // the dark square
  auto page = context.assets.serve("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_NE(std::string(page->body.begin(), page->body.end()).find("<html"), std::string::npos);
}

TEST(AppContext, PolicyAllowsOnlyWhatPagesNeed) {
  std::string csp = content_security_policy();
  for (const char* needed : {"script-src 'self' tarno:", "ws://127.0.0.1:*",
                             "img-src 'self' tarno: data:", "object-src 'none'", "frame-ancestors 'none'"}) {
    EXPECT_NE(csp.find(needed), std::string::npos) << needed;
  }
  for (const char* refused : {"unsafe-eval", "http:", "https:", " *"}) {
    EXPECT_EQ(csp.find(refused), std::string::npos) << refused;
  }
}

}  // namespace
}  // namespace tarno_lib
