#include "tarno_lib/session/bundles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mirel_encode/png.h"
#include "mirel_platform/atomic_file.h"
#include "mirel_platform/file_io.h"
#include "mirel_platform/folders.h"
#include "mirel_platform/json.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/try.h"
#include "mirel_project/project_file.h"
#include "tarno_lib/audio/take_audio.h"
#include "tarno_lib/camera/camera.h"
#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/frame_store/frame_store_writer.h"
#include "tarno_lib/session/recovery.h"
#include "tarno_lib/session/take_folders.h"
#include "tarno_lib/session/take_project.h"

namespace tarno_lib::session {

namespace fs = std::filesystem;
using frame_store::FrameIndexEntry;
using frame_store::FrameStore;
using mirel_platform::fail_text;
using mirel_platform::fail_with;
using mirel_platform::Result;
using mirel_platform::Status;

namespace {

constexpr const char* kLogTarget = "tarno_lib::session";
constexpr int64_t kBundleUnitsPerSecond = 10'000'000;
// The largest backdrop picture: as large as the backdrop edit takes.
constexpr uint64_t kLargestPicture = 256ull << 20;

int64_t saturate(__int128 value) {
  if (value > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (value < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return int64_t(value);
}

// Whether `path` is `root` or lies inside it, links and ".." resolved as far as the path exists.
bool is_at_or_inside(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(fs::absolute(path, ec), ec);
  const fs::path b = fs::weakly_canonical(root, ec);
  const fs::path relative = a.lexically_relative(b);
  return !relative.empty() && *relative.begin() != "..";
}

Status refuse_recovery_folder(const fs::path& dir) {
  auto recovery = recovery_dir();
  if (recovery && is_at_or_inside(dir, *recovery)) return fail_text(kBundleInRecoveryFolder);
  return {};
}

// The payloads the entries name, at their own offsets: a frames.raw holds nothing else a store
// reads, and a stretch that no entry names (or that the file never wrote) is not copied.
Status copy_frames(const fs::path& from, const fs::path& to, const std::vector<FrameIndexEntry>& entries,
                   const BundleProgress& progress) {
  std::vector<mirel_platform::ByteRange> named;
  uint64_t end = 0;
  for (const FrameIndexEntry& entry : entries) {
    const uint64_t stop = entry.offset + entry.length;
    if (!named.empty() && entry.offset >= named.back().begin && entry.offset <= named.back().end) {
      named.back().end = std::max(named.back().end, stop);  // the common case: the next payload
    } else {
      named.push_back({entry.offset, stop});
    }
    end = std::max(end, stop);
  }
  auto copied = mirel_platform::copy_file_ranges(from, to, mirel_platform::joined_ranges(std::move(named)), end,
                                                 progress ? mirel_platform::CopyProgress(progress) : nullptr);
  if (!copied) return fail_with("copy frames: ", copied.error());
  return {};
}

// The folders of a bundle are its own: a link in place of frames/, audio/ or camera/ would have
// the bundle read files from anywhere, or a save write and delete them there.
Status refuse_linked_folders(const fs::path& dir) {
  for (const char* name : {"frames", "audio", "camera"}) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(dir / name, ec);
    if (fs::exists(status) && !fs::is_directory(status))
      return mirel_platform::fail("{} in the bundle is not a folder", name);
  }
  return {};
}

template <class Convert>
Status write_index(const fs::path& path, const std::vector<FrameIndexEntry>& entries, Convert&& time_of) {
  std::string bytes;
  bytes.reserve(entries.size() * frame_store::kEntrySize);
  for (FrameIndexEntry entry : entries) {
    entry.timestamp = time_of(entry.timestamp);
    const frame_store::EntryBytes encoded = frame_store::encode_entry(entry);
    bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
  if (auto written = mirel_platform::write_file_atomic(path, bytes, "bin.tmp"); !written)
    return fail_with("write index: ", written.error());
  return {};
}

// The name a backdrop picture has in a bundle and in the scratch folder: "backdrop" with the
// picture's own extension when it is one of a picture.
std::string backdrop_name(const fs::path& picture) {
  std::string extension = picture.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  for (const char* known : {".png", ".jpg", ".jpeg"})
    if (extension == known) return "backdrop" + extension;
  return "backdrop";
}

// A backdrop picture of a bundle is a regular file inside it, named by a relative path without
// ".." and without links on the way; it is copied into the folder the take opens in and read from
// there. Any other backdrop of a bundle (an absolute path, one that leads out of the bundle, a
// link, a picture that is missing) gives way to the plain backdrop a take starts with.
void take_in_backdrop(mirel_project::Project& project, const fs::path& dir, const fs::path& staging,
                      const fs::path& opened) {
  auto* image = std::get_if<mirel_project::Background::Image>(&project.frame.background.value);
  if (!image || image->path.empty()) return;
  const fs::path named(image->path);
  Status taken = [&]() -> Status {
    if (!named.is_relative()) return fail_text("an absolute path");
    fs::path at = dir;
    for (const fs::path& part : named.parent_path()) {
      if (part == ".." || part.empty()) return fail_text("a path out of the bundle");
      at /= part;
      if (part != "." && !is_plain_folder(at)) return fail_text("not a folder of the bundle");
    }
    if (named.filename() == ".." || named.filename().empty()) return fail_text("a path out of the bundle");
    return mirel_platform::copy_regular_file(dir / named, staging / backdrop_name(named), kLargestPicture);
  }();
  if (taken) {
    image->path = (opened / backdrop_name(named)).string();
    return;
  }
  MLOG_WARN(kLogTarget, "the bundle's backdrop picture {} is not used: {}", image->path, taken.error());
  project.frame.background = initial_frame_style().background;
}

// A backdrop picture of the user's goes into the bundle beside the project, which names it there.
void give_out_backdrop(mirel_project::Project& project, const fs::path& staging) {
  auto* image = std::get_if<mirel_project::Background::Image>(&project.frame.background.value);
  if (!image || image->path.empty()) return;
  const std::string name = backdrop_name(image->path);
  if (auto copied = mirel_platform::copy_regular_file(image->path, staging / name, kLargestPicture); !copied) {
    MLOG_WARN(kLogTarget, "the backdrop picture {} is not in the bundle: {}", image->path, copied.error());
    return;
  }
  image->path = name;
}

std::string picture_name(uint64_t n) { return fmt::format("{:05}.png", n); }

// --- older layout -------------------------------------------------------------------------------

// Finds a key given twice in one of the array's objects (the tree keeps only the last one).
class DuplicateKeyFinder : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::string> duplicate;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    m_keys.emplace_back();
    return true;
  }
  bool end_object() override {
    m_keys.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    m_keys.push_back({"\x01"});  // an array has no keys
    return true;
  }
  bool end_array() override {
    m_keys.pop_back();
    return true;
  }
  bool key(string_t& k) override {
    auto& seen = m_keys.back();
    for (const std::string& s : seen) {
      if (s == k) {
        duplicate = k;
        return false;
      }
    }
    seen.push_back(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  std::vector<std::vector<std::string>> m_keys;
};

Status read_u64(const nlohmann::json& v, uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return {};
  }
  if (v.is_number_integer() && v.get<int64_t>() >= 0) {
    out = uint64_t(v.get<int64_t>());
    return {};
  }
  return fail_text(mirel_platform::json::invalid_type(v, "u64"));
}

Status read_u32(const nlohmann::json& v, uint32_t& out) {
  uint64_t wide = 0;
  if (!read_u64(v, wide) || wide > std::numeric_limits<uint32_t>::max())
    return fail_text(mirel_platform::json::invalid_type(v, "u32"));
  out = uint32_t(wide);
  return {};
}

Status read_f64(const nlohmann::json& v, double& out) {
  if (!v.is_number()) return fail_text(mirel_platform::json::invalid_type(v, "f64"));
  out = v.get<double>();
  return {};
}

Result<FrameIndex> read_frame_index(const nlohmann::json& item) {
  const char* const keys[] = {"n", "t", "w", "h"};
  const nlohmann::json* values[4] = {};
  if (item.is_object()) {
    for (size_t i = 0; i < 4; ++i) {
      auto found = item.find(keys[i]);
      if (found == item.end()) return fail_text(fmt::format("missing field `{}`", keys[i]));
      values[i] = &*found;
    }
  } else if (item.is_array()) {
    if (item.size() != 4) return fail_text(fmt::format("invalid length {}, expected 4 elements", item.size()));
    for (size_t i = 0; i < 4; ++i) values[i] = &item[i];
  } else {
    return fail_text(mirel_platform::json::invalid_type(item, "struct FrameIndex"));
  }
  FrameIndex index;
  TRY(read_u64(*values[0], index.n));
  TRY(read_f64(*values[1], index.t));
  TRY(read_u32(*values[2], index.w));
  TRY(read_u32(*values[3], index.h));
  return index;
}

// now + trunc(t × freq), saturated; a product that is not a number gives now.
int64_t picture_time(double t, int64_t now_tick, int64_t freq) {
  const double ticks = t * double(freq);
  int64_t offset = 0;
  if (std::isnan(ticks)) {
    offset = 0;
  } else if (ticks >= 9.2233720368547758e18) {
    offset = std::numeric_limits<int64_t>::max();
  } else if (ticks <= -9.2233720368547758e18) {
    offset = std::numeric_limits<int64_t>::min();
  } else {
    offset = int64_t(ticks);
  }
  return saturate(__int128(now_tick) + offset);
}

Result<std::shared_ptr<FrameStore>> load_pictures(const fs::path& frames_dir, const std::vector<FrameIndex>& list,
                                                  const fs::path& staging, int64_t now_tick, int64_t freq) {
  auto writer = TRY(frame_store::create(staging));
  for (const FrameIndex& item : list) {
    const fs::path path = frames_dir / picture_name(item.n);
    auto picture = mirel_encode::decode_png(path);
    if (!picture) {
      MLOG_WARN(kLogTarget, "bundle picture {} unreadable: {}", path.string(), picture.error().detail);
      return fail_text(picture.error().text());
    }
    if (picture->width != item.w || picture->height != item.h) {
      return mirel_platform::fail("{} is {}x{}, its index entry says {}x{}", picture_name(item.n), picture->width,
                                  picture->height, item.w, item.h);
    }
    std::vector<uint8_t>& pixels = picture->pixels;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    mirel_capture::CapturedFrame frame{.pixels = std::move(pixels),
                                       .timestamp = picture_time(item.t, now_tick, freq),
                                       .width = item.w,
                                       .height = item.h};
    TRY(frame_store::append_frame(writer, std::move(frame)));
  }
  return frame_store::finish(std::move(writer));
}

// The pictures and index.json of an older layout in `frames_dir`; only names its index lists.
void remove_picture_layout(const fs::path& frames_dir) {
  auto text = read_utf8_file(frames_dir / "index.json");
  if (!text) return;
  std::error_code ec;
  if (auto list = parse_frame_list(*text)) {
    for (const FrameIndex& item : *list) fs::remove(frames_dir / picture_name(item.n), ec);
  }
  fs::remove(frames_dir / "index.json", ec);
}

// --- current layout -----------------------------------------------------------------------------

Result<std::shared_ptr<FrameStore>> load_store(const fs::path& dir, const mirel_project::Project& project,
                                               const fs::path& staging, int64_t now_tick, int64_t freq,
                                               const BundleProgress& progress) {
  auto bundle = TRY(FrameStore::open(dir / "frames"));
  if (auto made = mirel_platform::folders::create_private_dirs(staging); !made)
    return fail_with("store dir: ", made.error());
  TRY(copy_frames(dir / "frames" / "frames.raw", staging / "frames.raw", bundle->entries(), progress));
  auto to_ticks = [&](int64_t time) { return from_bundle_time(time, now_tick, freq); };
  TRY(write_index(staging / "index.bin", bundle->entries(), to_ticks));
  TRY(audio::copy_tracks(dir / "audio", staging, project.audio));
  TRY(camera::copy_track(dir / "camera", staging));
  auto opened = TRY(FrameStore::open(staging));
  if (opened->size() != bundle->size()) return fail_text("copy frames: the bundle changed while it was read");
  return opened;
}

Result<RecordingSummary> open_bundle(EngineCore& core, const fs::path& dir, const BundleProgress& progress) {
  if (recording_now(core)) return fail_text(kOpenWhileRecording);
  TRY(refuse_recovery_folder(dir));
  TRY(refuse_linked_folders(dir));
  auto text = TRY(read_utf8_file(dir / "project.json"));
  auto project = TRY(mirel_project::load_project(text));
  TRY(check_take_length(project.source));

  const fs::path frames_dir = dir / "frames";
  const bool store_layout = is_plain_file(frames_dir / "frames.raw") && is_plain_file(frames_dir / "index.bin");
  std::vector<FrameIndex> pictures;
  if (!store_layout) {
    auto list_text = TRY(read_utf8_file(frames_dir / "index.json"));
    auto list = TRY(parse_frame_list(list_text));
    pictures = std::move(list);
  }

  auto recovery = private_recovery_dir();
  if (!recovery) return fail_with("store dir: ", recovery.error());
  const fs::path scratch = *recovery / "scratch";
  const fs::path staging = *recovery / "scratch.opening";
  const fs::path previous = *recovery / "scratch.previous";
  (void)remove_take_folder(staging);
  (void)remove_take_folder(previous);

  const int64_t freq = std::max<int64_t>(core.qpc_freq, 1);
  const int64_t now_tick = mirel_platform::perf_counter::now_ticks();
  auto frames = store_layout ? load_store(dir, project, staging, now_tick, freq, progress)
                             : load_pictures(frames_dir, pictures, staging, now_tick, freq);
  if (frames && (*frames)->empty()) frames = fail_text("frame index: the bundle holds no readable frame");
  if (!frames) {
    (void)remove_take_folder(staging);
    return std::unexpected(frames.error());
  }
  fit_source_to_frames(project.source, **frames, now_tick, freq);
  take_in_backdrop(project, dir, staging, scratch);
  // A failure to write the project leaves the take open all the same.
  (void)mirel_platform::write_file_atomic(staging / "project.json", mirel_project::save_project(project), "json.tmp");

  // The staged folder becomes the scratch folder in the same step that installs its take, so the
  // open take and its folder never part.
  auto installed = install_take_unless_recording(core, {std::move(project), std::move(*frames), scratch, now_tick},
                                                 kOpenWhileRecording, [&]() -> Status {
                                                   std::error_code ec;
                                                   fs::rename(scratch, previous, ec);
                                                   if (ec && ec != std::errc::no_such_file_or_directory)
                                                     return fail_with("store dir: ", ec.message());
                                                   fs::rename(staging, scratch, ec);
                                                   if (ec) {
                                                     const std::string cause = ec.message();
                                                     fs::rename(previous, scratch, ec);
                                                     return fail_with("store dir: ", cause);
                                                   }
                                                   return {};
                                                 });
  (void)remove_take_folder(installed ? previous : staging);
  return installed;
}

// --- saving -------------------------------------------------------------------------------------

// Moves every file of `from` into `to` (created when missing).
Status move_files(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  if (ec) return {};  // nothing was staged
  fs::create_directories(to, ec);
  if (ec) return fail_text(mirel_platform::os_error_text(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail_text(mirel_platform::os_error_text(ec));
    fs::rename(it->path(), to / it->path().filename(), ec);
    if (ec) return fail_text(mirel_platform::os_error_text(ec));
  }
  return {};
}

Status save_bundle(EngineCore& core, const fs::path& dir, const BundleProgress& progress) {
  if (auto refused = refuse_recovery_folder(dir); !refused) return refused;
  if (auto refused = refuse_linked_folders(dir); !refused) return refused;
  mirel_project::Project project;
  int64_t start_tick = 0;
  {
    auto locked = core.take.lock();
    const Take* take = locked.take();
    if (!take || !take->frames) return fail_text(kNoRecording);
    project = take->project;
    start_tick = take->start_tick;
  }
  const std::optional<fs::path> folder = core.take_dir.get();
  if (!folder) return fail_text(kNoRecording);

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail_text(mirel_platform::os_error_text(ec));
  auto store = TRY(FrameStore::open(*folder));

  // Every new part is written under the staging folder first; the old bundle stays whole until
  // everything is on the disk.
  const fs::path staging = dir / ".bundle-saving";
  fs::remove_all(staging, ec);
  fs::create_directories(staging / "frames", ec);
  if (ec) return fail_text(mirel_platform::os_error_text(ec));
  auto staged = [&]() -> Status {
    if (auto copied =
            copy_frames(*folder / "frames.raw", staging / "frames" / "frames.raw", store->entries(), progress);
        !copied)
      return copied;
    const int64_t freq = core.qpc_freq;
    auto to_bundle = [&](int64_t tick) { return to_bundle_time(tick, start_tick, freq); };
    if (auto written = write_index(staging / "frames" / "index.bin", store->entries(), to_bundle); !written)
      return written;
    if (auto audio = audio::copy_tracks(*folder, staging / "audio", project.audio); !audio) return audio;
    if (auto camera = camera::copy_track(*folder, staging / "camera"); !camera) return camera;
    give_out_backdrop(project, staging);
    if (auto written = mirel_platform::write_file_atomic(staging / "project.json", mirel_project::save_project(project),
                                                         "json.tmp");
        !written)
      return written;
    return {};
  }();
  if (!staged) {
    fs::remove_all(staging, ec);
    return staged;
  }

  // The parts go into place, the project last.
  const fs::path frames_dir = dir / "frames";
  auto committed = [&]() -> Status {
    if (auto moved = move_files(staging / "frames", frames_dir); !moved) return moved;
    if (auto moved = move_files(staging / "audio", dir / "audio"); !moved) return moved;
    std::error_code camera_ec;
    if (is_plain_file(staging / "camera" / "camera.mcam")) {
      if (auto moved = move_files(staging / "camera", dir / "camera"); !moved) return moved;
    } else {
      fs::remove(dir / "camera" / "camera.mcam", camera_ec);  // an older save's camera is not this take's
    }
    remove_picture_layout(frames_dir);
    // This save's backdrop picture, if any, replaces an older save's.
    for (const char* name : {"backdrop", "backdrop.png", "backdrop.jpg", "backdrop.jpeg"}) {
      std::error_code backdrop_ec;
      if (is_plain_file(staging / name)) {
        fs::rename(staging / name, dir / name, backdrop_ec);
        if (backdrop_ec) return fail_text(mirel_platform::os_error_text(backdrop_ec));
      } else if (is_plain_file(dir / name)) {
        fs::remove(dir / name, backdrop_ec);
      }
    }
    return mirel_platform::commit_temp_file(staging / "project.json", dir / "project.json");
  }();
  fs::remove_all(staging, ec);
  return committed;
}

}  // namespace

int64_t to_bundle_time(int64_t tick, int64_t start_tick, int64_t freq) {
  const __int128 elapsed = __int128(tick) - start_tick;
  return saturate(elapsed * kBundleUnitsPerSecond / std::max<int64_t>(freq, 1));
}

int64_t from_bundle_time(int64_t time, int64_t now_tick, int64_t freq) {
  return saturate(__int128(now_tick) + __int128(freq) * time / kBundleUnitsPerSecond);
}

Result<std::vector<FrameIndex>> parse_frame_list(std::string_view text) {
  auto json = TRY(mirel_platform::json::parse(text));
  DuplicateKeyFinder finder;
  nlohmann::json::sax_parse(text, &finder);
  if (finder.duplicate) return fail_text(fmt::format("duplicate field `{}`", *finder.duplicate));
  if (!json.is_array()) return fail_text(mirel_platform::json::invalid_type(json, "a sequence"));
  std::vector<FrameIndex> list;
  list.reserve(json.size());
  for (const nlohmann::json& item : json) {
    auto index = TRY(read_frame_index(item));
    list.push_back(index);
  }
  return list;
}

Status save_project_bundle(EngineCore& core, const fs::path& dir, const BundleProgress& progress) {
  Status saved = save_bundle(core, dir, progress);
  if (!saved) MLOG_ERROR(kLogTarget, "saving bundle failed: {} (dir {})", saved.error(), dir.string());
  return saved;
}

Result<RecordingSummary> open_project_bundle(EngineCore& core, const fs::path& dir, const BundleProgress& progress) {
  auto opened = open_bundle(core, dir, progress);
  if (!opened) MLOG_ERROR(kLogTarget, "opening bundle failed: {} (dir {})", opened.error(), dir.string());
  return opened;
}

}  // namespace tarno_lib::session
