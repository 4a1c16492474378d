#include "mirel_project/project_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "json_read.h"
#include "mirel_platform/atomic_file.h"
#include "mirel_platform/json.h"
#include "mirel_platform/try.h"
#include "mirel_project/json_writer.h"
#include "record_reader.h"
#include "record_writer.h"

namespace mirel_project {
namespace {

using json_read::Json;
using mirel_platform::Result;

Result<Json> parse_document(std::string_view text) { return mirel_platform::json::parse(text); }

std::unexpected<std::string> newer_schema(std::uint64_t schema) {
  return mirel_platform::fail(
      "this project was saved by a newer Mirel (schema {}, this build understands up to schema {}); please update "
      "Mirel to open it",
      schema, kCurrentSchema);
}

}  // namespace

Result<Project> load_project(std::string_view text) {
  auto parsed = TRY(parse_document(text));
  Json& root = parsed;

  bool array_form = false;
  if (root.is_object()) {
    // Compared at full width: a schema past the u32 range is newer, not narrowed to an older one.
    std::uint64_t schema = 1;
    if (auto it = root.find("schema"); it != root.end() && it->is_number_unsigned()) schema = it->get<std::uint64_t>();
    if (schema > kCurrentSchema) return newer_schema(schema);
    root["schema"] = kCurrentSchema;
  } else if (root.is_array()) {
    // The array form gets the same refusal of a newer schema and the same upgrade; a schema that
    // is not an unsigned integer is left to the reader's own error.
    array_form = true;
    if (!root.empty() && root[0].is_number_unsigned()) {
      const auto schema = root[0].get<std::uint64_t>();
      if (schema > kCurrentSchema) return newer_schema(schema);
    }
  }

  Project project;
  TRY(record_reader::read_project(root, project));
  if (array_form) project.schema = kCurrentSchema;
  return project;
}

std::string save_project(const Project& project) {
  JsonWriter writer(JsonWriter::Layout::pretty);
  // One buffer sized from the record counts up front: a long take's events would otherwise cost
  // repeated regrowth copies of a buffer of a hundred megabytes and more.
  const std::size_t records = project.zooms.size() + project.texts.size() + project.arrows.size() +
                              project.highlights.size() + project.strokes.size() + project.speed_regions.size() +
                              project.cuts.size() + project.key_taps.size() + project.audio.size() +
                              project.captions.size();
  writer.text().reserve(4096 + project.events.size() * 160 + records * 512);
  record_writer::write_record(writer, project);
  return writer.take();
}

Result<Project> load_project_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return mirel_platform::fail("read {}: {}", path.string(), mirel_platform::os_error_text(errno));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return mirel_platform::fail("read {}: {}", path.string(), mirel_platform::os_error_text(errno));
  return load_project(text);
}

mirel_platform::Status save_project_file(const std::filesystem::path& path, const Project& project) {
  return mirel_platform::write_file_atomic(path, save_project(project), "json.tmp");
}

}  // namespace mirel_project
