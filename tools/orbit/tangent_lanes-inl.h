// The tangent dynamics in lanes for one instruction set: included once per target by
// tools/orbit/orbit_lanes.cpp, which is compiled with -ffp-contract=off, so that every lane rounds
// as CarryTangent and LyapunovEstimator::Add do (model/dynamics/tangent.cpp, lyapunov.cpp). Each
// step below is theirs in the same order of operations; a lane where one of their checks might
// raise, or whose bounce ends a batch, reaches no wall or scales the perturbation where the
// lanes cannot to the bit, is left to them.

#if defined(TARVEL_TOOLS_ORBIT_TANGENT_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TARVEL_TOOLS_ORBIT_TANGENT_LANES_INL_H_
#undef TARVEL_TOOLS_ORBIT_TANGENT_LANES_INL_H_
#else
#define TARVEL_TOOLS_ORBIT_TANGENT_LANES_INL_H_
#endif

#include <cstdint>
#include <limits>

#include "hwy/highway.h"
#include "model/dynamics/lyapunov.h"
#include "model/search/bounce_lanes-inl.h"
#include "tools/orbit/tangent_lanes.h"

HWY_BEFORE_NAMESPACE();
namespace orbit {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using bounce_lanes::HWY_NAMESPACE::IsFiniteLane;
using bounce_lanes::HWY_NAMESPACE::LaneFound;
using bounce_lanes::HWY_NAMESPACE::LaneMask;
using bounce_lanes::HWY_NAMESPACE::LaneStates;
using bounce_lanes::HWY_NAMESPACE::LaneTag;
using bounce_lanes::HWY_NAMESPACE::LaneVec;
using ScaleTag = hn::RebindToSigned<LaneTag>;
using ScaleVec = hn::Vec<ScaleTag>;

// Each lane's LyapunovEstimator::Stride, the length of its batch under way, and whether its
// estimate goes on (not Ended).
struct LaneTangents {
  LaneVec offset, turn, batchPath;
  ScaleVec scale, bounces, batchBounces, batchLength;
  LaneMask running;

  // `next` in the lanes of `take`.
  HWY_INLINE void Take(LaneMask take, const LaneTangents& next) {
    const hn::Mask<ScaleTag> counts = hn::RebindMask(ScaleTag(), take);
    offset = hn::IfThenElse(take, next.offset, offset);
    turn = hn::IfThenElse(take, next.turn, turn);
    batchPath = hn::IfThenElse(take, next.batchPath, batchPath);
    scale = hn::IfThenElse(counts, next.scale, scale);
    bounces = hn::IfThenElse(counts, next.bounces, bounces);
    batchBounces = hn::IfThenElse(counts, next.batchBounces, batchBounces);
  }
};

// ContactCurvature for the bounce of each lane, and in `plain` the lanes where its arithmetic
// cannot fail. A segment's is 0.
HWY_INLINE LaneVec CurvatureInLanes(LaneTag d, const LaneCurves& curves, const LaneFound& f,
                                    LaneMask& plain) {
  const LaneVec zero = hn::Zero(d);
  const LaneMask corner = hn::Ne(f.corner, zero);
  LaneVec curvature = hn::IfThenElseZero(corner, hn::Set(d, curves.corner));
  plain = curves.cornerApart ? hn::Not(corner) : hn::FirstN(d, hn::Lanes(d));
  for (int i = 0; i < curves.count; ++i) {
    const LaneCurves::Curved& c = curves.curved[i];
    const LaneMask on = hn::AndNot(corner, hn::Eq(f.wall, hn::Set(d, c.wall)));
    if (c.apart) {
      plain = hn::AndNot(on, plain);
    } else if (c.circle) {
      curvature = hn::IfThenElse(on, hn::Set(d, c.curvature), curvature);
    } else if (!hn::AllFalse(d, on)) {
      // -side |a b| / h^(3/2), h = (k e_y)^2 + (e_x / k)^2 at the point e met.
      const LaneVec k = hn::Set(d, c.k);
      const LaneVec ux = hn::Div(hn::Sub(f.state.x, hn::Set(d, c.centreX)), k);
      const LaneVec uy = hn::Mul(k, hn::Sub(f.state.y, hn::Set(d, c.centreY)));
      const LaneVec h = hn::Add(hn::Mul(ux, ux), hn::Mul(uy, uy));
      const LaneVec power = hn::Mul(h, hn::Sqrt(h));
      const LaneVec value = hn::Mul(hn::Set(d, c.minusSide), hn::Div(hn::Set(d, c.ab), power));
      const LaneMask sound = hn::And(hn::And(IsFiniteLane(d, ux), IsFiniteLane(d, power)),
                                     hn::And(hn::Ne(power, zero), IsFiniteLane(d, value)));
      plain = hn::AndNot(hn::AndNot(sound, on), plain);
      curvature = hn::IfThenElse(on, value, curvature);
    }
  }
  return curvature;
}

// LyapunovEstimator::Add of the bounce `f` of each lane from the state `p`, with the tangent
// carried by CarryTangent, into `next`. Returns the lanes whose estimate goes on by that plain
// path and whose bounce ends no batch: only those lanes of `next` hold their estimate.
HWY_INLINE LaneMask CarryInLanes(LaneTag d, const LaneCurves& curves, const LaneStates& p,
                                 const LaneFound& f, const LaneTangents& t, LaneTangents& next) {
  const ScaleTag di;
  const LaneVec zero = hn::Zero(d);
  LaneMask plain;
  const LaneVec curvature = CurvatureInLanes(d, curves, f, plain);
  // The speed, as CarryTangent's square root and as Length's plain path.
  const LaneVec squares = hn::Add(hn::Mul(p.vx, p.vx), hn::Mul(p.vy, p.vy));
  const LaneVec speed = hn::Sqrt(squares);
  plain = hn::And(plain, hn::And(hn::Gt(squares, hn::Set(d, std::numeric_limits<double>::min())),
                                 hn::Lt(squares, hn::Set(d, std::numeric_limits<double>::max()))));
  // The flight moves the path sideways by l * turn at the contact.
  const LaneVec flight = hn::Mul(f.time, speed);
  const LaneVec offset = hn::Add(t.offset, hn::Mul(flight, t.turn));
  // The reflection: turn' = -turn - 2 k |v| |N| / |v . N| * offset'.
  const LaneVec nx = f.normalX;
  const LaneVec ny = f.normalY;
  const LaneVec normal = hn::Sqrt(hn::Add(hn::Mul(nx, nx), hn::Mul(ny, ny)));
  const LaneVec across = hn::Abs(hn::Add(hn::Mul(p.vx, nx), hn::Mul(p.vy, ny)));
  const LaneVec factor =
      hn::Div(hn::Mul(hn::Mul(hn::Mul(hn::Set(d, 2.0), curvature), speed), normal), across);
  const LaneMask curved = hn::Ne(curvature, zero);
  const LaneVec straight = hn::Neg(t.turn);
  const LaneVec turn = hn::IfThenElse(curved, hn::Sub(straight, hn::Mul(factor, offset)), straight);
  // The normal's squares are finite where its square root is.
  const LaneMask bent = hn::And(hn::And(IsFiniteLane(d, normal), IsFiniteLane(d, across)),
                                hn::And(hn::Ne(across, zero), IsFiniteLane(d, factor)));
  plain = hn::And(plain, hn::Or(hn::Not(curved), bent));
  plain = hn::And(plain, hn::And(IsFiniteLane(d, offset), IsFiniteLane(d, turn)));
  const LaneVec carriedOffset = hn::Neg(offset);
  // Kept within range by exact powers of two: frexp's exponent e of the size, and the tangent
  // times 2^-e, which is ldexp's wherever that product is a normal number or 0.
  const LaneVec size = hn::Add(hn::Abs(carriedOffset), hn::Abs(turn));
  const LaneMask inside = hn::And(hn::Lt(size, hn::Set(d, LyapunovEstimator::kLargestTangent)),
                                  hn::Gt(size, hn::Set(d, LyapunovEstimator::kSmallestTangent)));
  const ScaleVec biased = hn::And(hn::ShiftRight<52>(hn::BitCast(di, size)), hn::Set(di, 0x7ff));
  // e = biased - 1022 for a normal size; 2^-e from its biased exponent 2045 - biased, a normal
  // number while the size's exponent lies within 1 .. 2022.
  const LaneMask normalSize =
      hn::RebindMask(d, hn::And(hn::Gt(biased, hn::Zero(di)), hn::Lt(biased, hn::Set(di, 2023))));
  const LaneVec down = hn::BitCast(d, hn::ShiftLeft<52>(hn::Sub(hn::Set(di, 2045), biased)));
  const LaneVec scaledOffset = hn::Mul(carriedOffset, down);
  const LaneVec scaledTurn = hn::Mul(turn, down);
  const LaneVec least = hn::Set(d, std::numeric_limits<double>::min());
  const LaneMask exact =
      hn::And(hn::Or(hn::Ge(hn::Abs(scaledOffset), least), hn::Eq(scaledOffset, zero)),
              hn::Or(hn::Ge(hn::Abs(scaledTurn), least), hn::Eq(scaledTurn, zero)));
  plain = hn::And(plain, hn::Or(inside, hn::And(normalSize, exact)));
  next.offset = hn::IfThenElse(inside, carriedOffset, scaledOffset);
  next.turn = hn::IfThenElse(inside, turn, scaledTurn);
  next.scale = hn::IfThenElse(hn::RebindMask(di, inside), t.scale,
                              hn::Add(t.scale, hn::Sub(biased, hn::Set(di, 1022))));
  // The batch's path and bounces; the bounce that ends the batch is Add's.
  next.batchPath = hn::Add(t.batchPath, flight);
  next.batchBounces = hn::Add(t.batchBounces, hn::Set(di, 1));
  next.bounces = hn::Add(t.bounces, hn::Set(di, 1));
  plain = hn::And(plain, IsFiniteLane(d, next.batchPath));
  plain = hn::And(plain, hn::RebindMask(d, hn::Ne(next.batchBounces, t.batchLength)));
  return hn::And(plain, t.running);
}

}  // namespace HWY_NAMESPACE
}  // namespace orbit
HWY_AFTER_NAMESPACE();

#endif  // include guard
