#pragma once
// An export's output under a temporary name beside its target: the finished file is renamed over
// the target; an export that fails or is cancelled removes it, so an existing file at the target
// stays as it was and no partial file is left.

#include <filesystem>
#include <string_view>

#include "mirel_platform/result.h"

namespace tarno_lib::exports {

class PendingFile {
 public:
  // Creates a new empty file "<target name>.<random>.part" in the target's folder (mode 0666 less
  // the umask, as the target would get). Errors carry the system's text.
  static mirel_platform::Result<PendingFile> create(const std::filesystem::path& target);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();

  const std::filesystem::path& path() const { return m_path; }
  const std::filesystem::path& target() const { return m_target; }

  // Flushes the file to disk and renames it over the target. Errors carry the system's text; the
  // temporary file is removed then too.
  mirel_platform::Status commit();

  // Whether the file is still where it was made: a folder removed or moved away while the export
  // writes takes the file with it, though every write still succeeds. The system's text when not.
  mirel_platform::Status still_there() const;

 private:
  PendingFile(std::filesystem::path path, std::filesystem::path target)
      : m_path(std::move(path)), m_target(std::move(target)) {}
  std::filesystem::path m_path;
  std::filesystem::path m_target;
  bool m_done = false;
};

// A new empty file "<prefix><random><suffix>" in a folder, created exclusively and not through a
// link, mode 0600. For scratch files in the private temp folder.
mirel_platform::Result<std::filesystem::path> create_unique_file(const std::filesystem::path& folder,
                                                                 std::string_view prefix, std::string_view suffix);

}  // namespace tarno_lib::exports
