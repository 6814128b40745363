#pragma once

#include <cstdint>

#include "model/geometry/wall.h"

// The outcome of one search: the state just after the next bounce, the time of flight, the wall
// hit (-1 when no wall gave a candidate), the normal used for the reflection, and whether the
// hit was on a corner met by a disc (see model/geometry/corners.h) rather than on the wall itself.
// On its own, so that the joints' answer (model/search/joints.h) can be one without the search it
// serves.
struct Bounce {
  ParticleState state;
  double time;
  std::int32_t wall;
  double normalX;
  double normalY;
  bool corner = false;
};
