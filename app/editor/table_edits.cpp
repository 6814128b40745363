/*
 * Builds and edits the walls of a table description, keeping walls and hole flags in step, one
 * flag at each wall's index. Arcs fitted to points come out of ArcThroughPoints, which ArcByBulge
 * and MoveEnds also go through, and which may give two walls where the search would not see one
 * whole. MoveEnds and RotateWalls work on a copy and store it last, so that a throw leaves the
 * table as it was. Functions that take wall indices throw Exception for one out of range. Nothing
 * here keeps state between calls.
 */
#include "app/editor/table_edits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>

#include "app/editor/problem_places.h"
#include "model/geometry/table_validation.h"
#include "model/geometry/wall_curve.h"
#include "runtime/exceptions.h"

namespace editor {
namespace {

// Compares bytes, not values: 0.0 and -0.0 differ, while a NaN equals one with the same bits,
// which == would deny.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool IsArc(const Wall& wall) {
  return wall.kind == ArcCCW || wall.kind == ArcCW;
}

Point2 Minus(Point2 a, Point2 b) {
  return {a.x - b.x, a.y - b.y};
}

double Cross(Point2 a, Point2 b) {
  return a.x * b.y - a.y * b.x;
}

// The point of an arc halfway between its ends, by angle.
Point2 ArcMiddle(const Wall& wall) {
  const AngleSpan span = CounterClockwiseSpan(wall);
  const Point2 cs = CosSinDegrees(0.5 * (span.alpha + span.beta));
  const ConicShape c = WallConic(wall);
  return {c.centre.x + c.rx * cs.x, c.centre.y + c.ry * cs.y};
}

// The arc from `from` to `to` about `centre` with radius r, running counter-clockwise or not.
Wall ArcWall(Point2 centre, double r, Point2 from, Point2 to, bool counterClockwise) {
  return {counterClockwise ? ArcCCW : ArcCW,
          1,
          {centre.x, centre.y, r, r},
          AngleDegrees(centre, from),
          AngleDegrees(centre, to)};
}

// An arc that the search cannot see whole, split at angle 0: each piece keeps the arc's way round.
std::vector<Wall> SplitAtZero(const Wall& arc) {
  if (wall_curve::ArcSeenWhole(wall_curve::ArcRangeOf(arc))) {
    return {arc};
  }
  // The first piece keeps the start and the second the end, so the pieces follow each other in the
  // arc's own direction. Counter-clockwise 300 to 200 becomes 300 to 360 and 0 to 200; clockwise
  // 200 to 300 becomes 200 to 0 and 360 to 300.
  Wall first = arc;
  Wall second = arc;
  // Counter-clockwise through 0 runs start .. 360 then 0 .. end; clockwise 0 comes after start.
  first.endAngle = arc.kind == ArcCCW ? 360.0 : 0.0;
  second.startAngle = arc.kind == ArcCCW ? 0.0 : 360.0;
  return {first, second};
}

// Subscripts and erase() check nothing themselves, so callers run this before they touch a wall or
// its hole flag.
void CheckIndex(const TableDescription& table, int wall) {
  if (wall < 0 || static_cast<std::size_t>(wall) >= table.walls.size()) {
    throw Exception("there is no wall " + std::to_string(wall));
  }
}

}  // namespace

bool SameWall(const Wall& a, const Wall& b) {
  bool same = a.kind == b.kind && a.side == b.side && SameBits(a.startAngle, b.startAngle) &&
              SameBits(a.endAngle, b.endAngle);
  for (int i = 0; i < 4; ++i) {
    same = same && SameBits(a.geometry[i], b.geometry[i]);
  }
  return same;
}

bool SameTable(const TableDescription& a, const TableDescription& b) {
  // With both ends given, std::equal finds lists of different lengths unequal instead of reading
  // past the shorter one.
  return a.name == b.name && a.about == b.about && a.holes == b.holes &&
         std::equal(a.walls.begin(), a.walls.end(), b.walls.begin(), b.walls.end(), SameWall);
}

TableDescription EmptyTable(std::string name) {
  TableDescription table;
  table.name = std::move(name);
  return table;
}

Wall SegmentWall(Point2 from, Point2 to) {
  return {Segment, 1, {from.x, from.y, to.x, to.y}, 0.0, 0.0};
}

Wall CircleWall(Point2 centre, double radius, int side) {
  return EllipseWall(centre, radius, radius, side);
}

Wall EllipseWall(Point2 centre, double rx, double ry, int side) {
  return {Ellipse, side, {centre.x, centre.y, rx, ry}, 0.0, 0.0};
}

double AngleDegrees(Point2 centre, Point2 p) {
  const double dx = p.x - centre.x;
  const double dy = p.y - centre.y;
  // The axes are answered before atan2, whose result times 180/pi could be off in the last digit.
  // The centre itself gives 0.
  if (dy == 0.0) {
    return dx < 0.0 ? 180.0 : 0.0;
  }
  if (dx == 0.0) {
    return dy > 0.0 ? 90.0 : 270.0;
  }
  const double degrees = std::atan2(dy, dx) * (180.0 / std::numbers::pi);
  return degrees < 0.0 ? degrees + 360.0 : degrees;
}

// Worked through for (1, 0), (0, 1), (-1, 0): b is (-1, 1), c is (-2, 0), d is 4, bb is 2 and cc
// is 4, so the centre is (0, 0) and r is 1. As d is positive, the arc runs counter-clockwise from
// 0 to 180 degrees.
std::optional<std::vector<Wall>> ArcThroughPoints(Point2 first, Point2 through, Point2 last) {
  // The circumcentre, worked out about `first` so that the terms stay small.
  const Point2 b = Minus(through, first);
  const Point2 c = Minus(last, first);
  const double d = 2.0 * Cross(b, c);
  // Both d and scale squared grow with the square of the drawing's size, so the straightness test
  // below judges the shape alone, for small and large arcs alike.
  const double scale = std::max({std::fabs(b.x), std::fabs(b.y), std::fabs(c.x), std::fabs(c.y)});
  // Points on a line (or two of them at one place) have no circle through them, and points
  // nearly on a line one too large to draw.
  if (!(std::fabs(d) > 1e-12 * scale * scale)) {
    return std::nullopt;
  }
  const double bb = b.x * b.x + b.y * b.y;
  const double cc = c.x * c.x + c.y * c.y;
  const Point2 centre{first.x + (c.y * bb - b.y * cc) / d, first.y + (b.x * cc - c.x * bb) / d};
  const double r = std::hypot(first.x - centre.x, first.y - centre.y);
  // The comparisons are written negated so that a NaN fails them too; overflow in the products
  // ends here as no arc.
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !(r > 0.0) || !std::isfinite(r)) {
    return std::nullopt;
  }
  // first -> through -> last turning left is the way round counter-clockwise.
  const bool counterClockwise = d > 0.0;
  return SplitAtZero(ArcWall(centre, r, first, last, counterClockwise));
}

// Each wall gets its hole flag at once, since the two lists share their indices. `walls` must not
// view table.walls itself, whose storage push_back may move.
void AddWalls(TableDescription& table, std::span<const Wall> walls) {
  for (const Wall& wall : walls) {
    table.walls.push_back(wall);
    table.holes.push_back(false);
  }
}

void AddArc(TableDescription& table, std::span<const Wall> arcs, Point2 askedFirst,
            Point2 askedLast) {
  if (arcs.empty()) {
    return;
  }
  // An arc split in two has its outer ends on the first piece's start and the last piece's end;
  // the joint at angle 0 is not one of them.
  const Point2 first = WallStart(arcs.front());
  const Point2 last = WallEnd(arcs.back());
  for (Wall& wall : table.walls) {
    if (wall.kind != Segment) {
      continue;
    }
    for (int e = 0; e < 2; ++e) {
      double* g = wall.geometry + 2 * e;
      const Point2 end{g[0], g[1]};
      // The match is exact, so an end merely close by stays put. An arc's own end is worked out
      // from centre, radius and angle and can differ from the asked point in the last digits,
      // which would leave a tiny gap if the segment did not follow.
      if (end == askedFirst || end == askedLast) {
        const Point2 to = end == askedFirst ? first : last;
        g[0] = to.x;
        g[1] = to.y;
      }
    }
  }
  AddWalls(table, arcs);
}

Point2 EndPoint(const Wall& wall, WallEndpoint end) {
  return end == WallEndpoint::First ? WallStart(wall) : WallEnd(wall);
}

std::vector<EndOfWall> EndsNear(const TableDescription& table, Point2 p, double tolerance) {
  std::vector<EndOfWall> ends;
  for (std::size_t i = 0; i < table.walls.size(); ++i) {
    const Wall& wall = table.walls[i];
    // Full ellipses and circles have no ends to catch.
    if (wall.kind != Segment && !IsArc(wall)) {
      continue;
    }
    for (WallEndpoint end : {WallEndpoint::First, WallEndpoint::Second}) {
      const Point2 q = EndPoint(wall, end);
      // A distance equal to the tolerance still counts. Both ends of one wall are listed when both
      // are near, as with an arc that closes on itself; MoveEnds relies on seeing the two.
      if (std::hypot(q.x - p.x, q.y - p.y) <= tolerance) {
        ends.push_back({static_cast<int>(i), end});
      }
    }
  }
  return ends;
}

void MoveEnds(TableDescription& table, std::span<const EndOfWall> ends, Point2 to) {
  // Edits go to this copy while table.walls stays as it was, both for a throw halfway and as the
  // source of each arc's old shape.
  std::vector<Wall> walls = table.walls;
  for (const EndOfWall& e : ends) {
    CheckIndex(table, e.wall);
    Wall& wall = walls[e.wall];
    if (wall.kind == Segment) {
      double* g = wall.geometry + (e.end == WallEndpoint::First ? 0 : 2);
      g[0] = to.x;
      g[1] = to.y;
    } else if (IsArc(wall)) {
      const Wall& before = table.walls[e.wall];
      if (!IsCircle(before)) {
        throw Exception("wall " + std::to_string(e.wall) +
                        " is an arc of an ellipse: type its numbers to move its ends");
      }
      // Both ends of one arc at the vertex: the arc closes on itself and moves whole.
      const bool both = std::count_if(ends.begin(), ends.end(),
                                      [&](const EndOfWall& o) { return o.wall == e.wall; }) == 2;
      if (both) {
        // This runs once for each of the two ends. The centre is set from `before`, not added to,
        // so the second pass writes the shift again instead of doubling it.
        const Point2 at = EndPoint(before, e.end);
        wall.geometry[0] = before.geometry[0] + (to.x - at.x);
        wall.geometry[1] = before.geometry[1] + (to.y - at.y);
        continue;
      }
      // The end that stays and the one that moves are put back in the arc's order, since the fit
      // takes its direction from first to last.
      const Point2 other = EndPoint(
          before, e.end == WallEndpoint::First ? WallEndpoint::Second : WallEndpoint::First);
      const Point2 first = e.end == WallEndpoint::First ? to : other;
      const Point2 last = e.end == WallEndpoint::First ? other : to;
      const std::optional<std::vector<Wall>> arc = ArcThroughPoints(first, ArcMiddle(before), last);
      // An arc that would have to be split is refused as well as a straight one: this edit
      // replaces a wall in its place and adds none.
      if (!arc || arc->size() != 1) {
        throw Exception("wall " + std::to_string(e.wall) +
                        " would not stay one arc with its end at (" + std::to_string(to.x) + ", " +
                        std::to_string(to.y) + ")");
      }
      Wall fitted = arc->front();
      // The fit hands back side +1, which would turn over a wall that had -1.
      fitted.side = before.side;
      wall = fitted;
    }
  }
  table.walls = std::move(walls);
}

void TranslateWall(TableDescription& table, int wall, Point2 delta) {
  CheckIndex(table, wall);
  Wall& w = table.walls[wall];
  w.geometry[0] += delta.x;
  w.geometry[1] += delta.y;
  // Only a segment has a second point in its geometry; for the other kinds those two numbers are
  // radii, which a move must not change.
  if (w.kind == Segment) {
    w.geometry[2] += delta.x;
    w.geometry[3] += delta.y;
  }
}

namespace {

// An angle within [0, 360).
double Wrapped(double degrees) {
  // fmod keeps the sign of its argument: -90 stays -90 and then becomes 270, while 450 becomes 90.
  const double reduced = std::fmod(degrees, 360.0);
  return reduced < 0.0 ? reduced + 360.0 : reduced;
}

// `p` turned about `pivot`: by whole quarter turns exactly, otherwise by (cos, sin).
Point2 Turned(Point2 p, Point2 pivot, int quarters, Point2 cosSin) {
  const Point2 d = Minus(p, pivot);
  Point2 t{};
  // The quarter cases use no cosine, so no rounding enters through one: an offset of (1, 0) goes
  // to (0, 1), (-1, 0) and (0, -1) for 1, 2 and 3 quarters.
  switch (quarters) {
    case 0:
      t = d;
      break;
    case 1:
      t = {-d.y, d.x};
      break;
    case 2:
      t = {-d.x, -d.y};
      break;
    case 3:
      t = {d.y, -d.x};
      break;
    default:
      t = {cosSin.x * d.x - cosSin.y * d.y, cosSin.y * d.x + cosSin.x * d.y};
      break;
  }
  return {pivot.x + t.x, pivot.y + t.y};
}

}  // namespace

void RotateWalls(TableDescription& table, std::span<const int> walls, Point2 pivot,
                 double degrees) {
  if (!std::isfinite(degrees)) {
    throw Exception("a wall turns by a finite angle");
  }
  // Wrapping first lets a turn either way fall into the same cases: -90 becomes 270, hence three
  // quarters, and 360 becomes 0, hence none.
  const double turn = Wrapped(degrees);
  // Whole quarter turns 0..3, or -1 for any other angle.
  const int quarters = std::fmod(turn, 90.0) == 0.0 ? static_cast<int>(turn / 90.0) : -1;
  const Point2 cosSin = CosSinDegrees(turn);
  TableDescription turned = table;
  for (int index : walls) {
    // The index is checked against the table as it came in, so pieces added on the way cannot be
    // addressed. Each turn starts from the wall in the copy, so an index listed twice turns its
    // wall twice.
    CheckIndex(table, index);
    Wall& wall = turned.walls[index];
    double* g = wall.geometry;
    const Point2 first = Turned({g[0], g[1]}, pivot, quarters, cosSin);
    if (wall.kind == Segment) {
      const Point2 second = Turned({g[2], g[3]}, pivot, quarters, cosSin);
      g[0] = first.x;
      g[1] = first.y;
      g[2] = second.x;
      g[3] = second.y;
      continue;
    }
    // A circle looks the same with upright axes after any turn, so its centre and angles are
    // enough to describe it.
    if (!IsCircle(wall) && quarters < 0) {
      throw Exception("wall " + std::to_string(index) +
                      " is of an ellipse, whose axes stay upright: it turns only by quarter turns");
    }
    g[0] = first.x;
    g[1] = first.y;
    if (quarters == 1 || quarters == 3) {
      std::swap(g[2], g[3]);  // a quarter turn takes the x axis to the y axis
    }
    // A point at parametric angle t goes to angle t + turn, on the ellipse with its radii swapped
    // for an odd number of quarters; a whole turn of an arc stays whole.
    if (IsArc(wall) && std::fabs(wall.endAngle - wall.startAngle) != 360.0) {
      // A start of 350 turned by 20 becomes 10. A whole arc is kept out because wrapping would
      // close it up: 0 and 360 turned by 90 would both become 90.
      wall.startAngle = Wrapped(wall.startAngle + turn);
      wall.endAngle = Wrapped(wall.endAngle + turn);
      const std::vector<Wall> pieces = SplitAtZero(wall);
      if (pieces.size() == 2) {
        // `wall` refers into turned.walls, so it is written before push_back, which may move the
        // storage and leave the reference dangling.
        wall = pieces[0];
        turned.walls.push_back(pieces[1]);
        turned.holes.push_back(turned.holes[index]);
      }
    }
  }
  table = std::move(turned);
}

std::optional<Point2> CentreOf(const TableDescription& table, std::span<const int> walls) {
  // Only walls are copied; the hole flags stay empty, as BoundsOf does not read them.
  TableDescription some;
  for (int index : walls) {
    CheckIndex(table, index);
    some.walls.push_back(table.walls[index]);
  }
  // CheckWall names the wall by its place in `some`, which does not matter here.
  const std::optional<TableBounds> box = BoundsOf(some);
  if (!box) {
    return std::nullopt;
  }
  return Point2{0.5 * (box->minX + box->maxX), 0.5 * (box->minY + box->maxY)};
}

double BulgeOf(Point2 first, Point2 last, Point2 p) {
  const Point2 chord = Minus(last, first);
  const double length = std::hypot(chord.x, chord.y);
  // The cross product over the chord's length is the signed distance: for (0, 0) to (4, 0) and p
  // at (1, 3) it is 12 / 4 = 3. Ends that coincide give 0, which ArcByBulge turns down.
  return length > 0.0 ? Cross(chord, Minus(p, first)) / length : 0.0;
}

std::optional<std::vector<Wall>> ArcByBulge(Point2 first, Point2 last, double bulge) {
  const Point2 chord = Minus(last, first);
  const double length = std::hypot(chord.x, chord.y);
  if (!(length > 0.0) || !(bulge != 0.0) || !std::isfinite(bulge)) {
    return std::nullopt;
  }
  // The chord's left normal, (-dy, dx) over its length, exact for a chord along an axis.
  const Point2 middle{0.5 * (first.x + last.x), 0.5 * (first.y + last.y)};
  // For (0, 0) to (4, 0) with bulge 2 the apex is (2, 2), and the fit is a half circle of radius 2
  // about (2, 0). It runs clockwise, as a positive bulge makes the path turn right.
  const Point2 apex{middle.x - bulge * (chord.y / length), middle.y + bulge * (chord.x / length)};
  return ArcThroughPoints(first, apex, last);
}

std::optional<TableBounds> BoundsOf(const TableDescription& table) {
  // Stays empty until the first sound wall sets it, so that no made-up starting point such as the
  // origin widens the box.
  std::optional<TableBounds> all;
  for (std::size_t i = 0; i < table.walls.size(); ++i) {
    if (!CheckWall(table.walls[i], static_cast<int>(i)).empty()) {
      continue;
    }
    const wall_curve::Box box = wall_curve::BoxOf(wall_curve::CurveOf(table.walls[i]));
    if (!all) {
      all = TableBounds{box.minX, box.minY, box.maxX, box.maxY};
    } else {
      all->minX = std::min(all->minX, box.minX);
      all->minY = std::min(all->minY, box.minY);
      all->maxX = std::max(all->maxX, box.maxX);
      all->maxY = std::max(all->maxY, box.maxY);
    }
  }
  return all;
}

void DeleteWalls(TableDescription& table, std::vector<int> walls) {
  // Sorted, stripped of repeats and erased from the highest down, so that no removal shifts an
  // index still to come: {4, 1, 4} becomes {1, 4}, then 4 goes and 1 after it.
  std::sort(walls.begin(), walls.end());
  walls.erase(std::unique(walls.begin(), walls.end()), walls.end());
  for (auto it = walls.rbegin(); it != walls.rend(); ++it) {
    CheckIndex(table, *it);
    table.walls.erase(table.walls.begin() + *it);
    table.holes.erase(table.holes.begin() + *it);
  }
}

void FlipSide(TableDescription& table, int wall) {
  CheckIndex(table, wall);
  table.walls[wall].side = -table.walls[wall].side;
}

void SetHole(TableDescription& table, int wall, bool hole) {
  CheckIndex(table, wall);
  table.holes[wall] = hole;
}

int FaceTheInside(TableDescription& table, std::span<const int> only) {
  int turned = 0;
  // The validator runs once, before the first flip, so every side is judged on the table as it was
  // handed in.
  for (const TableProblem& problem : ValidateTable(table.walls)) {
    const bool chosen =
        only.empty() || std::find(only.begin(), only.end(), problem.wall) != only.end();
    if (chosen && problem.kind == ProblemKind::kFacesAway) {
      FlipSide(table, problem.wall);
      ++turned;
    }
  }
  return turned;
}

}  // namespace editor
