#include "mirel_project/project_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>

#include "json_read.h"
#include "mirel_platform/atomic_file.h"
#include "mirel_project/json_writer.h"
#include "record_reader.h"
#include "record_writer.h"

namespace mirel_project {
namespace {

using json_read::Json;
using mirel_platform::Result;

// Builds the tree with the library's own DOM builder, but keeps the position of a failure, which
// the builder's exceptions drop for some faults (a number out of range).
class PositionedSax {
 public:
  explicit PositionedSax(Json& root) : m_dom(root, false) {}

  bool null() { return m_dom.null(); }
  bool boolean(bool v) { return m_dom.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return m_dom.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return m_dom.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) { return m_dom.number_float(v, s); }
  bool string(Json::string_t& v) { return m_dom.string(v); }
  bool binary(Json::binary_t& v) { return m_dom.binary(v); }
  bool start_object(std::size_t n) { return m_dom.start_object(n); }
  bool key(Json::string_t& v) { return m_dom.key(v); }
  bool end_object() { return m_dom.end_object(); }
  bool start_array(std::size_t n) { return m_dom.start_array(n); }
  bool end_array() { return m_dom.end_array(); }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& /*token*/, const Exception& ex) {
    m_failed = true;
    m_position = position;
    m_message = ex.what();
    return false;
  }

  bool failed() const { return m_failed; }
  std::size_t position() const { return m_position; }

  // The library's text without its "[json.exception...]" tag and its own position prefix.
  std::string message() const {
    std::string_view text = m_message;
    if (auto tag_end = text.find("] "); tag_end != std::string_view::npos) text.remove_prefix(tag_end + 2);
    if (text.starts_with("parse error")) {
      if (auto colon = text.find(": "); colon != std::string_view::npos) text.remove_prefix(colon + 2);
    }
    return std::string(text);
  }

 private:
  nlohmann::detail::json_sax_dom_parser<Json> m_dom;
  bool m_failed = false;
  std::size_t m_position = 0;
  std::string m_message;
};

Result<Json> parse_document(std::string_view text) {
  Json root;
  PositionedSax sax(root);
  const bool ok = Json::sax_parse(text, &sax);
  if (ok && !sax.failed()) return root;
  // The position counts characters read; the fault is the last one read.
  const std::size_t fault = std::min(sax.position() > 0 ? sax.position() - 1 : 0, text.size());
  const std::string_view before = text.substr(0, fault);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const std::size_t column = fault - line_start + 1;
  return mirel_platform::fail("{} at line {} column {}", sax.message(), line, column);
}

std::unexpected<std::string> newer_schema(std::uint64_t schema) {
  return mirel_platform::fail(
      "this project was saved by a newer Mirel (schema {}, this build understands up to schema {}); please update "
      "Mirel to open it",
      schema, kCurrentSchema);
}

}  // namespace

Result<Project> load_project(std::string_view text) {
  auto parsed = parse_document(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  Json& root = *parsed;

  bool array_form = false;
  if (root.is_object()) {
    std::uint32_t schema = 1;
    if (auto it = root.find("schema"); it != root.end() && it->is_number_unsigned())
      schema = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    if (schema > kCurrentSchema) return newer_schema(schema);
    root["schema"] = kCurrentSchema;
  } else if (root.is_array()) {
    // The array form gets the same refusal of a newer schema and the same upgrade; a schema that
    // does not read as a u32 is left to the reader's own error.
    array_form = true;
    if (!root.empty() && root[0].is_number_unsigned()) {
      const auto schema = root[0].get<std::uint64_t>();
      if (schema <= std::numeric_limits<std::uint32_t>::max() && schema > kCurrentSchema) return newer_schema(schema);
    }
  }

  Project project;
  if (auto s = record_reader::read_project(root, project); !s) return std::unexpected(std::move(s.error()));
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
  record_writer::write_project(writer, project);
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
