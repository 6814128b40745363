// The periodic-orbit finder against orbits known exactly: Fagnano's orbit of acute triangles,
// the bouncing-ball families of the stadium and of Sinai's square, the diamond of the square,
// the circle's families, the two-bounce orbits of the stadium, of Sinai's table and of the
// ellipse with their traces worked out by hand; the trace against a derivative of the n-fold map
// by differences; orbits rejected for a joint and a hole; the sweep's deduplication; and orbits
// run for a thousand periods against what their stability predicts.
#include "model/dynamics/periodic_orbits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "model/dynamics/boundary_map.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_choice.h"

namespace {

using std::numbers::pi;

const Table& Sinai() {
  return BuiltinTable(0);
}
const Table& Stadium() {
  return BuiltinTable(1);
}

const Table& Shipped(const char* key) {
  return ChosenTable(*FindTableChoice(key));
}

// The square of side 2 about the origin, counter-clockwise from (-1, -1); the bottom side split
// at x = 0.3 into two walls, so that one vertical orbit runs through a joint.
const Table& SplitSquare() {
  static const Table table = Table::Build("Square", {
                                                        {Segment, 1, {-1, -1, 0.3, -1}, 0, 0},
                                                        {Segment, 1, {0.3, -1, 1, -1}, 0, 0},
                                                        {Segment, 1, {1, -1, 1, 1}, 0, 0},
                                                        {Segment, 1, {1, 1, -1, 1}, 0, 0},
                                                        {Segment, 1, {-1, 1, -1, -1}, 0, 0},
                                                    });
  return table;
}

// The acute triangle (0, 0), (3, 0), (1, 2): angles of about 63, 45 and 72 degrees.
const Table& AcuteTriangle() {
  static const Table table = Table::Build("Acute", {
                                                       {Segment, 1, {0, 0, 3, 0}, 0, 0},
                                                       {Segment, 1, {3, 0, 1, 2}, 0, 0},
                                                       {Segment, 1, {1, 2, 0, 0}, 0, 0},
                                                   });
  return table;
}

// s of the point at `fraction` of the way along wall `wall`.
double SAlong(const Table& table, int wall, double fraction) {
  const BoundaryMap map(table);
  const auto i = static_cast<std::size_t>(wall);
  return map.Intervals()[i] + fraction * (map.Intervals()[i + 1] - map.Intervals()[i]);
}

PeriodicOrbit Found(const Table& table, double radius, int period, BoundaryPoint guess) {
  const PeriodicSearch search = FindPeriodicOrbit(table, radius, period, guess);
  EXPECT_TRUE(search.orbit) << FailureText(search.failure) << ", residual " << search.residual;
  return search.orbit.value_or(PeriodicOrbit{});
}

// The state run for `bounces` bounces from each bounce of the orbit in turn comes back to the
// next: an orbit of the search itself, independently of the finder's coordinates.
void ExpectClosed(const Table& table, double radius, const PeriodicOrbit& orbit) {
  const int n = orbit.Period();
  for (int j = 0; j < n; ++j) {
    const Bounce b = NextBounce(table, radius, orbit.bounces[j].state);
    const ParticleState& next = orbit.bounces[(j + 1) % n].state;
    EXPECT_EQ(b.wall, orbit.bounces[(j + 1) % n].wall) << "bounce " << j;
    EXPECT_NEAR(b.state.x, next.x, 1e-12) << "bounce " << j;
    EXPECT_NEAR(b.state.y, next.y, 1e-12) << "bounce " << j;
  }
}

// The eigenvalue beyond 1 of a matrix of determinant 1 with trace t > 2.
double LargerEigenvalue(double t) {
  return (std::fabs(t) + std::sqrt(t * t - 4)) / 2;
}

// A parameterised case's name, for the test's.
template <class Info>
std::string NameOfCase(const Info& info) {
  return info.param.name;
}

// The first orbit of `period` that a sweep up to it finds, not of a family, and hyperbolic
// unless `anyClass`.
PeriodicOrbit IsolatedOf(const Table& table, double radius, int period, bool anyClass = false) {
  for (PeriodicOrbit& orbit : SweepPeriodicOrbits(table, radius, period, {8, 6})) {
    if (orbit.Period() == period && !orbit.family &&
        (anyClass || orbit.stability == OrbitStability::kHyperbolic)) {
      return orbit;
    }
  }
  ADD_FAILURE() << "no such orbit of period " << period << " in " << table.Name();
  return {};
}

// Fagnano's orbit, the orthic triangle: its bounce points are the feet of the altitudes.
// In a polygon each bounce is a flight of length l and a flat mirror, which on (offset, turn)
// is [[-1, -l], [0, -1]]; three of them make -[[1, L], [0, 1]], of trace exactly -2: parabolic,
// and no family (the parallel orbits close only after six bounces).
struct TriangleCase {
  const char* name;
  const Table* table;
  std::array<Point2, 3> corners;
};

void PrintTo(const TriangleCase& c, std::ostream* os) {
  *os << c.name;
}

class Fagnano : public testing::TestWithParam<TriangleCase> {};

Point2 FootOfAltitude(Point2 from, Point2 a, Point2 b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double u = ((from.x - a.x) * dx + (from.y - a.y) * dy) / (dx * dx + dy * dy);
  return {a.x + u * dx, a.y + u * dy};
}

TEST_P(Fagnano, IsTheOrthicTriangleOfTraceMinusTwo) {
  const TriangleCase& c = GetParam();
  const auto& [a, b, v] = c.corners;
  const std::vector<Point2> feet = {FootOfAltitude(v, a, b), FootOfAltitude(a, b, v),
                                    FootOfAltitude(b, v, a)};
  // A rough guess: a little beside the foot on the first side, at a made-up angle.
  const PeriodicOrbit orbit = Found(*c.table, 0, 3, {SAlong(*c.table, 0, 0.45), 0.3});
  ASSERT_EQ(orbit.Period(), 3);
  for (const PeriodicBounce& bounce : orbit.bounces) {
    const bool atAFoot = std::any_of(feet.begin(), feet.end(), [&](Point2 f) {
      return std::hypot(bounce.state.x - f.x, bounce.state.y - f.y) < 1e-12;
    });
    EXPECT_TRUE(atAFoot) << bounce.state.x << ", " << bounce.state.y;
  }
  EXPECT_NEAR(orbit.trace, -2.0, 1e-12);
  EXPECT_EQ(orbit.stability, OrbitStability::kParabolic);
  EXPECT_FALSE(orbit.family);
  ExpectClosed(*c.table, 0, orbit);
}

INSTANTIATE_TEST_SUITE_P(
    AcuteTriangles, Fagnano,
    testing::Values(TriangleCase{"Builtin", &BuiltinTable(4), {{{-1, -1}, {1, -1}, {0.4, 1}}}},
                    TriangleCase{"Fixture", &AcuteTriangle(), {{{0, 0}, {3, 0}, {1, 2}}}}),
    NameOfCase<testing::TestParamInfo<TriangleCase>>);

// Two-bounce orbits with traces worked out by hand. A flight of length l carries (offset, turn)
// to (offset + l turn, turn); a mirror of curvature k at normal incidence (k > 0 bulging
// towards the particle, as Sinai's disc; k = -1/R for a concave mirror of radius R, which by the
// mirror formula brings a parallel beam to a focus at R/2) turns a ray at offset y by 2 k y;
// and the reflection flips both signs. One bounce is so M = [[-1, -l], [-2k, -1 - 2kl]], and two,
// off curvatures k1 and k2 a length l apart, give
//     tr(M2 M1) = 2 + 4 l (k1 + k2) + 4 k1 k2 l^2.
struct TwoBounceCase {
  const char* name;
  const Table* table;
  double radius;
  BoundaryPoint guess;
  std::array<Point2, 2> centres;  // where the particle's centre bounces
  double trace;
  OrbitStability stability;
};

void PrintTo(const TwoBounceCase& c, std::ostream* os) {
  *os << c.name;
}

class TwoBounces : public testing::TestWithParam<TwoBounceCase> {};

TEST_P(TwoBounces, HaveTheTraceOfTheMirrorFormula) {
  const TwoBounceCase& c = GetParam();
  const PeriodicOrbit orbit = Found(*c.table, c.radius, 2, c.guess);
  ASSERT_EQ(orbit.Period(), 2);
  for (const PeriodicBounce& bounce : orbit.bounces) {
    const bool atOne = std::any_of(c.centres.begin(), c.centres.end(), [&](Point2 p) {
      return std::hypot(bounce.state.x - p.x, bounce.state.y - p.y) < 1e-12;
    });
    EXPECT_TRUE(atOne) << bounce.state.x << ", " << bounce.state.y;
    EXPECT_NEAR(bounce.point.sinPhi, 0.0, 1e-12);
  }
  const double l = std::hypot(c.centres[1].x - c.centres[0].x, c.centres[1].y - c.centres[0].y);
  EXPECT_NEAR(orbit.length, 2 * l, 1e-12);
  EXPECT_NEAR(orbit.trace, c.trace, 1e-12 * std::fabs(c.trace));
  EXPECT_EQ(orbit.stability, c.stability);
  EXPECT_FALSE(orbit.family);
  if (c.stability == OrbitStability::kHyperbolic) {
    const double growth = std::log(LargerEigenvalue(c.trace));
    EXPECT_NEAR(orbit.exponentPerBounce, growth / 2, 1e-12);
    EXPECT_NEAR(orbit.exponentPerLength, growth / (2 * l), 1e-12);
  } else {
    EXPECT_EQ(orbit.exponentPerBounce, 0.0);
  }
  ExpectClosed(*c.table, c.radius, orbit);
}

// The stadium's diameter: arcs of radius 0.75 about (+-0.25, 0), so l = 2 and k1 = k2 = -4/3:
//     2 - 8 * 8/3 + 4 * 16/9 * 4 = 82/9.
// Sinai's table, the disc of radius 0.25 (k = 4) and the right side (k = 0) 0.75 apart:
//     2 + 4 * 0.75 * 4 = 14;
// a disc of radius 0.1 bounces with its centre on x = 0.9 and on the circle of radius 0.35,
// l = 0.55 and k = 1/0.35: 2 + 4 * 0.55 / 0.35 = 2 + 44/7.
// The shipped ellipse, semi-axes 1 and 0.6, curvature b/a^2 = 0.6 at the ends of the minor axis
// and a/b^2 = 1/0.36 at those of the major: with q = b/a the minor axis gives
// 2 - 16 q^2 (1 - q^2) = -1.6864 (elliptic), the major 2 + 16/q^2 (1/q^2 - 1) (hyperbolic).
const double kMajorTrace = 2 + 16 / 0.36 * (1 / 0.36 - 1);

INSTANTIATE_TEST_SUITE_P(Exactly, TwoBounces,
                         testing::Values(TwoBounceCase{"StadiumDiameter",
                                                       &Stadium(),
                                                       0,
                                                       {SAlong(Stadium(), 0, 0.47), 0.05},
                                                       {{{-1, 0}, {1, 0}}},
                                                       82.0 / 9.0,
                                                       OrbitStability::kHyperbolic},
                                         TwoBounceCase{"SinaiDiscAndSide",
                                                       &Sinai(),
                                                       0,
                                                       {SAlong(Sinai(), 2, 0.52), 0.05},
                                                       {{{1, 0}, {0.25, 0}}},
                                                       14,
                                                       OrbitStability::kHyperbolic},
                                         TwoBounceCase{"SinaiDiscAndSideAsADisc",
                                                       &Sinai(),
                                                       0.1,
                                                       {SAlong(Sinai(), 2, 0.53), -0.04},
                                                       {{{0.9, 0}, {0.35, 0}}},
                                                       2 + 44.0 / 7.0,
                                                       OrbitStability::kHyperbolic},
                                         TwoBounceCase{"EllipseMinorAxis",
                                                       &Shipped("ellipse"),
                                                       0,
                                                       {SAlong(Shipped("ellipse"), 0, 0.23), 0.1},
                                                       {{{0, 0.6}, {0, -0.6}}},
                                                       -1.6864,
                                                       OrbitStability::kElliptic},
                                         TwoBounceCase{"EllipseMajorAxis",
                                                       &Shipped("ellipse"),
                                                       0,
                                                       {SAlong(Shipped("ellipse"), 0, 0.505), 0.05},
                                                       {{{-1, 0}, {1, 0}}},
                                                       kMajorTrace,
                                                       OrbitStability::kHyperbolic}),
                         NameOfCase<testing::TestParamInfo<TwoBounceCase>>);

// Families: bouncing balls between parallel sides, and the diamond of the square. A polygon's
// even orbits have the monodromy [[1, L], [0, 1]], of trace exactly 2, and a shift across the
// beam keeps them periodic.
struct FamilyCase {
  const char* name;
  const Table* table;
  int period;
  BoundaryPoint guess;
  double length;
  double sinPhi;  // |sin phi| at every bounce
};

void PrintTo(const FamilyCase& c, std::ostream* os) {
  *os << c.name;
}

class Families : public testing::TestWithParam<FamilyCase> {};

TEST_P(Families, AreParabolicOfTraceTwo) {
  const FamilyCase& c = GetParam();
  const PeriodicOrbit orbit = Found(*c.table, 0, c.period, c.guess);
  ASSERT_EQ(orbit.Period(), c.period);
  EXPECT_NEAR(orbit.trace, 2.0, 1e-12);
  EXPECT_EQ(orbit.stability, OrbitStability::kParabolic);
  EXPECT_TRUE(orbit.family);
  EXPECT_NEAR(orbit.length, c.length, 1e-12);
  for (const PeriodicBounce& bounce : orbit.bounces) {
    EXPECT_NEAR(std::fabs(bounce.point.sinPhi), c.sinPhi, 1e-12);
  }
  // Every bounce on a wall of its own: the walls in turn are those of the shape, not one twice.
  std::vector<std::int32_t> walls;
  for (const PeriodicBounce& bounce : orbit.bounces) {
    walls.push_back(bounce.wall);
  }
  std::sort(walls.begin(), walls.end());
  EXPECT_EQ(std::adjacent_find(walls.begin(), walls.end()), walls.end());
  ExpectClosed(*c.table, 0, orbit);
}

INSTANTIATE_TEST_SUITE_P(
    Polygonal, Families,
    testing::Values(
        // Between the stadium's flat sides, y = +-0.75.
        FamilyCase{"StadiumBouncingBall", &Stadium(), 2, {SAlong(Stadium(), 1, 0.3), 0.04}, 3, 0},
        // Across Sinai's square at height 0.6, clear of the disc.
        FamilyCase{"SinaiBouncingBall", &Sinai(), 2, {SAlong(Sinai(), 0, 0.8), -0.03}, 4, 0},
        // The diamond: at 45 degrees off each side in turn, 4 sqrt(2) round.
        FamilyCase{"SquareDiamond",
                   &SplitSquare(),
                   4,
                   {SAlong(SplitSquare(), 0, 0.55), 0.66},
                   4 * std::numbers::sqrt2,
                   std::numbers::sqrt2 / 2}),
    NameOfCase<testing::TestParamInfo<FamilyCase>>);

// Every period-2 orbit of the circle is a diameter, all of them one family: found from guesses
// all round, each is one of it and the set keeps one; with periods 3 and 4 the sweep gives the
// triangles and the squares (the diameters run twice are period 2 again), and nothing else.
TEST(CircleFamilies, EveryDiameterIsOneFamily) {
  const Table& circle = Shipped("circle");
  PeriodicOrbitSet set;
  std::vector<double> starts;
  for (double s : {0.3, 1.7, 2.9, 4.4, 6.0}) {
    const PeriodicOrbit orbit = Found(circle, 0, 2, {s, 0.2});
    ASSERT_EQ(orbit.Period(), 2);
    EXPECT_TRUE(orbit.family);
    EXPECT_NEAR(orbit.length, 4, 1e-12);
    EXPECT_NEAR(orbit.trace, 2, 1e-9);
    EXPECT_NEAR(std::hypot(orbit.bounces[0].state.x, orbit.bounces[0].state.y), 1, 1e-12);
    starts.push_back(orbit.bounces[0].point.s);
    set.Add(orbit);
  }
  EXPECT_EQ(set.Orbits().size(), 1u);
  // Different members: the diameters found are not one and the same.
  EXPECT_GT(*std::max_element(starts.begin(), starts.end()) -
                *std::min_element(starts.begin(), starts.end()),
            0.1);

  const std::vector<PeriodicOrbit> swept = SweepPeriodicOrbits(circle, 0, 4, {6, 6});
  ASSERT_EQ(swept.size(), 3u);
  const double lengths[] = {4, 3 * std::sqrt(3.0), 4 * std::numbers::sqrt2};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(swept[i].Period(), static_cast<int>(i) + 2);
    EXPECT_TRUE(swept[i].family);
    EXPECT_EQ(swept[i].stability, OrbitStability::kParabolic);
    EXPECT_NEAR(swept[i].length, lengths[i], 1e-11);
  }
}

// Sinai's table up to period 2: two bouncing-ball families and the four orbits between the disc
// and a side, each found from many guesses, forwards and backwards, and kept once.
TEST(Sweep, KeepsEachOrbitOnce) {
  const std::vector<PeriodicOrbit> swept = SweepPeriodicOrbits(Sinai(), 0, 2, {12, 8});
  int families = 0;
  int discAndSide = 0;
  for (const PeriodicOrbit& orbit : swept) {
    ASSERT_EQ(orbit.Period(), 2);
    if (orbit.family) {
      ++families;
      EXPECT_NEAR(orbit.length, 4, 1e-12);
    } else {
      ++discAndSide;
      EXPECT_NEAR(orbit.trace, 14, 1e-10);
    }
    for (const PeriodicOrbit& other : swept) {
      EXPECT_EQ(SameOrbit(orbit, other), &orbit == &other);
    }
  }
  EXPECT_EQ(families, 2);
  EXPECT_EQ(discAndSide, 4);
}

// Shifted and run backwards, an orbit is the same; its points moved it is not.
TEST(Sweep, SameOrbitUpToShiftAndReversal) {
  const PeriodicOrbit orbit = IsolatedOf(Sinai(), 0, 4);
  ASSERT_EQ(orbit.Period(), 4);
  PeriodicOrbit shifted = orbit;
  std::rotate(shifted.bounces.begin(), shifted.bounces.begin() + 1, shifted.bounces.end());
  PeriodicOrbit reversed = orbit;
  std::reverse(reversed.bounces.begin(), reversed.bounces.end());
  for (PeriodicBounce& b : reversed.bounces) {
    b.point.sinPhi = -b.point.sinPhi;
  }
  PeriodicOrbit moved = orbit;
  moved.bounces[1].state.x += 1e-4;
  EXPECT_TRUE(SameOrbit(orbit, shifted));
  EXPECT_TRUE(SameOrbit(orbit, reversed));
  EXPECT_FALSE(SameOrbit(orbit, moved));
}

// The trace against the derivative of the n-fold map by central differences in (s, sin phi),
// the states run by the search alone: two independent ways to the same number.
TEST(Trace, EqualsTheDerivativeOfTheMapByDifferences) {
  struct Case {
    const Table* table;
    double radius;
    int period;
  };
  const Case cases[] = {
      {&Stadium(), 0, 2}, {&Stadium(), 0, 3},          {&Sinai(), 0, 4},
      {&Sinai(), 0.1, 3}, {&Shipped("ellipse"), 0, 2}, {&Shipped("lemon"), 0, 4},
  };
  for (const Case& c : cases) {
    const PeriodicOrbit orbit = IsolatedOf(*c.table, c.radius, c.period, true);
    if (orbit.Period() == 0) {
      continue;
    }
    const BoundaryMap map(*c.table);
    // From the bounce farthest from the ends of its wall's interval, so that s +- h stays on it.
    const auto room = [&](const PeriodicBounce& b) {
      const auto i = static_cast<std::size_t>(b.wall);
      return std::min(b.point.s - map.Intervals()[i], map.Intervals()[i + 1] - b.point.s);
    };
    const PeriodicBounce& start = *std::max_element(
        orbit.bounces.begin(), orbit.bounces.end(),
        [&](const PeriodicBounce& a, const PeriodicBounce& b) { return room(a) < room(b); });
    const auto nFold = [&](BoundaryPoint p) {
      ParticleState state = map.StateAt(p, c.radius, 1.0);
      Bounce b{};
      for (int j = 0; j < orbit.Period(); ++j) {
        b = NextBounce(*c.table, c.radius, state);
        state = b.state;
      }
      return *map.Of(c.radius, b);
    };
    const double h = 1e-7;
    const BoundaryPoint sPlus = nFold({start.point.s + h, start.point.sinPhi});
    const BoundaryPoint sMinus = nFold({start.point.s - h, start.point.sinPhi});
    const BoundaryPoint pPlus = nFold({start.point.s, start.point.sinPhi + h});
    const BoundaryPoint pMinus = nFold({start.point.s, start.point.sinPhi - h});
    const double trace = (sPlus.s - sMinus.s) / (2 * h) + (pPlus.sinPhi - pMinus.sinPhi) / (2 * h);
    EXPECT_NEAR(orbit.trace, trace, 1e-5 * std::fabs(trace))
        << c.table->Name() << " period " << orbit.Period();
  }
}

// A vertical orbit through the joint of the split bottom side is no orbit of the table's
// walls; one that bounces on the hole of the square leaves the table.
TEST(Rejected, ThroughAJointAndThroughAHole) {
  const PeriodicSearch joint =
      FindPeriodicOrbit(SplitSquare(), 0, 2, {SAlong(SplitSquare(), 0, 1.0), 0.0});
  EXPECT_FALSE(joint.orbit);
  EXPECT_EQ(joint.failure, PeriodicFailure::kJoint);

  // From the left side at mid height to the hole in the middle of the right side and back.
  const Table& holed = Shipped("square-hole");
  const PeriodicSearch hole = FindPeriodicOrbit(holed, 0, 2, {SAlong(holed, 5, 0.52), 0.02});
  EXPECT_FALSE(hole.orbit);
  EXPECT_EQ(hole.failure, PeriodicFailure::kHole);

  EXPECT_THROW(FindPeriodicOrbit(Sinai(), 0, 51, {1, 0}), std::invalid_argument);
  EXPECT_THROW(FindPeriodicOrbit(Sinai(), 0, 0, {1, 0}), std::invalid_argument);
  EXPECT_THROW(FindPeriodicOrbit(Sinai(), 0, 2, {std::nan(""), 0}), std::invalid_argument);
}

// How far the search's orbit from the first bounce strays from the periodic one within each of
// the first `bounces` bounces, bounce by bounce.
std::vector<double> Strays(const Table& table, double radius, const PeriodicOrbit& orbit,
                           int bounces) {
  std::vector<double> strays;
  ParticleState state = orbit.bounces[0].state;
  for (int k = 0; k < bounces; ++k) {
    state = NextBounce(table, radius, state).state;
    const ParticleState& on = orbit.bounces[(k + 1) % orbit.Period()].state;
    strays.push_back(std::hypot(state.x - on.x, state.y - on.y));
  }
  return strays;
}

// Run for 10^3 periods with the search: an elliptic orbit stays as close as it started, a
// parabolic one strays no more than linearly, and a hyperbolic one strays as its exponent says:
// within rounding times e^(lambda k) (a few times more for the errors each bounce adds), and so
// it leaves only after about ln(0.01 / 1e-16) / lambda bounces, but then does leave.
TEST(LongRun, StaysAsItsStabilityPredicts) {
  const PeriodicOrbit minor =
      Found(Shipped("ellipse"), 0, 2, {SAlong(Shipped("ellipse"), 0, 0.23), 0.1});
  const std::vector<double> stable = Strays(Shipped("ellipse"), 0, minor, 1000 * 2);
  EXPECT_LT(*std::max_element(stable.begin(), stable.end()), 1e-12);

  const PeriodicOrbit ball = Found(Stadium(), 0, 2, {SAlong(Stadium(), 1, 0.3), 0.04});
  const std::vector<double> drift = Strays(Stadium(), 0, ball, 1000 * 2);
  EXPECT_LT(*std::max_element(drift.begin(), drift.end()), 1e-11);

  const PeriodicOrbit unstable = IsolatedOf(Sinai(), 0, 4);
  ASSERT_EQ(unstable.stability, OrbitStability::kHyperbolic);
  const double lambda = unstable.exponentPerBounce;
  const std::vector<double> strays = Strays(Sinai(), 0, unstable, 1000 * unstable.Period());
  int left = -1;
  for (int k = 0; k < static_cast<int>(strays.size()) && left < 0; ++k) {
    EXPECT_LE(strays[k], 1e-14 * (k + 1) * std::exp(lambda * (k + 1))) << "bounce " << k;
    if (strays[k] > 0.01) {
      left = k + 1;
    }
  }
  EXPECT_GE(left, static_cast<int>(std::log(0.01 / 1e-13) / lambda));
  EXPECT_LE(left, static_cast<int>(std::log(0.01 / 1e-18) / lambda) + 2 * unstable.Period());
}

}  // namespace
