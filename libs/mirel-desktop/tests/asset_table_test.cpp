#include "mirel_desktop/asset_table.h"

#include <gtest/gtest.h>

#include "pack.h"

#include <string>
#include <vector>

namespace mirel_desktop {
namespace {

using testing::pack;

struct Fixture {
  std::vector<uint8_t> index = pack("<p>editor</p>");
  std::vector<uint8_t> prompter = pack("<p>prompter</p>");
  std::vector<uint8_t> script = pack("export {}");
  std::vector<uint8_t> docs = pack("<p>docs</p>");
  std::vector<uint8_t> corrupt{1, 2, 3, 4};
  std::vector<AssetEntry> entries{
      {"/index.html", index.data(), index.size()},
      {"/teleprompter.html", prompter.data(), prompter.size()},
      {"/assets/main-DL3qMG4b.js", script.data(), script.size()},
      {"/docs/index.html", docs.data(), docs.size()},
      {"/broken.css", corrupt.data(), corrupt.size()},
  };
  AssetTable table{entries};
};

TEST(AssetTable, LookupFallbacksInOrder) {
  Fixture f;
  struct Case {
    const char* request;
    const char* served;
    const char* body;
  };
  const Case cases[] = {
      {"", "/index.html", "<p>editor</p>"},
      {"/teleprompter", "/teleprompter.html", "<p>prompter</p>"},
      {"/teleprompter.html", "/teleprompter.html", "<p>prompter</p>"},
      {"/docs", "/docs/index.html", "<p>docs</p>"},
      {"/assets/main-DL3qMG4b.js", "/assets/main-DL3qMG4b.js", "export {}"},
      {"/no/such/page", "/index.html", "<p>editor</p>"},
      {"/ASSETS/main-DL3qMG4b.js", "/index.html", "<p>editor</p>"},
  };
  for (const auto& c : cases) {
    auto served = f.table.serve(c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
    EXPECT_EQ(std::string(served->body.begin(), served->body.end()), c.body) << c.request;
  }
}

TEST(AssetTable, CorruptEntryAndEmptyTableServeNothing) {
  Fixture f;
  EXPECT_FALSE(f.table.serve("/broken.css"));
  EXPECT_FALSE(AssetTable().serve("/index.html"));
}

TEST(AssetTable, ContentTypesByExtension) {
  EXPECT_EQ(mime_type_for("/index.html"), "text/html");
  EXPECT_EQ(mime_type_for("/assets/main-DL3qMG4b.js"), "text/javascript");
  EXPECT_EQ(mime_type_for("/assets/tokens-CGWd1c46.css"), "text/css");
  EXPECT_EQ(mime_type_for("/assets/inter-latin-wght-normal-Dx4kXJAl.woff2"), "font/woff2");
  EXPECT_EQ(mime_type_for("/assets/Anton-Regular-DDTWnLuj.TTF"), "font/ttf");
  EXPECT_EQ(mime_type_for("/logo.svg"), "image/svg+xml");
  EXPECT_EQ(mime_type_for("/assets.d/README"), "application/octet-stream");
}

}  // namespace
}  // namespace mirel_desktop
