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

// The band within which a particle past a segment's line (shifted by the radius) lies on it, as
// a distance: 2^-38 of the table's span (the width plus the height of its bounds) plus 2^-45 of
// |x| + |y|, the particle's coordinates. Its `fixed` part, 2^-38 span, is the table's.
//
// Why, with u = 2^-53 and first-order bounds. The bounce that left the particle at P started
// from p0 in the table and met a segment from q along d: t = (d x w) / (d x v), w = q - p0, each
// product and difference rounded, which puts p0 + v t within 3u (|w| + |v t|) of that segment's
// line, and |w| and the chord |v t| are below the span S. Rounding the point, x = x0 + vx t, adds
// u (|x| + |y|) + 2u |v t|, and the shifted line's start carries as much again of its own
// coordinates, which lie within |x| + |y| + S: below 9u S + 3u (|x| + |y|) in all, off the line
// met. At a corner pointing into the table the point met may also lie beyond that segment's end
// by the band of the range test (kEndBand = 2^-40 of its length, which is below S), and as much
// past the next wall's line. The band is 4 times that overshoot plus over 80 times the
// rounding (compared as the distance times |d| against the band times the longer of |dx| and
// |dy|, at least |d| / sqrt(2): never below 70 percent of it), and it is the table's, not the
// plane's: near the origin a table 2.5e-6 across gets a band of 2e-17, and one 0.003 across at
// (5.6, 6.5) 4e-13, where 2^-36 (1 + |x| + |y|) gave 1.5e-11 and 2e-10, wider than the first
// table's features and than the second's shortest side.
inline double LineBandOf(double span) {
  return 0x1p-38 * span;
}

inline double LineBand(double fixed, double coordinates) {
  return fixed + 0x1p-45 * coordinates;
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
