/*
 * Turns a list of walls into a table and works out once what the search and the drawing need from
 * it. Build gathers the problems it finds and throws them together; without problems it derives
 * loops, joints and bounds, then sets hole flags, partners, lattice and diffusive flags.
 * PrepareWalls fills prepared_ and crossedAhead_ from walls_ and partners_, so it has to run again
 * once the partners are set. Because prepared_ points into walls_, a copy prepares its walls
 * afresh, while a move keeps the pointers. BuiltinTable sends the constant catalogue through the
 * same Build.
 */
#include "model/tables/table.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "model/geometry/wall_curve.h"
#include "model/tables/table_catalogue.h"

namespace {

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

// A loop may walk a wall against its own direction. The triangle's wall 1 runs from (-1, -1) to
// (0.4, 1); walked backwards it is left at its first end, (-1, -1).
WallEndpoint Exit(const LoopStep& step) {
  return step.forward ? WallEndpoint::Second : WallEndpoint::First;
}

WallEndpoint Entry(const LoopStep& step) {
  return step.forward ? WallEndpoint::First : WallEndpoint::Second;
}

// Where each step of a loop leaves its wall, the next step's wall begins; a whole ellipse has no
// ends and no joint.
std::vector<TableJoint> JointsOf(std::span<const Wall> walls,
                                 const std::vector<BoundaryLoop>& loops) {
  std::vector<TableJoint> joints;
  for (const BoundaryLoop& loop : loops) {
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const LoopStep& step = loop[k];
      const Wall& wall = walls[static_cast<std::size_t>(step.wall)];
      if (wall.kind == Ellipse) {
        continue;
      }
      // The remainder closes the loop: the last step joins the first, and a loop of one arc joins
      // that arc to itself.
      const LoopStep& next = loop[(k + 1) % loop.size()];
      const WallEndpoint exit = Exit(step);
      joints.push_back({step.wall, exit, next.wall, Entry(next),
                        exit == WallEndpoint::Second ? WallEnd(wall) : WallStart(wall)});
    }
  }
  return joints;
}

// The largest magnitude of a record's numbers for which a search within its own bounds may
// leave out overflow checks (see model/search/bounce.cpp).
constexpr double kTameCoordinate = 0x1p99;

bool TameWalls(std::span<const Wall> walls) {
  for (const Wall& wall : walls) {
    for (double v : wall.geometry) {
      // Written as a negated comparison so that a NaN, which fails it, also makes the walls not
      // tame.
      if (!(std::fabs(v) <= kTameCoordinate)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

TableBounds BoundsOf(std::span<const Wall> walls) {
  TableBounds all{};
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const wall_curve::Box box = wall_curve::BoxOf(wall_curve::CurveOf(walls[i]));
    // The first box replaces the zeros; otherwise the bounds would always take in the origin, even
    // for a table far from it. No walls at all leave zeros.
    if (i == 0) {
      all = {box.minX, box.minY, box.maxX, box.maxY};
    }
    all.minX = std::min(all.minX, box.minX);
    all.minY = std::min(all.minY, box.minY);
    all.maxX = std::max(all.maxX, box.maxX);
    all.maxY = std::max(all.maxY, box.maxY);
  }
  return all;
}

// The base class is initialised before problems_, so the message is composed while the list is
// still whole, before the move.
TableError::TableError(std::vector<TableProblem> problems)
    : Exception(Lines(problems)), problems_(std::move(problems)) {}

std::vector<TableProblem> Table::Check(std::span<const Wall> walls) {
  return ValidateTable(walls);
}

Table Table::Build(std::string name, std::vector<Wall> walls, const std::vector<bool>& holes,
                   const std::vector<std::int32_t>& partners, const std::vector<bool>& diffuse) {
  std::vector<TableProblem> problems = ValidateTable(walls);
  if (!holes.empty() && holes.size() != walls.size()) {
    problems.push_back({-1, std::to_string(holes.size()) + " hole flags for " +
                                std::to_string(walls.size()) + " walls"});
  }
  if (!diffuse.empty() && diffuse.size() != walls.size()) {
    problems.push_back({-1, std::to_string(diffuse.size()) + " diffusive flags for " +
                                std::to_string(walls.size()) + " walls"});
  }
  // A list holding nothing but kNoPartner counts as no periodic walls: partners_ then stays empty,
  // which HasPeriodicWalls relies on.
  const bool periodic =
      std::any_of(partners.begin(), partners.end(), [](std::int32_t k) { return k != kNoPartner; });
  if (periodic) {
    for (TableProblem& p : CheckPartners(walls, partners, holes, diffuse)) {
      problems.push_back(std::move(p));
    }
  }
  if (!problems.empty()) {
    throw TableError(std::move(problems));
  }
  std::vector<BoundaryLoop> loops;
  // The loops must be found before `walls` is moved into the table. They name walls by index, so
  // they still fit table.walls_ afterwards.
  FindLoops(walls, TableSize(walls), loops);
  Table table(std::move(name), std::move(walls));
  table.joints_ = JointsOf(table.walls_, loops);
  table.bounds_ = BoundsOf(table.walls_);
  // One zero a wall first, so that an empty `holes` means a table without holes.
  table.holes_.assign(table.walls_.size(), 0);
  for (std::size_t i = 0; i < holes.size(); ++i) {
    table.holes_[i] = holes[i] ? 1 : 0;
    table.hasHoles_ = table.hasHoles_ || holes[i];
  }
  if (periodic) {
    table.partners_ = partners;
    // Reached only with partners in which CheckPartners found no problem; the unchecked
    // dereference relies on that.
    table.lattice_ = *LatticeOf(table.walls_, partners);
    // The constructor prepared the walls while partners_ was still empty, so none was treated as
    // periodic then.
    table.PrepareWalls();  // with the periodic walls' shifts of 0
  }
  // Flags that are all false leave diffuse_ empty, and HasDiffuseWalls false.
  if (std::find(diffuse.begin(), diffuse.end(), true) != diffuse.end()) {
    table.diffuse_.assign(diffuse.begin(), diffuse.end());
  }
  return table;
}

Table::Table(std::string name, std::vector<Wall> walls)
    : name_(std::move(name)), walls_(std::move(walls)) {
  corners_ = CornersOf(walls_);
  PrepareWalls();
  tame_ = TameWalls(walls_);
}

void Table::PrepareWalls() {
  prepared_.assign(walls_.size(), PreparedWall{});
  // Circles at least half as wide as the table: a path inside one always crosses it, and most
  // paths are.
  const TableBounds box = BoundsOf(walls_);
  // A quarter of the longer extent, compared with a radius: the stadium is 2 wide, so the limit is
  // 0.5 and its arcs of radius 0.75 pass, while the Sinai obstacle of radius 0.25 does not.
  const double wide = 0.25 * std::max(box.maxX - box.minX, box.maxY - box.minY);
  crossedAhead_.clear();
  for (std::size_t i = 0; i < walls_.size(); ++i) {
    PreparedWall& w = prepared_[i];
    Prepare(walls_[i], true, w);
    const std::int32_t kind = walls_[i].kind;
    w.ahead = (kind == Ellipse || kind == ArcCCW || kind == ArcCW) && w.circle &&
              std::fabs(walls_[i].geometry[2]) >= wide;
    if (w.ahead) {
      crossedAhead_.push_back(static_cast<std::int32_t>(i));
    }
    if (IsPeriodic(static_cast<std::int32_t>(i))) {
      // A disc crosses with its centre: the search shifts the wall by r times a unit normal of 0.
      w.unitX = 0.0;
      w.unitY = 0.0;
    }
  }
  // A single such circle is dropped from both the flags and the list, which must agree. In the
  // annular table only the outer circle, radius 1 against a limit of 0.5, would qualify, so the
  // list ends empty.
  if (crossedAhead_.size() < 2) {
    for (const std::int32_t i : crossedAhead_) {
      prepared_[i].ahead = false;
    }
    crossedAhead_.clear();
  }
}

Table::Table(const Table& other)
    : name_(other.name_),
      about_(other.about_),
      walls_(other.walls_),
      joints_(other.joints_),
      corners_(other.corners_),
      bounds_(other.bounds_),
      tame_(other.tame_),
      holes_(other.holes_),
      hasHoles_(other.hasHoles_),
      partners_(other.partners_),
      lattice_(other.lattice_),
      diffuse_(other.diffuse_) {
  // Copied pointers would lead into the other table's walls. partners_ is already copied here, as
  // IsPeriodic needs.
  PrepareWalls();
}

Table& Table::operator=(const Table& other) {
  if (this != &other) {
    // The copy is complete before this table changes, so a failed allocation leaves it as it was.
    // Moving hands over the walls' buffer, and the copy's prepared pointers stay valid.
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
  // A negative index becomes a huge unsigned one, so at() throws for it too.
  return tables.at(static_cast<std::size_t>(index));
}
