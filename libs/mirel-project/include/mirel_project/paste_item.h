#pragma once
// One element of the `items` argument of the annotation paste: a whole annotation record with the
// kind word ("text", "arrow", "box", "stroke") that says which one it is.

#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mirel_platform/result.h"
#include "mirel_project/annotations.h"

namespace mirel_project {

struct PasteItem {
  std::variant<TextAnnotation, ArrowAnnotation, HighlightBox, StrokeAnnotation> value;
  bool operator==(const PasteItem&) const = default;
};

// "text", "arrow", "box" or "stroke".
const char* paste_kind_word(const PasteItem& item);

// Reads one item in the object form (`kind` among the record's keys) or the array form (the kind
// word first, then the record's values). Kind faults are reported before record faults.
mirel_platform::Result<PasteItem> read_paste_item(const nlohmann::json& value);

// The whole `items` argument: an array of items, read in order; the first fault ends the read.
mirel_platform::Result<std::vector<PasteItem>> read_paste_items(const nlohmann::json& value);

}  // namespace mirel_project
