#pragma once

#include <cstdint>

#include "model/geometry/wall.h"
#include "model/search/bounce_outcome.h"
#include "model/tables/table.h"

// The first wall of `table` that the ball's centre reaches moving in a straight line from
// `state`, and the state at that moment with the velocity mirrored on the wall's normal. A disc
// (radius > 0) also meets the corners where the walls point into the table, each counted as a
// hit on the wall that ends there (see model/geometry/corners.h); its centre meets an ellipse
// that is no circle where it comes to distance r from it, on the ellipse's offset curve
// (model/search/offset_contact.h). Wall ends are met up to the band of their rounding, a particle
// past a wall by the rounding of a bounce's point (as a printed state reversed lies) meets it at
// once if it moves on into it, and what finds no wall is searched again with care
// (model/search/joints.h);
// with no candidate still the particle moves on by one unit of time with its velocity unchanged.
// Floating-point faults raise EZeroDivide, EInvalidOp or EOverflow. Allocates nothing and keeps no
// state. Uses the table's prepared walls and corners, and leaves out the checks that the table's
// and the state's bounds make needless.
Bounce NextBounce(const Table& table, double radius, const ParticleState& state);

// The same search of bare walls, which need not make a table: each wall is prepared and the
// corners derived as the search comes to them, and every check is made. For the walls of a Table
// it gives that table's results to the bit.
Bounce NextBounce(const Wall* walls, std::int32_t wallCount, double radius,
                  const ParticleState& state);
