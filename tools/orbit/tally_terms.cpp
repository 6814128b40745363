// TallyTerms for each instruction set (Highway's foreach_target compiles the part between
// HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE once per target). Compiled with
// -ffp-contract=off: every lane rounds as OrbitTally does.

#include "tools/orbit/tally_terms.h"

#include <algorithm>
#include <limits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tools/orbit/tally_terms.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace orbit {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Add's direct path: the squares of the speed and, for a hit, of the normal within
// 2^-400 .. 2^400, which keeps both norms and the product of the lengths within the bounds of
// Norm, and a finite chord.
bool TermsHere(const TallyRun& run, std::size_t count, double speed, TallyTerms& terms) {
  const hn::ScalableTag<double> d;
  using V = hn::Vec<decltype(d)>;
  const std::size_t lanes = hn::Lanes(d);
  const V low = hn::Set(d, 0x1p-400);
  const V high = hn::Set(d, 0x1p400);
  const V one = hn::Set(d, 1.0);
  const V zero = hn::Zero(d);
  const V infinity = hn::Set(d, std::numeric_limits<double>::infinity());
  // The speed before each bounce: the chord of bounce i is the speed after bounce i - 1 times
  // its time.
  alignas(64) double before[TallyRun::kRoom + 1];
  before[0] = speed;
  auto direct = hn::FirstN(d, lanes);
  for (std::size_t i = 0; i < count; i += lanes) {
    const V vx = hn::Load(d, run.vx + i);
    const V vy = hn::Load(d, run.vy + i);
    const V nx = hn::Load(d, run.nx + i);
    const V ny = hn::Load(d, run.ny + i);
    const V hits = hn::Load(d, run.hit + i);
    const auto hit = hn::Ne(hits, zero);
    const V squares = hn::Add(hn::Mul(vx, vx), hn::Mul(vy, vy));
    const V normalSquares = hn::Add(hn::Mul(nx, nx), hn::Mul(ny, ny));
    const V outSpeed = hn::Sqrt(squares);
    const V lengths = hn::Mul(outSpeed, hn::Sqrt(normalSquares));
    const V cross = hn::Abs(hn::Sub(hn::Mul(vx, ny), hn::Mul(vy, nx)));
    // Within the direct path the quotient is a number, and the lesser of it and 1 is min's.
    const V sine = hn::IfThenElseZero(hit, hn::Min(hn::Div(cross, lengths), one));
    // A miss has no normal: only its own squares count.
    const V squaresToo = hn::IfThenElse(hit, normalSquares, squares);
    const auto within = hn::And(hn::Ge(hn::Min(squares, squaresToo), low),
                                hn::Le(hn::Max(squares, squaresToo), high));
    // Lanes beyond the run count for nothing.
    const auto counted = hn::FirstN(d, count - i);
    direct = hn::And(direct, hn::Or(within, hn::Not(counted)));
    hn::StoreU(outSpeed, d, before + i + 1);
    hn::Store(sine, d, terms.sine + i);
    hn::Store(hits, d, terms.hit + i);
  }
  for (std::size_t i = 0; i < count; i += lanes) {
    const V chord = hn::Mul(hn::LoadU(d, before + i), hn::Load(d, run.time + i));
    const auto counted = hn::FirstN(d, count - i);
    direct = hn::And(direct, hn::Or(hn::Lt(hn::Abs(chord), infinity), hn::Not(counted)));
    hn::Store(chord, d, terms.chord + i);
  }
  terms.speed = before[count];
  return hn::AllTrue(d, direct);
}

}  // namespace HWY_NAMESPACE
}  // namespace orbit
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbit {

HWY_EXPORT(TermsHere);

bool TermsOf(const TallyRun& run, std::size_t count, double speed, TallyTerms& terms) {
  return HWY_DYNAMIC_DISPATCH(TermsHere)(run, count, speed, terms);
}

}  // namespace orbit
#endif  // HWY_ONCE
