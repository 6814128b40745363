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

// The range within which a perturbation is left as it is, by |offset| + |turn|: one bounce would
// have to stretch it by a factor beyond 2^900 to overflow.
constexpr double kLargest = 0x1p64;
constexpr double kSmallest = 0x1p-64;

// sqrt(x^2 + y^2) of finite values, without overflow on the way.
double Length(double x, double y) {
  const double squares = x * x + y * y;
  const bool inRange =
      squares < std::numeric_limits<double>::max() && squares > std::numeric_limits<double>::min();
  if (inRange) [[likely]] {
    return std::sqrt(squares);
  }
  return Finite(std::hypot(x, y));
}

double LogLength(const TangentVector& u) {
  return std::log(Length(u.offset, u.turn));
}

}  // namespace

LyapunovEstimator::LyapunovEstimator(const Wall* walls, double radius, std::int64_t blockLength)
    : walls_(walls),
      radius_(radius),
      blockLength_(std::max<std::int64_t>(blockLength, 1)),
      tangent_(kStart),
      blockLogLength_(LogLength(kStart)) {}

void LyapunovEstimator::Add(const ParticleState& before, const Bounce& bounce) {
  if (ended_) {
    return;
  }
  if (bounce.wall < 0) {
    ended_ = true;
    return;
  }
  try {
    TangentVector carried = CarryTangent(walls_, radius_, before, bounce, tangent_);
    std::int64_t exponent = exponent_;
    const double size = std::fabs(carried.offset) + std::fabs(carried.turn);
    if (!(size < kLargest && size > kSmallest)) [[unlikely]] {
      int e = 0;
      std::frexp(size, &e);
      carried = {std::ldexp(carried.offset, -e), std::ldexp(carried.turn, -e)};
      exponent += e;
    }
    const double blockPath = Finite(blockPath_ + bounce.time * Length(before.vx, before.vy));
    const std::int64_t blockBounces = blockBounces_ + 1;
    if (blockBounces == blockLength_) [[unlikely]] {
      const double logLength = LogLength(carried);
      const double growth = static_cast<double>(exponent - blockExponent_) * std::numbers::ln2 +
                            (logLength - blockLogLength_);
      const double growthTotal = Finite(growth_ + growth);
      const double pathTotal = Finite(path_ + blockPath);
      RunningSpread perBounce = blockPerBounce_;
      RunningSpread perLength = blockPerLength_;
      perBounce.Add(growth / static_cast<double>(blockBounces));
      // A block's path has no length only when its every flight has none.
      if (blockPath > 0.0) {
        perLength.Add(Div(growth, blockPath));
      }
      blockPerBounce_ = perBounce;
      blockPerLength_ = perLength;
      growth_ = growthTotal;
      path_ = pathTotal;
      blockExponent_ = exponent;
      blockLogLength_ = logLength;
      blockPath_ = 0.0;
      blockBounces_ = 0;
    } else {
      blockPath_ = blockPath;
      blockBounces_ = blockBounces;
    }
    tangent_ = carried;
    exponent_ = exponent;
    ++bounces_;
  } catch (const EMathError&) {
    ended_ = true;
    throw;
  }
}

double LyapunovEstimator::BlockGrowth() const {
  return static_cast<double>(exponent_ - blockExponent_) * std::numbers::ln2 +
         (LogLength(tangent_) - blockLogLength_);
}

std::optional<double> LyapunovEstimator::PerBounce() const {
  if (bounces_ == 0) {
    return std::nullopt;
  }
  return (growth_ + BlockGrowth()) / static_cast<double>(bounces_);
}

std::optional<double> LyapunovEstimator::PerLength() const {
  const double path = path_ + blockPath_;
  if (!(path > 0.0)) {
    return std::nullopt;
  }
  const double perLength = (growth_ + BlockGrowth()) / path;
  if (!std::isfinite(perLength)) {
    return std::nullopt;  // a path too short for the quotient
  }
  return perLength;
}

TangentVector LyapunovEstimator::Tangent() const {
  const double length = Length(tangent_.offset, tangent_.turn);
  return {tangent_.offset / length, tangent_.turn / length};
}
