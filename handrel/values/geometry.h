#pragma once
// Plain geometry values shared by the core, the seam, every backend and the
// support library, and the rules on them that several of those apply.
// Coordinates are screen points in the global display space: origin at the
// top-left corner of the main display, y growing downward (unless a function
// says otherwise).

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace handrel {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool null = false;  // the empty result of an intersection of disjoint rectangles

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  bool operator==(const Rect&) const = default;

  static Rect nullRect() { return Rect{0, 0, 0, 0, true}; }

  // Intersection; the null rectangle when the two do not overlap (rectangles
  // that only touch along an edge intersect in a zero-width rectangle).
  Rect intersection(const Rect& o) const {
    if (null || o.null) return nullRect();
    double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    if (x1 < x0 || y1 < y0) return nullRect();
    return Rect{x0, y0, x1 - x0, y1 - y0};
  }
  bool intersects(const Rect& o) const {
    Rect r = intersection(o);
    return !r.null && r.width > 0 && r.height > 0;
  }
  // Whether a point lies inside: the left and top edges belong to the
  // rectangle, the right and bottom ones do not (the hit test of windows).
  bool contains(Point p) const { return !null && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
};

// Frames closer than this in every component show the same window: the
// window server, the window manager and an application's toolkit round a
// window's frame each their own way.
inline constexpr double kFrameTolerance = 2.0;

// Whether two frames show the same window (within kFrameTolerance).
inline bool sameFrame(const Rect& a, const Rect& b) {
  return std::fabs(a.x - b.x) < kFrameTolerance && std::fabs(a.y - b.y) < kFrameTolerance &&
         std::fabs(a.width - b.width) < kFrameTolerance && std::fabs(a.height - b.height) < kFrameTolerance;
}

// A text range in UTF-16 code units.
struct Range {
  int64_t location = 0, length = 0;
  bool operator==(const Range&) const = default;
};

// An RGBA colour with components in 0..1.
struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const Color&) const = default;
};

}  // namespace handrel
