#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/geometry/wall.h"

// A joint of two walls where the boundary turns away from the particle's side, so that the wall
// material ends in a point jutting into the table (the twelve joints of "NoHoles", where a side
// meets an outward bulge). A disc of radius r > 0 shifts the side and shrinks the bulge by r, and
// the two no longer meet; the disc's centre is in truth kept at distance r from the joint point,
// which closes the gap. The search meets a corner as a round obstacle of radius r about (x, y).
struct Corner {
  double x;
  double y;
  std::int32_t wall;  // the wall that ends here; a hit on the corner counts as a hit on this wall
};

// Derives the corners of walls[0..count-1] from the walls' end points and directions at each
// joint and calls visit(context, corner) for each, in the order in which the search tries them:
// by `wall`, and for a wall that owns two, the one at its end first. A Table keeps its walls'
// corners; the search of bare walls derives them anew. Stores nothing and
// allocates nothing; costs a few trigonometric calls per pair of walls. Exceptions thrown by
// visit pass through.
using CornerVisitor = void (*)(void* context, const Corner& corner);
void VisitCorners(const Wall* walls, std::int32_t count, CornerVisitor visit, void* context);

// The corners that VisitCorners visits, in the same order, found by a tree of the walls' ends
// instead of comparing every end with every other: for the many walls of a table, once, when it
// is built. The walls' numbers must be finite, as those of a Table are.
std::vector<Corner> CornersOf(std::span<const Wall> walls);
