#pragma once

// Perturbations of a state as differences of two states, independently of the tangent dynamics:
// for comparing it with orbits started a little apart.

#include <cmath>

#include "model/dynamics/tangent.h"
#include "model/geometry/wall.h"

namespace tangent_support {

// Orbits in the tests are this many times shorter in a sanitized build, where every bounce costs
// tens of times more; the claims about full-length orbits are checked in the normal build.
#ifdef TARVEL_SHORT_ORBITS
inline constexpr long kOrbitDivisor = 20;
#else
inline constexpr long kOrbitDivisor = 1;
#endif

// `state` moved by h * u: shifted h * u.offset along the left perpendicular of the velocity and
// its velocity turned by h * u.turn, the speed kept.
inline ParticleState Perturbed(const ParticleState& state, const TangentVector& u, double h) {
  const double speed = std::hypot(state.vx, state.vy);
  const double leftX = -state.vy / speed;
  const double leftY = state.vx / speed;
  const double c = std::cos(h * u.turn);
  const double s = std::sin(h * u.turn);
  return {state.x + h * u.offset * leftX, state.y + h * u.offset * leftY,
          c * state.vx - s * state.vy, s * state.vx + c * state.vy};
}

// How `other` differs from `state` across the flow: the shift of its position along the left
// perpendicular of state's velocity (a shift along the velocity is a shift in time) and the angle
// by which its velocity is turned.
inline TangentVector Difference(const ParticleState& state, const ParticleState& other) {
  const double speed = std::hypot(state.vx, state.vy);
  const double offset = ((other.x - state.x) * -state.vy + (other.y - state.y) * state.vx) / speed;
  const double turn = std::atan2(state.vx * other.vy - state.vy * other.vx,
                                 state.vx * other.vx + state.vy * other.vy);
  return {offset, turn};
}

}  // namespace tangent_support
