#pragma once

#include <cstdint>
#include <optional>

#include "model/bounce.h"
#include "model/tangent.h"
#include "model/wall.h"

// The spread of a run of values (Welford's update): their mean and the standard error of that
// mean, as if they were independent.
class RunningSpread {
 public:
  void Add(double value);
  std::int64_t Count() const { return count_; }
  // None before two values.
  std::optional<double> StandardError() const;

 private:
  std::int64_t count_ = 0;
  double mean_ = 0.0;
  double squares_ = 0.0;  // the sum of squared deviations from the mean
};

// The maximal Lyapunov exponent of one orbit, from its tangent dynamics: a perturbation
// (model/tangent.h) is carried through every bounce, and the natural logarithms of its growth at
// each bounce are summed, as if it were brought back to length 1 after each. Reported per bounce
// (lambda_b) and per unit of path length (lambda_l, lambda_b divided by the mean free path), so
// that neither depends on the speed. The length of a perturbation is sqrt(offset^2 + turn^2),
// world units and radians; any other choice changes single bounces' growth, never the rate of
// their sum.
//
// The sum telescopes, so the perturbation is carried as it is, and only kept within range by
// exact powers of two: that adds no rounding, and leaves the work of each bounce to the tangent
// map, with a logarithm only at the end of each block.
//
// The error bars are standard errors of the mean from the spread of the exponents of successive
// blocks of bounces: blocks much longer than the orbit's memory make them honest.
//
// The estimate ends with the orbit: at a bounce that reached no wall (which adds nothing), and at
// a floating-point fault of the tangent dynamics, which adds nothing and passes the exception on.
// After that, bounces are ignored. A small value; allocates nothing.
class LyapunovEstimator {
 public:
  static constexpr std::int64_t kDefaultBlockLength = 1000;

  // For orbits of NextBounce(walls, ., radius, .). Blocks of at least one bounce.
  LyapunovEstimator(const Wall* walls, double radius,
                    std::int64_t blockLength = kDefaultBlockLength);

  // The next bounce of the orbit: bounce = NextBounce(walls, ., radius, before).
  void Add(const ParticleState& before, const Bounce& bounce);

  bool Ended() const { return ended_; }
  std::int64_t Bounces() const { return bounces_; }
  // None before the first bounce; per length, none while the path is too short to divide by.
  std::optional<double> PerBounce() const;
  std::optional<double> PerLength() const;
  // None before two whole blocks.
  std::optional<double> PerBounceError() const { return blockPerBounce_.StandardError(); }
  std::optional<double> PerLengthError() const { return blockPerLength_.StandardError(); }
  // The direction of the perturbation after the last bounce, of length 1.
  TangentVector Tangent() const;

 private:
  // The growth since the start of the block under way.
  double BlockGrowth() const;

  const Wall* walls_;
  double radius_;
  std::int64_t blockLength_;
  // The perturbation is tangent_ * 2^exponent_.
  TangentVector tangent_;
  std::int64_t exponent_ = 0;
  std::int64_t bounces_ = 0;
  // The sums of the blocks completed (adding each block's sum once keeps the digits of long
  // orbits), and the start of the one under way.
  double growth_ = 0.0;
  double path_ = 0.0;
  std::int64_t blockExponent_ = 0;
  double blockLogLength_ = 0.0;  // of tangent_ at the block's start
  double blockPath_ = 0.0;
  std::int64_t blockBounces_ = 0;
  RunningSpread blockPerBounce_;
  RunningSpread blockPerLength_;
  bool ended_ = false;
};
