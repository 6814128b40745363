#pragma once

#include <cstdint>

#include "model/geometry/wall.h"

// Whether the point (x, y) lies in the region that the walls bound, obstacles excluded: the
// winding number of the boundary about the point, each wall run with the particle's side on its
// left (a segment of side +1 from its first end to its second, an arc or ellipse of side +1
// counter-clockwise, side -1 the other way), is at least 1. Works for any walls; for the
// catalogue's tables it is the table less its obstacles. Walls of unknown kind and degenerate
// ones count for nothing. A point within rounding of a wall may be given either answer; one that
// is not finite is outside. Costs an atan2 or so per wall; allocates nothing, raises nothing.
bool InsideTable(const Wall* walls, std::int32_t count, double x, double y);

// The winding number itself, before it is rounded: the angle in turns that the boundary, run as
// above, sweeps about (x, y). An integer up to rounding for a boundary that closes.
double WindingTurns(const Wall* walls, std::int32_t count, double x, double y);
