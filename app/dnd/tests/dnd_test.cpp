#include "tarno_lib/dnd/dnd.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mirel_testing/log_capture.h"
#include "mirel_testing/support.h"

namespace tarno_lib::dnd {
namespace {

namespace fs = std::filesystem;

// The desktop's switch as a value the test holds.
struct Desktop {
  std::optional<bool> banners = true;  // none: the switch cannot be read
  bool refuse_writes = false;
  std::optional<std::string> missing;  // why there is no switch
  std::vector<bool> writes;

  struct Switch final : mirel_platform::NotificationSwitch {
    explicit Switch(Desktop& d) : desktop(d) {}
    mirel_platform::Result<bool> banners_enabled() override {
      if (!desktop.banners) return mirel_platform::fail_text("no value");
      return *desktop.banners;
    }
    mirel_platform::Status set_banners_enabled(bool on) override {
      desktop.writes.push_back(on);
      if (desktop.refuse_writes) return mirel_platform::fail_text("not writable");
      desktop.banners = on;
      return {};
    }
    Desktop& desktop;
  };

  DndPlace place(std::optional<fs::path> marker) {
    return {[this]() -> mirel_platform::Result<std::unique_ptr<mirel_platform::NotificationSwitch>> {
              if (missing) return mirel_platform::fail_text(*missing);
              return std::unique_ptr<mirel_platform::NotificationSwitch>(new Switch(*this));
            },
            std::move(marker)};
  }
};

bool warned(std::string_view text) {
  for (const auto& e : mirel_testing::LogCapture::get().events()) {
    if (e.target == kLogTarget && e.message.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(Dnd, OffDuringTheTakeAndOnAfterwards) {
  mirel_testing::TempDir temp;
  Desktop desktop;
  const auto place = desktop.place(temp / kMarkerName);
  apply(place);
  EXPECT_EQ(desktop.banners, false);
  EXPECT_EQ(mirel_testing::read_file(temp / kMarkerName), "0\n");
  restore(place);
  EXPECT_EQ(desktop.banners, true);
  EXPECT_FALSE(fs::exists(temp / kMarkerName));
  restore(place);  // nothing owed: nothing written
  EXPECT_EQ(desktop.writes, (std::vector<bool>{false, true}));
}

TEST(Dnd, BannersAlreadyOffStayOff) {
  mirel_testing::TempDir temp;
  Desktop desktop;
  desktop.banners = false;
  const auto place = desktop.place(temp / kMarkerName);
  apply(place);
  restore(place);
  EXPECT_EQ(desktop.banners, false);
  EXPECT_TRUE(desktop.writes.empty());
  EXPECT_FALSE(fs::exists(temp / kMarkerName));
}

TEST(Dnd, AMarkerThatCannotBeWrittenSwitchesBannersBackAtOnce) {
  mirel_testing::TempDir temp;
  Desktop desktop;
  mirel_testing::LogCapture::get().clear();
  apply(desktop.place(temp / "no-such-folder" / kMarkerName));
  EXPECT_EQ(desktop.banners, true);
  EXPECT_EQ(desktop.writes, (std::vector<bool>{false, true}));
  EXPECT_TRUE(warned("do-not-disturb unavailable: dnd marker: "));
}

TEST(Dnd, RestoreNeedsARegularMarkerAndKeepsItOnFailure) {
  mirel_testing::TempDir temp;
  Desktop desktop;
  desktop.banners = false;
  fs::create_directory(temp / kMarkerName);  // a folder of that name is no marker
  restore(desktop.place(temp / kMarkerName));
  EXPECT_TRUE(desktop.writes.empty());
  fs::remove(temp / kMarkerName);

  mirel_testing::write_file(temp / kMarkerName, "0\n");
  desktop.refuse_writes = true;
  mirel_testing::LogCapture::get().clear();
  restore(desktop.place(temp / kMarkerName));
  EXPECT_TRUE(fs::exists(temp / kMarkerName));
  EXPECT_TRUE(warned("do-not-disturb restore failed, will retry at startup: show-banners: not writable"));
  desktop.refuse_writes = false;
  desktop.missing = "no notification setting";
  restore(desktop.place(temp / kMarkerName));
  EXPECT_TRUE(fs::exists(temp / kMarkerName));
  desktop.missing.reset();
  restore(desktop.place(temp / kMarkerName));
  EXPECT_EQ(desktop.banners, true);
  EXPECT_FALSE(fs::exists(temp / kMarkerName));
}

TEST(Dnd, WithoutASwitchNothingHappensAndItIsSaid) {
  mirel_testing::TempDir temp;
  Desktop desktop;
  desktop.missing = "the desktop has no notification setting (org.gnome.desktop.notifications is not installed)";
  mirel_testing::LogCapture::get().clear();
  apply(desktop.place(temp / kMarkerName));
  EXPECT_TRUE(warned("do-not-disturb unavailable: the desktop has no notification setting"));
  EXPECT_FALSE(fs::exists(temp / kMarkerName));
}

}  // namespace
}  // namespace tarno_lib::dnd
