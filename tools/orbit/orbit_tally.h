#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/geometry/wall.h"
#include "model/search/bounce.h"
#include "runtime/checked_math.h"
#include "tools/orbit/orbit_kernels.h"

// The statistics of --stats, gathered bounce by bounce in an orbit's order. Plain data, so that
// the summaries of orbits run side by side in vector lanes can keep the same sums lane by lane
// and hand a lane back to Add for any bounce outside their fast path.
namespace orbit {

// |(x, y)| for finite components. The plain square root serves while the sum of squares lies
// within these bounds; otherwise hypot avoids the overflow or underflow of the squares.
inline constexpr double kNormSquaresLow = 0x1p-900;
inline constexpr double kNormSquaresHigh = 0x1p1000;
double Norm(double x, double y);

// |sin| of the angle between (vx, vy), of length speed, and the normal (nx, ny). The quotient
// by speed * |n| is taken directly while that product lies within the bounds of Norm.
double AbsSin(double vx, double vy, double speed, double nx, double ny);

// Kahan summation: the means of orbits of billions of bounces keep their digits. The new total
// is checked before it is stored, so a sum that would overflow raises EOverflow and stays as it
// was.
struct CompensatedSum {
  double total = 0.0;
  double carry = 0.0;

  void Add(double value);
  double Value() const { return total - carry; }
};

// One orbit's statistics so far.
struct OrbitTally {
  CompensatedSum chords;
  CompensatedSum sines;
  std::uint64_t hits = 0;
  bool escaped = false;
  double speed = 0.0;  // of the particle before the next bounce

  static OrbitTally Start(const ParticleState& initial);

  // The bounce that follows those added so far. Raises EOverflow where the chord or its sum
  // would overflow, and then adds nothing to that sum.
  void Add(const Bounce& bounce);

  // What Add adds of a bounce whose chord and, for a hit, sine are worked out already
  // (tools/orbit/tally_terms.h); the speed is left to the caller.
  void AddTerms(double chord, double sine, bool hit);

  OrbitSummary Summary(std::uint64_t bounces) const;
};

// Inline: the summary loop runs them for every bounce.

inline double Norm(double x, double y) {
  const double squares = x * x + y * y;
  if (squares >= kNormSquaresLow && squares <= kNormSquaresHigh) [[likely]] {
    return std::sqrt(squares);
  }
  return std::hypot(x, y);
}

inline double AbsSin(double vx, double vy, double speed, double nx, double ny) {
  const double normal = Norm(nx, ny);
  const double lengths = speed * normal;
  double sine;
  if (lengths >= kNormSquaresLow && lengths <= kNormSquaresHigh) [[likely]] {
    sine = std::fabs(vx * ny - vy * nx) / lengths;
  } else {
    // Through the unit vectors, so that the cross product can neither overflow nor vanish.
    const double ux = checked::Div(vx, speed);
    const double uy = checked::Div(vy, speed);
    const double mx = checked::Div(nx, normal);
    const double my = checked::Div(ny, normal);
    sine = std::fabs(ux * my - uy * mx);
  }
  return std::min(sine, 1.0);
}

inline void CompensatedSum::Add(double value) {
  const double adjusted = value - carry;
  const double next = checked::Finite(total + adjusted);
  carry = (next - total) - adjusted;
  total = next;
}

inline OrbitTally OrbitTally::Start(const ParticleState& initial) {
  OrbitTally tally;
  tally.speed = Norm(initial.vx, initial.vy);
  return tally;
}

inline void OrbitTally::Add(const Bounce& bounce) {
  const double chord = checked::Finite(speed * bounce.time);
  const double outSpeed = Norm(bounce.state.vx, bounce.state.vy);
  if (bounce.wall >= 0) {
    const double sine =
        AbsSin(bounce.state.vx, bounce.state.vy, outSpeed, bounce.normalX, bounce.normalY);
    chords.Add(chord);
    sines.Add(sine);
    ++hits;
  } else {
    chords.Add(chord);
    escaped = true;
  }
  speed = outSpeed;
}

inline void OrbitTally::AddTerms(double chord, double sine, bool hit) {
  chords.Add(chord);
  if (hit) {
    sines.Add(sine);
    ++hits;
  } else {
    escaped = true;
  }
}

inline OrbitSummary OrbitTally::Summary(std::uint64_t bounces) const {
  OrbitSummary summary;
  summary.bounces = bounces;
  summary.escaped = escaped;
  if (bounces > 0) {
    summary.meanFreePath = chords.Value() / static_cast<double>(bounces);
  }
  if (hits > 0) {
    summary.meanAbsSin = sines.Value() / static_cast<double>(hits);
  }
  return summary;
}

}  // namespace orbit
