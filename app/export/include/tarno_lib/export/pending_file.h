#pragma once
// A file the user keeps (an export, saved captions) under a temporary name beside its target: the
// finished file is renamed over the target; one that fails or is cancelled is removed, so an
// existing file at the target stays as it was and no partial file is left. The names of the part
// files are kept in the private temp folder while they exist, so the next start removes those a
// killed program left behind.

#include <filesystem>
#include <optional>
#include <string_view>

#include "mirel_platform/result.h"

namespace tarno_lib::exports {

class PendingFile {
 public:
  // Creates a new empty file "<target name>.<random>.part" in the target's folder, mode 0600 until
  // the commit gives it the mode the target would get (0666 less the umask). A target
  // the user made read-only is refused (EACCES or, for an immutable one, EPERM), as writing it in
  // place would be. Errors carry the system's text.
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
  PendingFile(std::filesystem::path path, std::filesystem::path target, std::optional<std::filesystem::path> record)
      : m_path(std::move(path)), m_target(std::move(target)), m_record(std::move(record)) {}
  // Drops the record of the part file.
  void forget();

  std::filesystem::path m_path;
  std::filesystem::path m_target;
  std::optional<std::filesystem::path> m_record;
  bool m_done = false;
};

// Removes the part files that exports of a program that ended mid-way left behind (only files this
// user's program made under those names) and their records; answers how many went. Run at start.
size_t remove_left_part_files();

// The whole of `bytes` as the file at `target`, through a pending file. Errors carry the system's text.
mirel_platform::Status write_whole_file(const std::filesystem::path& target, std::string_view bytes);

// A new empty file "<prefix><random><suffix>" in a folder, created exclusively and not through a
// link, mode 0600. For scratch files in the private temp folder.
mirel_platform::Result<std::filesystem::path> create_unique_file(const std::filesystem::path& folder,
                                                                 std::string_view prefix, std::string_view suffix);

}  // namespace tarno_lib::exports
