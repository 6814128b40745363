#include "model/corners.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>

#include "model/table_catalogue.h"

namespace {

// cos and sin of an angle in degrees, exact at the multiples of 90 degrees: the quadrant is split
// off exactly, so that the ends of the catalogue's arcs (all at multiples of 90) come out as the
// decimal points they name, up to the rounding of centre + radius, and the tangents of smooth
// joints come out exactly parallel.
void CosSinDegrees(double degrees, double& cosine, double& sine) {
  double reduced = std::fmod(degrees, 360.0);  // exact
  if (reduced < 0.0) {
    reduced += 360.0;
  }
  const double quadrant = std::floor(reduced / 90.0);  // 0 to 4
  const double rest = reduced - 90.0 * quadrant;       // exact: both terms within a factor 2
  double c = 1.0;
  double s = 0.0;
  if (rest != 0.0) {
    c = std::cos(rest * (std::numbers::pi / 180.0));
    s = std::sin(rest * (std::numbers::pi / 180.0));
  }
  switch (static_cast<int>(quadrant) & 3) {
    case 0:
      cosine = c, sine = s;
      break;
    case 1:
      cosine = -s, sine = c;
      break;
    case 2:
      cosine = -c, sine = -s;
      break;
    default:
      cosine = s, sine = -c;
      break;
  }
}

// One end of a wall: the point, the direction from it into the wall, and the normal there that
// points to the particle's side. Only the signs of scalar products with these are ever used.
struct WallEnd {
  double x, y;
  double intoX, intoY;
  double normalX, normalY;
  bool segment;
};

enum Which { kEnd = 0, kStart = 1 };

// The end of a wall at which it ends (kEnd: a segment's second point, an arc's endAngle) or
// starts. A whole ellipse has no ends, nor has a degenerate wall.
std::optional<WallEnd> EndOf(const Wall& wall, Which which) {
  const double sigma = wall.side;
  const double* g = wall.geometry;
  if (wall.kind == Segment) {
    const double dx = g[2] - g[0];
    const double dy = g[3] - g[1];
    if (dx == 0.0 && dy == 0.0) {
      return std::nullopt;
    }
    // Into the wall runs from the first end towards the second, or back from the second.
    const double sense = which == kStart ? 1.0 : -1.0;
    const int at = which == kStart ? 0 : 2;
    return WallEnd{g[at], g[at + 1], sense * dx, sense * dy, -sigma * dy, sigma * dx, true};
  }
  if (wall.kind != ArcCCW && wall.kind != ArcCW) {
    return std::nullopt;
  }
  if (!(g[2] > 0.0 && g[3] > 0.0)) {
    return std::nullopt;
  }
  const double angle = which == kStart ? wall.startAngle : wall.endAngle;
  double c, s;
  CosSinDegrees(angle, c, s);
  // The counter-clockwise tangent at angle t is (-rx sin t, ry cos t). An arc runs from its
  // start into the wall, so counter-clockwise arcs go along it at their start and against it at
  // their end, clockwise arcs the other way round.
  const double sense = (wall.kind == ArcCCW) == (which == kStart) ? 1.0 : -1.0;
  // The inward normal of the ellipse is -(cos t / rx, sin t / ry), here scaled by rx ry > 0;
  // side -1 (an obstacle) turns it outward.
  return WallEnd{g[0] + g[2] * c,
                 g[1] + g[3] * s,
                 sense * -g[2] * s,
                 sense * g[3] * c,
                 -sigma * g[3] * c,
                 -sigma * g[2] * s,
                 false};
}

// The catalogue's decimals meet only up to rounding (0.8 - 0.2 is not the double nearest 0.6),
// so two ends form a joint when they agree to about 40 bits of the coordinates' size.
bool Meet(const WallEnd& p, const WallEnd& q) {
  const double scale = 0x1p-40 * (1.0 + std::fmax(std::fabs(p.x), std::fabs(p.y)));
  return std::fabs(p.x - q.x) <= scale && std::fabs(p.y - q.y) <= scale;
}

// The joint points into the table when each wall, leaving the joint, heads to the far side of
// the other: the boundary turns away from the particle's side there. At a smooth joint both
// products are 0, at a corner that the particle sees from inside (a square's) both are positive.
bool PointsIntoTable(const WallEnd& p, const WallEnd& q) {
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
      const std::optional<WallEnd> p = EndOf(walls[i], wi);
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
          const std::optional<WallEnd> q = EndOf(walls[j], wj);
          if (!q || !Meet(*p, *q) || !PointsIntoTable(*p, *q)) {
            continue;
          }
          // A segment's end is given by the data itself, an arc's is computed: prefer the former.
          const WallEnd& at = (!p->segment && q->segment) ? *q : *p;
          visit(context, Corner{at.x, at.y, i});
        }
      }
    }
  }
}

namespace {

// Enough for every catalogue entry: at most 12 walls, each end meeting one other.
constexpr std::int32_t kCapacity = 32;

struct DerivedCorners {
  std::array<std::array<Corner, kCapacity>, kTableCount> corners{};
  std::array<CornerList, kTableCount> lists{};
};

DerivedCorners DeriveCatalogue() {
  DerivedCorners derived;
  for (int t = 0; t < kTableCount; ++t) {
    struct Sink {
      Corner* corners;
      std::int32_t count;
    } sink{derived.corners[t].data(), 0};
    VisitCorners(
        TableCatalogue[t].walls, TableCatalogue[t].wallCount,
        [](void* context, const Corner& corner) {
          Sink& into = *static_cast<Sink*>(context);
          if (into.count == kCapacity) {
            std::abort();  // the catalogue grew beyond what kCapacity was sized for
          }
          into.corners[into.count++] = corner;
        },
        &sink);
    derived.lists[t] = {derived.corners[t].data(), sink.count};
  }
  return derived;
}

}  // namespace

const CornerList* FindCatalogueCorners(const Wall* walls, std::int32_t count) {
  for (int t = 0; t < kTableCount; ++t) {
    if (TableCatalogue[t].walls == walls && TableCatalogue[t].wallCount == count) {
      static const DerivedCorners derived = DeriveCatalogue();
      return &derived.lists[t];
    }
  }
  return nullptr;
}
