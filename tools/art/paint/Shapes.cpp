// Distance to a segment.
#include "tools/art/paint/Shapes.h"

#include "tools/art/DetMath.h"

namespace art {

double SegmentDistance(Point a, Point b, double x, double y) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // A zero-length segment keeps t at 0 and so measures to a.
  double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
  // Past an end the nearest point is that end, so t = 1.3 becomes 1.
  t = dm::Clamp(t, 0, 1);
  const double px = a.x + t * dx - x, py = a.y + t * dy - y;
  return dm::Sqrt(px * px + py * py);
}

}  // namespace art
