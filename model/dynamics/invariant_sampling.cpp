#include "model/dynamics/invariant_sampling.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>

#include "model/geometry/inside.h"
#include "model/geometry/wall_distance.h"
#include "model/geometry/wall_geometry.h"
#include "runtime/checked_math.h"
#include "runtime/exceptions.h"

namespace {

using checked::Div;
using checked::Finite;

// Draws in a row that find no place for the disc before the boundary is taken as too tight.
constexpr std::size_t kMaxMisses = 1'000'000;

// A part of the centre's curve: a wall, or the arc about a corner. Drawn with probability in
// proportion to `weight`, its length times the largest stretch of its length element; a point
// drawn on it is kept with probability stretch / largest stretch, so that the points kept are
// uniform in the centre's arc length.
struct Piece {
  double weight;
  // A wall: its index, length and largest stretch (1 - r kappa at most), and whether it bends
  // round the table (kappa > 0) or away from it.
  int wall = -1;
  double length = 0.0;
  double largestStretch = 1.0;
  bool bendsRound = false;
  bool constantStretch = true;
  // A corner: its point, the normal of the wall ending there and the turn, in radians and with
  // its sign, to the normal of the wall starting there.
  Point2 corner{0.0, 0.0};
  Point2 firstNormal{0.0, 0.0};
  double turn = 0.0;
  int firstWall = -1;  // the walls meeting there, from the joint's first to its second
  int secondWall = -1;
};

Point2 Unit(Point2 v) {
  const double n = std::hypot(v.x, v.y);
  return {Div(v.x, n), Div(v.y, n)};
}

// The curvature of an ellipse's or an arc's curve at `p` on it: rx ry / (rx^2 sin^2 t +
// ry^2 cos^2 t)^(3/2), with p = centre + (rx cos t, ry sin t).
double CurvatureAt(const Wall& wall, Point2 p) {
  const ConicShape c = WallConic(wall);
  const double cosT = (p.x - c.centre.x) / c.rx;
  const double sinT = (p.y - c.centre.y) / c.ry;
  const double q = c.rx * c.rx * sinT * sinT + c.ry * c.ry * cosT * cosT;
  return Div(c.rx * c.ry, Finite(q * std::sqrt(q)));
}

// The stretch of a wall's length element on the centre's curve: 1 - r kappa with kappa signed.
double Stretch(const Piece& piece, const Wall& wall, double arc, double radius) {
  if (wall.kind == Segment) {
    return 1.0;
  }
  const double kappa = CurvatureAt(wall, WallPointAt(wall, arc));
  return std::max(0.0, piece.bendsRound ? 1.0 - radius * kappa : 1.0 + radius * kappa);
}

Piece WallPiece(const Wall& wall, int index, double radius) {
  Piece piece{};
  piece.wall = index;
  piece.length = WallLength(wall);
  if (wall.kind != Segment && radius != 0.0) {
    // A conic bends one way all along: round the table when its centre is on the table's side.
    const double middle = piece.length / 2.0;
    const Point2 p = WallPointAt(wall, middle);
    const Point2 n = WallUnitNormalAt(wall, middle);
    const ConicShape c = WallConic(wall);
    piece.bendsRound = n.x * (c.centre.x - p.x) + n.y * (c.centre.y - p.y) > 0.0;
    const double small = std::min(c.rx, c.ry);
    const double large = std::max(c.rx, c.ry);
    // The curvature of an ellipse lies between small / large^2 and large / small^2.
    piece.largestStretch = piece.bendsRound ? std::max(0.0, 1.0 - radius * small / (large * large))
                                            : 1.0 + radius * large / (small * small);
    piece.constantStretch = IsCircle(wall);
  }
  piece.weight = Finite(piece.length * piece.largestStretch);
  return piece;
}

// The arc about a corner that a disc's centre rolls along, between the normals of the two walls
// that meet there.
Piece CornerPiece(const Table& table, const Corner& corner, double radius) {
  const TableJoint* joint = nullptr;
  double nearest = std::numeric_limits<double>::infinity();
  for (const TableJoint& j : table.Joints()) {
    const double d = std::hypot(j.at.x - corner.x, j.at.y - corner.y);
    if (d < nearest) {
      nearest = d;
      joint = &j;
    }
  }
  Piece piece{};
  piece.weight = 0.0;
  if (joint == nullptr) {
    return piece;
  }
  const auto walls = table.Walls();
  const Point2 a = Unit(EndFrameOf(walls[joint->first], joint->firstEnd).normal);
  const Point2 b = Unit(EndFrameOf(walls[joint->second], joint->secondEnd).normal);
  const double cross = a.x * b.y - a.y * b.x;
  const double dot = a.x * b.x + a.y * b.y;
  // The corner juts into the table, so the normals open by less than half a turn: the short way.
  piece.turn = std::atan2(cross, dot);
  piece.corner = {corner.x, corner.y};
  piece.firstNormal = a;
  piece.firstWall = joint->first;
  piece.secondWall = joint->second;
  piece.weight = Finite(radius * std::fabs(piece.turn));
  return piece;
}

Point2 Turned(Point2 a, double angle) {
  return {a.x * std::cos(angle) - a.y * std::sin(angle),
          a.x * std::sin(angle) + a.y * std::cos(angle)};
}

// The part of a corner's arc that belongs to a region: all of it when both its walls are in the
// region, the half beside the one that is, or none.
std::optional<Piece> CornerPart(Piece piece, const std::vector<bool>& inRegion) {
  const auto in = [&](int wall) { return inRegion[static_cast<std::size_t>(wall)]; };
  const bool first = in(piece.firstWall);
  const bool second = in(piece.secondWall);
  if (first == second) {
    return first ? std::optional(piece) : std::nullopt;
  }
  const double half = piece.turn / 2.0;
  if (second) {
    piece.firstNormal = Turned(piece.firstNormal, half);
  }
  piece.turn = half;
  piece.weight /= 2.0;
  return piece;
}

ParticleState Leaving(Point2 at, Point2 n, double radius, double sinPhi) {
  const double cosPhi = std::sqrt((1.0 - sinPhi) * (1.0 + sinPhi));
  return {Finite(at.x + radius * n.x), Finite(at.y + radius * n.y), cosPhi * n.x - sinPhi * n.y,
          cosPhi * n.y + sinPhi * n.x};
}

// The centre's curve on a region, as pieces with the running sum of their weights.
struct CentreCurve {
  std::span<const Wall> walls;
  double radius = 0.0;
  std::vector<Piece> pieces;
  std::vector<double> running;  // the pieces' weights summed, each piece's end
  double total = 0.0;
  double sinLow = -1.0;
  double sinHigh = 1.0;
};

// The pieces of the walls in the region, then for a disc those of the corners, in the table's
// order; those of no weight left out, since no draw lands on them.
CentreCurve CentreCurveOf(const Table& table, double radius, const std::vector<bool>& inRegion) {
  CentreCurve curve;
  curve.walls = table.Walls();
  curve.radius = radius;
  const auto add = [&](const Piece& piece) {
    if (piece.weight > 0.0) {
      curve.total = Finite(curve.total + piece.weight);
      curve.pieces.push_back(piece);
      curve.running.push_back(curve.total);
    }
  };
  for (std::size_t i = 0; i < curve.walls.size(); ++i) {
    if (inRegion[i]) {
      add(WallPiece(curve.walls[i], static_cast<int>(i), radius));
    }
  }
  if (radius > 0.0) {
    for (const Corner& corner : table.Corners()) {
      const Piece piece = CornerPiece(table, corner, radius);
      if (piece.weight > 0.0) {
        if (const std::optional<Piece> part = CornerPart(piece, inRegion)) {
          add(*part);
        }
      }
    }
  }
  return curve;
}

// One try: a point uniform on the pieces by their weights, kept by the stretch there and, for a
// disc, where it fits. Four draws for every try, kept or not, so that the stream's use depends
// on nothing else.
std::optional<ParticleState> Try(const CentreCurve& curve, RandomStream& stream) {
  const double where = stream.Unit() * curve.total;
  const double along = stream.Unit();
  const double keep = stream.Unit();
  const double sinPhi = curve.sinLow + stream.Unit() * (curve.sinHigh - curve.sinLow);
  const auto found = std::upper_bound(curve.running.begin(), curve.running.end(), where);
  const Piece& piece = curve.pieces[static_cast<std::size_t>(
      std::min<std::ptrdiff_t>(found - curve.running.begin(), std::ssize(curve.pieces) - 1))];
  Point2 at{0.0, 0.0};
  Point2 n{0.0, 0.0};
  if (piece.wall >= 0) {
    const Wall& wall = curve.walls[static_cast<std::size_t>(piece.wall)];
    const double arc = along * piece.length;
    at = WallPointAt(wall, arc);
    n = WallUnitNormalAt(wall, arc);
    if (!piece.constantStretch &&
        !(keep * piece.largestStretch < Stretch(piece, wall, arc, curve.radius))) {
      return std::nullopt;
    }
  } else {
    at = piece.corner;
    n = Turned(piece.firstNormal, along * piece.turn);
  }
  const ParticleState start = Leaving(at, n, curve.radius, sinPhi);
  if (curve.radius > 0.0) {
    const Point2 centre{start.x, start.y};
    const bool fits = DiscClearOfWalls(curve.walls, centre, curve.radius) &&
                      InsideTable(curve.walls.data(), static_cast<std::int32_t>(curve.walls.size()),
                                  centre.x, centre.y);
    if (!fits) {
      return std::nullopt;
    }
  }
  return start;
}

ParticleState DrawKept(const CentreCurve& curve, RandomStream& stream) {
  for (std::size_t misses = 0; misses < kMaxMisses; ++misses) {
    if (const std::optional<ParticleState> start = Try(curve, stream)) {
      return *start;
    }
  }
  throw Exception("a disc of this radius fits nowhere along the table's walls");
}

std::vector<bool> RegionWalls(const Table& table, const SampleRegion& region) {
  const auto count = static_cast<std::int32_t>(table.Walls().size());
  std::vector<bool> in(static_cast<std::size_t>(count),
                       region.walls == SampleRegion::Walls::kEvery);
  switch (region.walls) {
    case SampleRegion::Walls::kEvery:
      break;
    case SampleRegion::Walls::kNoHoles:
    case SampleRegion::Walls::kHoles:
      for (std::int32_t i = 0; i < count; ++i) {
        in[static_cast<std::size_t>(i)] =
            table.IsHole(i) == (region.walls == SampleRegion::Walls::kHoles);
      }
      break;
    case SampleRegion::Walls::kListed:
      for (const std::int32_t wall : region.listed) {
        if (wall < 0 || wall >= count) {
          throw std::invalid_argument("the starts name a wall the table does not have");
        }
        in[static_cast<std::size_t>(wall)] = true;
      }
      break;
  }
  return in;
}

}  // namespace

std::vector<ParticleState> SampleInvariantMeasure(const Table& table, double radius,
                                                  std::size_t count, std::uint64_t seed) {
  const CentreCurve curve =
      CentreCurveOf(table, radius, std::vector<bool>(table.Walls().size(), true));
  if (!(curve.total > 0.0)) {
    throw Exception("the table has no boundary that a start can be drawn on");
  }
  std::vector<ParticleState> starts;
  starts.reserve(count);
  RandomStream stream(seed);
  while (starts.size() < count) {
    starts.push_back(DrawKept(curve, stream));
  }
  return starts;
}

struct InvariantSampler::Boundary {
  CentreCurve curve;
};

InvariantSampler::InvariantSampler(const Table& table, double radius, const SampleRegion& region) {
  if (!(region.sinLow >= -1.0 && region.sinHigh <= 1.0 && region.sinLow < region.sinHigh)) {
    throw std::invalid_argument("sin phi of the starts must be a range within -1..1");
  }
  CentreCurve curve = CentreCurveOf(table, radius, RegionWalls(table, region));
  if (!(curve.total > 0.0)) {
    throw std::invalid_argument("the starts have no wall of any length");
  }
  curve.sinLow = region.sinLow;
  curve.sinHigh = region.sinHigh;
  boundary_ = std::make_shared<const Boundary>(Boundary{std::move(curve)});
}

ParticleState InvariantSampler::Draw(std::uint64_t seed, std::uint64_t index) const {
  RandomStream stream = RandomStream::ForIndex(seed, index);
  return DrawKept(boundary_->curve, stream);
}
