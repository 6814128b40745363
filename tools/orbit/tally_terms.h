#pragma once

#include <cstddef>
#include <cstdint>

#include "model/search/bounce.h"

// What OrbitTally::Add adds for each bounce of a run of them, worked out side by side in vector
// lanes (the instruction set chosen at run time), so that the square roots and quotients of a
// run cost a fraction of theirs one by one. A summary then adds the terms in the orbit's order
// (OrbitTally::AddTerms). Only Add's direct path is taken here: a run with a bounce outside it is
// left to Add.
namespace orbit {

// A run of bounces, as arrays of one value a bounce, with room for the lanes beyond its end.
struct TallyRun {
  static constexpr std::size_t kBounces = 256;
  static constexpr std::size_t kRoom = kBounces + 8;

  alignas(64) double time[kRoom];
  alignas(64) double vx[kRoom];
  alignas(64) double vy[kRoom];
  alignas(64) double nx[kRoom];
  alignas(64) double ny[kRoom];
  alignas(64) double hit[kRoom];  // 1 for a wall hit, 0 for none
  std::int32_t wall[kRoom];

  void Set(std::size_t i, const Bounce& b) {
    time[i] = b.time;
    vx[i] = b.state.vx;
    vy[i] = b.state.vy;
    nx[i] = b.normalX;
    ny[i] = b.normalY;
    hit[i] = b.wall >= 0 ? 1.0 : 0.0;
    wall[i] = b.wall;
  }

  // The bounce as Add reads it: the state's position is not among its numbers.
  Bounce At(std::size_t i) const {
    return {{0.0, 0.0, vx[i], vy[i]}, time[i], wall[i], nx[i], ny[i]};
  }
};

// The chord, the sine (0 for a bounce that reached no wall) and whether it hit a wall, of each
// bounce of a run.
struct TallyTerms {
  alignas(64) double chord[TallyRun::kRoom];
  alignas(64) double sine[TallyRun::kRoom];
  alignas(64) double hit[TallyRun::kRoom];
  double speed;  // after the run's last bounce
};

// The terms of the first `count` bounces of `run` (at most kBounces), the particle's speed
// before the first being `speed`, as Add works them out on its direct path; false where some
// bounce leaves that path or its chord is not finite, and then `terms` holds nothing.
bool TermsOf(const TallyRun& run, std::size_t count, double speed, TallyTerms& terms);

}  // namespace orbit
