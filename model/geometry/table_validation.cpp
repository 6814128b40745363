#include "model/geometry/table_validation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <optional>
#include <utility>

#include "model/geometry/box_tree.h"
#include "model/geometry/wall_crossings.h"
#include "model/geometry/wall_curve.h"

using wall_curve::Box;
using wall_curve::Curve;
using wall_curve::Point;

namespace {

// Numbers in messages: 12 significant digits, enough to show what is wrong without the noise of
// rounding, or with kRoundTrip the shortest text that reads back as the same double, as a file
// writes it.
constexpr int kRoundTrip = 0;

std::string Number(double value, int digits = 12) {
  char text[40];
  const std::to_chars_result r =
      digits == kRoundTrip
          ? std::to_chars(text, text + sizeof text, value)
          : std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
  return std::string(text, r.ptr);
}

std::string PointText(Point p, int digits = 12) {
  return "(" + Number(p.x, digits) + ", " + Number(p.y, digits) + ")";
}

std::string WallName(int index) {
  return "wall " + std::to_string(index);
}

double Distance(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

using Kind = TableProblem::Kind;

Point2 Place(Point p) {
  return {p.x, p.y};
}

// A problem with its places: `wall` itself and then `others` among the walls, as its line names
// them.
TableProblem Problem(Kind kind, int wall, std::string message, std::vector<int> others = {},
                     std::vector<Point2> points = {}) {
  std::vector<int> walls;
  if (wall >= 0) {
    walls.push_back(wall);
  }
  for (int other : others) {
    if (std::find(walls.begin(), walls.end(), other) == walls.end()) {
      walls.push_back(other);
    }
  }
  return {wall, std::move(message), kind, std::move(walls), std::move(points)};
}

bool IsKnownKind(std::int32_t kind) {
  return kind == Segment || kind == Ellipse || kind == ArcCCW || kind == ArcCW;
}

// The problems of one wall in the order in which they are looked for; checks that need the
// earlier ones passed come only then.
void CheckWallInto(const Wall& wall, int index, std::vector<TableProblem>& problems) {
  const std::string name = WallName(index);
  auto add = [&](const std::string& what, std::vector<Point2> points = {}) {
    problems.push_back(Problem(Kind::kWall, index, name + what, {}, std::move(points)));
  };
  if (!IsKnownKind(wall.kind)) {
    add(" has kind " + std::to_string(wall.kind) + ", which is no kind of wall");
    return;
  }
  const std::size_t before = problems.size();
  if (wall.side != 1 && wall.side != -1) {
    add(" has side " + std::to_string(wall.side) + ", but a side is 1 or -1");
  }
  const double* g = wall.geometry;
  const bool arc = wall.kind == ArcCCW || wall.kind == ArcCW;
  bool finite =
      std::isfinite(g[0]) && std::isfinite(g[1]) && std::isfinite(g[2]) && std::isfinite(g[3]);
  if (arc) {
    finite = finite && std::isfinite(wall.startAngle) && std::isfinite(wall.endAngle);
  }
  if (!finite) {
    add(" holds a number that is not finite");
    return;
  }
  if (wall.kind == Segment) {
    if (g[0] == g[2] && g[1] == g[3]) {
      add(" has no length: its \"from\" and \"to\" are the same point " +
              PointText({g[0], g[1]}, kRoundTrip),
          {{g[0], g[1]}});
    }
  } else if (!(g[2] > 0.0 && g[3] > 0.0)) {
    add(" has radii (" + Number(g[2]) + ", " + Number(g[3]) + "), but radii must be positive");
  }
  if (arc) {
    bool anglesInRange = true;
    for (const auto& [label, angle] :
         {std::pair{" start", wall.startAngle}, std::pair{" end", wall.endAngle}}) {
      if (!(angle >= 0.0 && angle <= 360.0)) {
        add(std::string(" has") + label + " angle " + Number(angle) +
            ", but angles lie from 0 to 360");
        anglesInRange = false;
      }
    }
    if (anglesInRange) {
      const wall_curve::ArcRange range = wall_curve::ArcRangeOf(wall);
      if (range.high == range.low) {
        add(" has no length: from \"start\" " + Number(wall.startAngle) + " to \"end\" " +
            Number(wall.endAngle) + " it turns through 0 degrees");
      } else if (!wall_curve::ArcSeenWhole(range)) {
        add(" passes angle 0 and reaches past 180 on one side of it; split it at angle 0");
      }
    }
  }
  if (problems.size() != before) {
    return;
  }
  const wall_curve::Box box = wall_curve::BoxOf(wall_curve::CurveOf(wall));
  const std::pair<const char*, double> reaches[] = {
      {"x", box.minX}, {"x", box.maxX}, {"y", box.minY}, {"y", box.maxY}};
  for (const auto& [axis, value] : reaches) {
    if (!(std::fabs(value) <= kTableLimit)) {
      add(std::string(" reaches ") + axis + " = " + Number(value) + ", beyond the \u00b1" +
          Number(kTableLimit) + " a table must fit in");
      return;
    }
  }
}

// One end of a wall: its start or its end.
struct End {
  int wall;
  bool atEnd;
  Point at;
};

std::string EndVerb(const End& e) {
  return e.atEnd ? " ends at " : " starts at ";
}

// "the end of wall 3 at (0.1, -0.5)", in the file's own digits.
std::string EndText(const End& e) {
  return std::string(e.atEnd ? "the end" : "the start") + " of " + WallName(e.wall) + " at " +
         PointText(e.at, kRoundTrip);
}

}  // namespace

double TableSize(std::span<const Wall> walls) {
  if (walls.empty()) {
    return 0.0;
  }
  wall_curve::Box all = wall_curve::BoxOf(wall_curve::CurveOf(walls[0]));
  for (const Wall& wall : walls.subspan(1)) {
    const wall_curve::Box box = wall_curve::BoxOf(wall_curve::CurveOf(wall));
    all.minX = std::min(all.minX, box.minX);
    all.minY = std::min(all.minY, box.minY);
    all.maxX = std::max(all.maxX, box.maxX);
    all.maxY = std::max(all.maxY, box.maxY);
  }
  return std::max(all.maxX - all.minX, all.maxY - all.minY);
}

std::vector<TableProblem> CheckWall(const Wall& wall, int index) {
  std::vector<TableProblem> problems;
  CheckWallInto(wall, index, problems);
  return problems;
}

std::vector<TableProblem> CheckEachWall(std::span<const Wall> walls) {
  std::vector<TableProblem> problems;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    CheckWallInto(walls[i], static_cast<int>(i), problems);
  }
  return problems;
}

std::vector<TableProblem> FindLoops(std::span<const Wall> walls, double size,
                                    std::vector<BoundaryLoop>& loops) {
  const double tolerance = kJoinFraction * size;
  const int count = static_cast<int>(walls.size());
  std::vector<TableProblem> problems;
  std::vector<bool> closedAlone(count, false);
  std::vector<End> ends;
  for (int i = 0; i < count; ++i) {
    const Curve c = wall_curve::CurveOf(walls[i]);
    if (!wall_curve::HasEnds(c)) {
      closedAlone[i] = true;
      continue;
    }
    const End start{i, false, wall_curve::StartPoint(c)};
    const End end{i, true, wall_curve::EndPoint(c)};
    if (Distance(start.at, end.at) <= tolerance) {
      // An arc round most of its ellipse closes on itself; anything else is too short to join.
      if (c.kind != Segment && c.high - c.low > 180.0) {
        closedAlone[i] = true;
      } else {
        problems.push_back(Problem(Kind::kWall, i,
                                   WallName(i) + " is too short: its start and end lie within " +
                                       Number(tolerance) + " of each other",
                                   {}, {Place(start.at), Place(end.at)}));
      }
      continue;
    }
    ends.push_back(start);
    ends.push_back(end);
  }
  if (!problems.empty()) {
    return problems;
  }

  // Ends at exactly the same point are one place, so that a pile of ends (copies of a wall) costs
  // a look at each place near an end, not at each end there. No end has a partner of its own
  // wall: its two ends lie farther apart than the tolerance.
  std::vector<int> byPoint(ends.size());
  for (std::size_t a = 0; a < ends.size(); ++a) {
    byPoint[a] = static_cast<int>(a);
  }
  std::sort(byPoint.begin(), byPoint.end(), [&](int a, int b) {
    return std::pair(ends[a].at.x, ends[a].at.y) < std::pair(ends[b].at.x, ends[b].at.y) ||
           (ends[a].at.x == ends[b].at.x && ends[a].at.y == ends[b].at.y && a < b);
  });
  std::vector<std::vector<int>> places;  // each place's ends, in the order of `ends`
  std::vector<int> placeOf(ends.size());
  for (std::size_t k = 0; k < byPoint.size(); ++k) {
    const End& e = ends[byPoint[k]];
    if (k == 0 || e.at.x != ends[byPoint[k - 1]].at.x || e.at.y != ends[byPoint[k - 1]].at.y) {
      places.emplace_back();
    }
    places.back().push_back(byPoint[k]);
    placeOf[byPoint[k]] = static_cast<int>(places.size()) - 1;
  }
  std::vector<Box> points;
  points.reserve(places.size());
  for (const std::vector<int>& place : places) {
    const Point at = ends[place[0]].at;
    points.push_back({at.x, at.y, at.x, at.y});
  }
  // The places that end a meets, offered by the tree within twice the tolerance on each axis,
  // more than Distance admits.
  const wall_curve::BoxTree near(points);
  auto forPlacesMet = [&](std::size_t a, auto&& visit) {
    near.ForOverlapping(points[placeOf[a]], 2.0 * tolerance, [&](int k) {
      if (Distance(ends[a].at, ends[places[k][0]].at) <= tolerance) {
        visit(places[k]);
      }
    });
  };
  // How many ends of other walls each end meets, and the first of them.
  struct Partners {
    std::size_t count = 0;
    int first = -1;
  };
  std::vector<Partners> partners(ends.size());
  for (std::size_t a = 0; a < ends.size(); ++a) {
    Partners& p = partners[a];
    forPlacesMet(a, [&](const std::vector<int>& place) {
      const bool own = place.front() == static_cast<int>(a);
      const bool ownPlace = placeOf[place.front()] == placeOf[a];
      p.count += place.size() - (ownPlace ? 1 : 0);
      if (place.size() > (ownPlace ? 1u : 0u)) {
        const int least = own ? place[1] : place[0];
        p.first = p.first < 0 ? least : std::min(p.first, least);
      }
    });
  }
  // The end of another wall nearest to end a among those that meet no end either: an end that
  // meets another already is no side of a gap, and naming it would point at the wrong joint.
  std::vector<Box> loosePoints;
  std::vector<int> looseEnds;
  for (std::size_t b = 0; b < ends.size(); ++b) {
    if (partners[b].count == 0) {
      loosePoints.push_back({ends[b].at.x, ends[b].at.y, ends[b].at.x, ends[b].at.y});
      looseEnds.push_back(static_cast<int>(b));
    }
  }
  const wall_curve::BoxTree loose(std::move(loosePoints));
  auto nearestLoose = [&](std::size_t a) -> std::optional<std::size_t> {
    const std::optional<int> k = loose.Nearest(ends[a].at, [&](int b) -> std::optional<double> {
      const End& f = ends[looseEnds[b]];
      if (f.wall == ends[a].wall) {
        return std::nullopt;
      }
      return Distance(ends[a].at, f.at);
    });
    if (!k) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(looseEnds[*k]);
  };
  for (std::size_t a = 0; a < ends.size(); ++a) {
    const End& e = ends[a];
    if (partners[a].count == 0) {
      const std::optional<std::size_t> n = nearestLoose(a);
      if (!n) {
        problems.push_back(Problem(Kind::kLooseEnd, e.wall,
                                   WallName(e.wall) + EndVerb(e) + PointText(e.at, kRoundTrip) +
                                       ", where no other wall starts or ends",
                                   {}, {Place(e.at)}));
        continue;
      }
      // A gap between two ends that are each other's nearest is told once, from the first.
      const std::optional<std::size_t> back = nearestLoose(*n);
      if (back && *back == a && *n < a) {
        continue;
      }
      const End& f = ends[*n];
      problems.push_back(Problem(Kind::kGap, e.wall,
                                 EndText(e) + " and " + EndText(f) + " do not meet: they are " +
                                     Number(Distance(e.at, f.at), 6) + " apart",
                                 {f.wall}, {Place(e.at), Place(f.at)}));
    } else if (partners[a].count > 1) {
      // Told once, from the first end of those that meet here.
      if (partners[a].first < static_cast<int>(a)) {
        continue;
      }
      std::vector<int> met{e.wall};
      forPlacesMet(a, [&](const std::vector<int>& place) {
        for (int b : place) {
          if (b != static_cast<int>(a)) {
            met.push_back(ends[b].wall);
          }
        }
      });
      std::sort(met.begin(), met.end());
      std::string list;
      for (std::size_t k = 0; k < met.size(); ++k) {
        list += (k == 0 ? "" : k + 1 == met.size() ? " and " : ", ") + std::to_string(met[k]);
      }
      problems.push_back(
          Problem(Kind::kCrowdedJoint, e.wall,
                  "walls " + list + " meet at " + PointText(e.at) + "; a joint joins two walls",
                  met, {Place(e.at)}));
    }
  }
  if (!problems.empty()) {
    return problems;
  }

  // Every end now has exactly one partner, and it is mutual: the walls form cycles.
  std::vector<int> startOf(count, -1);
  for (std::size_t a = 0; a < ends.size(); ++a) {
    if (!ends[a].atEnd) {
      startOf[ends[a].wall] = static_cast<int>(a);
    }
  }
  std::vector<bool> taken(count, false);
  loops.clear();
  for (int i = 0; i < count; ++i) {
    if (taken[i]) {
      continue;
    }
    taken[i] = true;
    BoundaryLoop loop{{i, true}};
    if (!closedAlone[i]) {
      int exit = startOf[i] + 1;  // wall i's end
      while (true) {
        const int entry = partners[exit].first;
        const End& e = ends[entry];
        if (e.wall == i) {
          break;  // back at wall i's start
        }
        taken[e.wall] = true;
        const bool forward = !e.atEnd;
        loop.push_back({e.wall, forward});
        exit = forward ? entry + 1 : entry - 1;  // a wall's start and end are stored together
      }
    }
    loops.push_back(std::move(loop));
  }
  return problems;
}

std::vector<TableProblem> CheckCrossings(std::span<const Wall> walls,
                                         const std::vector<BoundaryLoop>& loops, double size) {
  const double tolerance = kJoinFraction * size;
  const int count = static_cast<int>(walls.size());
  std::vector<Curve> curves;
  std::vector<Box> boxes;
  for (const Wall& wall : walls) {
    curves.push_back(wall_curve::CurveOf(wall));
    boxes.push_back(wall_curve::BoxOf(curves.back()));
  }
  // The joints of each pair of walls, where the first's exit meets the next's entry: which end
  // of each, the lower-numbered wall's first.
  std::map<std::pair<int, int>, std::vector<wall_curve::SharedJoint>> joints;
  for (const BoundaryLoop& loop : loops) {
    for (std::size_t k = 0; loop.size() > 1 && k < loop.size(); ++k) {
      const LoopStep& s = loop[k];
      const LoopStep& t = loop[(k + 1) % loop.size()];
      const bool exitAtEnd = s.forward;
      const bool entryAtEnd = !t.forward;
      joints[std::minmax(s.wall, t.wall)].push_back(
          s.wall < t.wall ? wall_curve::SharedJoint{exitAtEnd, entryAtEnd}
                          : wall_curve::SharedJoint{entryAtEnd, exitAtEnd});
    }
  }
  // Whether p is at an end of the wall, other than those joined to the other wall of the pair:
  // within the tolerance of ends, where an end counts as meeting what it stops short of.
  auto atLooseEnd = [&](int wall, const std::vector<wall_curve::SharedJoint>* joined, bool first,
                        Point p) {
    const Curve& c = curves[wall];
    if (!wall_curve::HasEnds(c)) {
      return false;
    }
    for (bool atEnd : {false, true}) {
      bool isJoint = false;
      for (std::size_t k = 0; joined && k < joined->size(); ++k) {
        isJoint = isJoint || ((first ? (*joined)[k].endOfA : (*joined)[k].endOfB) == atEnd);
      }
      const Point end = atEnd ? wall_curve::EndPoint(c) : wall_curve::StartPoint(c);
      if (!isJoint && Distance(end, p) <= tolerance) {
        return true;
      }
    }
    return false;
  };
  // Only the pairs whose boxes come within the tolerance of each other can meet; each wall's
  // partners in increasing order, so that the problems come pair by pair in the walls' order.
  const wall_curve::BoxTree tree(boxes);
  std::vector<TableProblem> problems;
  std::vector<int> others;
  for (int i = 0; i < count; ++i) {
    others.clear();
    tree.ForOverlapping(boxes[i], tolerance, [&](int j) {
      if (j > i) {
        others.push_back(j);
      }
    });
    std::sort(others.begin(), others.end());
    for (int j : others) {
      const auto found = joints.find({i, j});
      const std::vector<wall_curve::SharedJoint>* joined =
          found == joints.end() ? nullptr : &found->second;
      const std::vector<wall_curve::Meeting> meetings =
          joined ? wall_curve::MeetingsBesideJoints(curves[i], curves[j], *joined, tolerance)
                 : wall_curve::Meetings(curves[i], curves[j], tolerance);
      if (meetings.empty()) {
        continue;
      }
      const wall_curve::Meeting& m = meetings.front();
      // At an end of either wall the walls touch; elsewhere they cross.
      const bool atEnd = atLooseEnd(i, joined, true, m.at) || atLooseEnd(j, joined, false, m.at);
      const char* how = m.how == wall_curve::Meeting::kAlong            ? " runs along "
                        : atEnd || m.how == wall_curve::Meeting::kTouch ? " touches "
                                                                        : " crosses ";
      problems.push_back(Problem(Kind::kCrossing, i,
                                 WallName(i) + how + WallName(j) + " at " + PointText(m.at), {j},
                                 {Place(m.at)}));
    }
  }
  return problems;
}

namespace {

// How far a loop turns about a point: the sum of its walls' TurningAngle, by a tree over runs of
// consecutive walls. A run whose box leaves the point out lies within an angle of less than half
// a turn seen from it (a line through the point passes the box by), so the direction to it turns
// just as the chord from the run's first point to its last, gaps at the joints included; only
// runs whose boxes hold the point are opened, down to single walls.
class LoopTurning {
 public:
  LoopTurning(const std::vector<Curve>& curves, const BoundaryLoop& loop)
      : curves_(curves), loop_(loop) {
    runs_.reserve(2 * loop.size());
    Build(0, static_cast<int>(loop.size()));
  }

  const Box& Extent() const { return runs_[0].box; }

  double About(Point p) const {
    double turn = 0.0;
    int stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Run& run = runs_[stack[--top]];
      if (p.x < run.box.minX || p.x > run.box.maxX || p.y < run.box.minY || p.y > run.box.maxY) {
        turn += std::atan2(Cross(Minus(run.first, p), Minus(run.last, p)),
                           Dot(Minus(run.first, p), Minus(run.last, p)));
      } else if (run.left < 0) {
        const LoopStep& s = loop_[run.step];
        turn += wall_curve::TurningAngle(curves_[s.wall], s.forward, p);
      } else {
        stack[top++] = run.left;
        stack[top++] = run.right;
      }
    }
    return turn;
  }

 private:
  struct Run {
    Box box;
    Point first, last;  // where the run starts and ends, in the loop's direction
    int step;           // a single wall's place in the loop
    int left, right;    // a longer run's halves, or -1
  };

  int Build(int begin, int end) {
    const int index = static_cast<int>(runs_.size());
    runs_.push_back({});
    Run run{};
    if (end - begin == 1) {
      const LoopStep& s = loop_[begin];
      const Curve& c = curves_[s.wall];
      run.box = wall_curve::BoxOf(c);
      run.first = s.forward ? wall_curve::StartPoint(c) : wall_curve::EndPoint(c);
      run.last = s.forward ? wall_curve::EndPoint(c) : wall_curve::StartPoint(c);
      run.step = begin;
      run.left = run.right = -1;
    } else {
      const int middle = begin + (end - begin) / 2;
      run.left = Build(begin, middle);
      run.right = Build(middle, end);
      const Run& l = runs_[run.left];
      const Run& r = runs_[run.right];
      run.box = {std::min(l.box.minX, r.box.minX), std::min(l.box.minY, r.box.minY),
                 std::max(l.box.maxX, r.box.maxX), std::max(l.box.maxY, r.box.maxY)};
      run.first = l.first;
      run.last = r.last;
      run.step = -1;
    }
    runs_[index] = run;
    return index;
  }

  const std::vector<Curve>& curves_;
  const BoundaryLoop& loop_;
  std::vector<Run> runs_;
};

}  // namespace

std::vector<TableProblem> CheckInside(std::span<const Wall> walls,
                                      const std::vector<BoundaryLoop>& loops) {
  std::vector<Curve> curves;
  for (const Wall& wall : walls) {
    curves.push_back(wall_curve::CurveOf(wall));
  }
  const std::size_t n = loops.size();
  // A point on each loop: the middle of its first wall.
  std::vector<Point> probe;
  std::vector<LoopTurning> turning;
  std::vector<Box> extents;
  for (const BoundaryLoop& loop : loops) {
    probe.push_back(wall_curve::PointAt(curves[loop[0].wall], 0.5));
    turning.emplace_back(curves, loop);
    extents.push_back(turning.back().Extent());
  }
  // Loop i winds round a point outside its box no times at all.
  auto within = [&](std::size_t i, std::size_t j) {
    const Box& box = extents[i];
    const Point p = probe[j];
    if (p.x < box.minX || p.x > box.maxX || p.y < box.minY || p.y > box.maxY) {
      return false;
    }
    return std::lround(turning[i].About(p) / (2.0 * std::numbers::pi)) != 0;
  };
  // holds[i]: how many loops lie inside loop i; depth[j]: inside how many loop j lies.
  std::vector<int> holds(n, 0);
  std::vector<int> depth(n, 0);
  const wall_curve::BoxTree loopBoxes(extents);
  for (std::size_t j = 0; j < n; ++j) {
    const Box at{probe[j].x, probe[j].y, probe[j].x, probe[j].y};
    loopBoxes.ForOverlapping(at, 0.0, [&](int k) {
      const std::size_t i = static_cast<std::size_t>(k);
      if (i != j && within(i, j)) {
        ++holds[i];
        ++depth[j];
      }
    });
  }
  std::vector<TableProblem> problems;
  const std::size_t outer =
      static_cast<std::size_t>(std::max_element(holds.begin(), holds.end()) - holds.begin());
  if (holds[outer] + 1 != static_cast<int>(n)) {
    for (std::size_t j = 0; j < n; ++j) {
      if (j != outer && !within(outer, j)) {
        const int wall = loops[j][0].wall;
        const int outerWall = loops[outer][0].wall;
        problems.push_back(Problem(Kind::kLoopOutside, wall,
                                   "the loop through " + WallName(wall) +
                                       " lies outside the loop through " + WallName(outerWall) +
                                       "; one loop must enclose all the others",
                                   {outerWall}));
      }
    }
    return problems;
  }
  for (std::size_t j = 0; j < n; ++j) {
    const BoundaryLoop& loop = loops[j];
    double area = 0.0;
    const Point about = probe[j];
    for (const LoopStep& s : loop) {
      const double swept = wall_curve::DoubleArea(curves[s.wall], about);
      area += s.forward ? swept : -swept;
    }
    const bool counterClockwise = area > 0.0;
    const bool insideIsTable = depth[j] % 2 == 0;
    for (const LoopStep& s : loop) {
      const Wall& wall = walls[s.wall];
      // Where the particle is, seen along the wall's own direction: a clockwise arc has the
      // ellipse's inside on its right.
      const bool onLeftOfOwn = (wall.kind == ArcCW ? -wall.side : wall.side) > 0;
      const bool onLeft = onLeftOfOwn == s.forward;
      if ((onLeft == counterClockwise) != insideIsTable) {
        problems.push_back(Problem(Kind::kFacesAway, s.wall,
                                   WallName(s.wall) + " has side " + std::to_string(wall.side) +
                                       ", which faces away from the table's inside"));
      }
    }
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const TableProblem& a, const TableProblem& b) { return a.wall < b.wall; });
  return problems;
}

std::vector<TableProblem> CheckProportions(std::span<const Wall> walls, double size) {
  if (!(size >= kSmallestTable)) {
    return {{-1, "the table is only " + Number(size) + " across, too small to compute with: a " +
                     "table must be at least " + Number(kSmallestTable) + " across"}};
  }
  const double least = kJoinFraction * size;
  std::vector<TableProblem> problems;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const Wall& wall = walls[i];
    const double* g = wall.geometry;
    if (wall.kind != Segment && !(g[2] >= least && g[3] >= least)) {
      const int index = static_cast<int>(i);
      problems.push_back(Problem(Kind::kWall, index,
                                 WallName(index) + " has radii (" + Number(g[2]) + ", " +
                                     Number(g[3]) + "), too small for a table " + Number(size) +
                                     " across: radii must be at least " + Number(least) +
                                     " (a billionth of the table's size)"));
    }
  }
  return problems;
}

std::vector<TableProblem> ValidateTable(std::span<const Wall> walls) {
  if (walls.empty()) {
    return {{-1, "the table has no walls"}};
  }
  std::vector<TableProblem> problems = CheckEachWall(walls);
  if (!problems.empty()) {
    return problems;
  }
  const double size = TableSize(walls);
  problems = CheckProportions(walls, size);
  if (!problems.empty()) {
    return problems;
  }
  std::vector<BoundaryLoop> loops;
  problems = FindLoops(walls, size, loops);
  if (!problems.empty()) {
    return problems;
  }
  problems = CheckCrossings(walls, loops, size);
  if (!problems.empty()) {
    return problems;
  }
  return CheckInside(walls, loops);
}
