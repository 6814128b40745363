// The running exponent of a simulated orbit: the figures of an estimator fed the very bounces of
// the orbit, kept through undo and the bounces taken again, begun anew with each new orbit, and
// ended, not the orbit, by a contact where the tangent map has no derivative.

#include "model/dynamics/orbit_exponent.h"

#include <gtest/gtest.h>

#include <optional>

#include "model/dynamics/billiard_model.h"
#include "model/dynamics/lyapunov.h"
#include "model/dynamics/simulation.h"
#include "model/search/bounce.h"

namespace {

constexpr int kSinai = 0;
constexpr int kStadium = 1;

struct Followed {
  explicit Followed(int table, ParticleState start, double radius = 0) {
    model.SelectTable(table);
    model.radius = radius;
    model.current = model.initial = model.next = start;
    simulation.AddObserver(&exponent);
  }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) {
      simulation.Step();
    }
  }
  BilliardModel model;
  Simulation simulation{model};
  OrbitExponent exponent{model};
};

// The estimator fed `count` bounces of the orbit from `start`, searched here without a
// simulation.
LyapunovEstimator Direct(int table, double radius, ParticleState start, int count) {
  const Table& t = BuiltinTable(table);
  LyapunovEstimator estimate(t.Walls().data(), radius);
  ParticleState s = start;
  for (int i = 0; i < count; ++i) {
    const Bounce b = NextBounce(t, radius, s);
    estimate.Add(s, b);
    s = b.state;
  }
  return estimate;
}

void ExpectSame(const OrbitExponent::Reading& r, const LyapunovEstimator& e) {
  EXPECT_EQ(r.bounces, e.Bounces());
  EXPECT_EQ(r.perLength, e.PerLength());
  EXPECT_EQ(r.perLengthError, e.PerLengthError());
  EXPECT_EQ(r.perBounce, e.PerBounce());
  EXPECT_EQ(r.perBounceError, e.PerBounceError());
  EXPECT_EQ(r.ended, e.Ended());
}

TEST(OrbitExponent, GivesTheFiguresOfTheOrbitsBounces) {
  struct Case {
    int table;
    double radius;
    ParticleState start;
  };
  for (const Case& c :
       {Case{kSinai, 0, {0.5, 0.5, 0.1, 0.05371}}, Case{kStadium, 0, {0.1, 0.2, 0.3, -0.7}},
        Case{kSinai, 0.05, {0.6, 0.4, -0.2, 0.9}}}) {
    Followed f(c.table, c.start, c.radius);
    EXPECT_EQ(f.exponent.Read(), std::nullopt);
    f.Steps(2000);
    const std::optional<OrbitExponent::Reading> r = f.exponent.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->firstBounce, 0);
    ExpectSame(*r, Direct(c.table, c.radius, c.start, 2000));
    ASSERT_TRUE(r->perLength && r->perLengthError);
    EXPECT_GT(*r->perLength, 0.0);  // both tables are chaotic
  }
}

TEST(OrbitExponent, KeepsItsFiguresThroughUndoAndTheBouncesTakenAgain) {
  const ParticleState start{0.5, 0.5, 0.1, 0.05371};
  Followed f(kSinai, start);
  f.Steps(300);
  const LyapunovEstimator direct = Direct(kSinai, 0, start, 300);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(f.simulation.StepBack());
  }
  ExpectSame(*f.exponent.Read(), direct);
  // Taken again by Step, the same bounces add nothing; past the end they add on.
  f.Steps(40);
  ExpectSame(*f.exponent.Read(), direct);
  f.Steps(10);
  ExpectSame(*f.exponent.Read(), Direct(kSinai, 0, start, 310));
}

TEST(OrbitExponent, BeginsAnewWithEachNewOrbit) {
  const ParticleState start{0.5, 0.5, 0.1, 0.05371};
  const ParticleState other{-0.4, 0.3, 0.2, 0.1};
  Followed f(kSinai, start);
  f.Steps(100);
  // A state set by hand.
  f.simulation.SetStateByHand(other, other, false);
  f.Steps(60);
  ExpectSame(*f.exponent.Read(), Direct(kSinai, 0, other, 60));
  // Another table: the orbit goes on from where the particle is.
  const ParticleState here = f.model.current;
  f.simulation.SelectTable(kStadium);
  f.Steps(30);
  ExpectSame(*f.exponent.Read(), Direct(kStadium, 0, here, 30));
  // An orbit begun at a later bounce, as a session does: counted from there.
  f.exponent.Forget();
  EXPECT_EQ(f.exponent.Read(), std::nullopt);
  const ParticleState there = f.model.current;
  f.simulation.BeginOrbitAt(5000, 12.5);
  f.Steps(20);
  const std::optional<OrbitExponent::Reading> r = f.exponent.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->firstBounce, 5000);
  ExpectSame(*r, Direct(kStadium, 0, there, 20));
}

TEST(OrbitExponent, AContactWithoutDerivativeEndsTheEstimateNotTheOrbit) {
  // A path that touches Sinai's obstacle: the search takes the contact as a bounce.
  Followed f(kSinai, {0.5, 0.25, -0.125, 0});
  f.Steps(1);
  std::optional<OrbitExponent::Reading> r = f.exponent.Read();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ended);
  EXPECT_EQ(r->bounces, 0);
  EXPECT_EQ(r->perLength, std::nullopt);
  f.Steps(10);
  EXPECT_EQ(f.simulation.Count(), 11);
  r = f.exponent.Read();
  EXPECT_TRUE(r->ended);
  EXPECT_EQ(r->bounces, 0);
}

}  // namespace
