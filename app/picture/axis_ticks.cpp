#include "app/picture/axis_ticks.h"

#include <algorithm>
#include <cmath>

std::vector<AxisTick> AxisTicks(double from, double to, int count) {
  std::vector<AxisTick> ticks;
  const double low = std::min(from, to);
  const double high = std::max(from, to);
  const double raw = (high - low) / std::max(1, count);
  if (!(raw > 0.0) || !std::isfinite(raw)) {
    return ticks;
  }
  int exponent = static_cast<int>(std::floor(std::log10(raw)));
  double mantissa = 10.0;
  for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    // A hair below, so that a step of exactly 0.1 is not taken for a little more.
    if (m * std::pow(10.0, exponent) >= raw * (1.0 - 1e-9)) {
      mantissa = m;
      break;
    }
  }
  if (mantissa == 10.0) {
    mantissa = 1.0;
    ++exponent;
  }
  // j * step, divided by a power of ten rather than multiplied by its inverse, so that tenths
  // come out as the nearest doubles to them (3 / 10.0, not 3 * 0.1).
  const double power = std::pow(10.0, std::abs(exponent));
  const auto valueAt = [&](double j) {
    // + 0.0: no tick at minus zero.
    return (exponent < 0 ? j * mantissa / power : j * mantissa * power) + 0.0;
  };
  const double step = valueAt(1.0);
  const double first = std::ceil(low / step - 1e-9);
  const double last = std::floor(high / step + 1e-9);
  for (double j = first; j <= last && ticks.size() < 1000; ++j) {
    ticks.push_back({valueAt(j), std::fmod(j, 2.0) == 0.0});
  }
  return ticks;
}

QString TickLabel(double value) {
  // A value within rounding of zero is zero, not -1e-17.
  return QString::number(value, 'g', 12).replace('-', QChar(0x2212));
}
