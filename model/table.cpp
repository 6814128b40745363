#include "model/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "model/table_catalogue.h"

namespace {

// ---- Text -----------------------------------------------------------------------------------

// The shortest text that reads back as the same double.
std::string Real(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string PointText(Point2 p) {
  return "(" + Real(p.x) + ", " + Real(p.y) + ")";
}

std::string WallText(int index) {
  return "wall " + std::to_string(index);
}

// "starts at" or "ends at": the first end of a wall is where it starts.
const char* EndVerb(WallEndpoint end) {
  return end == WallEndpoint::First ? "starts" : "ends";
}

// "walls 4 and 5", "walls 4, 5 and 6".
std::string WallsText(const std::vector<int>& walls) {
  std::string text = "walls ";
  for (std::size_t k = 0; k < walls.size(); ++k) {
    if (k > 0) {
      text += k + 1 == walls.size() ? " and " : ", ";
    }
    text += std::to_string(walls[k]);
  }
  return text;
}

// ---- Each wall on its own -------------------------------------------------------------------

bool HasEnds(const Wall& wall) {
  return wall.kind == Segment || wall.kind == ArcCCW || wall.kind == ArcCW;
}

// What is wrong with one wall, or nothing.
std::optional<std::string> WallProblem(const Wall& wall) {
  if (wall.kind != Segment && wall.kind != Ellipse && wall.kind != ArcCCW && wall.kind != ArcCW) {
    return "is of unknown kind " + std::to_string(wall.kind);
  }
  if (wall.side != 1 && wall.side != -1) {
    return "has side " + std::to_string(wall.side) + ", not +1 or -1";
  }
  const double* g = wall.geometry;
  const bool arc = wall.kind == ArcCCW || wall.kind == ArcCW;
  const bool finite = std::isfinite(g[0]) && std::isfinite(g[1]) && std::isfinite(g[2]) &&
                      std::isfinite(g[3]) &&
                      (!arc || (std::isfinite(wall.startAngle) && std::isfinite(wall.endAngle)));
  if (!finite) {
    return std::string("has a number that is not finite");
  }
  if (wall.kind == Segment) {
    const Point2 d = SegmentDirection(wall);
    if (d.x == 0.0 && d.y == 0.0) {
      return std::string("has no length");
    }
    return std::nullopt;
  }
  if (!(g[2] > 0.0 && g[3] > 0.0)) {
    return std::string("has a semi-axis that is not greater than 0");
  }
  if (arc) {
    // The search takes an arc's angles within 0..360, or within -180..180 for one through 0.
    const AngleSpan span = CounterClockwiseSpan(wall);
    if (span.alpha == span.beta) {
      return std::string("has no length");
    }
    const bool covered = span.throughZero ? span.alpha >= -180.0 && span.beta <= 180.0
                                          : span.alpha >= 0.0 && span.beta <= 360.0;
    if (!covered) {
      return "runs from " + Real(wall.startAngle) + " to " + Real(wall.endAngle) +
             " degrees: an arc must lie within 0 to 360 degrees, or within -180 to 180 when it "
             "passes through 0";
    }
  }
  return std::nullopt;
}

// ---- Bounds ---------------------------------------------------------------------------------

void Include(TableBounds& box, Point2 p) {
  box.minX = std::min(box.minX, p.x);
  box.minY = std::min(box.minY, p.y);
  box.maxX = std::max(box.maxX, p.x);
  box.maxY = std::max(box.maxY, p.y);
}

// A wall's ends and, for an ellipse or arc, its points at the multiples of 90 degrees that it
// covers, where its extremes in x and y lie.
void IncludeWall(TableBounds& box, const Wall& wall) {
  Include(box, WallStart(wall));
  Include(box, WallEnd(wall));
  if (wall.kind == Segment) {
    return;
  }
  const ConicShape conic = WallConic(wall);
  const AngleSpan span = CounterClockwiseSpan(wall);
  for (double k = std::ceil(span.alpha / 90.0); k * 90.0 <= span.beta; ++k) {
    const Point2 cs = CosSinDegrees(k * 90.0);
    Include(box, {conic.centre.x + conic.rx * cs.x, conic.centre.y + conic.ry * cs.y});
  }
}

TableBounds BoundsOf(std::span<const Wall> walls) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  TableBounds box{kInfinity, kInfinity, -kInfinity, -kInfinity};
  for (const Wall& wall : walls) {
    IncludeWall(box, wall);
  }
  return box;
}

// ---- Joints ---------------------------------------------------------------------------------

struct EndRef {
  int wall;
  WallEndpoint end;
  Point2 at;
};

constexpr WallEndpoint kBothEnds[] = {WallEndpoint::First, WallEndpoint::Second};

std::vector<EndRef> EndsOf(std::span<const Wall> walls) {
  std::vector<EndRef> ends;
  for (int i = 0; i < static_cast<int>(walls.size()); ++i) {
    if (HasEnds(walls[i])) {
      ends.push_back({i, WallEndpoint::First, WallStart(walls[i])});
      ends.push_back({i, WallEndpoint::Second, WallEnd(walls[i])});
    }
  }
  return ends;
}

double Distance(Point2 p, Point2 q) {
  return std::hypot(p.x - q.x, p.y - q.y);
}

// The joints of the walls' ends, each end meeting exactly one other within `tolerance`; every
// other end is a problem of its wall, reported once for each pair of ends.
std::vector<TableJoint> JoinEnds(std::span<const Wall> walls, double tolerance,
                                 std::vector<TableProblem>& problems) {
  const std::vector<EndRef> ends = EndsOf(walls);
  std::vector<TableJoint> joints;
  std::vector<std::pair<std::size_t, std::size_t>> reportedGaps;
  for (std::size_t a = 0; a < ends.size(); ++a) {
    const EndRef& p = ends[a];
    std::vector<std::size_t> meeting;
    std::size_t nearest = a;
    for (std::size_t b = 0; b < ends.size(); ++b) {
      if (b == a) {
        continue;
      }
      const double d = Distance(p.at, ends[b].at);
      if (d <= tolerance) {
        meeting.push_back(b);
      }
      if (nearest == a || d < Distance(p.at, ends[nearest].at)) {
        nearest = b;
      }
    }
    const std::string where = WallText(p.wall) + " " + EndVerb(p.end) + " at " + PointText(p.at);
    if (meeting.size() == 1) {
      if (a < meeting[0]) {
        const EndRef& q = ends[meeting[0]];
        joints.push_back({p.wall, p.end, q.wall, q.end, p.at});
      }
    } else if (meeting.empty()) {
      const std::pair<std::size_t, std::size_t> gap{std::min(a, nearest), std::max(a, nearest)};
      if (std::find(reportedGaps.begin(), reportedGaps.end(), gap) == reportedGaps.end()) {
        reportedGaps.push_back(gap);
        const EndRef& q = ends[nearest];
        problems.push_back({p.wall, where + " but " + WallText(q.wall) + " " + EndVerb(q.end) +
                                        " at " + PointText(q.at)});
      }
    } else {
      std::vector<int> others;
      for (std::size_t b : meeting) {
        others.push_back(ends[b].wall);
      }
      problems.push_back({p.wall, where + ", where " + WallsText(others) +
                                      (others.size() == 2 ? " both" : " all") + " meet it"});
    }
  }
  return joints;
}

// ---- Sides ----------------------------------------------------------------------------------

// Twice the signed area that a wall sweeps about the origin as it is travelled, the integral of
// x dy - y dx: positive for a counter-clockwise turn about the origin.
double TwiceSweptArea(const Wall& wall) {
  if (wall.kind == Segment) {
    const double* g = wall.geometry;
    return g[0] * g[3] - g[2] * g[1];
  }
  // Along (cx + a cos t, cy + b sin t), x dy - y dx = (a b + cx b cos t + cy a sin t) dt.
  const ConicShape c = WallConic(wall);
  const AngleSpan span = CounterClockwiseSpan(wall);
  const double radians = std::numbers::pi / 180.0;
  const double t0 = span.alpha * radians;
  const double t1 = span.beta * radians;
  const double ccw = c.rx * c.ry * (t1 - t0) + c.centre.x * c.ry * (std::sin(t1) - std::sin(t0)) -
                     c.centre.y * c.rx * (std::cos(t1) - std::cos(t0));
  return RunsClockwise(wall) ? -ccw : ccw;
}

// Whether the particle's side of a wall is on the left of its direction of travel.
bool ParticleOnTheLeft(const Wall& wall) {
  // A segment's normal side * (-dy, dx) is the left for side +1; a curve's side +1 is inside,
  // which is on the left when it runs counter-clockwise.
  return (wall.side > 0) != RunsClockwise(wall);
}

// One closed run of walls, each travelled forward or backward.
struct Loop {
  std::vector<std::pair<int, bool>> walls;  // index, travelled backward
  double twiceArea = 0.0;
};

// The loops that the joints close, every wall in exactly one: a whole ellipse on its own.
std::vector<Loop> LoopsOf(std::span<const Wall> walls, std::span<const TableJoint> joints) {
  const int count = static_cast<int>(walls.size());
  // partner[2 i + e]: the wall and end that end e of wall i meets.
  std::vector<std::pair<int, WallEndpoint>> partner(2 * walls.size(), {-1, WallEndpoint::First});
  auto slot = [](int wall, WallEndpoint end) {
    return 2 * static_cast<std::size_t>(wall) + (end == WallEndpoint::Second ? 1 : 0);
  };
  for (const TableJoint& j : joints) {
    partner[slot(j.first, j.firstEnd)] = {j.second, j.secondEnd};
    partner[slot(j.second, j.secondEnd)] = {j.first, j.firstEnd};
  }
  std::vector<bool> visited(walls.size(), false);
  std::vector<Loop> loops;
  for (int start = 0; start < count; ++start) {
    if (visited[start]) {
      continue;
    }
    Loop loop;
    int wall = start;
    bool backward = false;
    while (!visited[wall]) {
      visited[wall] = true;
      loop.walls.push_back({wall, backward});
      const double area = TwiceSweptArea(walls[wall]);
      loop.twiceArea += backward ? -area : area;
      if (walls[wall].kind == Ellipse) {
        break;
      }
      // Leave by the end the travel reaches last, and enter the next wall at the end met there.
      const auto [next, entered] =
          partner[slot(wall, backward ? WallEndpoint::First : WallEndpoint::Second)];
      wall = next;
      backward = entered == WallEndpoint::Second;
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

// Every wall must have the particle inside the loop of the largest area, the table's outer
// boundary, and outside every other loop.
void CheckSides(std::span<const Wall> walls, std::span<const TableJoint> joints,
                std::vector<TableProblem>& problems) {
  const std::vector<Loop> loops = LoopsOf(walls, joints);
  std::size_t outer = 0;
  for (std::size_t k = 1; k < loops.size(); ++k) {
    if (std::fabs(loops[k].twiceArea) > std::fabs(loops[outer].twiceArea)) {
      outer = k;
    }
  }
  std::vector<int> wrong;
  for (std::size_t k = 0; k < loops.size(); ++k) {
    const bool counterClockwise = loops[k].twiceArea > 0.0;
    for (const auto& [wall, backward] : loops[k].walls) {
      const bool left = ParticleOnTheLeft(walls[wall]) != backward;
      const bool inside = left == counterClockwise;
      if (inside != (k == outer)) {
        wrong.push_back(wall);
      }
    }
  }
  std::sort(wrong.begin(), wrong.end());
  for (int wall : wrong) {
    problems.push_back({wall, WallText(wall) + " faces away from the inside of the table"});
  }
}

// ---- All of it ------------------------------------------------------------------------------

struct Analysis {
  std::vector<TableProblem> problems;
  std::vector<TableJoint> joints;
  TableBounds bounds{};
};

Analysis Analyse(std::span<const Wall> walls) {
  Analysis result;
  if (walls.empty()) {
    result.problems.push_back({-1, "a table needs at least one wall"});
    return result;
  }
  for (int i = 0; i < static_cast<int>(walls.size()); ++i) {
    if (const std::optional<std::string> problem = WallProblem(walls[i])) {
      result.problems.push_back({i, WallText(i) + " " + *problem});
    }
  }
  if (!result.problems.empty()) {
    return result;  // joints and sides need well-formed walls
  }
  result.bounds = BoundsOf(walls);
  const TableBounds& b = result.bounds;
  const double size = std::max(b.maxX - b.minX, b.maxY - b.minY);
  result.joints = JoinEnds(walls, 1e-9 * size, result.problems);
  if (result.problems.empty()) {
    CheckSides(walls, result.joints, result.problems);
  }
  return result;
}

std::string Lines(const std::vector<TableProblem>& problems) {
  std::string text;
  for (const TableProblem& p : problems) {
    if (!text.empty()) {
      text += '\n';
    }
    text += p.message;
  }
  return text;
}

// The largest magnitude of a record's numbers for which a search within its own bounds may
// leave out overflow checks (see model/bounce.cpp).
constexpr double kTameCoordinate = 0x1p99;

bool TameWalls(std::span<const Wall> walls) {
  for (const Wall& wall : walls) {
    for (double v : wall.geometry) {
      if (!(std::fabs(v) <= kTameCoordinate)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

TableError::TableError(std::vector<TableProblem> problems)
    : Exception(Lines(problems)), problems_(std::move(problems)) {}

std::vector<TableProblem> Table::Check(std::span<const Wall> walls) {
  return Analyse(walls).problems;
}

Table Table::Build(std::string name, std::vector<Wall> walls) {
  Analysis analysis = Analyse(walls);
  if (!analysis.problems.empty()) {
    throw TableError(std::move(analysis.problems));
  }
  Table table(std::move(name), std::move(walls));
  table.joints_ = std::move(analysis.joints);
  table.bounds_ = analysis.bounds;
  return table;
}

Table::Table(std::string name, std::vector<Wall> walls)
    : name_(std::move(name)), walls_(std::move(walls)) {
  VisitCorners(
      walls_.data(), static_cast<std::int32_t>(walls_.size()),
      [](void* into, const Corner& c) { static_cast<std::vector<Corner>*>(into)->push_back(c); },
      &corners_);
  PrepareWalls();
  tame_ = TameWalls(walls_);
}

void Table::PrepareWalls() {
  prepared_.assign(walls_.size(), PreparedWall{});
  for (std::size_t i = 0; i < walls_.size(); ++i) {
    Prepare(walls_[i], true, prepared_[i]);
  }
}

Table::Table(const Table& other)
    : name_(other.name_),
      walls_(other.walls_),
      joints_(other.joints_),
      corners_(other.corners_),
      bounds_(other.bounds_),
      tame_(other.tame_) {
  PrepareWalls();
}

Table& Table::operator=(const Table& other) {
  if (this != &other) {
    Table copy(other);
    *this = std::move(copy);
  }
  return *this;
}

const Table& BuiltinTable(int index) {
  static const std::vector<Table> tables = [] {
    std::vector<Table> built;
    for (int t = 0; t < kTableCount; ++t) {
      const BilliardTable& entry = TableCatalogue[t];
      built.push_back(Table::Build(TableNames[t],
                                   std::vector<Wall>(entry.walls, entry.walls + entry.wallCount)));
    }
    return built;
  }();
  return tables.at(static_cast<std::size_t>(index));
}
