#include <gtest/gtest.h>

#include <utility>

#include "mirel_platform/perf_counter.h"
#include "mirel_platform/server_time.h"

namespace pc = mirel_platform::perf_counter;

TEST(PerfCounter, TicksAreMonotonicNanoseconds) {
  const int64_t a = pc::now_ticks();
  const int64_t b = pc::now_ticks();
  EXPECT_LE(a, b);
  EXPECT_EQ(pc::frequency(), 1'000'000'000);
}

TEST(PerfCounter, ConversionsDoNotOverflowOnLongTakes) {
  // Ten hours of ticks: ticks × 10^7 is far past 2^63, the 128-bit path keeps it exact.
  const int64_t ten_hours = int64_t{36'000} * pc::kFrequency;
  EXPECT_EQ(pc::ticks_to_100ns(ten_hours, pc::kFrequency), int64_t{360'000'000'000});
  EXPECT_EQ(pc::ticks_to_ns(ten_hours, pc::kFrequency), ten_hours);
  EXPECT_EQ(pc::hns_to_ticks(int64_t{360'000'000'000}, pc::kFrequency), ten_hours);
  EXPECT_DOUBLE_EQ(pc::ticks_to_seconds(ten_hours + 500'000'000, pc::kFrequency), 36'000.5);
  // A counter of another frequency (10 MHz) converts the same way.
  EXPECT_EQ(pc::ticks_to_ns(12'345, 10'000'000), 1'234'500);
  EXPECT_EQ(pc::ticks_to_100ns(-20, 10'000'000), -20);
  EXPECT_EQ(pc::ticks_to_seconds(5, 0), 0.0);
}

TEST(ServerClock, ServerTimesGoOnPastTheWrapAndMapByTheQuickestArrival) {
  mirel_platform::ServerClock clock;
  EXPECT_EQ(clock.ticks(1'000, 5), std::nullopt);  // nothing observed yet
  EXPECT_EQ(clock.unwrap(0xFFFF'FFF0u), 0xFFFF'FFF0);
  EXPECT_EQ(clock.unwrap(0x10u), 0x1'0000'0010);       // past the wrap
  EXPECT_EQ(clock.unwrap(0xFFFF'FFF8u), 0xFFFF'FFF8);  // a late one from before it
  // Arrivals 3 ms, 0.4 ms and 7 ms after the times they carry: the quickest says the offset.
  const int64_t base = 50'000'000'000;  // the server's clock runs 50 s behind ours
  clock.observe(1'000, base + 1'003'000'000);
  clock.observe(1'010, base + 1'010'400'000);
  clock.observe(1'020, base + 1'027'000'000);
  EXPECT_EQ(clock.ticks(1'030, base + 2'000'000'000), base + 1'030'400'000);
  // Never later than the arrival.
  EXPECT_EQ(clock.ticks(1'030, base + 1'030'100'000), base + 1'030'100'000);
}

TEST(ServerClock, AServerCountingOurClocksMillisecondsMapsToTheMillisecondHoweverLateItsMessagesAreRead) {
  constexpr int64_t kMs = 1'000'000;
  constexpr int64_t kTurn = (int64_t{1} << 32) * kMs;
  // Stamped with our clock's milliseconds (past one turn of the 32 bits), every message read 0.4 to
  // 0.9 s late, as a starved thread reads them on a busy computer.
  for (const int64_t turns : {int64_t{0}, int64_t{1}}) {
    mirel_platform::ServerClock clock;
    for (const auto& [stamp, late] : {std::pair{5'000, 400}, {5'500, 900}, {6'000, 650}}) {
      clock.observe(clock.unwrap(uint32_t(stamp)), turns * kTurn + (stamp + late) * kMs + 300'000);
    }
    EXPECT_EQ(clock.ticks(clock.unwrap(6'200u), turns * kTurn + 7'000 * kMs), turns * kTurn + 6'200 * kMs) << turns;
  }
  // A gap that says the messages came before their stamps on our clock: another clock, by its gaps.
  mirel_platform::ServerClock other;
  other.observe(5'000, 4'990 * kMs);
  EXPECT_EQ(other.ticks(5'100, 6'000 * kMs), 5'090 * kMs);
}
