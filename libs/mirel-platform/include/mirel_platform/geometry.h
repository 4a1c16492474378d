#pragma once
// Points, sizes and rectangles: double for normalised or output coordinates, integers for pixels.
// A rectangle is its top-left corner and its size; its right and bottom edges are exclusive.

namespace mirel_platform {

template <class T>
struct Point {
  T x{};
  T y{};
  bool operator==(const Point&) const = default;
};

template <class T>
struct Size {
  T w{};
  T h{};
  bool operator==(const Size&) const = default;
};

template <class T>
struct Rect {
  T x{};
  T y{};
  T w{};
  T h{};
  bool operator==(const Rect&) const = default;
};

}  // namespace mirel_platform
