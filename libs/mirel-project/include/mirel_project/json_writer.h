#pragma once
// The JSON text writer of the project document (pretty) and of the editor views (compact).
// Numbers use the shortest digits that read back in the field's own width, always with a ".0"
// or more digits, and null when not finite.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirel_project {

// 2.0, 0.00001, 1000000000000000.0, 1e+16, 1.5e-7, -0.0; "null" when not finite.
std::string format_f64(double value);
std::string format_f32(float value);

class JsonWriter {
 public:
  enum class Layout { pretty, compact };

  explicit JsonWriter(Layout layout) : m_layout(layout) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void value_f64(double value);
  void value_f32(float value);
  void value_u32(std::uint32_t value);
  void value_bool(bool value);
  void value_string(std::string_view text);
  void value_null();

  // One member: key and value.
  template <class F>
  void member(std::string_view name, F&& write_value) {
    key(name);
    write_value();
  }

  std::string& text() { return m_out; }
  std::string take() { return std::move(m_out); }

 private:
  void before_value();
  void newline(std::size_t depth);

  Layout m_layout;
  std::string m_out;
  std::vector<bool> m_has_members;  // one entry per open container
  bool m_after_key = false;
};

}  // namespace mirel_project
