#pragma once

#include <cstdint>

#include "model/wall.h"

// Whether the point (x, y) lies in the region that the walls bound, obstacles excluded: the
// winding number about the point of the boundary, each wall run with the particle's side on its
// left (a segment of side +1 from its first end to its second, an arc or ellipse of side +1
// counter-clockwise, side -1 the other way), is at least 1. Works for any walls; for the
// catalogue's tables it is the table less its obstacles. Walls of unknown kind and degenerate ones
// (numbers that are not finite, semi-axes that are not positive, angles outside 0..360) count for
// nothing. A point within rounding of a wall may be given either answer; one that is not finite
// is outside. Allocates nothing and raises nothing.
bool InsideTable(const Wall* walls, std::int32_t count, double x, double y);
