#pragma once

#include <cmath>
#include <numbers>

// What the search (model/search/bounce.cpp) and its lanes (model/search/bounce_lanes-inl.h) both
// work out, the same way, to tell a particle past a curved wall by rounding: the band of the
// curve's constant term within which the particle is on the curve, and for an arc how near its
// ends the joints decide instead. See CurveBand and ConicAtOnce in bounce.cpp for why.
namespace curve_band {

// The band's factor, of (reach + |x| + |y|), and its reach: the larger reduced semi-axis
// `widest` (or a corner's radius) plus the span of the table's bounds; `stretch` is
// max(1, k^2), 1 for a circle.
struct Band {
  double factor;
  double reach;
};

inline Band BandOf(double widest, double stretch, double span) {
  const double reach = widest + span;
  return {0x1p-40 * (stretch * reach), reach};
}

// The ends of an arc of reduced semi-axes a and b running counter-clockwise from alpha to beta
// degrees, relative to its centre, and the part of how near to them the joints decide that does
// not depend on the particle: four times the band by which the search meets the arc beyond its
// ends (kEndBand of its range), as a length along it.
struct ArcEnds {
  double x0, y0, x1, y1;
  double reach;
};

inline ArcEnds ArcEndsOf(double alpha, double beta, double a, double b, double widest,
                         double endBand) {
  constexpr double kRadians = std::numbers::pi / 180.0;
  return {a * std::cos(alpha * kRadians), b * std::sin(alpha * kRadians),
          a * std::cos(beta * kRadians), b * std::sin(beta * kRadians),
          4.0 * endBand * ((beta - alpha) * kRadians) * widest};
}

// Whether (px, py), relative to the centre, lies clear of both ends: farther than the reach plus
// 16 times the band as a distance, the band over the gradient's length `gradient`.
inline bool ClearOfEnds(const ArcEnds& ends, double px, double py, double band, double gradient) {
  const double near = 16.0 * (band / gradient) + ends.reach;
  const double dx0 = px - ends.x0;
  const double dy0 = py - ends.y0;
  const double dx1 = px - ends.x1;
  const double dy1 = py - ends.y1;
  return std::sqrt(dx0 * dx0 + dy0 * dy0) > near && std::sqrt(dx1 * dx1 + dy1 * dy1) > near;
}

}  // namespace curve_band
