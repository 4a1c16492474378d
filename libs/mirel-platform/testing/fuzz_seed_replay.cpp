// Replays a fuzz target's seed corpus through its entry point, so an ordinary build checks that every
// seed is read without a crash or a failed check (the fuzz build adds the sanitizers).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// The corpus folder, named by each target.
extern const char* const tarno_fuzz_corpus;

TEST(FuzzSeeds, EverySeedIsRead) {
  const std::filesystem::path corpus = tarno_fuzz_corpus;
  size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    ++seeds;
  }
  EXPECT_GT(seeds, 0u);
}
