// States set by hand as steps of the history: stepping back takes them back (state, initial
// state, count, elapsed time) and goes on through the orbit before them, stepping forward sets
// them again, a drag's moves are one step, and the capacity counts them. An orbit begun at a
// given count goes on bit for bit as the orbit that led there.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "model/dynamics/simulation.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"

namespace {

bool SameBits(const ParticleState& a, const ParticleState& b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
         std::bit_cast<std::uint64_t>(a.vx) == std::bit_cast<std::uint64_t>(b.vx) &&
         std::bit_cast<std::uint64_t>(a.vy) == std::bit_cast<std::uint64_t>(b.vy);
}

// Everything a step back or forward restores.
struct Point {
  ParticleState current;
  ParticleState initial;
  std::int64_t count;
  double elapsed;
};

Point PointOf(const BilliardModel& model, const Simulation& simulation) {
  return {model.current, model.initial, simulation.Count(), simulation.Elapsed()};
}

void ExpectAt(const BilliardModel& model, const Simulation& simulation, const Point& expected,
              int step) {
  SCOPED_TRACE(step);
  EXPECT_TRUE(SameBits(model.current, expected.current));
  EXPECT_TRUE(SameBits(model.initial, expected.initial));
  EXPECT_EQ(simulation.Count(), expected.count);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(simulation.Elapsed()),
            std::bit_cast<std::uint64_t>(expected.elapsed));
}

class SimulationUndo : public testing::Test {
 protected:
  SimulationUndo() { model.current = model.initial = {0.5, 0.5, 0.1, 0.05}; }
  BilliardModel model;
};

TEST_F(SimulationUndo, StatesSetByHandAreStepsBackAndForwardAmongTheBounces) {
  Simulation simulation(model);
  // Bounces, a state typed, bounces, a reset (to the initial typed), bounces.
  std::vector<Point> points{PointOf(model, simulation)};
  auto bounces = [&](int n) {
    for (int i = 0; i < n; ++i) {
      simulation.Step();
      points.push_back(PointOf(model, simulation));
    }
  };
  bounces(40);
  const ParticleState typed{-0.3, 0.2, 0.07, -0.11};
  simulation.SetStateByHand(
      typed, ParticleState{model.initial.x, 0.2, model.initial.vx, model.initial.vy}, false);
  points.push_back(PointOf(model, simulation));
  EXPECT_EQ(simulation.Count(), 0);
  EXPECT_EQ(simulation.Elapsed(), 0.0);
  EXPECT_EQ(simulation.OrbitBegin(), 41u);
  EXPECT_TRUE(SameBits(simulation.OrbitStart(), typed));
  bounces(25);
  simulation.SetStateByHand(model.initial, model.initial, false);
  points.push_back(PointOf(model, simulation));
  bounces(10);
  ASSERT_EQ(simulation.BackSteps(), 77);
  ASSERT_EQ(simulation.Count(), 10);

  // The history's steps: bounces with their index in their orbit, the two states set by hand.
  EXPECT_EQ(simulation.HistoryAt(39).index, 39);
  const HistoryBounce hand = simulation.HistoryAt(40);
  EXPECT_TRUE(hand.byHand);
  EXPECT_EQ(hand.index, 40);
  EXPECT_TRUE(SameBits(hand.before, points[40].current));
  EXPECT_TRUE(SameBits(hand.after, typed));
  EXPECT_EQ(hand.wall, -1);
  EXPECT_EQ(simulation.HistoryAt(41).index, 0);
  EXPECT_FALSE(simulation.HistoryAt(41).byHand);
  EXPECT_EQ(simulation.HistoryAt(76).index, 9);

  // Back through all of it, each point as it was.
  for (int k = static_cast<int>(points.size()) - 2; k >= 0; --k) {
    ASSERT_TRUE(simulation.StepBack()) << k;
    ExpectAt(model, simulation, points[k], k);
  }
  EXPECT_FALSE(simulation.StepBack());
  EXPECT_EQ(simulation.WhyNoStepBack(), BackLimit::kOrbitBegins);
  // And forward again.
  for (std::size_t k = 1; k < points.size(); ++k) {
    ASSERT_TRUE(simulation.StepForward()) << k;
    ExpectAt(model, simulation, points[k], static_cast<int>(k));
  }
  EXPECT_FALSE(simulation.StepForward());
  // Back over the last state set by hand: the orbit in use is the typed one again.
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(simulation.StepBack());
  }
  EXPECT_EQ(simulation.OrbitBegin(), 41u);
  EXPECT_EQ(simulation.BackSteps(), 66);
  ExpectAt(model, simulation, points[66], 66);
}

TEST_F(SimulationUndo, StepsAfterAStateSetByHandAreThoseOfItsOrbit) {
  Simulation simulation(model);
  for (int i = 0; i < 5; ++i) {
    simulation.Step();
  }
  const ParticleState typed{0.2, -0.6, -0.05, 0.09};
  simulation.SetStateByHand(typed, typed, false);
  ParticleState s = typed;
  for (int i = 0; i < 30; ++i) {
    const BounceRecord r = simulation.Step();
    const Bounce expected = NextBounce(model.walls, model.wallCount, model.radius, s);
    ASSERT_EQ(r.index, i);
    ASSERT_TRUE(SameBits(r.bounce.state, expected.state)) << i;
    s = expected.state;
  }
}

TEST_F(SimulationUndo, TheMovesOfOneDragAreOneStepAndANewStepDropsWhatWasUndone) {
  Simulation simulation(model);
  for (int i = 0; i < 8; ++i) {
    simulation.Step();
  }
  const Point before = PointOf(model, simulation);
  simulation.SetStateByHand({0.1, 0.1, 0.1, 0.05}, {0.1, 0.1, 0.1, 0.05}, false);
  simulation.SetStateByHand({0.2, 0.1, 0.1, 0.05}, {0.2, 0.1, 0.1, 0.05}, true);
  simulation.SetStateByHand({0.3, 0.15, 0.1, 0.05}, {0.3, 0.15, 0.1, 0.05}, true);
  EXPECT_EQ(simulation.BackSteps(), 9);
  EXPECT_TRUE(simulation.StepBack());
  ExpectAt(model, simulation, before, 8);
  EXPECT_TRUE(simulation.StepForward());
  EXPECT_EQ(model.current, (ParticleState{0.3, 0.15, 0.1, 0.05}));
  EXPECT_EQ(model.initial, (ParticleState{0.3, 0.15, 0.1, 0.05}));

  // A drag that begins after the last one is a step of its own, even with merge.
  simulation.SetStateByHand({0.4, 0.15, 0.1, 0.05}, {0.4, 0.15, 0.1, 0.05}, false);
  EXPECT_EQ(simulation.BackSteps(), 10);
  // A merge onto a bounce, or onto a step with undone steps ahead, is a step of its own too.
  simulation.Step();
  simulation.SetStateByHand({0.5, 0.15, 0.1, 0.05}, model.initial, true);
  EXPECT_EQ(simulation.BackSteps(), 12);
  ASSERT_TRUE(simulation.StepBack());
  ASSERT_TRUE(simulation.StepBack());
  simulation.SetStateByHand({0.6, 0.15, 0.1, 0.05}, model.initial, true);
  EXPECT_EQ(simulation.BackSteps(), 11);
  EXPECT_EQ(simulation.ForwardSteps(), 0);
  EXPECT_FALSE(simulation.StepForward());
  // Undone bounces go when a state is set by hand, and undone states when a bounce is taken.
  ASSERT_TRUE(simulation.StepBack());
  simulation.Step();
  EXPECT_EQ(simulation.ForwardSteps(), 0);
  EXPECT_EQ(simulation.HistorySize(), 11u);
  EXPECT_FALSE(simulation.HistoryAt(10).byHand);
}

TEST_F(SimulationUndo, TheCapacityCountsStatesSetByHandAndSaysWhyItStops) {
  constexpr std::size_t kCapacity = 20;
  Simulation simulation(model, kCapacity);
  for (int i = 0; i < 15; ++i) {
    simulation.Step();
  }
  simulation.SetStateByHand({0.1, -0.1, 0.03, 0.08}, model.initial, false);
  for (int i = 0; i < 12; ++i) {
    simulation.Step();
  }
  // 28 steps, the oldest 8 gone: the bounces 8..14 of the first orbit, the state set by hand and
  // the 12 bounces after it are held.
  EXPECT_EQ(simulation.HistorySize(), kCapacity);
  EXPECT_EQ(simulation.HistoryAt(0).index, 8);
  EXPECT_TRUE(simulation.HistoryAt(7).byHand);
  EXPECT_EQ(simulation.Count(), 12);
  for (int i = 0; i < 13; ++i) {
    ASSERT_TRUE(simulation.StepBack());
  }
  EXPECT_EQ(simulation.Count(), 15);
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(simulation.StepBack());
  }
  EXPECT_EQ(simulation.Count(), 8);
  EXPECT_FALSE(simulation.StepBack());
  EXPECT_EQ(simulation.WhyNoStepBack(), BackLimit::kDropped);

  // Once the state set by hand has left the history, its orbit's count goes on from 0.
  while (simulation.StepForward()) {
  }
  for (int i = 0; i < 10; ++i) {
    simulation.Step();
  }
  EXPECT_FALSE(simulation.HistoryAt(0).byHand);
  EXPECT_EQ(simulation.HistoryAt(0).index, 2);
  EXPECT_EQ(simulation.Count(), 22);
  EXPECT_EQ(simulation.OrbitBegin(), 0u);
}

TEST_F(SimulationUndo, AnOrbitBegunAtACountGoesOnAsTheOrbitThatLedThere) {
  BilliardModel other = model;
  Simulation unbroken(model);
  for (int i = 0; i < 500; ++i) {
    unbroken.Step();
  }
  other.current = model.current;
  Simulation resumed(other);
  resumed.BeginOrbitAt(unbroken.Count(), unbroken.Elapsed());
  EXPECT_EQ(resumed.Count(), 500);
  EXPECT_FALSE(resumed.StepBack());
  EXPECT_EQ(resumed.WhyNoStepBack(), BackLimit::kBegunThere);
  for (int i = 0; i < 300; ++i) {
    const BounceRecord a = unbroken.Step();
    const BounceRecord b = resumed.Step();
    ASSERT_EQ(a.index, b.index);
    ASSERT_TRUE(SameBits(a.bounce.state, b.bounce.state)) << i;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(unbroken.Elapsed()),
              std::bit_cast<std::uint64_t>(resumed.Elapsed()));
  }
  EXPECT_EQ(resumed.HistoryAt(0).index, 500);
  EXPECT_TRUE(resumed.StepBack());
  EXPECT_EQ(resumed.Count(), 799);
}

TEST_F(SimulationUndo, ATableOutsideTheCatalogueIsUsedAndBeginsANewOrbit) {
  // A square of side 2: four segments counter-clockwise, the table on their left.
  const Table square = Table::Build("square", {
                                                  {Segment, 1, {-1, -1, 1, -1}, 0, 0},
                                                  {Segment, 1, {1, -1, 1, 1}, 0, 0},
                                                  {Segment, 1, {1, 1, -1, 1}, 0, 0},
                                                  {Segment, 1, {-1, 1, -1, -1}, 0, 0},
                                              });
  Simulation simulation(model);
  simulation.Step();
  simulation.SelectTable(square);
  EXPECT_EQ(model.walls, square.Walls().data());
  EXPECT_EQ(model.wallCount, 4);
  EXPECT_EQ(model.table, &square);
  EXPECT_EQ(simulation.HistorySize(), 0u);
  model.current = {0.0, 0.0, 1.0, 0.0};
  const BounceRecord r = simulation.Step();
  EXPECT_EQ(r.bounce.wall, 1);
  EXPECT_EQ(r.bounce.state, (ParticleState{1.0, 0.0, -1.0, 0.0}));
}

}  // namespace
