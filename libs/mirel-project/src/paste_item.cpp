#include "mirel_project/paste_item.h"

#include <array>

#include "json_read.h"
#include "mirel_platform/try.h"
#include "record_reader.h"

namespace mirel_project {
namespace {

using json_read::Dialect;
using json_read::Json;
using mirel_platform::Result;

constexpr std::array<std::string_view, 4> kKindWords{"text", "arrow", "box", "stroke"};

Result<std::size_t> read_kind(const Json& v) {
  if (!v.is_string()) return json_read::type_error(v, "variant identifier");
  const std::string& word = v.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kKindWords.size(); ++i)
    if (kKindWords[i] == word) return i;
  return json_read::unknown_variant(word, kKindWords);
}

template <class T, class ReadObject, class ReadElements>
Result<PasteItem> read_as(const Json& v, std::span<const Json> elements, bool array_form, ReadObject read_object,
                          ReadElements read_elements) {
  T record{};
  TRY(array_form ? read_elements(elements, record, Dialect::paste) : read_object(v, record, Dialect::paste));
  return PasteItem{std::move(record)};
}

}  // namespace

const char* paste_kind_word(const PasteItem& item) { return kKindWords[item.value.index()].data(); }

Result<PasteItem> read_paste_item(const nlohmann::json& value) {
  std::size_t kind = 0;
  std::span<const Json> elements;
  const bool array_form = value.is_array();
  if (value.is_object()) {
    // The kind is found before anything else is looked at; the record's reader then skips the
    // `kind` key like any key it does not have.
    auto it = value.find("kind");
    if (it == value.end()) return json_read::missing_field("kind");
    kind = TRY(read_kind(*it));
  } else if (array_form) {
    const auto& items = value.get_ref<const Json::array_t&>();
    if (items.empty()) return json_read::missing_field("kind");
    auto k = TRY(read_kind(items[0]));
    kind = k;
    elements = std::span<const Json>(items).subspan(1);
  } else {
    return json_read::type_error(value, "internally tagged enum PasteItem");
  }

  namespace rr = record_reader;
  switch (kind) {
    case 0:
      return read_as<TextAnnotation>(value, elements, array_form, rr::read_text_annotation,
                                     rr::read_text_annotation_elements);
    case 1:
      return read_as<ArrowAnnotation>(value, elements, array_form, rr::read_arrow_annotation,
                                      rr::read_arrow_annotation_elements);
    case 2:
      return read_as<HighlightBox>(value, elements, array_form, rr::read_highlight_box,
                                   rr::read_highlight_box_elements);
    default:
      return read_as<StrokeAnnotation>(value, elements, array_form, rr::read_stroke_annotation,
                                       rr::read_stroke_annotation_elements);
  }
}

Result<std::vector<PasteItem>> read_paste_items(const nlohmann::json& value) {
  if (!value.is_array()) return json_read::type_error(value, "a sequence");
  std::vector<PasteItem> items;
  items.reserve(value.size());
  for (const Json& element : value) {
    auto item = TRY(read_paste_item(element));
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace mirel_project
