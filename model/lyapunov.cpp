#include "model/lyapunov.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "runtime/checked_math.h"
#include "runtime/exceptions.h"

using checked::Div;
using checked::Finite;

void RunningSpread::Add(double value) {
  const std::int64_t count = count_ + 1;
  const double delta = Finite(value - mean_);
  const double mean = Finite(mean_ + delta / static_cast<double>(count));
  squares_ = Finite(squares_ + delta * (value - mean));
  mean_ = mean;
  count_ = count;
}

std::optional<double> RunningSpread::StandardError() const {
  if (count_ < 2) {
    return std::nullopt;
  }
  const double n = static_cast<double>(count_);
  return std::sqrt(squares_ / ((n - 1.0) * n));
}

namespace {

// A start of no special direction: a pure shift or a pure turn may stay one in a polygon.
constexpr TangentVector kStart{std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2};

// sqrt(x^2 + y^2) of finite values, without overflow on the way.
double Length(double x, double y) {
  const double squares = x * x + y * y;
  if (squares < std::numeric_limits<double>::max() && squares > std::numeric_limits<double>::min())
      [[likely]] {
    return std::sqrt(squares);
  }
  return Finite(std::hypot(x, y));
}

}  // namespace

LyapunovEstimator::LyapunovEstimator(const Wall* walls, double radius, std::int64_t blockLength)
    : walls_(walls),
      radius_(radius),
      blockLength_(std::max<std::int64_t>(blockLength, 1)),
      tangent_(kStart) {}

void LyapunovEstimator::Add(const ParticleState& before, const Bounce& bounce) {
  if (ended_) {
    return;
  }
  if (bounce.wall < 0) {
    ended_ = true;
    return;
  }
  try {
    const TangentVector carried = CarryTangent(walls_, radius_, before, bounce, tangent_);
    const double growth = Length(carried.offset, carried.turn);
    const double shrink = Div(1.0, growth);
    const double path = Finite(bounce.time * Length(before.vx, before.vy));
    const double blockGrowth = Finite(blockGrowth_ + std::log(growth));
    const double blockPath = Finite(blockPath_ + path);
    const std::int64_t blockBounces = blockBounces_ + 1;
    if (blockBounces == blockLength_) {
      // A block's path has no length only when its every flight has none.
      const double n = static_cast<double>(blockBounces);
      const double growthTotal = Finite(growth_ + blockGrowth);
      const double pathTotal = Finite(path_ + blockPath);
      RunningSpread perBounce = blockPerBounce_;
      RunningSpread perLength = blockPerLength_;
      perBounce.Add(blockGrowth / n);
      if (blockPath > 0.0) {
        perLength.Add(Div(blockGrowth, blockPath));
      }
      blockPerBounce_ = perBounce;
      blockPerLength_ = perLength;
      growth_ = growthTotal;
      path_ = pathTotal;
      blockGrowth_ = 0.0;
      blockPath_ = 0.0;
      blockBounces_ = 0;
    } else {
      blockGrowth_ = blockGrowth;
      blockPath_ = blockPath;
      blockBounces_ = blockBounces;
    }
    tangent_ = {carried.offset * shrink, carried.turn * shrink};
    ++bounces_;
  } catch (const EMathError&) {
    ended_ = true;
    throw;
  }
}

std::optional<double> LyapunovEstimator::PerBounce() const {
  if (bounces_ == 0) {
    return std::nullopt;
  }
  return (growth_ + blockGrowth_) / static_cast<double>(bounces_);
}

std::optional<double> LyapunovEstimator::PerLength() const {
  const double path = path_ + blockPath_;
  if (!(path > 0.0)) {
    return std::nullopt;
  }
  const double perLength = (growth_ + blockGrowth_) / path;
  if (!std::isfinite(perLength)) {
    return std::nullopt;  // a path too short for the quotient
  }
  return perLength;
}
