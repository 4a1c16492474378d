// Recovers a take folder made of the input (fuzz_folder.h; the names below), as a folder left by a
// killed program or a damaged one is: the start's check, then the recovery. Any crash, sanitizer
// report or leak is a fault, and so is a recovered take without frames or longer than the longest
// take, or one whose offer differs from what is recovered.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_folder.h"
#include "mirel_testing/fuzz_scratch.h"
#include "mirel_testing/support.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/session/recovery.h"

namespace {

constexpr std::string_view kNames[] = {"project.json", "index.bin",   "frames.raw",  "mic.wav",    "system.wav",
                                       "audio.json",   "camera.json", "pauses.json", "camera.mcam"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarno_lib;
  static const mirel_testing::FuzzScratch scratch("tarno-recovery-fuzz");
  static const mirel_testing::ScopedEnv cache("XDG_CACHE_HOME", (scratch.dir() / "cache").string());

  auto recovery = session::private_recovery_dir();
  if (!recovery) std::abort();
  std::filesystem::remove_all(*recovery / "1");
  session::fuzzing::write_pieces(*recovery / "1", kNames, data, size);
  // A fresh engine each time: a recovered take is the open one, and the next would be passed over.
  const std::shared_ptr<EngineCore> core = testing::test_engine();
  const std::optional<double> offered = session::check_recovery(*core);
  auto recovered = session::recover_session(*core);
  // What is offered is what is recovered, and nothing is offered that cannot be.
  if (offered.has_value() != recovered.has_value()) std::abort();
  if (!recovered) return 0;
  if (*offered != recovered->duration) std::abort();
  if (recovered->frames == 0 || !(recovered->duration <= session::kLongestTakeSeconds)) std::abort();
  if (!core->take.has_take()) std::abort();
  return 0;
}
