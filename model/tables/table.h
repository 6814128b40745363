#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/geometry/corners.h"
#include "model/geometry/prepared_wall.h"
#include "model/geometry/table_validation.h"
#include "model/geometry/wall.h"
#include "model/geometry/wall_geometry.h"
#include "model/tables/wall_partners.h"
#include "runtime/exceptions.h"

// Walls that do not make a table (see model/geometry/table_validation.h). The message is the
// problems' lines, one a line.
class TableError : public Exception {
 public:
  explicit TableError(std::vector<TableProblem> problems);
  const std::vector<TableProblem>& Problems() const noexcept { return problems_; }

 private:
  std::vector<TableProblem> problems_;
};

// Where two walls meet: end `firstEnd` of wall `first` and end `secondEnd` of wall `second`
// (an arc closed on itself meets itself), at the point of the first. A table's joints follow its
// loops (model/geometry/table_validation.h), each loop from its lowest wall.
struct TableJoint {
  int first;
  WallEndpoint firstEnd;
  int second;
  WallEndpoint secondEnd;
  Point2 at;
};

// The smallest axis-aligned box holding every wall.
struct TableBounds {
  double minX, minY, maxX, maxY;
};

// The bounds of a table with these walls, as Table::Bounds gives them.
TableBounds BoundsOf(std::span<const Wall> walls);

// A billiard table: a name and the walls it owns, checked once by ValidateTable and kept with
// what the search and the drawing derive from them (joints, corners, bounds, the search's
// prepared walls). Immutable; copies are independent values. Where two walls are reached at the
// same time, the one listed first is bounced off.
//
// Some walls may be holes. The search treats a hole as the wall it is; only those who run
// orbits look at the flags: a bounce on a hole ends the orbit there, the particle leaving the
// table (see Simulation::Exit and tarvel-orbit).
//
// Some walls may be periodic (model/tables/wall_partners.h): the search finds them as it finds
// any segment, and those who run orbits take the particle across to the partner. A disc crosses
// with its centre, so its shifted wall is the periodic wall itself. Some walls may reflect
// diffusely, at a random angle (model/dynamics/transport.h); the search mirrors as on any wall.
class Table {
 public:
  // `holes` holds one flag a wall, or nothing for a table without holes. Throws TableError with
  // every problem found, and with one problem of the table as a whole (wall -1) for flags of
  // another count. `partners` and `diffuse` likewise: one a wall, or nothing when none is
  // periodic (kNoPartner) or diffusive; partners that do not match are problems (CheckPartners).
  static Table Build(std::string name, std::vector<Wall> walls, const std::vector<bool>& holes = {},
                     const std::vector<std::int32_t>& partners = {},
                     const std::vector<bool>& diffuse = {});

  // The problems of a list of walls (ValidateTable); none when it makes a table.
  static std::vector<TableProblem> Check(std::span<const Wall> walls);

  Table(const Table& other);
  Table& operator=(const Table& other);
  Table(Table&&) noexcept = default;
  Table& operator=(Table&&) noexcept = default;

  const std::string& Name() const { return name_; }
  // A short description, as a table file gives it; may be empty. It changes nothing of the
  // table's shape.
  const std::string& About() const { return about_; }
  void SetAbout(std::string about) { about_ = std::move(about); }
  std::span<const Wall> Walls() const { return walls_; }
  std::span<const TableJoint> Joints() const { return joints_; }
  std::span<const Corner> Corners() const { return corners_; }
  const TableBounds& Bounds() const { return bounds_; }

  // Whether the wall of that index is a hole; false for an index that is no wall (as -1, "no
  // wall reached").
  bool IsHole(std::int32_t wall) const {
    return wall >= 0 && static_cast<std::size_t>(wall) < holes_.size() && holes_[wall] != 0;
  }
  bool HasHoles() const { return hasHoles_; }

  // The periodic partner of a wall, kNoPartner for a wall that reflects or an index that is no
  // wall; the lattice the partners make (empty shifts without periodic walls).
  std::int32_t PartnerOf(std::int32_t wall) const {
    return wall >= 0 && static_cast<std::size_t>(wall) < partners_.size() ? partners_[wall]
                                                                          : kNoPartner;
  }
  bool IsPeriodic(std::int32_t wall) const { return PartnerOf(wall) != kNoPartner; }
  bool HasPeriodicWalls() const { return !partners_.empty(); }
  const PeriodicLattice& Lattice() const { return lattice_; }
  // Whether the wall reflects at random (the cosine law) instead of as a mirror.
  bool IsDiffuse(std::int32_t wall) const {
    return wall >= 0 && static_cast<std::size_t>(wall) < diffuse_.size() && diffuse_[wall] != 0;
  }
  bool HasDiffuseWalls() const { return !diffuse_.empty(); }

  // For the search: the walls prepared (unit normals included), and whether every number of the
  // walls is within the bound that lets a search within bounds of its own leave out overflow
  // checks (see model/search/bounce.cpp).
  std::span<const PreparedWall> Prepared() const { return prepared_; }
  bool Tame() const { return tame_; }
  // The walls that are circles most paths cross (PreparedWall::ahead), where there are two or
  // more of them; otherwise none.
  std::span<const std::int32_t> CrossedAhead() const { return crossedAhead_; }

 private:
  Table(std::string name, std::vector<Wall> walls);
  void PrepareWalls();

  std::string name_;
  std::string about_;
  std::vector<Wall> walls_;
  std::vector<TableJoint> joints_;
  std::vector<Corner> corners_;
  TableBounds bounds_{};
  std::vector<PreparedWall> prepared_;  // point into walls_
  std::vector<std::int32_t> crossedAhead_;
  bool tame_ = false;
  std::vector<std::uint8_t> holes_;  // one flag a wall
  bool hasHoles_ = false;
  std::vector<std::int32_t> partners_;  // one a wall where any is periodic, otherwise none
  PeriodicLattice lattice_;
  std::vector<std::uint8_t> diffuse_;  // one flag a wall where any is diffusive, otherwise none
};

// The seven built-in tables, built from the constant catalogue with its names: 0 Sinai,
// 1 Stadium, 2 RoundRect, 3 Annular, 4 Triangle, 5 Petaloid, 6 NoHoles. Built at first use.
// Throws std::out_of_range for any other index.
const Table& BuiltinTable(int index);
