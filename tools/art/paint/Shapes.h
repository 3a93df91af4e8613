// Small 2-D shape tests for the drawn pictures: polygons and ellipses in pixel coordinates.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace art {

struct Point {
  double x, y;
};

// True when (x, y) lies inside the polygon (even-odd rule).
inline bool InPolygon(std::initializer_list<Point> points, double x, double y) {
  bool inside = false;
  const Point* p = points.begin();
  const std::size_t n = points.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    if ((p[i].y > y) != (p[j].y > y) &&
        x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

// Distance from (x, y) to the segment a-b.
double SegmentDistance(Point a, Point b, double x, double y);

}  // namespace art
