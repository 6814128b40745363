/*
 * Copies out the walls and points of a validator's problem, and finds the loop that holds a given
 * wall with the validator's own functions.
 */
#include "app/editor/problem_places.h"

#include <algorithm>

namespace editor {

ProblemPlace PlaceOf(const TableProblem& problem) {
  return {problem.kind, problem.walls, problem.points};
}

std::vector<int> LoopThrough(std::span<const Wall> walls, int wall) {
  std::vector<BoundaryLoop> loops;
  // Loops are sought only among walls that each pass their own check; otherwise the wall stands
  // alone.
  if (CheckEachWall(walls).empty() && FindLoops(walls, TableSize(walls), loops).empty()) {
    for (const BoundaryLoop& loop : loops) {
      if (std::any_of(loop.begin(), loop.end(),
                      [wall](const LoopStep& s) { return s.wall == wall; })) {
        std::vector<int> through;
        for (const LoopStep& s : loop) {
          through.push_back(s.wall);
        }
        return through;
      }
    }
  }
  return {wall};
}

}  // namespace editor
