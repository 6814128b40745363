#include "model/geometry/arc_range.h"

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
  // The arc lies within 0..360; through 0 it runs from alpha - 360. An angle just below 0,
  // within the band, is taken as below the start of an arc from 0, not as near 360.
  if (!throughZero && theta < 0.0 && theta - alpha < -kEndBand * (beta - alpha)) {
    theta += 360.0;
  }
  const double f = checked::Div(theta - alpha, checked::Finite(beta - alpha));
  return !(f < -kEndBand || f > 1.0 + kEndBand);  // off the arc beyond the band at either end
}

ArcSector MakeSector(double alpha, double beta, bool throughZero, bool tame) {
  ArcSector sector;
  if (!tame) {
    return sector;
  }
  // The arc with its bands, and the range of theta in the angle test: a full turn from `low`,
  // which is -180, or for an arc not through 0 where negative angles are turned up, 0 or the
  // start of the band below alpha when that is lower.
  const double band = kEndBand * (beta - alpha);
  const double low = throughZero ? -180.0 : std::max(std::min(0.0, alpha - band), -180.0);
  const double first = std::max(alpha - band, low);
  const double second = std::min(beta + band, throughZero ? 180.0 : low + 360.0);
  if (!(first < second)) {
    return sector;
  }
  sector.usable = true;
  sector.wide = second - first > 180.0;
  UnitAt(first, sector.startX, sector.startY);
  UnitAt(second, sector.endX, sector.endY);
  return sector;
}

}  // namespace arc_range
