// Saves a take into a bundle folder that already holds files, and opens the bundle again: the take
// is a take folder made of the input, recovered as an interrupted take is, and the folder it is
// saved into holds the files of the input's other pieces (fuzz_folder.h; the names below), among
// them an older layout and a file of the user's. Any crash, sanitizer report or leak is a fault, and
// so is a saved bundle that does not open with every frame of the take, or a file of the user's
// that the save changed.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_folder.h"
#include "mirel_testing/fuzz_scratch.h"
#include "mirel_testing/support.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/session/bundles.h"
#include "tarno_lib/session/recovery.h"

namespace {

constexpr std::string_view kNames[] = {
    "take/project.json",        "take/index.bin",          "take/frames.raw",      "take/mic.wav",
    "take/audio.json",          "take/camera.mcam",        "bundle/project.json",  "bundle/frames/index.json",
    "bundle/frames/00000.png",  "bundle/frames/index.bin", "bundle/audio/mic.wav", "bundle/camera/camera.mcam",
    "bundle/frames/readme.txt", "bundle/backdrop.png"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarno_lib;
  namespace fs = std::filesystem;
  static const mirel_testing::FuzzScratch scratch("tarno-bundle-save-fuzz");
  static const mirel_testing::ScopedEnv cache("XDG_CACHE_HOME", (scratch.dir() / "cache").string());

  auto recovery = session::private_recovery_dir();
  if (!recovery) std::abort();
  const fs::path pieces = scratch.dir() / "pieces";
  fs::remove_all(pieces);
  fs::remove_all(*recovery);
  recovery = session::private_recovery_dir();
  session::fuzzing::write_pieces(pieces, kNames, data, size);
  fs::create_directories(pieces / "take");
  fs::rename(pieces / "take", *recovery / "1");

  const std::shared_ptr<EngineCore> core = testing::test_engine();
  auto recovered = session::recover_session(*core);
  if (!recovered) return 0;
  const fs::path bundle = pieces / "bundle";
  std::error_code ec;
  const bool user_file = fs::is_regular_file(fs::symlink_status(bundle / "frames" / "readme.txt", ec));
  const std::string user_text = user_file ? mirel_testing::read_file(bundle / "frames" / "readme.txt") : "";
  if (!session::save_project_bundle(*core, bundle)) return 0;
  if (user_file && mirel_testing::read_file(bundle / "frames" / "readme.txt") != user_text) std::abort();

  const std::shared_ptr<EngineCore> reader = testing::test_engine();
  auto opened = session::open_project_bundle(*reader, bundle);
  if (!opened || opened->frames != recovered->frames) std::abort();
  return 0;
}
