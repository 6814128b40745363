// The search along circles of motion in a magnetic field: orbits worked out by hand, invariants
// of long orbits checked with the walls' own geometry, an integration of the equations of motion
// written here, the limit of a vanishing field, and time reversal.

#include "model/search/arc_bounce.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "model/geometry/inside.h"
#include "model/geometry/wall_distance.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "test_deadline.h"

namespace {

constexpr double kPi = std::numbers::pi;

Table UnitCircle() {
  return Table::Build("circle", {{Ellipse, +1, {0, 0, 1, 1}, 0, 0}});
}

// A long box, its bottom from (-40, 0) to (40, 0) the first wall.
Table LongBox() {
  return Table::Build("box", {{Segment, +1, {-40, 0, 40, 0}, 0, 0},
                              {Segment, +1, {40, 0, 40, 5}, 0, 0},
                              {Segment, +1, {40, 5, -40, 5}, 0, 0},
                              {Segment, +1, {-40, 5, -40, 0}, 0, 0}});
}

double Speed(const ParticleState& s) {
  return std::hypot(s.vx, s.vy);
}

// ---- Orbits worked out by hand ----

// From the centre of the unit circle, the circle of motion (radius rho, through the centre)
// crosses the wall where cos s0 = a / rho, a = (2 rho^2 - 1) / (2 rho) being how far along the
// line from its centre to the table's the crossing lies: the first bounce comes after the angle
// s0, and since each reflection mirrors the circle of motion on the radius through the contact,
// which passes through the table's centre, every later circle passes through it too and each arc
// after the first sweeps 2 s0. Seen from the table's centre successive contacts lie 2 gamma
// apart, cos gamma = 1 / (2 rho).
struct FromCentre {
  double rho;
  double field;
};

class ArcFromCentre : public testing::TestWithParam<FromCentre> {};

TEST_P(ArcFromCentre, IsAChainOfEqualArcs) {
  const FromCentre c = GetParam();
  const Table table = UnitCircle();
  const double s0 = std::acos(1.0 - 1.0 / (2.0 * c.rho * c.rho));
  const double chord = 2.0 * std::sin(std::acos(1.0 / (2.0 * c.rho)));
  const double speed = c.rho * std::fabs(c.field);
  ParticleState s{0.0, 0.0, speed * 0.6, speed * 0.8};
  double previousX = 0.0, previousY = 0.0;
  for (int n = 0; n < 40; ++n) {
    const MagneticBounce b = NextArcBounce(table, 0.0, s, c.field);
    ASSERT_FALSE(b.cyclotron);
    ASSERT_EQ(b.bounce.wall, 0);
    const double sweep = n == 0 ? s0 : 2.0 * s0;
    EXPECT_NEAR(b.bounce.time, sweep / std::fabs(c.field), 1e-12) << "bounce " << n;
    EXPECT_NEAR(std::hypot(b.bounce.state.x, b.bounce.state.y), 1.0, 1e-14) << "bounce " << n;
    if (n > 0) {
      EXPECT_NEAR(std::hypot(b.bounce.state.x - previousX, b.bounce.state.y - previousY), chord,
                  1e-12)
          << "bounce " << n;
    }
    previousX = b.bounce.state.x;
    previousY = b.bounce.state.y;
    s = b.bounce.state;
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, ArcFromCentre,
                         testing::Values(FromCentre{0.8, 1.0}, FromCentre{0.8, -1.0},
                                         FromCentre{1.5, 2.0}, FromCentre{0.55, -0.25},
                                         FromCentre{4.0, 3.0}));

// Along the bottom of a long box, a circle of radius rho whose centre lies at depth hc below the
// wall skips along it: each arc is the cap above the line, sweeping 2 acos(hc / rho), and each
// bounce lies a chord 2 sqrt(rho^2 - hc^2) on, to the left for B > 0 and to the right for B < 0.
TEST(ArcSkipping, AdvancesByTheChordAtEachBounce) {
  const Table table = LongBox();
  for (const double field : {1.0, -1.0, 2.5}) {
    const double rho = 1.0;
    const double depth = 0.7;
    const double speed = rho * std::fabs(field);
    const double heading = field > 0.0 ? -1.0 : 1.0;
    // At the top of the circle, moving the way that B turns it down towards the wall.
    ParticleState s{0.0, rho - depth, heading * speed, 0.0};
    const double chord = 2.0 * std::sqrt(rho * rho - depth * depth);
    const double arc = 2.0 * std::acos(depth / rho) / std::fabs(field);
    for (int n = 0; n < 12; ++n) {
      const MagneticBounce b = NextArcBounce(table, 0.0, s, field);
      ASSERT_EQ(b.bounce.wall, 0) << "B " << field << ", bounce " << n;
      EXPECT_NEAR(b.bounce.state.y, 0.0, 1e-15);
      EXPECT_NEAR(b.bounce.state.x, heading * (0.5 * chord + n * chord), 1e-12)
          << "B " << field << ", bounce " << n;
      EXPECT_NEAR(b.bounce.time, n == 0 ? 0.5 * arc : arc, 1e-12);
      EXPECT_GT(b.bounce.state.vy, 0.0);  // off the wall, into the box
      s = b.bounce.state;
    }
  }
}

// A disc skipping along the same wall keeps its centre a radius above it.
TEST(ArcSkipping, DiscSkipsItsRadiusAboveTheWall) {
  const Table table = LongBox();
  const double r = 0.1;
  ParticleState s{0.0, r + 0.3, -1.0, 0.0};  // centre of motion at depth 0.7 below y = r
  const double chord = 2.0 * std::sqrt(1.0 - 0.49);
  for (int n = 0; n < 8; ++n) {
    const MagneticBounce b = NextArcBounce(table, r, s, 1.0);
    ASSERT_EQ(b.bounce.wall, 0);
    EXPECT_NEAR(b.bounce.state.y, r, 1e-15);
    EXPECT_NEAR(b.bounce.state.x, -(0.5 * chord + n * chord), 1e-12);
    s = b.bounce.state;
  }
}

// A circle of motion clear of every wall is a cyclotron orbit: never a bounce, reported as one
// turn with the state come round again.
struct Cyclotron {
  const char* name;
  std::function<Table()> table;
  double radius;
  ParticleState state;
  double field;
};

class ArcCyclotron : public testing::TestWithParam<Cyclotron> {};

TEST_P(ArcCyclotron, NeverBounces) {
  const Cyclotron& c = GetParam();
  const Table table = c.table();
  const MagneticBounce b = NextArcBounce(table, c.radius, c.state, c.field);
  EXPECT_TRUE(b.cyclotron);
  EXPECT_EQ(b.bounce.wall, -1);
  EXPECT_EQ(b.bounce.state, c.state);
  EXPECT_DOUBLE_EQ(b.bounce.time, 2.0 * kPi / std::fabs(c.field));
  // The orbit does fit: every point of the turn is inside and clear of the walls.
  for (int k = 0; k < 64; ++k) {
    const ParticleState p = AlongArc(c.state, c.field, b.bounce.time * k / 64.0);
    EXPECT_TRUE(InsideTable(table.Walls().data(), static_cast<std::int32_t>(table.Walls().size()),
                            p.x, p.y));
    EXPECT_GT(DistanceToWalls(table.Walls(), {p.x, p.y}), c.radius);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ArcCyclotron,
    testing::Values(
        Cyclotron{"circle", UnitCircle, 0.0, {0.1, 0.2, 0.3, 0.0}, 1.0},
        Cyclotron{"circle_disc", UnitCircle, 0.2, {0.0, 0.0, 0.0, 1.5}, -4.0},
        Cyclotron{"sinai", [] { return BuiltinTable(0); }, 0.0, {0.6, 0.4, 0.2, 0.0}, 1.0},
        Cyclotron{"sinai_disc", [] { return BuiltinTable(0); }, 0.1, {0.6, 0.4, 0.2, 0.0}, 1.0},
        Cyclotron{"stadium", [] { return BuiltinTable(1); }, 0.0, {0.0, 0.0, 0.0, -0.4}, 1.0}),
    [](const testing::TestParamInfo<Cyclotron>& param) { return std::string(param.param.name); });

// A circle of motion that just reaches past the wall is no cyclotron orbit: in the unit circle
// from the centre the orbit grazes at rho = 1/2, and a hair more must bounce.
TEST(ArcCyclotron, JustReachingTheWallBounces) {
  const Table table = UnitCircle();
  EXPECT_TRUE(NextArcBounce(table, 0.0, {0, 0, 0.49, 0}, 1.0).cyclotron);
  const MagneticBounce b = NextArcBounce(table, 0.0, {0, 0, 0.5 + 1e-9, 0}, 1.0);
  EXPECT_FALSE(b.cyclotron);
  EXPECT_EQ(b.bounce.wall, 0);
}

// A particle past a wall by rounding, as a bounce may leave it, meets the wall at once when it
// moves on into it, and leaves it when it moves away: the crossing just behind it is no contact
// a turn later.
TEST(ArcAtOnce, PastAWallByRoundingMeetsItAtOnce) {
  struct Case {
    const char* what;
    ParticleState state;
    std::int32_t wall;
  };
  const double above = std::nextafter(1.0, 2.0);
  const double inDisc = std::nextafter(0.25, 0.0);
  const Case cases[] = {{"past the top", {0.3, above, 0.2, 0.5}, 1},
                        {"past the top, moving left", {0.3, above, -0.2, 0.5}, 1},
                        {"inside the disc", {inDisc, 0.0, -0.5, 0.1}, 4},
                        {"inside the disc, moving down", {inDisc, 0.0, -0.5, -0.1}, 4}};
  for (const Case& c : cases) {
    for (const double field : {1.0, -1.0}) {
      const MagneticBounce in = NextArcBounce(BuiltinTable(0), 0.0, c.state, field);
      EXPECT_EQ(in.bounce.wall, c.wall) << c.what << ", B " << field;
      EXPECT_EQ(in.bounce.time, 0.0) << c.what << ", B " << field;
      const ParticleState away{c.state.x, c.state.y, -c.state.vx, -c.state.vy};
      const MagneticBounce out = NextArcBounce(BuiltinTable(0), 0.0, away, field);
      EXPECT_GT(out.bounce.time, 0.1) << c.what << ", B " << field;
    }
  }
}

// ---- Invariants of long orbits ----

struct LongOrbit {
  const char* name;
  int table;
  double radius;
  double field;
};

class ArcOrbit : public testing::TestWithParam<LongOrbit> {};

// Over many bounces from random starts: the speed is kept, each bounce lies on the circle of
// motion it ended and at the disc's radius from the walls, the velocity leaves into the table, and
// points sampled along every arc lie inside the table, clear of the walls (the walls' own
// distance and winding, not the search).
TEST_P(ArcOrbit, KeepsItsInvariants) {
  test_deadline::Set(std::chrono::seconds(20), "magnetic orbits of many bounces");
  const LongOrbit& o = GetParam();
  const Table& table = BuiltinTable(o.table);
  const auto walls = table.Walls();
  const auto count = static_cast<std::int32_t>(walls.size());
  std::mt19937_64 random(27);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int bounces = 0;
  int cyclotrons = 0;
  for (int start = 0; start < 20; ++start) {
    ParticleState s{};
    do {
      s = {unit(random), unit(random), unit(random), unit(random)};
    } while (!InsideTable(walls.data(), count, s.x, s.y) ||
             DistanceToWalls(walls, {s.x, s.y}) <= o.radius + 1e-3 || Speed(s) < 0.1);
    const double speed = Speed(s);
    for (int n = 0; n < 1500; ++n) {
      const MagneticBounce b = NextArcBounce(table, o.radius, s, o.field);
      if (b.cyclotron) {
        ++cyclotrons;
        break;
      }
      ++bounces;
      const ParticleState& e = b.bounce.state;
      const CircleOfMotion circle = CircleOf(s, o.field);
      ASSERT_NEAR(Speed(e), speed, 1e-12 * speed) << "start " << start << ", bounce " << n;
      ASSERT_NEAR(std::hypot(e.x - circle.centreX, e.y - circle.centreY), circle.radius,
                  1e-12 * (1.0 + circle.radius));
      ASSERT_NEAR(DistanceToWalls(walls, {e.x, e.y}), o.radius, 1e-9)
          << "start " << start << ", bounce " << n;
      ASSERT_GE(e.vx * b.bounce.normalX + e.vy * b.bounce.normalY, 0.0);
      for (int k = 1; k < 8; ++k) {
        const ParticleState q = AlongArc(s, o.field, b.bounce.time * k / 8.0);
        ASSERT_TRUE(InsideTable(walls.data(), count, q.x, q.y))
            << "start " << start << ", bounce " << n << ", sample " << k;
        ASSERT_GE(DistanceToWalls(walls, {q.x, q.y}), o.radius - 1e-9);
      }
      s = e;
    }
  }
  EXPECT_GT(bounces, 1000) << cyclotrons << " cyclotron orbits";
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ArcOrbit,
    testing::Values(LongOrbit{"sinai", 0, 0.0, 1.3}, LongOrbit{"sinai_disc", 0, 0.05, -0.7},
                    LongOrbit{"stadium", 1, 0.0, -2.0}, LongOrbit{"stadium_disc", 1, 0.1, 0.9},
                    LongOrbit{"roundrect", 2, 0.0, 3.0}, LongOrbit{"annular", 3, 0.02, 1.0},
                    LongOrbit{"triangle", 4, 0.03, -1.5}, LongOrbit{"petaloid", 5, 0.0, 0.6},
                    LongOrbit{"noholes_disc", 6, 0.05, 2.0}),
    [](const testing::TestParamInfo<LongOrbit>& param) { return std::string(param.param.name); });

// A million bounces of one orbit in Sinai with a disc (a hundred thousand in a sanitized build):
// the speed, and each bounce at the disc's radius from the walls and the start of its arc on its
// circle of motion.
TEST(ArcOrbit, AMillionBouncesKeepTheSpeedAndTheWalls) {
  test_deadline::Set(std::chrono::seconds(20), "a million bounces in a field");
#ifdef TARVEL_SHORT_ORBITS
  constexpr int kBounces = 100'000;
#else
  constexpr int kBounces = 1'000'000;
#endif
  const Table& table = BuiltinTable(0);
  const double r = 0.03;
  const double field = 1.7;
  ParticleState s{-0.6, 0.5, 0.9, -0.4};
  const double speed = Speed(s);
  int cyclotrons = 0;
  double worstSpeed = 0.0, worstWall = 0.0, worstCircle = 0.0;
  for (int n = 0; n < kBounces; ++n) {
    const MagneticBounce b = NextArcBounce(table, r, s, field);
    cyclotrons += b.cyclotron ? 1 : 0;
    const ParticleState& e = b.bounce.state;
    const CircleOfMotion circle = CircleOf(s, field);
    worstSpeed = std::fmax(worstSpeed, std::fabs(Speed(e) - speed));
    worstWall = std::fmax(worstWall, std::fabs(DistanceToWalls(table.Walls(), {e.x, e.y}) - r));
    worstCircle = std::fmax(
        worstCircle,
        std::fabs(std::hypot(e.x - circle.centreX, e.y - circle.centreY) - circle.radius));
    s = e;
  }
  EXPECT_EQ(cyclotrons, 0);
  // Each turn and reflection rounds the speed by a few units of the last place, which can add up
  // over the orbit: at most 4 u a bounce.
  EXPECT_LT(worstSpeed, 4.0 * kBounces * 0x1p-53 * speed);
  EXPECT_LT(worstWall, 1e-12);
  EXPECT_LT(worstCircle, 1e-12);
}

// ---- Against an integration of the equations of motion ----

// dx/dt = v, dv/dt = B J v, stepped by the classical fourth-order Runge-Kutta method, with each
// wall crossing located by bisecting the step and reflected on the normal of the walls' own
// description (`gap` is positive inside, its gradient the normal to the inside).
struct Shape {
  std::function<double(double, double)> gap;
  std::function<void(double, double, double&, double&)> normal;
};

ParticleState RungeKutta(const ParticleState& s, double field, double h) {
  auto f = [field](const ParticleState& p) {
    return ParticleState{p.vx, p.vy, -field * p.vy, field * p.vx};
  };
  auto add = [](const ParticleState& p, const ParticleState& d, double k) {
    return ParticleState{p.x + k * d.x, p.y + k * d.y, p.vx + k * d.vx, p.vy + k * d.vy};
  };
  const ParticleState k1 = f(s);
  const ParticleState k2 = f(add(s, k1, h / 2));
  const ParticleState k3 = f(add(s, k2, h / 2));
  const ParticleState k4 = f(add(s, k3, h));
  return {s.x + h / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x),
          s.y + h / 6 * (k1.y + 2 * k2.y + 2 * k3.y + k4.y),
          s.vx + h / 6 * (k1.vx + 2 * k2.vx + 2 * k3.vx + k4.vx),
          s.vy + h / 6 * (k1.vy + 2 * k2.vy + 2 * k3.vy + k4.vy)};
}

// The next bounce by integration: its state after the reflection, and the time.
ParticleState IntegrateToBounce(const Shape& shape, ParticleState s, double field, double& time) {
  const double h = 1.0 / 1024;
  time = 0.0;
  // Off the wall first: a state just reflected starts on it.
  for (;;) {
    const ParticleState next = RungeKutta(s, field, h);
    if (shape.gap(next.x, next.y) < 0.0 && time > 0.0) {
      double lo = 0.0, hi = h;
      for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        (shape.gap(RungeKutta(s, field, mid).x, RungeKutta(s, field, mid).y) < 0.0 ? hi : lo) = mid;
      }
      ParticleState at = RungeKutta(s, field, hi);
      time += hi;
      double nx, ny;
      shape.normal(at.x, at.y, nx, ny);
      const double along = at.vx * nx + at.vy * ny;
      at.vx -= 2.0 * along * nx;
      at.vy -= 2.0 * along * ny;
      return at;
    }
    time += h;
    s = next;
  }
}

Shape SinaiShape() {
  return {[](double x, double y) {
            return std::fmin(std::fmin(1.0 - std::fabs(x), 1.0 - std::fabs(y)),
                             std::hypot(x, y) - 0.25);
          },
          [](double x, double y, double& nx, double& ny) {
            const double side = std::fmin(1.0 - std::fabs(x), 1.0 - std::fabs(y));
            const double disc = std::hypot(x, y) - 0.25;
            if (disc < side) {
              nx = x / std::hypot(x, y), ny = y / std::hypot(x, y);
            } else if (1.0 - std::fabs(x) < 1.0 - std::fabs(y)) {
              nx = x > 0.0 ? -1.0 : 1.0, ny = 0.0;
            } else {
              nx = 0.0, ny = y > 0.0 ? -1.0 : 1.0;
            }
          }};
}

Shape StadiumShape() {
  return {[](double x, double y) {
            const double ax = std::fabs(x);
            return ax <= 0.25 ? 0.75 - std::fabs(y) : 0.75 - std::hypot(ax - 0.25, y);
          },
          [](double x, double y, double& nx, double& ny) {
            const double ax = std::fabs(x);
            if (ax <= 0.25) {
              nx = 0.0, ny = y > 0.0 ? -1.0 : 1.0;
              return;
            }
            const double cx = x > 0.0 ? 0.25 : -0.25;
            const double d = std::hypot(x - cx, y);
            nx = -(x - cx) / d, ny = -y / d;
          }};
}

TEST(ArcIntegrated, AgreesWithTheSearch) {
  test_deadline::Set(std::chrono::seconds(20), "integrated magnetic orbits");
  struct Case {
    int table;
    Shape shape;
    ParticleState start;
    double field;
  };
  const Case cases[] = {{0, SinaiShape(), {-0.6, 0.5, 0.9, -0.4}, 1.7},
                        {0, SinaiShape(), {0.7, -0.3, -0.2, 1.1}, -0.8},
                        {1, StadiumShape(), {0.1, 0.2, 0.7, 0.5}, 2.2},
                        {1, StadiumShape(), {-0.5, -0.3, -0.3, 0.9}, -1.1}};
  for (const Case& c : cases) {
    ParticleState exact = c.start;
    ParticleState integrated = c.start;
    for (int n = 0; n < 6; ++n) {
      const MagneticBounce b = NextArcBounce(BuiltinTable(c.table), 0.0, exact, c.field);
      ASSERT_FALSE(b.cyclotron);
      double time = 0.0;
      integrated = IntegrateToBounce(c.shape, integrated, c.field, time);
      exact = b.bounce.state;
      EXPECT_NEAR(time, b.bounce.time, 1e-8) << "table " << c.table << ", bounce " << n;
      EXPECT_NEAR(integrated.x, exact.x, 1e-8) << "table " << c.table << ", bounce " << n;
      EXPECT_NEAR(integrated.y, exact.y, 1e-8) << "table " << c.table << ", bounce " << n;
      EXPECT_NEAR(integrated.vx, exact.vx, 1e-7) << "table " << c.table << ", bounce " << n;
      EXPECT_NEAR(integrated.vy, exact.vy, 1e-7) << "table " << c.table << ", bounce " << n;
    }
  }
}

// ---- Limits ----

// No field is the straight search itself, to the bit.
TEST(ArcLimits, NoFieldIsTheStraightSearch) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(-0.9, 0.9);
  for (int t = 0; t < 7; ++t) {
    const Table& table = BuiltinTable(t);
    for (int i = 0; i < 200; ++i) {
      const ParticleState s{unit(random), unit(random), unit(random), unit(random)};
      const double r = i % 2 == 0 ? 0.0 : 0.02;
      const Bounce straight = NextBounce(table, r, s);
      const MagneticBounce b = NextArcBounce(table, r, s, 0.0);
      EXPECT_FALSE(b.cyclotron);
      EXPECT_EQ(b.bounce.state, straight.state);
      EXPECT_EQ(b.bounce.time, straight.time);
      EXPECT_EQ(b.bounce.wall, straight.wall);
      EXPECT_EQ(b.bounce.corner, straight.corner);
    }
  }
}

// A weak field bends the path by about B |v| t^2 / 2 before the first wall: the bounce tends to
// the straight one in proportion to B.
TEST(ArcLimits, WeakFieldTendsToTheStraightBounce) {
  const ParticleState s{-0.6, 0.5, 0.9, -0.4};
  for (const int table : {0, 1, 2, 6}) {
    const Bounce straight = NextBounce(BuiltinTable(table), 0.0, s);
    for (const double field : {1e-2, 1e-4, 1e-6, -1e-8}) {
      const MagneticBounce b = NextArcBounce(BuiltinTable(table), 0.0, s, field);
      ASSERT_EQ(b.bounce.wall, straight.wall) << "B " << field;
      const double bend = std::fabs(field) * Speed(s) * straight.time * straight.time;
      const double off =
          std::hypot(b.bounce.state.x - straight.state.x, b.bounce.state.y - straight.state.y);
      EXPECT_LE(off, 20.0 * bend + 1e-14) << "table " << table << ", B " << field;
      EXPECT_GE(off, 0.01 * bend) << "table " << table << ", B " << field;
      EXPECT_NEAR(b.bounce.time, straight.time, 20.0 * bend / Speed(s) + 1e-14);
    }
  }
}

// ---- Time reversal ----

// Reversing the velocity and the field retraces the orbit: the reversed particle meets the wall
// it left at once, which gives back the incoming velocity reversed, and then each arc backwards.
TEST(ArcReversal, ReversedVelocityAndFieldRetrace) {
  struct Case {
    int table;
    double radius;
    ParticleState start;
    double field;
  };
  const Case cases[] = {{0, 0.0, {-0.6, 0.5, 0.9, -0.4}, 1.7},
                        {1, 0.0, {0.1, 0.2, 1.4, 1.0}, -2.2},
                        {2, 0.05, {0.3, -0.2, -0.6, 0.4}, 0.9},
                        {6, 0.05, {0.1, 0.1, 0.5, 0.8}, -1.4}};
  for (const Case& c : cases) {
    const Table& table = BuiltinTable(c.table);
    std::vector<ParticleState> path{c.start};
    double firstTime = 0.0;
    for (int n = 0; n < 8; ++n) {
      const MagneticBounce b = NextArcBounce(table, c.radius, path.back(), c.field);
      ASSERT_FALSE(b.cyclotron) << "table " << c.table;
      firstTime = n == 0 ? b.bounce.time : firstTime;
      path.push_back(b.bounce.state);
    }
    const ParticleState last = path.back();
    ParticleState back{last.x, last.y, -last.vx, -last.vy};
    const MagneticBounce atOnce = NextArcBounce(table, c.radius, back, -c.field);
    // (Left on the wall's side of it by rounding, it may meet it a rounding's time later.)
    EXPECT_LE(atOnce.bounce.time, 1e-14) << "table " << c.table;
    EXPECT_EQ(atOnce.bounce.wall, NextArcBounce(table, c.radius, path[7], c.field).bounce.wall);
    back = atOnce.bounce.state;
    for (int n = 7; n >= 1; --n) {
      const MagneticBounce b = NextArcBounce(table, c.radius, back, -c.field);
      ASSERT_FALSE(b.cyclotron);
      back = b.bounce.state;
      const ParticleState& forward = path[static_cast<std::size_t>(n)];
      EXPECT_NEAR(back.x, forward.x, 1e-9) << "table " << c.table << ", bounce " << n;
      EXPECT_NEAR(back.y, forward.y, 1e-9) << "table " << c.table << ", bounce " << n;
    }
    // From the first bounce, backwards for the first flight's time: the start, its velocity
    // reversed.
    const ParticleState start = AlongArc(back, -c.field, firstTime);
    EXPECT_NEAR(start.x, c.start.x, 1e-9) << "table " << c.table;
    EXPECT_NEAR(start.y, c.start.y, 1e-9) << "table " << c.table;
    EXPECT_NEAR(start.vx, -c.start.vx, 1e-9) << "table " << c.table;
    EXPECT_NEAR(start.vy, -c.start.vy, 1e-9) << "table " << c.table;
  }
}

// ---- Ellipses ----

Table HalfEllipse() {
  return Table::Build("half ellipse",
                      {{ArcCCW, +1, {0, 0, 1, 0.6}, 0, 180}, {Segment, +1, {-1, 0, 1, 0}, 0, 0}});
}

Table WholeEllipse() {
  return Table::Build("ellipse", {{Ellipse, +1, {0, 0, 1, 0.5}, 0, 0}});
}

// Whether (x, y) lies outside the ellipse of semi-axes a and b about the origin.
bool OutsideEllipse(double x, double y, double a, double b) {
  return (x / a) * (x / a) + (y / b) * (y / b) > 1.0;
}

// The crossings of an ellipse are isolated and bisected, not solved: held against a scan of the
// whole turn in fine steps, written here, from random starts in an ellipse, the search's contact
// is the first step of the scan outside, to within a step, and lies on the curve. Small circles
// of motion that only just reach past the rim, and large ones that cross it four times a turn,
// both come up.
TEST(ArcEllipse, NoEarlierCrossingIsMissed) {
  test_deadline::Set(std::chrono::seconds(20), "scans of circles of motion in an ellipse");
  const Table table = WholeEllipse();
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int bounces = 0;
  for (int i = 0; i < 300; ++i) {
    ParticleState s{};
    do {
      s = {unit(random), 0.5 * unit(random), unit(random), unit(random)};
    } while (OutsideEllipse(s.x, s.y, 0.98, 0.48));
    const double field = (i % 2 == 0 ? 1.0 : -1.0) * std::pow(10.0, 1.5 * unit(random));
    const MagneticBounce b = NextArcBounce(table, 0.0, s, field);
    const double turn = 2.0 * kPi / std::fabs(field);
    constexpr int kSteps = 20000;
    const double step = turn / kSteps;
    double firstOutside = -1.0;
    for (int k = 1; k <= kSteps && firstOutside < 0.0; ++k) {
      const ParticleState q = AlongArc(s, field, k * step);
      if (OutsideEllipse(q.x, q.y, 1.0, 0.5)) {
        firstOutside = k * step;
      }
    }
    if (firstOutside < 0.0) {
      EXPECT_TRUE(b.cyclotron) << "start " << i;
      continue;
    }
    ++bounces;
    ASSERT_FALSE(b.cyclotron) << "start " << i;
    EXPECT_LE(b.bounce.time, firstOutside) << "start " << i;
    EXPECT_GE(b.bounce.time, firstOutside - step) << "start " << i;
    const double x = b.bounce.state.x;
    const double y = b.bounce.state.y;
    EXPECT_NEAR(x * x + 4.0 * y * y, 1.0, 1e-12) << "start " << i;
  }
  EXPECT_GT(bounces, 200);
}

// An ellipse whose semi-axes differ by a hair is searched by isolation, a circle in closed form:
// the two methods give the same orbit.
TEST(ArcEllipse, AlmostACircleAgreesWithTheCircle) {
  const Table circle = UnitCircle();
  const Table almost = Table::Build("almost", {{Ellipse, +1, {0, 0, 1, 1 - 1e-12}, 0, 0}});
  for (const double field : {0.7, -2.0, 9.0}) {
    ParticleState c{0.1, -0.2, 0.6, 0.5};
    ParticleState e = c;
    for (int n = 0; n < 20; ++n) {
      const MagneticBounce bc = NextArcBounce(circle, 0.0, c, field);
      const MagneticBounce be = NextArcBounce(almost, 0.0, e, field);
      ASSERT_EQ(bc.cyclotron, be.cyclotron);
      EXPECT_NEAR(bc.bounce.time, be.bounce.time, 1e-9) << "B " << field << ", bounce " << n;
      EXPECT_NEAR(bc.bounce.state.x, be.bounce.state.x, 1e-9) << "B " << field;
      EXPECT_NEAR(bc.bounce.state.y, be.bounce.state.y, 1e-9) << "B " << field;
      EXPECT_NEAR(bc.bounce.state.vx, be.bounce.state.vx, 1e-9) << "B " << field;
      c = bc.bounce.state;
      e = be.bounce.state;
    }
  }
}

// An elliptic arc closed by a segment: orbits keep the speed, each bounce lies on its wall, and
// the arcs of motion stay inside; and they retrace when reversed.
TEST(ArcEllipse, HalfEllipseOrbitsKeepTheirInvariants) {
  test_deadline::Set(std::chrono::seconds(20), "orbits in a half ellipse");
  const Table table = HalfEllipse();
  const auto walls = table.Walls();
  const auto count = static_cast<std::int32_t>(walls.size());
  for (const double field : {0.8, -1.9, 4.0}) {
    ParticleState s{0.2, 0.3, 0.7, -0.4};
    const double speed = Speed(s);
    std::vector<ParticleState> path{s};
    for (int n = 0; n < 3000; ++n) {
      const MagneticBounce b = NextArcBounce(table, 0.0, s, field);
      ASSERT_FALSE(b.cyclotron);
      const ParticleState& e = b.bounce.state;
      ASSERT_NEAR(Speed(e), speed, 1e-12) << "B " << field << ", bounce " << n;
      ASSERT_NEAR(DistanceToWalls(walls, {e.x, e.y}), 0.0, 1e-9) << "B " << field << ", " << n;
      for (int k = 1; k < 4; ++k) {
        const ParticleState q = AlongArc(s, field, b.bounce.time * k / 4.0);
        ASSERT_TRUE(InsideTable(walls.data(), count, q.x, q.y)) << "B " << field << ", " << n;
      }
      if (n < 8) {
        path.push_back(e);
      }
      s = e;
    }
    ParticleState back{path.back().x, path.back().y, -path.back().vx, -path.back().vy};
    back = NextArcBounce(table, 0.0, back, -field).bounce.state;  // off the wall it lies on
    for (int n = 7; n >= 1; --n) {
      back = NextArcBounce(table, 0.0, back, -field).bounce.state;
      EXPECT_NEAR(back.x, path[static_cast<std::size_t>(n)].x, 1e-9) << "B " << field;
      EXPECT_NEAR(back.y, path[static_cast<std::size_t>(n)].y, 1e-9) << "B " << field;
    }
  }
}

TEST(ArcEllipse, AgreesWithTheIntegration) {
  test_deadline::Set(std::chrono::seconds(20), "integrated magnetic orbits in an ellipse");
  const Shape shape{[](double x, double y) { return 1.0 - x * x - 4.0 * y * y; },
                    [](double x, double y, double& nx, double& ny) {
                      const double d = std::hypot(x, 4.0 * y);
                      nx = -x / d, ny = -4.0 * y / d;
                    }};
  const Table table = WholeEllipse();
  for (const double field : {1.3, -3.1}) {
    ParticleState exact{0.2, 0.1, 0.9, 0.4};
    ParticleState integrated = exact;
    for (int n = 0; n < 6; ++n) {
      const MagneticBounce b = NextArcBounce(table, 0.0, exact, field);
      ASSERT_FALSE(b.cyclotron);
      double time = 0.0;
      integrated = IntegrateToBounce(shape, integrated, field, time);
      exact = b.bounce.state;
      EXPECT_NEAR(time, b.bounce.time, 1e-8) << "B " << field << ", bounce " << n;
      EXPECT_NEAR(integrated.x, exact.x, 1e-8) << "B " << field << ", bounce " << n;
      EXPECT_NEAR(integrated.y, exact.y, 1e-8) << "B " << field << ", bounce " << n;
      EXPECT_NEAR(integrated.vx, exact.vx, 1e-7) << "B " << field << ", bounce " << n;
      EXPECT_NEAR(integrated.vy, exact.vy, 1e-7) << "B " << field << ", bounce " << n;
    }
  }
}

}  // namespace
