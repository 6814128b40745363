// The simulation over a model: its bounces are those of the search, its history gives the same
// states back to the bit in both directions and holds no more than its capacity, its elapsed time
// is the sum of the flights, and states set by hand follow the rule for the initial state.

#include "model/dynamics/simulation.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

#include "model/search/bounce.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"
#include "table_shapes.h"

namespace {

// The four components' bits, so that a failure shows which differ, 0.0 and -0.0 included.
struct Bits {
  std::uint64_t x, y, vx, vy;
  friend bool operator==(const Bits&, const Bits&) = default;
};

Bits BitsOf(const ParticleState& s) {
  return {std::bit_cast<std::uint64_t>(s.x), std::bit_cast<std::uint64_t>(s.y),
          std::bit_cast<std::uint64_t>(s.vx), std::bit_cast<std::uint64_t>(s.vy)};
}

void PrintTo(const Bits& b, std::ostream* os) {
  *os << std::hex << "(" << b.x << ", " << b.y << ", " << b.vx << ", " << b.vy << ")" << std::dec;
}

// A model on catalogue table `table` with a disc of `radius`, at a start drawn from a fixed
// seed inside the table, clear of its walls.
BilliardModel ModelInside(int table, double radius, unsigned seed = 7) {
  BilliardModel model;
  model.SelectTable(table);
  model.radius = radius;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
  do {
    model.current.x = coordinate(random);
    model.current.y = coordinate(random);
  } while (table_shapes::Outside(table, model.current.x, model.current.y) > -radius - 0.05);
  const double a = angle(random);
  model.current.vx = 0.3 * std::cos(a);
  model.current.vy = 0.3 * std::sin(a);
  model.initial = model.current;
  return model;
}

// The orbit of `steps` bounces from the model's state, by the search itself.
std::vector<Bounce> SearchedOrbit(const BilliardModel& model, int steps) {
  std::vector<Bounce> orbit;
  ParticleState s = model.current;
  for (int i = 0; i < steps; ++i) {
    orbit.push_back(NextBounce(model.walls, model.wallCount, model.radius, s));
    s = orbit.back().state;
  }
  return orbit;
}

struct OrbitCase {
  int table;
  double radius;
};

void PrintTo(const OrbitCase& c, std::ostream* os) {
  *os << TableNames[c.table] << " radius " << c.radius;
}

class SimulationOrbits : public testing::TestWithParam<OrbitCase> {};

TEST_P(SimulationOrbits, StepsAreTheSearchsBouncesAndStepBackAndForwardGiveThemAgain) {
  constexpr int kSteps = 300;
  BilliardModel model = ModelInside(GetParam().table, GetParam().radius);
  const ParticleState start = model.current;
  const std::vector<Bounce> orbit = SearchedOrbit(model, kSteps);
  Simulation simulation(model);

  // Forward: each bounce is the search's, with its index and the state it left.
  std::vector<double> elapsed{0.0};
  for (int i = 0; i < kSteps; ++i) {
    const ParticleState before = model.current;
    const BounceRecord r = simulation.Step();
    ASSERT_EQ(r.index, i);
    ASSERT_EQ(BitsOf(r.before), BitsOf(before));
    ASSERT_EQ(BitsOf(r.bounce.state), BitsOf(orbit[i].state));
    ASSERT_EQ(r.bounce.wall, orbit[i].wall);
    ASSERT_EQ(r.bounce.time, orbit[i].time);
    ASSERT_EQ(r.bounce.normalX, orbit[i].normalX);
    ASSERT_EQ(r.bounce.normalY, orbit[i].normalY);
    ASSERT_EQ(r.bounce.corner, orbit[i].corner);
    ASSERT_EQ(BitsOf(model.current), BitsOf(orbit[i].state));
    ASSERT_EQ(BitsOf(model.next), BitsOf(orbit[i].state));
    elapsed.push_back(elapsed.back() + r.bounce.time);
    ASSERT_EQ(simulation.Elapsed(), elapsed.back());
  }
  EXPECT_EQ(simulation.Count(), kSteps);
  // The history holds each bounce as it was taken.
  ASSERT_EQ(simulation.HistorySize(), std::size_t{kSteps});
  for (int i = 0; i < kSteps; ++i) {
    const HistoryBounce h = simulation.HistoryAt(i);
    ASSERT_EQ(h.index, i);
    ASSERT_EQ(BitsOf(h.before), BitsOf(i == 0 ? start : orbit[i - 1].state));
    ASSERT_EQ(BitsOf(h.after), BitsOf(orbit[i].state));
    ASSERT_EQ(h.time, orbit[i].time);
    ASSERT_EQ(h.wall, orbit[i].wall);
    ASSERT_EQ(h.corner, orbit[i].corner);
  }

  // All the way back: each state before, with the state left as the next one.
  for (int i = kSteps - 1; i >= 0; --i) {
    ASSERT_TRUE(simulation.StepBack()) << i;
    const ParticleState& expected = i == 0 ? start : orbit[i - 1].state;
    ASSERT_EQ(BitsOf(model.current), BitsOf(expected)) << i;
    ASSERT_EQ(BitsOf(model.next), BitsOf(orbit[i].state)) << i;
    ASSERT_EQ(simulation.Count(), i);
    ASSERT_EQ(simulation.Elapsed(), elapsed[i]);
  }
  const ParticleState next = model.next;
  EXPECT_FALSE(simulation.StepBack());
  EXPECT_EQ(BitsOf(model.current), BitsOf(start));
  EXPECT_EQ(BitsOf(model.next), BitsOf(next));
  EXPECT_EQ(simulation.ForwardSteps(), kSteps);

  // And forward again over the same bounces.
  for (int i = 0; i < kSteps; ++i) {
    ASSERT_TRUE(simulation.StepForward()) << i;
    ASSERT_EQ(BitsOf(model.current), BitsOf(orbit[i].state)) << i;
    ASSERT_EQ(BitsOf(model.next), BitsOf(orbit[i].state)) << i;
    ASSERT_EQ(simulation.Elapsed(), elapsed[i + 1]);
  }
  EXPECT_FALSE(simulation.StepForward());
  EXPECT_EQ(simulation.Count(), kSteps);
}

TEST_P(SimulationOrbits, AStepAfterStepsBackTakesTheSameBounceAndDropsTheUndoneOnes) {
  BilliardModel model = ModelInside(GetParam().table, GetParam().radius, 11);
  const std::vector<Bounce> orbit = SearchedOrbit(model, 60);
  Simulation simulation(model);
  for (int i = 0; i < 60; ++i) {
    simulation.Step();
  }
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(simulation.StepBack());
  }
  const BounceRecord again = simulation.Step();
  EXPECT_EQ(again.index, 35);
  EXPECT_EQ(BitsOf(again.bounce.state), BitsOf(orbit[35].state));
  EXPECT_EQ(simulation.ForwardSteps(), 0);
  EXPECT_EQ(simulation.HistorySize(), 36u);
  EXPECT_FALSE(simulation.StepForward());
  EXPECT_EQ(BitsOf(model.current), BitsOf(orbit[35].state));
}

const OrbitCase kOrbitCases[] = {
    {0, 0.0}, {0, 0.1}, {1, 0.0}, {2, 0.05}, {3, 0.0}, {4, 0.02}, {5, 0.0}, {6, 0.0}, {6, 0.05},
};

INSTANTIATE_TEST_SUITE_P(Simulation, SimulationOrbits, testing::ValuesIn(kOrbitCases),
                         [](const testing::TestParamInfo<OrbitCase>& param) {
                           return std::string(TableNames[param.param.table]) + "_" +
                                  std::to_string(param.index);
                         });

TEST(SimulationHistory, HoldsItsCapacityAndNoMore) {
  // Capacities below, at and across the history's allocation chunks.
  for (const std::size_t capacity : {std::size_t{1}, std::size_t{5}, std::size_t{4097}}) {
    SCOPED_TRACE(capacity);
    BilliardModel model = ModelInside(0, 0.0);
    const auto steps = static_cast<int>(capacity + 3 * capacity / 2 + 7);
    const std::vector<Bounce> orbit = SearchedOrbit(model, steps);
    Simulation simulation(model, capacity);
    EXPECT_EQ(simulation.Capacity(), capacity);
    std::vector<double> elapsed{0.0};  // after each number of bounces
    for (int i = 0; i < steps; ++i) {
      elapsed.push_back(elapsed.back() + simulation.Step().bounce.time);
      ASSERT_EQ(simulation.HistorySize(), std::min<std::size_t>(i + 1, capacity));
    }
    const auto kept = static_cast<std::int64_t>(capacity);
    EXPECT_EQ(simulation.BackSteps(), kept);
    const std::int64_t firstKept = steps - kept;
    EXPECT_EQ(BitsOf(simulation.HistoryStart()), BitsOf(orbit[firstKept - 1].state));
    const HistoryBounce oldest = simulation.HistoryAt(0);
    EXPECT_EQ(oldest.index, firstKept);
    EXPECT_EQ(BitsOf(oldest.before), BitsOf(orbit[firstKept - 1].state));
    EXPECT_EQ(BitsOf(oldest.after), BitsOf(orbit[firstKept].state));
    EXPECT_EQ(oldest.time, orbit[firstKept].time);
    EXPECT_EQ(oldest.wall, orbit[firstKept].wall);
    EXPECT_EQ(simulation.HistoryAt(capacity - 1).index, steps - 1);
    EXPECT_THROW(simulation.HistoryAt(capacity), std::out_of_range);

    for (std::int64_t i = 0; i < kept; ++i) {
      ASSERT_TRUE(simulation.StepBack()) << i;
    }
    EXPECT_EQ(simulation.Count(), firstKept);
    EXPECT_EQ(BitsOf(model.current), BitsOf(orbit[firstKept - 1].state));
    EXPECT_EQ(simulation.Elapsed(), elapsed[firstKept]);
    // Beyond what is held: it cannot, and nothing moves.
    const ParticleState current = model.current;
    const ParticleState next = model.next;
    EXPECT_FALSE(simulation.StepBack());
    EXPECT_EQ(BitsOf(model.current), BitsOf(current));
    EXPECT_EQ(BitsOf(model.next), BitsOf(next));
    EXPECT_EQ(simulation.Elapsed(), elapsed[firstKept]);
    EXPECT_EQ(simulation.Count(), firstKept);
    // Forward to the end again, the elapsed time as summed on the way out.
    for (std::int64_t i = 0; i < kept; ++i) {
      ASSERT_TRUE(simulation.StepForward()) << i;
    }
    EXPECT_EQ(BitsOf(model.current), BitsOf(orbit[steps - 1].state));
    EXPECT_EQ(simulation.Elapsed(), elapsed.back());
  }
}

TEST(SimulationHistory, DefaultCapacityReachesAMillionBouncesAtFiftySixBytesEach) {
  BilliardModel model;
  const Simulation simulation(model);
  EXPECT_GE(simulation.Capacity(), std::size_t{1} << 20);
  EXPECT_GE(simulation.Capacity(), 1000000u);
  EXPECT_EQ(Simulation::kBytesPerBounce, 56u);
}

TEST(SimulationHistory, ACapacityOfZeroKeepsOneBounce) {
  BilliardModel model = ModelInside(0, 0.0);
  Simulation simulation(model, 0);
  EXPECT_EQ(simulation.Capacity(), 1u);
  simulation.Step();
  simulation.Step();
  EXPECT_TRUE(simulation.StepBack());
  EXPECT_FALSE(simulation.StepBack());
}

TEST(SimulationElapsed, IsTheSumOfTheFlightsAndTheDistanceOverTheSpeed) {
  BilliardModel model = ModelInside(1, 0.0);
  Simulation simulation(model);
  const double speed = std::hypot(model.current.vx, model.current.vy);
  double sum = 0.0;
  double distance = 0.0;
  for (int i = 0; i < 500; ++i) {
    const BounceRecord r = simulation.Step();
    sum += r.bounce.time;
    distance += std::hypot(r.bounce.state.x - r.before.x, r.bounce.state.y - r.before.y);
  }
  EXPECT_EQ(simulation.Elapsed(), sum);
  // Specular reflection keeps the speed, so the time is the length of the path over it.
  EXPECT_NEAR(simulation.Elapsed(), distance / speed, 1e-9 * sum);
}

TEST(SimulationElapsed, StaysAtTheLargestDoubleRatherThanOverflow) {
  BilliardModel model;
  model.SelectTable(4);  // Triangle: segments only, whose search a subnormal speed passes
  // Flights of about 6e307 each, whose sum overflows at the fourth.
  model.current = {0.0, -0.5, 1.5e-308, 0.0};
  Simulation simulation(model);
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    sum += simulation.Step().bounce.time;
  }
  EXPECT_EQ(simulation.Elapsed(), sum);
  const BounceRecord fourth = simulation.Step();
  ASSERT_TRUE(std::isinf(sum + fourth.bounce.time));
  EXPECT_EQ(simulation.Elapsed(), std::numeric_limits<double>::max());
  EXPECT_TRUE(simulation.StepBack());
  EXPECT_EQ(simulation.Elapsed(), sum);
}

// Steps the model a few bounces, so that current and initial differ in every component.
void MoveAway(Simulation& simulation, BilliardModel& model) {
  for (int i = 0; i < 3; ++i) {
    simulation.Step();
  }
  ASSERT_NE(model.current.x, model.initial.x);
  ASSERT_NE(model.current.vy, model.initial.vy);
}

TEST(SimulationStateByHand, InitialFollowsWhileStoppedAndStaysWhileRunning) {
  using Component = double ParticleState::*;
  const Component components[] = {&ParticleState::x, &ParticleState::y, &ParticleState::vx,
                                  &ParticleState::vy};
  for (const bool running : {false, true}) {
    for (int k = 0; k < 4; ++k) {
      const Component c = components[k];
      SCOPED_TRACE(testing::Message()
                   << (running ? "running, component " : "stopped, component ") << k);
      BilliardModel model = ModelInside(0, 0.0);
      Simulation simulation(model);
      MoveAway(simulation, model);
      const ParticleState current = model.current;
      const ParticleState initial = model.initial;
      const ParticleState next = model.next;

      simulation.SetStateComponent(c, 0.125, running);

      ParticleState expectedCurrent = current;
      expectedCurrent.*c = 0.125;
      EXPECT_EQ(model.current, expectedCurrent);
      // Only the component set follows, and only while stopped.
      ParticleState expectedInitial = initial;
      if (!running) {
        expectedInitial.*c = 0.125;
      }
      EXPECT_EQ(model.initial, expectedInitial);
      EXPECT_EQ(model.next, next);
      // A new orbit begins there.
      EXPECT_EQ(simulation.Count(), 0);
      EXPECT_EQ(simulation.Elapsed(), 0.0);
      EXPECT_FALSE(simulation.StepBack());
      EXPECT_EQ(model.current, expectedCurrent);
      EXPECT_EQ(simulation.Step().before, expectedCurrent);
    }
  }
}

TEST(SimulationReset, ReturnsToInitialAndBeginsANewOrbit) {
  BilliardModel model = ModelInside(3, 0.0);
  Simulation simulation(model);
  MoveAway(simulation, model);
  simulation.SetStateComponent(&ParticleState::vx, -0.2, true);  // initial stays
  MoveAway(simulation, model);
  const ParticleState initial = model.initial;
  const ParticleState next = model.next;

  simulation.Reset();

  EXPECT_EQ(model.current, initial);
  EXPECT_EQ(model.initial, initial);
  EXPECT_EQ(model.next, next);
  EXPECT_EQ(simulation.Count(), 0);
  EXPECT_EQ(simulation.Elapsed(), 0.0);
  EXPECT_EQ(simulation.HistorySize(), 0u);
  EXPECT_FALSE(simulation.StepBack());
  EXPECT_FALSE(simulation.StepForward());
  const BounceRecord first = simulation.Step();
  EXPECT_EQ(first.index, 0);
  EXPECT_EQ(BitsOf(first.before), BitsOf(initial));
  EXPECT_EQ(BitsOf(first.bounce.state),
            BitsOf(NextBounce(model.walls, model.wallCount, model.radius, initial).state));
}

TEST(SimulationChanges, TableAndRadiusBeginANewOrbitAndTheNextStepUsesThem) {
  BilliardModel model = ModelInside(0, 0.0);
  Simulation simulation(model);
  MoveAway(simulation, model);
  const ParticleState here = model.current;

  simulation.SetRadius(0.05);
  EXPECT_EQ(model.radius, 0.05);
  EXPECT_EQ(simulation.HistorySize(), 0u);
  EXPECT_FALSE(simulation.StepBack());
  simulation.SelectTable(99);  // clamped to the last entry
  EXPECT_EQ(model.walls, TableCatalogue[6].walls);
  EXPECT_EQ(model.current, here);
  const BounceRecord r = simulation.Step();
  EXPECT_EQ(r.index, 0);
  EXPECT_EQ(
      BitsOf(r.bounce.state),
      BitsOf(NextBounce(TableCatalogue[6].walls, TableCatalogue[6].wallCount, 0.05, here).state));
}

TEST(SimulationChanges, WritesAroundItAreNoticedAndBeginANewOrbit) {
  struct Change {
    const char* what;
    void (*apply)(BilliardModel&);
  };
  // Along y = 0.5 of Sinai, vy stays +0.0 at every bounce; -0.0 equals it but for its sign.
  const Change changes[] = {
      {"state", [](BilliardModel& m) { m.current.x = 0.3; }},
      {"the sign of a zero", [](BilliardModel& m) { m.current.vy = -0.0; }},
      {"radius", [](BilliardModel& m) { m.radius = 0.01; }},
      {"table", [](BilliardModel& m) { m.SelectTable(2); }},
  };
  for (const Change& change : changes) {
    for (const bool stepFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << change.what << (stepFirst ? ", then a step" : ""));
      BilliardModel model;
      model.current = {0.5, 0.5, 0.1, 0.0};
      Simulation simulation(model);
      for (int i = 0; i < 3; ++i) {
        simulation.Step();
      }
      ASSERT_EQ(BitsOf(model.current).vy, std::bit_cast<std::uint64_t>(0.0));
      change.apply(model);
      const ParticleState changed = model.current;
      EXPECT_FALSE(simulation.MatchesModel());
      if (stepFirst) {
        // The bounce leaves from the state written, as the first of a new orbit.
        const BounceRecord r = simulation.Step();
        EXPECT_EQ(r.index, 0);
        EXPECT_EQ(BitsOf(r.before), BitsOf(changed));
        EXPECT_TRUE(simulation.StepBack());
        EXPECT_EQ(BitsOf(model.current), BitsOf(changed));
      } else {
        // Nothing to step back through from a state the history never reached.
        EXPECT_FALSE(simulation.StepBack());
        EXPECT_FALSE(simulation.StepForward());
        EXPECT_EQ(BitsOf(model.current), BitsOf(changed));
        EXPECT_EQ(simulation.Count(), 0);
      }
      EXPECT_TRUE(simulation.MatchesModel());
      EXPECT_FALSE(simulation.StepBack());
    }
  }
}

TEST(SimulationFailures, AFailingSearchOrDrawingTakesNothing) {
  BilliardModel model = ModelInside(0, 0.0);
  Simulation simulation(model);
  MoveAway(simulation, model);
  const ParticleState current = model.current;
  const Bounce coming = NextBounce(model.walls, model.wallCount, model.radius, current);

  // The hook runs with the bounce found and model.next already written; its exception stops it.
  EXPECT_THROW(simulation.Step([&](const BounceRecord& r) {
    EXPECT_EQ(BitsOf(r.bounce.state), BitsOf(coming.state));
    EXPECT_EQ(BitsOf(model.next), BitsOf(coming.state));
    EXPECT_EQ(BitsOf(model.current), BitsOf(current));
    throw EOverflow();
  }),
               EOverflow);
  EXPECT_EQ(BitsOf(model.current), BitsOf(current));
  EXPECT_EQ(BitsOf(model.next), BitsOf(coming.state));
  EXPECT_EQ(simulation.Count(), 3);
  EXPECT_EQ(simulation.HistorySize(), 3u);
  EXPECT_TRUE(simulation.MatchesModel());

  // A zero velocity meets the obstacle's quadratic with 0/0.
  simulation.SetStateComponent(&ParticleState::vx, 0.0, true);
  simulation.SetStateComponent(&ParticleState::vy, 0.0, true);
  const ParticleState next = model.next;
  EXPECT_THROW(simulation.Step(), EInvalidOp);
  EXPECT_EQ(model.current, (ParticleState{current.x, current.y, 0.0, 0.0}));
  EXPECT_EQ(BitsOf(model.next), BitsOf(next));
  EXPECT_EQ(simulation.Count(), 0);
  EXPECT_EQ(simulation.HistorySize(), 0u);
}

// Each observer hears of each bounce that a step takes, after it is taken, with the record that
// the step returns, in the order they were added; not of a step that fails, nor of bounces taken
// again or undone, nor after it is removed.
TEST(SimulationObserver, HearsOfEveryBounceTakenAndOfNothingElse) {
  struct Recorder : BounceObserver {
    Recorder(const BilliardModel& m, const Simulation& s, std::vector<const Recorder*>& o)
        : model(m), simulation(s), order(o) {}
    void BounceTaken(const BounceRecord& record) override {
      EXPECT_EQ(BitsOf(model.current), BitsOf(record.bounce.state));
      EXPECT_EQ(simulation.Count(), record.index + 1);
      heard.push_back(record);
      order.push_back(this);
    }
    const BilliardModel& model;
    const Simulation& simulation;
    std::vector<const Recorder*>& order;
    std::vector<BounceRecord> heard;
  };
  BilliardModel model = ModelInside(1, 0.02);
  Simulation simulation(model);
  std::vector<const Recorder*> order;
  Recorder first(model, simulation, order);
  Recorder second(model, simulation, order);
  EXPECT_TRUE(simulation.Observers().empty());
  simulation.AddObserver(&first);
  simulation.AddObserver(&second);
  simulation.AddObserver(&first);  // already there
  EXPECT_TRUE(simulation.HasObserver(&first));
  EXPECT_TRUE(simulation.HasObserver(&second));
  EXPECT_EQ(simulation.Observers().size(), 2u);
  const std::vector<Bounce> orbit = SearchedOrbit(model, 6);
  std::vector<BounceRecord> returned;
  for (int i = 0; i < 5; ++i) {
    returned.push_back(simulation.Step());
  }
  for (const Recorder* recorder : {&first, &second}) {
    ASSERT_EQ(recorder->heard.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(recorder->heard[i].index, static_cast<std::int64_t>(i));
      EXPECT_EQ(BitsOf(recorder->heard[i].bounce.state), BitsOf(orbit[i].state));
      EXPECT_EQ(BitsOf(recorder->heard[i].before), BitsOf(returned[i].before));
    }
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i], i % 2 == 0 ? &first : &second);
  }
  ASSERT_TRUE(simulation.StepBack());
  ASSERT_TRUE(simulation.StepForward());
  EXPECT_THROW(simulation.Step([](const BounceRecord&) { throw EOverflow(); }), EOverflow);
  EXPECT_EQ(first.heard.size(), 5u);
  EXPECT_EQ(second.heard.size(), 5u);
  simulation.RemoveObserver(&first);
  simulation.RemoveObserver(&first);  // no longer there
  simulation.Step();
  EXPECT_EQ(first.heard.size(), 5u);
  ASSERT_EQ(second.heard.size(), 6u);
  EXPECT_EQ(BitsOf(second.heard[5].bounce.state), BitsOf(orbit[5].state));
  simulation.RemoveObserver(&second);
  EXPECT_TRUE(simulation.Observers().empty());
}

// A simulation takes a few observers and says so beyond them, keeping those it has.
TEST(SimulationObserver, TakesAtMostItsObservers) {
  struct Silent : BounceObserver {
    void BounceTaken(const BounceRecord&) override {}
  };
  BilliardModel model = ModelInside(1, 0.02);
  Simulation simulation(model);
  std::array<Silent, Simulation::kMaxObservers + 1> observers;
  for (std::size_t i = 0; i < Simulation::kMaxObservers; ++i) {
    simulation.AddObserver(&observers[i]);
  }
  EXPECT_THROW(simulation.AddObserver(&observers.back()), std::length_error);
  EXPECT_EQ(simulation.Observers().size(), Simulation::kMaxObservers);
  EXPECT_FALSE(simulation.HasObserver(&observers.back()));
  simulation.RemoveObserver(&observers[1]);
  simulation.AddObserver(&observers.back());
  EXPECT_EQ(simulation.Observers().back(), &observers.back());
  EXPECT_EQ(simulation.Observers()[1], &observers[2]);
}

}  // namespace
