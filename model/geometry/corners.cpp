#include "model/geometry/corners.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "model/geometry/box_tree.h"

#include "model/geometry/wall_geometry.h"

namespace {

// One end of a wall: the point, the direction from it into the wall, and the normal there that
// points to the particle's side. Only the signs of scalar products with these are ever used.
struct JointEnd {
  double x, y;
  double intoX, intoY;
  double normalX, normalY;
  bool segment;
  double size;  // the size of the numbers it is worked out from (EndSize)
};

enum Which { kEnd = 0, kStart = 1 };

// The size of the numbers an end at `point` of `wall` is worked out from: a segment's end is its
// data, of its coordinates' size; an arc's, c + (a cos t, b sin t), carries the rounding of its
// centre and semi-axes besides, u (|c| + a) each and as much again of the cosine and sine, which
// for a flat arc (a radius of 1e9 over a span of thousandths of a degree) is far beyond the
// rounding of the point's coordinates: 2e-7 for a radius of 1e9, where 40 bits of the point's
// 3e4 are 3e-8.
double EndSize(const Wall& wall, Point2 point) {
  const double coordinates = std::fmax(std::fabs(point.x), std::fabs(point.y));
  if (wall.kind == Segment) {
    return coordinates;
  }
  const double* g = wall.geometry;
  return coordinates + std::fmax(std::fabs(g[0]), std::fabs(g[1])) + std::fmax(g[2], g[3]);
}

double MeetScale(double size) {
  return 0x1p-40 * (1.0 + size);
}

// The end of a wall at which it ends (kEnd: a segment's second point, an arc's endAngle) or
// starts. A whole ellipse has no ends, nor has a degenerate wall.
std::optional<JointEnd> EndOf(const Wall& wall, Which which) {
  if (wall.kind == Segment) {
    const Point2 d = SegmentDirection(wall);
    if (d.x == 0.0 && d.y == 0.0) {
      return std::nullopt;
    }
  } else if (wall.kind == ArcCCW || wall.kind == ArcCW) {
    const ConicShape conic = WallConic(wall);
    if (!(conic.rx > 0.0 && conic.ry > 0.0)) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  const WallEndFrame f =
      EndFrameOf(wall, which == kStart ? WallEndpoint::First : WallEndpoint::Second);
  // Into the wall runs along the direction of travel from its start, against it from its end.
  const double sense = which == kStart ? 1.0 : -1.0;
  return JointEnd{f.point.x,  f.point.y,  sense * f.travel.x,   sense * f.travel.y,
                  f.normal.x, f.normal.y, wall.kind == Segment, EndSize(wall, f.point)};
}

// The catalogue's decimals meet only up to rounding (0.8 - 0.2 is not the double nearest 0.6),
// so two ends form a joint when they agree to about 40 bits of the size of what they are worked
// out from.
bool Meet(const JointEnd& p, const JointEnd& q) {
  const double scale = MeetScale(std::fmax(p.size, q.size));
  return std::fabs(p.x - q.x) <= scale && std::fabs(p.y - q.y) <= scale;
}

// The joint points into the table when each wall, leaving the joint, heads to the far side of
// the other: the boundary turns away from the particle's side there. At a smooth joint both
// products are 0, at a corner that the particle sees from inside (a square's) both are positive.
bool PointsIntoTable(const JointEnd& p, const JointEnd& q) {
  return q.intoX * p.normalX + q.intoY * p.normalY < 0.0 &&
         p.intoX * q.normalX + p.intoY * q.normalY < 0.0;
}

// Which wall the joint of (i, wi) and (j, wj) is counted for: the one that ends there and whose
// neighbour starts there; when both end or both start there, the one listed first.
std::int32_t Owner(std::int32_t i, Which wi, std::int32_t j, Which wj) {
  if (wi != wj) {
    return wi == kEnd ? i : j;
  }
  return i < j ? i : j;
}

}  // namespace

void VisitCorners(const Wall* walls, std::int32_t count, CornerVisitor visit, void* context) {
  for (std::int32_t i = 0; i < count; ++i) {
    for (Which wi : {kEnd, kStart}) {
      const std::optional<JointEnd> p = EndOf(walls[i], wi);
      if (!p) {
        continue;
      }
      for (std::int32_t j = 0; j < count; ++j) {
        if (j == i) {
          continue;
        }
        for (Which wj : {kEnd, kStart}) {
          if (Owner(i, wi, j, wj) != i) {
            continue;
          }
          const std::optional<JointEnd> q = EndOf(walls[j], wj);
          if (!q || !Meet(*p, *q) || !PointsIntoTable(*p, *q)) {
            continue;
          }
          // A segment's end is given by the data itself, an arc's is computed: prefer the former.
          const JointEnd& at = (!p->segment && q->segment) ? *q : *p;
          visit(context, Corner{at.x, at.y, i});
        }
      }
    }
  }
}

std::vector<Corner> CornersOf(std::span<const Wall> walls) {
  // Each end as a point box, and its place in the order of VisitCorners: 2 wall + which.
  struct Placed {
    JointEnd end;
    std::int32_t wall;
    Which which;
  };
  std::vector<Placed> ends;
  std::vector<wall_curve::Box> points;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    for (Which which : {kEnd, kStart}) {
      const std::optional<JointEnd> e = EndOf(walls[i], which);
      if (e) {
        ends.push_back({*e, static_cast<std::int32_t>(i), which});
        points.push_back({e->x, e->y, e->x, e->y});
      }
    }
  }
  const wall_curve::BoxTree tree(points);
  // Meet's reach about any end, doubled: the tree offers a few ends more, never fewer.
  double largest = 0.0;
  for (const Placed& p : ends) {
    largest = std::fmax(largest, p.end.size);
  }
  const double reach = 2 * MeetScale(largest);
  std::vector<Corner> corners;
  std::vector<int> met;
  for (const Placed& p : ends) {
    met.clear();
    tree.ForOverlapping(points[&p - ends.data()], reach, [&](int k) {
      const Placed& q = ends[k];
      if (q.wall != p.wall && Owner(p.wall, p.which, q.wall, q.which) == p.wall &&
          Meet(p.end, q.end) && PointsIntoTable(p.end, q.end)) {
        met.push_back(k);
      }
    });
    std::sort(met.begin(), met.end(), [&](int a, int b) {
      return std::pair(ends[a].wall, ends[a].which) < std::pair(ends[b].wall, ends[b].which);
    });
    for (int k : met) {
      const JointEnd& q = ends[k].end;
      const JointEnd& at = (!p.end.segment && q.segment) ? q : p.end;
      corners.push_back(Corner{at.x, at.y, p.wall});
    }
  }
  return corners;
}
