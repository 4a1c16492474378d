#include "mirel_captions/catalogue.h"

#include <algorithm>
#include <system_error>

namespace mirel_captions::whisper {
namespace {

struct Row {
  const char* id;
  const char* file;
  uint64_t bytes;
  std::vector<const char*> paths;
};

WhisperModel make_entry(const Row& row, const ModelServer& server, const std::string& sha256) {
  WhisperModel model{row.id, row.file, {}, sha256, row.bytes};
  if (!server.base_url.empty()) {
    for (const char* path : row.paths) model.urls.push_back(server.base_url + path);
  }
  return model;
}

bool is_lower_hex_digest(const std::string& text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

Catalogue::Catalogue(const ModelServer& server) {
  const Row base{"base", "ggml-base-q5_1.bin", 59'707'625, {"/models/ggml-base-q5_1.bin"}};
  const Row small{"small", "ggml-small-q5_1.bin", 190'085'487, {"/models/ggml-small-q5_1.bin"}};
  const Row turbo{"turbo",
                  "ggml-large-v3-turbo-q5_0.bin",
                  574'041'195,
                  {"/models/turbo.bin.001", "/models/turbo.bin.002", "/models/turbo.bin.003"}};
  const Row vad{"vad", "ggml-silero-v5.1.2.bin", 885'098, {"/models/ggml-silero-v5.1.2.bin"}};
  m_models = {make_entry(base, server, server.sha256_base), make_entry(small, server, server.sha256_small),
              make_entry(turbo, server, server.sha256_turbo)};
  m_vad = make_entry(vad, server, server.sha256_vad);
}

Catalogue::Catalogue(std::vector<WhisperModel> models, WhisperModel vad_model)
    : m_models(std::move(models)), m_vad(std::move(vad_model)) {}

const Catalogue& Catalogue::deployed() {
  static const Catalogue catalogue(ModelServer{TARNO_MODEL_SERVER, TARNO_MODEL_SHA256_BASE, TARNO_MODEL_SHA256_SMALL,
                                               TARNO_MODEL_SHA256_TURBO, TARNO_MODEL_SHA256_VAD});
  return catalogue;
}

const WhisperModel& Catalogue::default_model() const {
  if (const WhisperModel* small = whisper_model("small")) return *small;
  return m_models.front();
}

const WhisperModel* Catalogue::whisper_model(std::string_view id) const {
  for (const WhisperModel& model : m_models) {
    if (model.id == id) return &model;
  }
  return nullptr;
}

const WhisperModel& Catalogue::model_or_default(const std::optional<std::string>& id) const {
  if (id) {
    if (const WhisperModel* model = whisper_model(*id)) return *model;
  }
  return default_model();
}

bool deployed(const WhisperModel& model) {
  if (model.urls.empty() || !is_lower_hex_digest(model.sha256)) return false;
  return std::all_of(model.urls.begin(), model.urls.end(),
                     [](const std::string& url) { return url.starts_with("https://"); });
}

bool model_present(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return !error && size != 0;
}

std::filesystem::path partial_path(const std::filesystem::path& final_path) {
  std::filesystem::path part = final_path;
  part += ".part";
  return part;
}

}  // namespace mirel_captions::whisper
