// Opens a bundle made of the input (fuzz_folder.h; the names below) as the open take, the way
// open_project_bundle reads a folder someone handed over. Any crash, sanitizer report or leak is a
// fault, and so is a take opened longer than the longest take, with a length that does not fit its
// frames, or without frames.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_folder.h"
#include "mirel_testing/fuzz_scratch.h"
#include "mirel_testing/support.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/session/bundles.h"

namespace {

constexpr std::string_view kNames[] = {
    "project.json",     "frames/index.json", "frames/index.bin", "frames/frames.raw",  "frames/00000.png",
    "frames/00001.png", "audio/mic.wav",     "audio/system.wav", "camera/camera.mcam", "backdrop.png"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarno_lib;
  static const mirel_testing::FuzzScratch scratch("tarno-bundle-fuzz");
  // The program's own folders (the scratch folder the bundle opens into) live in the scratch too.
  static const mirel_testing::ScopedEnv cache("XDG_CACHE_HOME", (scratch.dir() / "cache").string());
  static const std::shared_ptr<EngineCore> core = testing::test_engine();

  const std::filesystem::path bundle = scratch.dir() / "bundle";
  std::filesystem::remove_all(bundle);
  session::fuzzing::write_pieces(bundle, kNames, data, size);
  auto opened = session::open_project_bundle(*core, bundle);
  if (!opened) return 0;
  if (opened->frames == 0 || !(opened->duration <= session::kLongestTakeSeconds)) std::abort();
  // The take's length fits its pictures.
  auto locked = core->take.lock();
  const Take* take = locked.take();
  if (!take || !take->frames) std::abort();
  if (!session::fits_stored_frames(opened->duration,
                                   session::stored_seconds(*take->frames, take->start_tick, core->qpc_freq)))
    std::abort();
  return 0;
}
