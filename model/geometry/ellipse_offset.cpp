#include "model/geometry/ellipse_offset.h"

#include <cmath>
#include <limits>

#include "runtime/checked_math.h"

namespace ellipse_offset {

double Speed(const SidedEllipse& e, Point2 cs) {
  return std::hypot(e.rx * cs.y, e.ry * cs.x);
}

Point2 PointAt(const SidedEllipse& e, Point2 cs) {
  return {e.centre.x + e.rx * cs.x, e.centre.y + e.ry * cs.y};
}

Point2 UnitNormalAt(const SidedEllipse& e, Point2 cs) {
  const double speed = Speed(e, cs);
  return {-e.sigma * (e.ry * cs.x) / speed, -e.sigma * (e.rx * cs.y) / speed};
}

Point2 OffsetPointAt(const SidedEllipse& e, double r, Point2 cs) {
  const Point2 on = PointAt(e, cs);
  const Point2 n = UnitNormalAt(e, cs);
  return {on.x + r * n.x, on.y + r * n.y};
}

double CurvatureAt(const SidedEllipse& e, Point2 cs) {
  const double speed = Speed(e, cs);
  return e.rx * e.ry / (speed * speed * speed);
}

double OffsetCurvatureAt(const SidedEllipse& e, double r, Point2 cs) {
  const double k = CurvatureAt(e, cs);
  // A point moved by r along the normal turns with the ellipse's tangent, at the speed of the
  // ellipse's point times 1 - side r k: the angle is the same, the length scaled.
  return checked::Div(e.sigma * k, checked::Finite(1.0 - e.sigma * r * k));
}

Point2 ParameterOfNormal(const SidedEllipse& e, Point2 normal) {
  // normal ~ -side (ry cos t, rx sin t), so (cos t, sin t) ~ -side (rx nx, ry ny).
  const double c = -e.sigma * e.rx * normal.x;
  const double s = -e.sigma * e.ry * normal.y;
  const double length = std::hypot(c, s);
  return length > 0.0 ? Point2{c / length, s / length} : Point2{1.0, 0.0};
}

namespace {

// The foot on an ellipse of semi-axes e0 >= e1 > 0 of a point (y0, y1) with y0 >= 0, y1 > 0,
// as (cos t, sin t) with both >= 0. The nearest point x satisfies x_i = e_i^2 y_i / (l + e_i^2)
// for a multiplier l > -e1^2; with u = (l + e1^2) / e1^2, z_i = y_i / e_i and the ratio
// q = (e0 / e1)^2, cos t = q z0 / (u + q - 1) and sin t = z1 / u, and u is the root of
//   F(u) = (q z0 / (u + q - 1))^2 + (z1 / u)^2 - 1,
// which falls from infinity at u = 0 to -1, convex all the way: F(z1) >= 0 and F(|(q z0, z1)|)
// <= 0. Newton's method from a point of either sign stays between the bounds after its first
// step (the convex function lies above its tangents), and its steps are kept within them.
Point2 FootInQuadrant(double e0, double e1, double y0, double y1) {
  const double z0 = y0 / e0;
  const double z1 = y1 / e1;
  const double q = (e0 / e1) * (e0 / e1);
  const double shift = ((e0 - e1) / e1) * ((e0 + e1) / e1);  // q - 1 without cancellation
  const double n0 = q * z0;
  double low = z1;
  double high = std::hypot(n0, z1);
  double u = high;
  for (int step = 0; step < 200; ++step) {
    const double a = n0 / (u + shift);
    const double b = z1 / u;
    const double f = (a * a + b * b) - 1.0;
    if (f == 0.0) {
      break;
    }
    (f > 0.0 ? low : high) = u;
    const double slope = -2.0 * (a * a / (u + shift) + b * b / u);
    double next = slope != 0.0 ? u - f / slope : low;  // (low: out of the bounds, bisected)
    if (!(next > low && next < high)) {
      // Halved by ratio where the bounds lie orders of magnitude apart, as they do for a point
      // near the major axis inside, whose root lies near the lower bound.
      next = high > 4.0 * low ? std::sqrt(low) * std::sqrt(high) : low + 0.5 * (high - low);
    }
    if (next == u || !(high - low > 4.0 * std::numeric_limits<double>::epsilon() * high)) {
      u = next;
      break;
    }
    u = next;
  }
  return {n0 / (u + shift), z1 / u};
}

}  // namespace

Foot NearestPoint(const SidedEllipse& e, Point2 p) {
  // Relative to the centre, folded into the first quadrant, the major axis first.
  const double x = p.x - e.centre.x;
  const double y = p.y - e.centre.y;
  const bool swap = e.ry > e.rx;
  const double e0 = swap ? e.ry : e.rx;
  const double e1 = swap ? e.rx : e.ry;
  const double w0 = swap ? y : x;
  const double w1 = swap ? x : y;
  const double y0 = std::fabs(w0);
  const double y1 = std::fabs(w1);
  Point2 folded{1.0, 0.0};
  if (y1 > 0.0) {
    folded = y0 > 0.0 ? FootInQuadrant(e0, e1, y0, y1) : Point2{0.0, 1.0};
  } else {
    // On the major axis: inside the centre of curvature of its end, e0 - e1^2 / e0, two points
    // off the axis are nearest (their normals pass through p); beyond it the end itself.
    const double gap = (e0 - e1) * (e0 + e1);
    if (e0 * y0 < gap) {
      const double c = e0 * y0 / gap;
      folded = {c, std::sqrt((1.0 - c) * (1.0 + c))};
    }
  }
  // Back to the quadrant of p (a component of 0 stays on the positive side) and the axes of the
  // ellipse, as a unit pair.
  const double c0 = w0 < 0.0 ? -folded.x : folded.x;
  const double c1 = w1 < 0.0 ? -folded.y : folded.y;
  const double length = std::hypot(c0, c1);
  Foot foot;
  foot.cs = swap ? Point2{c1 / length, c0 / length} : Point2{c0 / length, c1 / length};
  foot.point = PointAt(e, foot.cs);
  foot.normal = UnitNormalAt(e, foot.cs);
  // From the foot to p in the centre's frame, where p's offset from the centre is exact for a
  // point near the ellipse: as the contact search works (model/search/offset_contact.h).
  foot.distance = (x - e.rx * foot.cs.x) * foot.normal.x + (y - e.ry * foot.cs.y) * foot.normal.y;
  return foot;
}

}  // namespace ellipse_offset
