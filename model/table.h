#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/corners.h"
#include "model/prepared_wall.h"
#include "model/wall.h"
#include "model/wall_geometry.h"
#include "runtime/exceptions.h"

// One thing wrong with a list of walls: the wall it concerns (-1 for the list as a whole) and a
// line of text naming it, e.g. "wall 3 ends at (0.1, -0.5) but wall 4 starts at (0.1, -0.49)".
struct TableProblem {
  int wall;
  std::string message;

  friend bool operator==(const TableProblem&, const TableProblem&) = default;
};

// Walls that do not make a table. The message is the problems' lines, one a line.
class TableError : public Exception {
 public:
  explicit TableError(std::vector<TableProblem> problems);
  const std::vector<TableProblem>& Problems() const noexcept { return problems_; }

 private:
  std::vector<TableProblem> problems_;
};

// Where two walls meet: end `firstEnd` of wall `first` and end `secondEnd` of wall `second`
// (a wall closed on itself meets itself), at the point of the first.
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

// A billiard table: a name and the walls it owns, checked once and kept with what the search
// and the drawing derive from them (joints, corners, bounds, the search's prepared walls).
// Immutable; copies are independent values.
//
// The walls make a table when each is well formed (a known kind, side +1 or -1, finite numbers,
// a length, positive semi-axes), every end of a segment or arc meets exactly one other end
// within 1e-9 of the table's size (the larger side of its bounds), so that the walls close into
// loops, and every wall has the particle on the inside of the loop with the largest area and on
// the outside of every other loop (the rims of obstacles). Where two walls are reached at the
// same time, the one listed first is bounced off.
class Table {
 public:
  // Throws TableError with every problem found.
  static Table Build(std::string name, std::vector<Wall> walls);

  // The problems of a list of walls, in the order of the walls; none when it makes a table.
  static std::vector<TableProblem> Check(std::span<const Wall> walls);

  Table(const Table& other);
  Table& operator=(const Table& other);
  Table(Table&&) noexcept = default;
  Table& operator=(Table&&) noexcept = default;

  const std::string& Name() const { return name_; }
  std::span<const Wall> Walls() const { return walls_; }
  std::span<const TableJoint> Joints() const { return joints_; }
  std::span<const Corner> Corners() const { return corners_; }
  const TableBounds& Bounds() const { return bounds_; }

  // For the search: the walls prepared (unit normals included), and whether every number of the
  // walls is within the bound that lets a search within bounds of its own leave out overflow
  // checks (see model/bounce.cpp).
  std::span<const PreparedWall> Prepared() const { return prepared_; }
  bool Tame() const { return tame_; }

 private:
  Table(std::string name, std::vector<Wall> walls);
  void PrepareWalls();

  std::string name_;
  std::vector<Wall> walls_;
  std::vector<TableJoint> joints_;
  std::vector<Corner> corners_;
  TableBounds bounds_{};
  std::vector<PreparedWall> prepared_;  // point into walls_
  bool tame_ = false;
};

// The seven built-in tables, built from the constant catalogue with its names: 0 Sinai,
// 1 Stadium, 2 RoundRect, 3 Annular, 4 Triangle, 5 Petaloid, 6 NoHoles. Built at first use.
// Throws std::out_of_range for any other index.
const Table& BuiltinTable(int index);
