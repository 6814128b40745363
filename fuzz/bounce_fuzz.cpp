// The bounce search on the tables of the catalogue with any radius and any finite state, followed
// for up to 8 bounces. Each search must give finite values in every field, a time of at least 0
// and a wall of the table (or -1), or raise EZeroDivide, EInvalidOp or EOverflow, which ends the
// orbit. FindNextBounce, the search of a window's model, must give the same state and leave its
// result alone when it raises. From a state inside its table (InsideTable, and for a disc one that
// fits the table, clear of every wall), the bounce stays inside, or on the boundary up to rounding,
// with a disc clear of every wall up to rounding (with no wall ahead, as for a particle sliding
// along a wall, it moves on by one unit of time and must still be inside). Anything else traps.
//
// Input: a byte for the table and the number of bounces, then for each of radius, x, y, vx and
// vy a byte that says how the value is drawn (its bit pattern, a range of ordinary values, or a
// list of awkward ones) followed by what that needs.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz/fuzz_support.h"
#include "model/dynamics/billiard_model.h"
#include "model/geometry/inside.h"
#include "model/search/bounce.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"
#include "tests/support/find_next_bounce.h"
#include "tests/support/table_shapes.h"
#include "tests/support/wall_distance.h"

namespace {

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMin = std::numeric_limits<double>::min();
constexpr double kDenorm = std::numeric_limits<double>::denorm_min();

constexpr double kAwkward[] = {0.0,    -0.0,  kDenorm, -kDenorm, kMin,   -kMin, 1e-300, -1e-300,
                               1e-160, 1e-16, 1e-8,    0.25,     0.5,    0.75,  1.0,    -1.0,
                               0.8,    0.6,   0.2,     0.3,      0.7,    0.4,   -0.25,  -0.75,
                               1e8,    1e154, 1e155,   1e300,    -1e300, kMax,  -kMax,  kMax / 2};

// One value; false when the bit pattern drawn is not finite.
bool Draw(FuzzedDataProvider& in, double lo, double hi, double& out) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {  // any bit pattern
      const auto bits = in.ConsumeIntegral<std::uint64_t>();
      std::memcpy(&out, &bits, sizeof out);
      return std::isfinite(out);
    }
    case 1:  // the ordinary range of the quantity
      out = in.ConsumeFloatingPointInRange(lo, hi);
      return true;
    case 2:  // an awkward value
      out = in.PickValueInArray(kAwkward);
      return true;
    default:  // an ordinary value scaled by a power of two
      out = std::ldexp(in.ConsumeFloatingPointInRange(lo, hi),
                       in.ConsumeIntegralInRange<int>(-1100, 1100));
      return std::isfinite(out);
  }
}

// The radii up to which a disc fits each table everywhere near its walls and joints: Sinai,
// Stadium, RoundRect, Annular, Triangle, Petaloid, NoHoles.
constexpr double kFits[kTableCount] = {0.3, 0.3, 0.25, 0.2, 0.3, 0.3, 0.15};

// Inside the table, by the walls and by its shape, and for a disc clear of every wall; at a
// speed whose square is a normal double (below 2^-511 the quadratic of an arc, whose leading
// coefficient is |v|^2, loses its precision to underflow) and within the search's tame bounds.
bool Inside(int table, double radius, const ParticleState& s) {
  const BilliardTable& t = TableCatalogue[static_cast<std::size_t>(table)];
  const double speed = std::fabs(s.vx) + std::fabs(s.vy);
  return radius >= 0.0 && radius <= kFits[table] && speed >= 0x1p-500 && speed <= 0x1p90 &&
         InsideTable(t.walls, t.wallCount, s.x, s.y) &&
         table_shapes::Outside(table, s.x, s.y) < 0.0 &&
         wall_distance::ToWalls(t, s.x, s.y) > radius;
}

std::string Describe(int table, double radius, const ParticleState& s) {
  char text[512];
  std::snprintf(text, sizeof text, "table %d, radius %a, state (%a, %a, %a, %a)", table, radius,
                s.x, s.y, s.vx, s.vy);
  return text;
}

bool AllFinite(const Bounce& b) {
  return std::isfinite(b.state.x) && std::isfinite(b.state.y) && std::isfinite(b.state.vx) &&
         std::isfinite(b.state.vy) && std::isfinite(b.time) && std::isfinite(b.normalX) &&
         std::isfinite(b.normalY);
}

bool SameState(const ParticleState& a, const ParticleState& b) {
  using fuzz::SameBits;
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.vx, b.vx) && SameBits(a.vy, b.vy);
}

// How a search ended: with a result, or with one of the errors it may raise.
enum Outcome { kResult, kZeroDivide, kInvalidOp, kOverflow };
const char* const kOutcomeNames[] = {"a result", "EZeroDivide", "EInvalidOp", "EOverflow"};

template <typename Search>
Outcome Run(Search search, const std::string& where, Bounce& out) {
  try {
    out = search();
    return kResult;
  } catch (const EZeroDivide&) {
    return kZeroDivide;
  } catch (const EInvalidOp&) {
    return kInvalidOp;
  } catch (const EOverflow&) {
    return kOverflow;
  } catch (const Exception& e) {
    fuzz::Fail("another error", where, "%s", e.what());
  } catch (...) {
    fuzz::Fail("an exception of no known class", where, "%s", "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int index = in.ConsumeIntegralInRange<int>(0, kTableCount - 1);
  const int bounces = in.ConsumeIntegralInRange<int>(1, 8);
  const BilliardTable& table = TableCatalogue[static_cast<std::size_t>(index)];
  double radius;
  ParticleState state;
  if (!Draw(in, -0.1, 0.4, radius) || !Draw(in, -1.0, 1.0, state.x) ||
      !Draw(in, -1.0, 1.0, state.y) || !Draw(in, -2.0, 2.0, state.vx) ||
      !Draw(in, -2.0, 2.0, state.vy))
    return 0;

  BilliardModel model;
  model.SelectTable(index);
  model.radius = radius;
  for (int i = 0; i < bounces; ++i) {
    const std::string where = Describe(index, radius, state);
    Bounce bounce{};
    const Outcome outcome =
        Run([&] { return NextBounce(table.walls, table.wallCount, radius, state); }, where, bounce);

    // The model's form gives the same state, and leaves its result alone when it raises.
    const ParticleState untouched{-3.0, -5.0, -7.0, -11.0};
    ParticleState result = untouched;
    Bounce unused{};
    const Outcome modelOutcome = Run(
        [&] {
          FindNextBounce(model, state, result);
          return Bounce{};
        },
        where, unused);
    if (modelOutcome != outcome)
      fuzz::Fail("FindNextBounce ends otherwise than NextBounce", where, "%s and %s",
                 kOutcomeNames[modelOutcome], kOutcomeNames[outcome]);
    if (outcome != kResult) {
      if (!SameState(result, untouched))
        fuzz::Fail("FindNextBounce wrote its result and raised", where, "%s", "");
      return 0;
    }
    if (!SameState(result, bounce.state))
      fuzz::Fail("FindNextBounce gives another state", where, "(%a, %a, %a, %a)", result.x,
                 result.y, result.vx, result.vy);

    if (!AllFinite(bounce))
      fuzz::Fail("a result that is not finite", where, "(%a, %a, %a, %a) t %a wall %d n (%a, %a)",
                 bounce.state.x, bounce.state.y, bounce.state.vx, bounce.state.vy, bounce.time,
                 bounce.wall, bounce.normalX, bounce.normalY);
    if (!(bounce.time >= 0.0) || bounce.wall < -1 || bounce.wall >= table.wallCount)
      fuzz::Fail("a time before the start or a wall not of the table", where, "t %a wall %d",
                 bounce.time, bounce.wall);
    if (Inside(index, radius, state)) {
      // Rounding of the coordinates and of the chord, and the band by which wall ends are met.
      const double slack = 1e-11 * (1.0 + std::fabs(state.x) + std::fabs(state.y));
      const ParticleState& e = bounce.state;
      if (table_shapes::Outside(index, e.x, e.y) > slack)
        fuzz::Fail("left the table", where, "(%a, %a) outside by %g", e.x, e.y,
                   table_shapes::Outside(index, e.x, e.y));
      if (wall_distance::ToWalls(table, e.x, e.y) < radius - slack)
        fuzz::Fail("a disc overlapping a wall", where, "(%a, %a) %g from the walls", e.x, e.y,
                   wall_distance::ToWalls(table, e.x, e.y));
    }
    state = bounce.state;
  }
  return 0;
}
