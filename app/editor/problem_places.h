#pragma once

#include <span>
#include <vector>

#include "model/geometry/table_validation.h"
#include "model/geometry/wall_geometry.h"

// Where a problem of the validator lies, as the validator found it: the walls it concerns and the
// points where it is. The editor draws the problem there and selects its walls from the list.
namespace editor {

using ProblemKind = TableProblem::Kind;

struct ProblemPlace {
  ProblemKind kind = ProblemKind::kTable;
  std::vector<int> walls;      // every wall the problem concerns, its own first, no repeats
  std::vector<Point2> points;  // every point its line gives, in its order
};

ProblemPlace PlaceOf(const TableProblem& problem);

// The walls of the loop through `wall`, as the validator finds the loops; only `wall` when the
// walls form no loops.
std::vector<int> LoopThrough(std::span<const Wall> walls, int wall);

}  // namespace editor
