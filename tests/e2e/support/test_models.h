#pragma once
// The speech models of a check program: every catalogue entry is a generated model with random
// weights (the real file format), downloaded on first use from a loopback HTTPS server whose key,
// certificate and model file live in `folder`; the voice-detection model is not offered.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mirel_captions/catalogue.h"
#include "mirel_captions/model_check.h"
#include "mirel_captions_testing/https_server.h"
#include "mirel_captions_testing/test_model.h"
#include "mirel_desktop/app_handle.h"
#include "mirel_platform/log.h"
#include "tarno_lib/captions/models.h"

namespace e2e {

inline void serve_test_models(mirel_desktop::AppHandle& app, const std::filesystem::path& folder) {
  namespace whisper = mirel_captions::whisper;
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "tiny.bin";
  if (auto written = mirel_captions_testing::write_test_model(file, {}); !written) {
    MLOG_ERROR("tarno_lib", "check model: {}", written.error());
    return;
  }
  auto server = mirel_captions_testing::HttpsServer::start(folder);
  auto digest = whisper::file_sha256(file);
  if (!server || !digest) {
    MLOG_ERROR("tarno_lib", "check model server: {}", server ? digest.error() : server.error());
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::string body(std::istreambuf_iterator<char>(in), {});
  (*server)->answer("/models/tiny.bin", {200, body});
  std::vector<whisper::WhisperModel> models;
  for (const char* id : {"base", "small", "turbo"}) {
    models.push_back(
        {id, std::string("tiny-") + id + ".bin", {(*server)->base_url() + "/models/tiny.bin"}, *digest, body.size()});
  }
  whisper::WhisperModel vad{"vad", "vad.bin", {}, "", 0};
  // Both live as long as the process.
  static std::unique_ptr<mirel_captions_testing::HttpsServer> kept_server = std::move(*server);
  static whisper::Catalogue catalogue(std::move(models), vad);
  app.state().manage(std::make_shared<tarno_lib::captions::ModelSource>(
      tarno_lib::captions::ModelSource{&catalogue, mirel_captions::DownloadOptions{kept_server->ca_file()}, 2}));
  MLOG_INFO("tarno_lib", "check models served at {}", kept_server->base_url());
}

}  // namespace e2e
