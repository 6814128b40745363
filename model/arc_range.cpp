#include "model/arc_range.h"

#include <algorithm>
#include <numbers>

#include "runtime/checked_math.h"

namespace arc_range {
namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// The unit vector at the given angle in degrees: exact at the multiples of 90, within 2^-49 of
// exact elsewhere in -180..360.
void UnitAt(double degrees, double& x, double& y) {
  const double quarters = degrees / 90.0;
  if (quarters == std::floor(quarters)) {
    constexpr double kCos[] = {1.0, 0.0, -1.0, 0.0};
    constexpr double kSin[] = {0.0, 1.0, 0.0, -1.0};
    const int turn = (static_cast<int>(quarters) % 4 + 4) % 4;
    x = kCos[turn];
    y = kSin[turn];
    return;
  }
  const double radians = degrees / kDegreesPerRadian;
  x = std::cos(radians);
  y = std::sin(radians);
}

}  // namespace

bool ContainsByAngle(double alpha, double beta, bool throughZero, double x, double y) {
  double theta = std::atan2(y, x) * kDegreesPerRadian;  // -180..180
  if (!throughZero && theta < 0.0) {
    theta += 360.0;  // the arc lies within 0..360; through 0 it runs from alpha - 360
  }
  const double f = checked::Div(theta - alpha, checked::Finite(beta - alpha));
  return !(f < 0.0 || f > 1.0);  // off the arc beyond either end; both ends count as on it
}

ArcSector MakeSector(double alpha, double beta, bool throughZero, bool tame) {
  ArcSector sector;
  // The range of theta in the angle test, and the part of the arc within it.
  const double first = std::max(alpha, throughZero ? -180.0 : 0.0);
  const double second = std::min(beta, throughZero ? 180.0 : 360.0);
  if (!tame || !(first < second)) {
    return sector;
  }
  sector.usable = true;
  sector.wide = second - first > 180.0;
  UnitAt(first, sector.startX, sector.startY);
  UnitAt(second, sector.endX, sector.endY);
  return sector;
}

}  // namespace arc_range
