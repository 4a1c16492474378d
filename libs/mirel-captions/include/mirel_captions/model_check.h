#pragma once
// A model file checked against its catalogue entry before the recogniser reads it.

#include <filesystem>

#include "mirel_captions/catalogue.h"
#include "mirel_platform/result.h"

namespace mirel_captions::whisper {

// The lower-case hex SHA-256 of a file, read in pieces.
mirel_platform::Result<std::string> file_sha256(const std::filesystem::path& path);

// The file has the entry's size and digest. The digest is read once per process for a file of a
// given size and modification time; later calls only compare those. Errors read
// "the model file is damaged (N bytes, sha256 HEX)" or the cause of a failed read.
mirel_platform::Status verify_model(const std::filesystem::path& path, const WhisperModel& model);

}  // namespace mirel_captions::whisper
