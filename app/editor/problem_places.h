#pragma once

#include <span>
#include <vector>

#include "model/geometry/table_validation.h"
#include "model/geometry/wall_geometry.h"

// Where a problem of the validator lies, read from its own line: the validator names every wall
// a problem concerns ("wall 3", "walls 1, 2 and 4") and gives the points where it is ("at (0.1,
// -0.5)"), so that a reader of the line can find the place again. The editor draws the problem
// there and selects its walls from the list.
namespace editor {

enum class ProblemKind {
  kTable,         // of the table as a whole: no walls
  kWall,          // of one wall by itself: its numbers, its length
  kGap,           // two ends that do not meet: a loop not closed
  kLooseEnd,      // an end that no other wall starts or ends at
  kCrowdedJoint,  // more than two ends at one point
  kCrossing,      // two walls that cross, touch or run along each other away from a joint
  kFacesAway,     // a wall whose side faces away from the table's inside
  kLoopOutside,   // a loop outside the loop that must hold all the others
};

struct ProblemPlace {
  ProblemKind kind = ProblemKind::kTable;
  std::vector<int> walls;      // every wall the line names, the problem's own first, no repeats
  std::vector<Point2> points;  // every point the line gives, in its order
};

ProblemPlace PlaceOf(const TableProblem& problem);

// The walls of the loop through `wall`, as the validator finds the loops; only `wall` when the
// walls form no loops.
std::vector<int> LoopThrough(std::span<const Wall> walls, int wall);

}  // namespace editor
