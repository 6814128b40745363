#include "app/editor/snapping.h"

#include <algorithm>
#include <cmath>

namespace editor {
namespace {

// A step as m * 10^k with m one of 1, 2, 5.
struct Decimal {
  int mantissa;
  int exponent;
};

Decimal DecimalOf(double step) {
  const int exponent = static_cast<int>(std::floor(std::log10(step) + 1e-9));
  const double m = step / std::pow(10.0, exponent);
  return {m < 1.5 ? 1 : m < 3.5 ? 2 : 5, exponent};
}

// The least step of 1, 2 or 5 times a power of ten that is at least `least`.
double StepAtLeast(double least) {
  int exponent = static_cast<int>(std::floor(std::log10(least)));
  for (;; ++exponent) {
    for (int m : {1, 2, 5}) {
      const double step = m * std::pow(10.0, exponent);
      if (step >= least) {
        return step;
      }
    }
  }
}

// The largest power of ten at most `most`.
double PowerOfTenAtMost(double most) {
  return std::pow(10.0, std::floor(std::log10(most)));
}

}  // namespace

double GridStep(double pixelSize) {
  return StepAtLeast(kGridPixels * pixelSize);
}

double RoundToStep(double value, double step) {
  const Decimal d = DecimalOf(step);
  // n * m / 10^-k rounds once, to the double nearest the decimal, where n * m * 10^-k would
  // carry the rounding of 10^-k.
  const double units = std::round(value / step) * d.mantissa;
  const double result =
      d.exponent >= 0 ? units * std::pow(10.0, d.exponent) : units / std::pow(10.0, -d.exponent);
  return result == 0.0 ? 0.0 : result;  // never -0
}

Snapped Snap(Point2 p, const TableDescription& table, double pixelSize, const SnapOptions& options,
             std::span<const EndOfWall> ignored) {
  if (!(pixelSize > 0.0) || !std::isfinite(pixelSize)) {
    return {p, SnapKind::kFree};
  }
  if (options.ends) {
    const double reach = kEndReach * pixelSize;
    double best = reach;
    std::optional<Point2> nearest;
    for (const EndOfWall& e : EndsNear(table, p, reach)) {
      if (std::find(ignored.begin(), ignored.end(), e) != ignored.end()) {
        continue;
      }
      const Point2 q = EndPoint(table.walls[e.wall], e.end);
      const double distance = std::hypot(q.x - p.x, q.y - p.y);
      if (distance <= best) {
        best = distance;
        nearest = q;
      }
    }
    if (nearest) {
      return {*nearest, SnapKind::kEnd};
    }
  }
  if (options.grid) {
    const double step = GridStep(pixelSize);
    return {{RoundToStep(p.x, step), RoundToStep(p.y, step)}, SnapKind::kGrid};
  }
  if (options.round) {
    const double step = PowerOfTenAtMost(pixelSize);
    return {{RoundToStep(p.x, step), RoundToStep(p.y, step)}, SnapKind::kRound};
  }
  return {p, SnapKind::kFree};
}

}  // namespace editor
