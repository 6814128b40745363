#pragma once

#include "model/geometry/wall.h"
#include "model/search/bounce.h"

// A small perturbation of an orbit, transverse to its flow, at one state of the orbit: the
// position moved by `offset` world units along the left perpendicular (-vy, vx) / |v| of the
// velocity, and the velocity turned counter-clockwise by `turn` radians. A shift along the flow
// and a change of speed are left out: neither grows (the first only moves the orbit in time, the
// second only changes its pace), and without them the perturbation is the same for every speed.
struct TangentVector {
  double offset;
  double turn;

  friend bool operator==(const TangentVector&, const TangentVector&) = default;
};

// The perturbation `u` of `before` carried through the bounce `bounce` =
// NextBounce(walls, wallCount, radius, before), whose wall is walls[bounce.wall]: the linearised
// flight of length l = time * |v| and the reflection at the contact, where a wall of curvature k
// (as the disc's centre sees it, positive where the wall bulges towards the particle) meeting the
// velocity at the angle phi to its normal gives
//     offset' = -(offset + l turn),   turn' = -turn - 2 k (offset + l turn) / cos phi.
// The signs turn because a reflection reverses the left and right of the velocity. A bounce that
// reached no wall carries the perturbation through the flight alone.
// Raises EOverflow where a value would overflow, and EZeroDivide at a tangential contact with a
// curved wall, where the map has no derivative. Allocates nothing.
TangentVector CarryTangent(const Wall* walls, double radius, const ParticleState& before,
                           const Bounce& bounce, const TangentVector& u);
