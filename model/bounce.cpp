#include "model/bounce.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "model/corners.h"
#include "runtime/checked_math.h"

// Every operation that can fail goes through checked::Div or checked::Finite. A run of +, - and *
// carries an infinity or NaN through to its last result (inf * 0 and inf - inf are NaN), so one
// check at the end of such a run, before the value is compared or divided by, catches an overflow
// anywhere in it; no other fault can arise inside the run, so the error raised is the one of the
// first failing operation.

namespace {

using checked::Div;
using checked::Finite;

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// Where and how the ball's centre meets one wall: the time and the normal there, pointing to the
// particle's side (only its direction matters).
struct Candidate {
  double t;
  double normalX;
  double normalY;
};

bool AllFinite(double a, double b, double c, double d) {
  return std::isfinite(a) & std::isfinite(b) & std::isfinite(c) & std::isfinite(d);
}

// The centre meets the segment shifted by r towards the particle's side. With the path
// p + v t and the shifted wall q + d s, p + v t = q + d s solves by Cramer's rule with
// D = dy vx - dx vy and w = q - p: s = (wx vy - wy vx) / D, t = (dy wx - dx wy) / D.
std::optional<Candidate> SegmentCandidate(const Wall& wall, double r, const ParticleState& p) {
  const double* g = wall.geometry;
  const double sigma = wall.side;
  const double dx = g[2] - g[0];
  const double dy = g[3] - g[1];
  const double d = Finite(dy * p.vx - dx * p.vy);
  if (d == 0.0) {
    return std::nullopt;  // parallel, at rest, or a wall of no length
  }
  // (-dy, dx) is the direction turned counter-clockwise: the left of the directed segment.
  const double nx = -sigma * dy;
  const double ny = sigma * dx;
  if (Finite(p.vx * nx + p.vy * ny) > 0.0) {
    return std::nullopt;  // moving away from the wall, towards the particle's own side
  }
  double ox = 0.0;
  double oy = 0.0;
  if (r != 0.0) {  // a point sees the wall itself
    const double length = std::sqrt(Finite(nx * nx + ny * ny));
    ox = Div(Finite(r * nx), length);
    oy = Div(Finite(r * ny), length);
  }
  const double wx = g[0] + ox - p.x;
  const double wy = g[1] + oy - p.y;
  const double s = Div(Finite(wx * p.vy - wy * p.vx), d);
  if (s < 0.0 || s > 1.0) {
    return std::nullopt;  // passes beside the shifted wall; both ends count as hits
  }
  const double t = Div(Finite(dy * wx - dx * wy), d);
  if (t < 0.0) {
    return std::nullopt;
  }
  return Candidate{t, nx, ny};
}

// The centre meets the ellipse whose semi-axes are reduced by side * r (an obstacle's grow).
// With p the position relative to the centre, (px + vx t)^2 / a^2 + (py + vy t)^2 / b^2 = 1 is
// A t^2 + B t + C = 0. Side +1 (inside) takes the later root, where the particle reaches the
// rim from inside; side -1 (outside) the earlier one. The other root is never examined. An arc
// (isArc) then keeps the root only when its angle lies from alpha counter-clockwise to beta.
// Unguarded divisions: a reduced semi-axis of 0 and a zero velocity (A = 0, then 0/0 at the
// division by 2A) raise EZeroDivide or EInvalidOp.
template <bool isArc>
std::optional<Candidate> ConicCandidate(const Wall& wall, double r, const ParticleState& p,
                                        double alpha, double beta) {
  const double* g = wall.geometry;
  const double sigma = wall.side;
  const double a = g[2] - sigma * r;
  const double b = g[3] - sigma * r;
  const double px = p.x - g[0];
  const double py = p.y - g[1];
  if (!AllFinite(a, b, px, py)) [[unlikely]] {
    checked::RaiseOverflow();
  }
  const double qx = Div(p.vx, a);
  const double qxx = Finite(qx * qx);
  const double qy = Div(p.vy, b);
  const double qa = Finite(qxx + qy * qy);
  const double aa = Finite(a * a);
  const double bb = Finite(b * b);
  const double bx = Div(Finite(px * p.vx), aa);
  const double by = Div(Finite(py * p.vy), bb);
  const double qb = Finite(2.0 * (bx + by));
  const double ux = Div(px, a);
  const double uxx = Finite(ux * ux);
  const double uy = Div(py, b);
  const double qc = Finite(uxx + uy * uy - 1.0);
  const double discriminant = Finite(qb * qb - 4.0 * qa * qc);
  if (discriminant < 0.0) {
    return std::nullopt;  // the path misses; a tangent path (0) goes on
  }
  const double t = Div(-qb + sigma * std::sqrt(discriminant), Finite(2.0 * qa));
  if (t < 0.0) {
    return std::nullopt;
  }
  const double ex = Finite(Finite(p.x + t * p.vx) - g[0]);
  const double ey = Finite(Finite(p.y + t * p.vy) - g[1]);
  if constexpr (isArc) {
    // The angle that names the hit point, (cx + a cos theta, cy + b sin theta), in -180..180.
    double theta = std::atan2(Div(ey, b), Div(ex, a)) * kDegreesPerRadian;
    if (alpha > beta) {
      alpha -= 360.0;  // the arc passes through angle 0: run it from alpha - 360 up to beta
    } else if (theta < 0.0) {
      theta += 360.0;
    }
    const double f = Div(theta - alpha, Finite(beta - alpha));
    if (f < 0.0 || f > 1.0) {
      return std::nullopt;  // off the arc; both ends count as hits
    }
  }
  // The gradient of the ellipse, (ex / a^2, ey / b^2), scaled by ab and turned to the particle.
  const double nx = Div(Finite(-sigma * ex * b), a);
  const double ny = Div(Finite(-sigma * ey * a), b);
  return Candidate{t, nx, ny};
}

// A corner met as a round obstacle of radius r about (cx, cy): the earlier root of
// |p - c + v t|^2 = r^2, the circle of side -1 with semi-axes 0 grown by r. Written unscaled,
// A = v.v, B = 2 (p - c).v, C = |p - c|^2 - r^2, so that a tiny r cannot overflow v / r.
std::optional<Candidate> CornerCandidate(const Corner& corner, double r, const ParticleState& p) {
  const double px = Finite(p.x - corner.x);
  const double py = Finite(p.y - corner.y);
  const double qa = Finite(p.vx * p.vx + p.vy * p.vy);
  const double qb = Finite(2.0 * (px * p.vx + py * p.vy));
  const double qc = Finite(px * px + py * py - r * r);
  const double discriminant = Finite(qb * qb - 4.0 * qa * qc);
  if (discriminant < 0.0) {
    return std::nullopt;
  }
  const double t = Div(-qb - std::sqrt(discriminant), Finite(2.0 * qa));
  if (t < 0.0) {
    return std::nullopt;
  }
  // From the corner to the centre.
  const double nx = Finite(Finite(p.x + t * p.vx) - corner.x);
  const double ny = Finite(Finite(p.y + t * p.vy) - corner.y);
  return Candidate{t, nx, ny};
}

std::optional<Candidate> WallCandidate(const Wall& wall, double r, const ParticleState& p) {
  switch (wall.kind) {
    case Segment:
      return SegmentCandidate(wall, r, p);
    case Ellipse:
      return ConicCandidate<false>(wall, r, p, 0.0, 0.0);
    case ArcCCW:
      return ConicCandidate<true>(wall, r, p, wall.startAngle, wall.endAngle);
    case ArcCW:  // the same points, counter-clockwise from end to start
      return ConicCandidate<true>(wall, r, p, wall.endAngle, wall.startAngle);
    default:
      return std::nullopt;
  }
}

// The best candidate so far. A later one replaces it only when strictly earlier, so that on
// equal times the wall listed first wins and t = 0 is taken like any other time.
struct Best {
  std::int32_t wall = -1;
  double time = 1.0;
  double normalX = 0.0;
  double normalY = 0.0;

  void Offer(std::int32_t index, const std::optional<Candidate>& c) {
    if (c && (wall < 0 || c->t < time)) {
      wall = index;
      time = c->t;
      normalX = c->normalX;
      normalY = c->normalY;
    }
  }
};

struct CornerSearch {
  Best* best;
  double r;
  const ParticleState* state;
};

}  // namespace

Bounce NextBounce(const Wall* walls, std::int32_t wallCount, double radius,
                  const ParticleState& state) {
  Best best;
  for (std::int32_t i = 0; i < wallCount; ++i) {
    best.Offer(i, WallCandidate(walls[i], radius, state));
  }
  // Corners come after all the walls, so that exact ties still go to the walls. A point or a
  // negative radius (walls shifted outward, overlapping at every joint) needs none.
  if (radius > 0.0) {
    if (const CornerList* list = FindCatalogueCorners(walls, wallCount)) {
      for (std::int32_t k = 0; k < list->count; ++k) {
        const Corner& corner = list->corners[k];
        best.Offer(corner.wall, CornerCandidate(corner, radius, state));
      }
    } else {
      CornerSearch search{&best, radius, &state};
      VisitCorners(
          walls, wallCount,
          [](void* context, const Corner& corner) {
            const CornerSearch& s = *static_cast<const CornerSearch*>(context);
            s.best->Offer(corner.wall, CornerCandidate(corner, s.r, *s.state));
          },
          &search);
    }
  }

  Bounce bounce;
  bounce.time = best.time;
  bounce.wall = best.wall;
  bounce.normalX = best.normalX;
  bounce.normalY = best.normalY;
  bounce.state.x = Finite(state.x + state.vx * best.time);
  bounce.state.y = Finite(state.y + state.vy * best.time);
  bounce.state.vx = state.vx;
  bounce.state.vy = state.vy;
  if (best.wall >= 0) {
    // Specular reflection: remove twice the component of v along N.
    const double nx = best.normalX;
    const double ny = best.normalY;
    const double k = Div(Finite(2.0 * (state.vx * nx + state.vy * ny)), Finite(nx * nx + ny * ny));
    bounce.state.vx = Finite(state.vx - k * nx);
    bounce.state.vy = Finite(state.vy - k * ny);
  }
  return bounce;
}

void FindNextBounce(const BilliardModel& model, const ParticleState& state, ParticleState& result) {
  result = NextBounce(model.walls, model.wallCount, model.radius, state).state;
}
