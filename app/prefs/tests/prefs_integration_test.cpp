// The API key through the real Secret Service of the test session (gnome-keyring).

#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "tarno_lib/prefs/prefs.h"

TEST(PrefsSecretService, ApiKeyRoundTripThroughTheKeyring) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir dir;
  auto store = mirel_platform::make_secret_service_store();
  tarno_lib::prefs::Prefs prefs(dir / "prefs.json", *store);
  prefs.set_pref("ai-api-key", "sk-keyring-test");
  EXPECT_EQ(prefs.get("ai-api-key"), "sk-keyring-test");
  EXPECT_EQ(prefs.get_pref("ai-api-key"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json"));
  prefs.set_pref("ai-api-key", "sk-replaced");
  auto read = store->read("com.tarno.desktop", "ai-api-key");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, "sk-replaced");
}
