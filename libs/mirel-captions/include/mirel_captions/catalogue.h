#pragma once
// The speech models the recogniser can use, and where they come from. The table (ids, files, sizes,
// server paths) is fixed; the download server and the digests are deployment settings given to the
// build. A build without them knows the models but can fetch none, so none is ever ready.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel_captions::whisper {

// One catalogue entry, constant for the whole process.
struct WhisperModel {
  std::string id;
  std::string file;               // name of the finished file in the models folder
  std::vector<std::string> urls;  // download addresses of the parts, joined in this order
  std::string sha256;             // digest of the joined file, 64 lower-case hex digits
  uint64_t bytes = 0;             // exact size of the joined file
};

// The deployment: "https://host[:port]" of the download server (no trailing slash) and the
// digests of the four files. Empty values mean "not deployed".
struct ModelServer {
  std::string base_url;
  std::string sha256_base;
  std::string sha256_small;
  std::string sha256_turbo;
  std::string sha256_vad;
};

class Catalogue {
 public:
  // The fixed table with this server's addresses and digests.
  explicit Catalogue(const ModelServer& server);
  // Any table (tests): the default is the entry named "small", else the first.
  Catalogue(std::vector<WhisperModel> models, WhisperModel vad_model);

  // The catalogue of this build's deployment settings.
  static const Catalogue& deployed();

  // base, small, turbo, in this order; never the voice-activity model.
  const std::vector<WhisperModel>& models() const { return m_models; }
  const WhisperModel& vad_model() const { return m_vad; }
  const WhisperModel& default_model() const;

  // Exact, case-sensitive lookup among the speech models ("vad" finds nothing).
  const WhisperModel* whisper_model(std::string_view id) const;
  // The named model, or the default when the id is absent or unknown.
  const WhisperModel& model_or_default(const std::optional<std::string>& id) const;

 private:
  std::vector<WhisperModel> m_models;
  WhisperModel m_vad;
};

// True when the entry can be fetched and checked: it has addresses and a well-formed digest.
bool deployed(const WhisperModel& model);

// True when the file's metadata can be read and its length is not 0. The content is not read.
bool model_present(const std::filesystem::path& path);

// The temporary file of a download beside the final path ("<file>.part").
std::filesystem::path partial_path(const std::filesystem::path& final_path);

}  // namespace mirel_captions::whisper
