#pragma once

#include <cstdint>

#include "model/billiard_model.h"
#include "model/wall.h"

// The outcome of one search: the state just after the next bounce, the time of flight, the wall
// hit (-1 when no wall gave a candidate), the normal used for the reflection, and whether the
// hit was on a corner met by a disc (see model/corners.h) rather than on the wall itself.
struct Bounce {
  ParticleState state;
  double time;
  std::int32_t wall;
  double normalX;
  double normalY;
  bool corner = false;
};

// The first wall that the ball's centre reaches moving in a straight line from `state`, and the
// state at that moment with the velocity mirrored on the wall's normal. A disc (radius > 0) also
// meets the corners where the walls point into the table, each counted as a hit on the wall that
// ends there (see model/corners.h). With no candidate the particle moves on by one unit of time
// with its velocity unchanged. Floating-point faults raise EZeroDivide, EInvalidOp or EOverflow.
// Allocates nothing and keeps no state.
Bounce NextBounce(const Wall* walls, std::int32_t wallCount, double radius,
                  const ParticleState& state);

// The model's form: writes only `result`, and only when the search succeeds.
void FindNextBounce(const BilliardModel& model, const ParticleState& state, ParticleState& result);
