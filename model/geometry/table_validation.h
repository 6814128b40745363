#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/geometry/wall.h"
#include "model/geometry/wall_geometry.h"

// Whether walls form a table: closed loops of walls meeting only at their ends, one loop holding
// all the others, each wall's side facing the table's inside, and every wall as the bounce
// search reads it. Each stage below assumes that the stages before it found nothing.

// One thing wrong with walls as a table: the wall it concerns (-1 for the table as a whole) and
// one line saying what, which names the wall itself ("the end of wall 3 at (0.1, -0.5) and the
// start of wall 4 at (0.1, -0.49) do not meet: ..."). Lines name a wall's fields by their words
// in a table file ("radii", "start"), and give the points of its ends, which a file's reader
// must find again, with every digit. The same places come as values too, for a reader that
// draws them (the table editor): what kind of thing is wrong, every wall the line names and
// every point it gives, each exactly as the validator found it.
struct TableProblem {
  enum class Kind {
    kTable,         // of the table as a whole: no walls, too small
    kWall,          // of one wall by itself: its numbers, its length, its radii
    kGap,           // two ends that do not meet: a loop not closed
    kLooseEnd,      // an end that no other wall starts or ends at
    kCrowdedJoint,  // more than two ends at one point
    kCrossing,      // two walls that cross, touch or run along each other away from a joint
    kFacesAway,     // a wall whose side faces away from the table's inside
    kLoopOutside,   // a loop outside the loop that must hold all the others
  };

  int wall;
  std::string message;
  Kind kind = Kind::kTable;
  std::vector<int> walls{};      // every wall the line names, `wall` first, no repeats
  std::vector<Point2> points{};  // every point the line gives, in its order

  // The kind, walls and points say what the line says, so the line alone tells problems apart.
  friend bool operator==(const TableProblem& a, const TableProblem& b) {
    return a.wall == b.wall && a.message == b.message;
  }
};

// A table must lie within +-kTableLimit in both coordinates.
inline constexpr double kTableLimit = 1e6;
// Two ends meet when they lie within this fraction of the table's size of each other.
inline constexpr double kJoinFraction = 1e-9;
// A table must be at least this large, so that products of up to four lengths as short as
// kJoinFraction of its size stay clear of underflow.
inline constexpr double kSmallestTable = 1e-50;

// The table's size: the larger side of the box holding all its walls. Needs walls that passed
// CheckEachWall.
double TableSize(std::span<const Wall> walls);

// Each wall alone: a known kind, a side of 1 or -1, finite numbers, positive radii, angles within
// 0..360 and an arc that the search sees whole, some length, and within +-kTableLimit.
std::vector<TableProblem> CheckEachWall(std::span<const Wall> walls);
// The same for one wall, named `index`.
std::vector<TableProblem> CheckWall(const Wall& wall, int index);

// One closed loop of the boundary: its walls in the order in which they follow each other, each
// run from its start to its end (forward) or back. A whole ellipse, or an arc whose ends meet,
// is a loop by itself.
struct LoopStep {
  int wall;
  bool forward;
};
using BoundaryLoop = std::vector<LoopStep>;

// The table large enough to compute with (kSmallestTable), and each ellipse's and arc's radii at
// least kJoinFraction of `size`: narrower, it is a line or a point at the table's size.
std::vector<TableProblem> CheckProportions(std::span<const Wall> walls, double size);

// The loops that the walls' ends form: every end must meet the end of exactly one other wall
// (within kJoinFraction of `size`). An end that meets none is told with the nearest end of another
// wall that meets none either, and how far apart they are. The walls of a loop may come in any
// order and each may run either way; the loops come in the order of their lowest walls, each
// starting at that wall run forward. `loops` is filled only when nothing is wrong.
std::vector<TableProblem> FindLoops(std::span<const Wall> walls, double size,
                                    std::vector<BoundaryLoop>& loops);

// Walls meet only at the joints of the loops: no crossing, touching or running along each other
// elsewhere. Two walls joined at a joint meet there by construction; whether they also meet
// beside it is decided exactly (wall_curve::MeetingsBesideJoints), so that a crossing however
// near the joint is told and a smooth or tangent joint is not. Only walls whose boxes come
// within kJoinFraction of `size` of each other are compared.
std::vector<TableProblem> CheckCrossings(std::span<const Wall> walls,
                                         const std::vector<BoundaryLoop>& loops, double size);

// One loop encloses all the others, and every wall's side faces the table's inside: the points
// within an odd number of loops.
std::vector<TableProblem> CheckInside(std::span<const Wall> walls,
                                      const std::vector<BoundaryLoop>& loops);

// All of the above in turn, each stage only when the ones before found nothing; no walls at all
// is a problem too. Empty when the walls form a table.
std::vector<TableProblem> ValidateTable(std::span<const Wall> walls);
