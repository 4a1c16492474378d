#pragma once
// The project document: a Project to and from its JSON text, and project.json on disk.

#include <filesystem>
#include <string>
#include <string_view>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"

namespace mirel_project {

// Parses the text, checks the schema (newer than 2 is refused, older is upgraded) and reads the
// Project. Every failure is one error text; nothing is partly loaded.
mirel_platform::Result<Project> load_project(std::string_view text);

// The document text: two-space pretty form, every key in order, no final newline. Never fails;
// a non-finite number is written as null.
std::string save_project(const Project& project);

// Reads a project.json file and loads it; a read failure names the path.
mirel_platform::Result<Project> load_project_file(const std::filesystem::path& path);

// Replaces `path` through "<name>.json.tmp" and a rename, so the file is never half-written.
mirel_platform::Status save_project_file(const std::filesystem::path& path, const Project& project);

}  // namespace mirel_project
