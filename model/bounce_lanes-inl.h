// The lanes' search for one instruction set: included once per target by the files that build
// it with Highway's foreach_target (model/bounce_lanes.cpp, tools/orbit/orbit_lanes.cpp), which
// are compiled with -ffp-contract=off, so that no product and sum is ever fused and every lane
// rounds as the scalar search does. Each step below is the scalar search's (model/bounce.cpp,
// the tame forms) in the same order of operations; where the scalar search would raise, or
// checks a value that might make it raise, the lane is marked for it instead.
//
// The marks need few tests. A lane is searched here only in a tame search (the state and the
// radius within +-2^100, the table's numbers within +-2^99) of a table whose ellipses have
// k = a / b within +-2^10 (LaneTable). Then every value formed by +, - and * stays below 2^450
// in magnitude: the offsets from a wall, at most 2^102; a segment's numerators, 2^204; a
// conic's A, B and C at most 2^223 and its discriminant 2^447, whose square root is at most
// 2^224. So a quotient can only overflow through a small divisor, and none does with divisors
// of at least 2^-400 in magnitude: the times stay below 2^625, the points met and the normals
// built from them below 2^760. A lane is marked where a divisor that the scalar search reaches
// is smaller (0 included), and every other check of the scalar search on the way passes.

#if defined(TARVEL_MODEL_BOUNCE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TARVEL_MODEL_BOUNCE_LANES_INL_H_
#undef TARVEL_MODEL_BOUNCE_LANES_INL_H_
#else
#define TARVEL_MODEL_BOUNCE_LANES_INL_H_
#endif

#include <limits>

#include "hwy/highway.h"
#include "model/arc_range.h"
#include "model/bounce_lanes.h"

HWY_BEFORE_NAMESPACE();
namespace bounce_lanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using LaneTag = hn::ScalableTag<double>;
using LaneVec = hn::Vec<LaneTag>;
using LaneMask = hn::Mask<LaneTag>;

// A state in every lane.
struct LaneStates {
  LaneVec x, y, vx, vy;
};

// One search in every lane: the state after the bounce, the time of flight, the wall hit as a
// real (-1 for none), the normal, 1 for a corner and 0 otherwise, and the lanes to redo.
struct LaneFound {
  LaneStates state;
  LaneVec time, wall, normalX, normalY, corner;
  LaneMask redo;
};

// |v| < infinity: false for an infinity or NaN.
HWY_INLINE LaneMask IsFiniteLane(LaneTag d, LaneVec v) {
  return hn::Lt(hn::Abs(v), hn::Set(d, std::numeric_limits<double>::infinity()));
}

HWY_INLINE LaneMask BothFinite(LaneTag d, LaneVec a, LaneVec b) {
  return hn::And(IsFiniteLane(d, a), IsFiniteLane(d, b));
}

// The best candidate of each lane. A later one replaces it only when strictly earlier. Until
// there is one, the time is infinite, which every candidate's (finite) time beats; `wall` is the
// wall's index, plus one half for a corner counted for that wall, and -1 for none, kept only
// with kWallIndex (a summary needs no more than whether some wall was hit).
template <bool kWallIndex>
struct LaneBest {
  LaneVec wall, time, normalX, normalY;

  HWY_INLINE void Offer(LaneMask valid, LaneVec index, LaneVec t, LaneVec nx, LaneVec ny) {
    const LaneMask take = hn::And(valid, hn::Lt(t, time));
    if constexpr (kWallIndex) {
      wall = hn::IfThenElse(take, index, wall);
    }
    time = hn::IfThenElse(take, t, time);
    normalX = hn::IfThenElse(take, nx, normalX);
    normalY = hn::IfThenElse(take, ny, normalY);
  }
};

// |v| < limit, false for NaN.
HWY_INLINE LaneMask Below(LaneTag d, LaneVec v, double limit) {
  return hn::Lt(hn::Abs(v), hn::Set(d, limit));
}

// The smallest divisor in magnitude that leaves no quotient of the search near overflow.
constexpr double kLeastDivisor = 0x1p-400;

// 1 + |x| + |y| for every lane: the size against which the search measures closeness to a
// line (OnTheLine) and a disc's radius (SmallRadius) in model/bounce.cpp.
HWY_INLINE LaneVec SizeOf(LaneTag d, const LaneStates& p) {
  return hn::Add(hn::Add(hn::Set(d, 1.0), hn::Abs(p.x)), hn::Abs(p.y));
}

// What OnTheLine needs of a state for every segment: its size within 2^100, and 2^-36 of it,
// which times a segment's longer extent bounds the distance from its line times its length.
struct LaneLine {
  LaneMask sizeBound;
  LaneVec closeness;
};

HWY_INLINE LaneLine LineOf(LaneTag d, LaneVec size) {
  return {hn::Le(size, hn::Set(d, 0x1p100)), hn::Mul(hn::Set(d, 0x1p-36), size)};
}

template <class Best>
HWY_INLINE void SegmentLanes(LaneTag d, const LaneWall& w, double index, const LaneStates& p,
                             const LaneLine& line, Best& best, LaneMask& redo) {
  const LaneVec zero = hn::Zero(d);
  const LaneVec dx = hn::Set(d, w.dx);
  const LaneVec dy = hn::Set(d, w.dy);
  const LaneVec nx = hn::Set(d, w.nx);
  const LaneVec ny = hn::Set(d, w.ny);
  // Along an axis a product by 0 adds nothing to the sign of `away` or to the value of `den`
  // where it is not 0, and the search reads nothing else of them.
  const LaneVec away = w.nx == 0.0   ? hn::Mul(p.vy, ny)
                       : w.ny == 0.0 ? hn::Mul(p.vx, nx)
                                     : hn::Add(hn::Mul(p.vx, nx), hn::Mul(p.vy, ny));
  const LaneVec den = w.dx == 0.0   ? hn::Mul(dy, p.vx)
                      : w.dy == 0.0 ? hn::Neg(hn::Mul(dx, p.vy))
                                    : hn::Sub(hn::Mul(dy, p.vx), hn::Mul(dx, p.vy));
  const LaneMask reached = hn::AndNot(hn::Gt(away, zero), hn::Ne(den, zero));
  redo = hn::Or(redo, hn::And(reached, Below(d, den, kLeastDivisor)));
  const LaneVec wx = hn::Sub(hn::Set(d, w.startX), p.x);
  const LaneVec wy = hn::Sub(hn::Set(d, w.startY), p.y);
  const LaneVec s = hn::Div(hn::Sub(hn::Mul(wx, p.vy), hn::Mul(wy, p.vx)), den);
  // Both ends are met up to the band beyond them.
  const LaneMask beside = hn::Or(hn::Lt(s, hn::Set(d, -arc_range::kEndBand)),
                                 hn::Gt(s, hn::Set(d, 1.0 + arc_range::kEndBand)));
  const LaneVec across = hn::Sub(hn::Mul(dy, wx), hn::Mul(dx, wy));
  const LaneVec t = hn::Div(across, den);
  // A particle past the line already meets it at once where it lies on it up to rounding
  // (OnTheLine), and not at all elsewhere.
  const LaneMask past = hn::Lt(t, zero);
  const LaneMask onTheLine = hn::And(
      line.sizeBound, hn::Le(hn::Abs(across), hn::Mul(line.closeness, hn::Set(d, w.longer))));
  const LaneMask met = hn::AndNot(beside, hn::AndNot(hn::AndNot(onTheLine, past), reached));
  best.Offer(met, hn::Set(d, index), hn::IfThenElse(past, zero, t), nx, ny);
}

// What every circle's quadratic shares within a step: A = v.v, 4 A and 2 A, and whether 2 A is
// too small a divisor.
struct LaneCircles {
  LaneVec qa, fourA, twiceA;
  LaneMask tiny;
};

HWY_INLINE LaneCircles CirclesOf(LaneTag d, const LaneStates& p) {
  LaneCircles c;
  c.qa = hn::Add(hn::Mul(p.vx, p.vx), hn::Mul(p.vy, p.vy));
  c.fourA = hn::Mul(hn::Set(d, 4.0), c.qa);
  c.twiceA = hn::Mul(hn::Set(d, 2.0), c.qa);
  c.tiny = Below(d, c.twiceA, kLeastDivisor);
  return c;
}

// Products by the side (+1 or -1) and by -side are exact, and are taken as the sign they give.
HWY_INLINE LaneVec TimesSign(double sign, LaneVec v) {
  return sign > 0.0 ? v : hn::Neg(v);
}

template <bool kArc, class Best>
HWY_INLINE void ConicLanes(LaneTag d, const LaneWall& w, double index, const LaneStates& p,
                           const LaneCircles& circles, Best& best, LaneMask& redo) {
  const LaneVec zero = hn::Zero(d);
  const LaneVec px = hn::Sub(p.x, hn::Set(d, w.centreX));
  const LaneVec py = hn::Sub(p.y, hn::Set(d, w.centreY));
  const LaneVec k = hn::Set(d, w.k);
  // For a circle k is 1, and a product by it changes nothing.
  const LaneVec qy = w.circle ? p.vy : hn::Mul(k, p.vy);
  const LaneVec uy = w.circle ? py : hn::Mul(k, py);
  const LaneVec qa = w.circle ? circles.qa : hn::Add(hn::Mul(p.vx, p.vx), hn::Mul(qy, qy));
  const LaneVec fourA = w.circle ? circles.fourA : hn::Mul(hn::Set(d, 4.0), qa);
  const LaneVec twiceA = w.circle ? circles.twiceA : hn::Mul(hn::Set(d, 2.0), qa);
  const LaneMask tiny = w.circle ? circles.tiny : Below(d, twiceA, kLeastDivisor);
  const LaneVec qb = hn::Mul(hn::Set(d, 2.0), hn::Add(hn::Mul(px, p.vx), hn::Mul(uy, qy)));
  const LaneVec qc = hn::Sub(hn::Add(hn::Mul(px, px), hn::Mul(uy, uy)), hn::Set(d, w.aa));
  const LaneVec discriminant = hn::Sub(hn::Mul(qb, qb), hn::Mul(fourA, qc));
  const LaneMask crosses = hn::Not(hn::Lt(discriminant, zero));
  redo = hn::Or(redo, hn::And(crosses, tiny));
  // -B + side * sqrt: sqrt - B for side +1, -(B + sqrt) for side -1.
  const LaneVec root = hn::Sqrt(discriminant);
  const LaneVec numerator = w.sigma > 0.0 ? hn::Sub(root, qb) : hn::Neg(hn::Add(qb, root));
  const LaneVec t = hn::Div(numerator, twiceA);
  LaneMask met = hn::AndNot(hn::Lt(t, zero), crosses);
  const LaneVec ex = hn::Add(px, hn::Mul(t, p.vx));
  const LaneVec ey = hn::Add(py, hn::Mul(t, p.vy));
  if constexpr (kArc) {
    const LaneVec kEy = w.circle ? ey : hn::Mul(k, ey);
    const LaneMask needed = hn::And(met, hn::Lt(t, best.time));
    // arc_range::ArcSector::Test of (ex, k ey), turned half round for a negative a: the
    // prepared ends are turned instead, which turns both cross products' signs back.
    const LaneWall::Sector& sector = w.lanesSector;
    const LaneVec size = hn::Add(hn::Abs(ex), hn::Abs(kEy));
    const LaneVec bound = hn::Mul(size, hn::Set(d, arc_range::ArcSector::kSlack));
    const LaneVec fromStart =
        hn::Sub(hn::Mul(hn::Set(d, sector.startX), kEy), hn::Mul(hn::Set(d, sector.startY), ex));
    const LaneVec toEnd =
        hn::Sub(hn::Mul(ex, hn::Set(d, sector.endY)), hn::Mul(kEy, hn::Set(d, sector.endX)));
    const LaneMask sure =
        hn::And(hn::And(hn::Ge(size, hn::Set(d, 0x1p-500)), hn::Le(size, hn::Set(d, 0x1p500))),
                hn::And(hn::Gt(hn::Abs(fromStart), bound), hn::Gt(hn::Abs(toEnd), bound)));
    const LaneMask afterStart = hn::Gt(fromStart, zero);
    const LaneMask beforeEnd = hn::Gt(toEnd, zero);
    const LaneMask on =
        sector.wide ? hn::Or(afterStart, beforeEnd) : hn::And(afterStart, beforeEnd);
    redo = hn::Or(redo, hn::AndNot(sure, needed));
    met = hn::AndNot(hn::AndNot(on, needed), met);
  }
  // -side e, and for an ellipse its y times k^2.
  const LaneVec nx = TimesSign(w.minusSigma, ex);
  const LaneVec minusSigmaEy = TimesSign(w.minusSigma, ey);
  const LaneVec ny = w.circle ? minusSigmaEy : hn::Mul(minusSigmaEy, hn::Set(d, w.kk));
  best.Offer(met, hn::Set(d, index), t, nx, ny);
}

template <class Best>
HWY_INLINE void CornerLanes(LaneTag d, const Corner& c, double rr, const LaneCircles& circles,
                            const LaneStates& p, Best& best, LaneMask& redo) {
  const LaneVec zero = hn::Zero(d);
  const LaneVec px = hn::Sub(p.x, hn::Set(d, c.x));
  const LaneVec py = hn::Sub(p.y, hn::Set(d, c.y));
  const LaneVec qb = hn::Mul(hn::Set(d, 2.0), hn::Add(hn::Mul(px, p.vx), hn::Mul(py, p.vy)));
  const LaneVec qc = hn::Sub(hn::Add(hn::Mul(px, px), hn::Mul(py, py)), hn::Set(d, rr));
  const LaneVec discriminant = hn::Sub(hn::Mul(qb, qb), hn::Mul(circles.fourA, qc));
  const LaneMask crosses = hn::Not(hn::Lt(discriminant, zero));
  redo = hn::Or(redo, hn::And(crosses, circles.tiny));
  // -B - sqrt, as -(B + sqrt).
  const LaneVec t = hn::Div(hn::Neg(hn::Add(qb, hn::Sqrt(discriminant))), circles.twiceA);
  const LaneMask met = hn::AndNot(hn::Lt(t, zero), crosses);
  const LaneVec nx = hn::Add(px, hn::Mul(t, p.vx));
  const LaneVec ny = hn::Add(py, hn::Mul(t, p.vy));
  best.Offer(met, hn::Set(d, static_cast<double>(c.wall) + 0.5), t, nx, ny);
}

// The next bounce in every lane of kGroups groups of lanes, searched wall by wall side by side:
// the groups are independent, and the processor overlaps their steps. Without kWallIndex the
// wall found is 0 for any wall hit, and no corner is told apart.
template <int kGroups, bool kWallIndex = true>
HWY_INLINE void SearchInLanes(LaneTag d, const LaneTable& table, const LaneStates* p,
                              LaneFound* found) {
  const LaneVec zero = hn::Zero(d);
  const LaneVec infinity = hn::Set(d, std::numeric_limits<double>::infinity());
  LaneBest<kWallIndex> best[kGroups];
  LaneMask redo[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    best[g] = {hn::Set(d, -1.0), infinity, zero, zero};
    // Beyond the bounds of a tame search (the sum is also false for an infinity or NaN).
    const LaneVec size =
        hn::Add(hn::Add(hn::Add(hn::Add(hn::Abs(p[g].x), hn::Abs(p[g].y)), hn::Abs(p[g].vx)),
                        hn::Abs(p[g].vy)),
                hn::Set(d, std::fabs(table.Radius())));
    redo[g] = hn::Not(hn::Le(size, hn::Set(d, 0x1p100)));
  }
  LaneCircles circles[kGroups];
  LaneVec sizes[kGroups];
  LaneLine lines[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    circles[g] = CirclesOf(d, p[g]);
    sizes[g] = SizeOf(d, p[g]);
    lines[g] = LineOf(d, sizes[g]);
  }
  const std::span<const LaneWall> walls = table.Walls();
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const LaneWall& w = walls[i];
    const double index = static_cast<double>(i);
    switch (w.kind) {
      case Segment:
        for (int g = 0; g < kGroups; ++g) {
          SegmentLanes(d, w, index, p[g], lines[g], best[g], redo[g]);
        }
        break;
      case Ellipse:
        for (int g = 0; g < kGroups; ++g) {
          ConicLanes<false>(d, w, index, p[g], circles[g], best[g], redo[g]);
        }
        break;
      case ArcCCW:
      case ArcCW:
        for (int g = 0; g < kGroups; ++g) {
          ConicLanes<true>(d, w, index, p[g], circles[g], best[g], redo[g]);
        }
        break;
      default:
        break;
    }
  }
  const std::span<const Corner> corners = table.Corners();
  if (!corners.empty()) {
    const double r = table.Radius();
    for (int g = 0; g < kGroups; ++g) {
      // A disc far smaller than its distance from the corners meets them by another formula
      // (SmallRadius), left to the scalar search.
      redo[g] = hn::Or(redo[g], hn::Lt(hn::Set(d, r), hn::Mul(hn::Set(d, 0x1p-12), sizes[g])));
      for (const Corner& corner : corners) {
        CornerLanes(d, corner, r * r, circles[g], p[g], best[g], redo[g]);
      }
    }
  }
  for (int g = 0; g < kGroups; ++g) {
    const LaneBest<kWallIndex>& b = best[g];
    const LaneStates& q = p[g];
    LaneFound& f = found[g];
    // With no candidate the particle moves on by one unit of time.
    const LaneMask hit = hn::Lt(b.time, infinity);
    f.time = hn::IfThenElse(hit, b.time, hn::Set(d, 1.0));
    if constexpr (kWallIndex) {
      f.wall = hn::Floor(b.wall);
      f.corner = hn::IfThenElseZero(hn::Ne(f.wall, b.wall), hn::Set(d, 1.0));
    } else {
      f.wall = hn::IfThenElse(hit, zero, hn::Set(d, -1.0));
      f.corner = zero;
    }
    f.normalX = b.normalX;
    f.normalY = b.normalY;
    // Within the bounds above the new position and twice the component of v along N are
    // finite; the normal's squared length may overflow or vanish, and then k is checked.
    f.state.x = hn::Add(q.x, hn::Mul(q.vx, f.time));
    f.state.y = hn::Add(q.y, hn::Mul(q.vy, f.time));
    // Mirrored on N where a wall was hit: twice the component of v along N is taken away.
    const LaneVec nx = b.normalX;
    const LaneVec ny = b.normalY;
    const LaneVec twice = hn::Mul(hn::Set(d, 2.0), hn::Add(hn::Mul(q.vx, nx), hn::Mul(q.vy, ny)));
    const LaneVec norm = hn::Add(hn::Mul(nx, nx), hn::Mul(ny, ny));
    const LaneVec k = hn::Div(twice, norm);
    const LaneVec vx = hn::Sub(q.vx, hn::Mul(k, nx));
    const LaneVec vy = hn::Sub(q.vy, hn::Mul(k, ny));
    // |k N| is at most 2 |v| where k is finite, so that the new velocity is finite too; a
    // finite k with an infinite norm is 0.
    // A search that finds no wall is searched again with care at the joints (model/joints.h).
    f.redo = hn::Or(hn::Or(redo[g], hn::Not(hit)), hn::AndNot(BothFinite(d, norm, k), hit));
    f.state.vx = hn::IfThenElse(hit, vx, q.vx);
    f.state.vy = hn::IfThenElse(hit, vy, q.vy);
  }
}

// The next bounce in every lane.
HWY_INLINE LaneFound SearchInLanes(LaneTag d, const LaneTable& table, const LaneStates& p) {
  LaneFound found;
  SearchInLanes<1>(d, table, &p, &found);
  return found;
}

}  // namespace HWY_NAMESPACE
}  // namespace bounce_lanes
HWY_AFTER_NAMESPACE();

#endif  // include guard
