#pragma once
// An EngineCore whose operations do nothing and succeed.

#include "tarno_lib/engine.h"

namespace tarno_lib::testing {

class NullEngine final : public EngineCore {
 public:
  mirel_platform::Result<uint32_t> add_box(double, double, double, double, double, bool) override { return 1; }
  mirel_platform::Result<uint32_t> add_text(const std::string&, double, double, double) override { return 1; }
  mirel_platform::Result<uint32_t> add_arrow(double, double, double, double, double) override { return 1; }
  mirel_platform::Result<uint32_t> add_caption(double, const std::string&) override { return 1; }
  mirel_platform::Status delete_caption(uint32_t) override { return {}; }
  mirel_platform::Status set_caption_text(uint32_t, const std::string&) override { return {}; }
  mirel_platform::Status set_annotation_opacity(uint32_t, double) override { return {}; }
  mirel_platform::Status update_annotation_range(uint32_t, double, double) override { return {}; }
};

}  // namespace tarno_lib::testing
