// Holes: walls that end an orbit. A table keeps one flag a wall; the search treats a hole as the
// wall it is; the simulation's orbit ends at the first bounce on one.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/dynamics/simulation.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"
#include "model/tables/table_choice.h"

namespace {

// The square of side 2 about the origin whose right side is cut at y = -0.2 and 0.2 (wall 2 the
// middle piece, the hole of the shipped square-hole table when it is one).
std::vector<Wall> CutSquare() {
  auto segment = [](double x0, double y0, double x1, double y1) {
    return Wall{Segment, +1, {x0, y0, x1, y1}, 0, 0};
  };
  return {segment(-1, -1, 1, -1), segment(1, -1, 1, -0.2), segment(1, -0.2, 1, 0.2),
          segment(1, 0.2, 1, 1),  segment(1, 1, -1, 1),    segment(-1, 1, -1, -1)};
}

const std::vector<bool> kMiddleOpen = {false, false, true, false, false, false};

std::uint64_t Bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

TEST(TableHoles, AreKeptWallByWallAndCopiedWithTheTable) {
  const Table open = Table::Build("open", CutSquare(), kMiddleOpen);
  EXPECT_TRUE(open.HasHoles());
  for (std::int32_t w = 0; w < 6; ++w) {
    EXPECT_EQ(open.IsHole(w), w == 2) << w;
  }
  // No wall reached, or an index of no wall, is no hole.
  EXPECT_FALSE(open.IsHole(-1));
  EXPECT_FALSE(open.IsHole(6));
  const Table copy = open;
  EXPECT_TRUE(copy.IsHole(2));
  EXPECT_TRUE(copy.HasHoles());

  const Table closed = Table::Build("closed", CutSquare());
  const Table allFalse = Table::Build("closed", CutSquare(), std::vector<bool>(6, false));
  for (const Table* t : {&closed, &allFalse}) {
    EXPECT_FALSE(t->HasHoles());
    for (std::int32_t w = -1; w <= 6; ++w) {
      EXPECT_FALSE(t->IsHole(w));
    }
  }
  for (int t = 0; t < kTableCount; ++t) {
    EXPECT_FALSE(BuiltinTable(t).HasHoles()) << TableNames[t];
  }
}

TEST(TableHoles, AFlagCountOtherThanTheWallsIsAProblemOfTheTable) {
  try {
    Table::Build("bad", CutSquare(), {true, false});
    FAIL() << "accepted 2 flags for 6 walls";
  } catch (const TableError& error) {
    ASSERT_EQ(error.Problems().size(), 1u);
    EXPECT_EQ(error.Problems()[0], (TableProblem{-1, "2 hole flags for 6 walls"}));
  }
}

// The search treats a hole as the wall it is: the same bounces, bit for bit, with and without.
TEST(TableHoles, ChangeNothingOfTheSearch) {
  const Table open = Table::Build("open", CutSquare(), kMiddleOpen);
  const Table closed = Table::Build("closed", CutSquare());
  for (double radius : {0.0, 0.05}) {
    ParticleState s{0.1, 0.3, 0.7, -0.3};
    bool metTheHole = false;
    for (int i = 0; i < 500; ++i) {
      const Bounce a = NextBounce(open, radius, s);
      const Bounce b = NextBounce(closed, radius, s);
      ASSERT_EQ(a.wall, b.wall);
      ASSERT_EQ(Bits(a.time), Bits(b.time));
      ASSERT_EQ(Bits(a.state.x), Bits(b.state.x));
      ASSERT_EQ(Bits(a.state.vy), Bits(b.state.vy));
      metTheHole = metTheHole || a.wall == 2;
      s = a.state;
    }
    EXPECT_TRUE(metTheHole) << radius;
  }
}

// From (0, 0.9) with velocity (1, -0.275), the square unfolded: the path meets the lines x = odd
// at t = 1, 3, ..., and the right side's images at t = 1 + 4k, where the folded height is 0.625,
// -0.475, -0.425, 0.675, 0.225 (just above the hole), -0.875, then -0.025 at t = 25: the hole.
// On the way it meets y = -1, -3, -5 (the bottom and top sides): 13 + 3 = 16 bounces.
constexpr ParticleState kAimedAtTheHole{0, 0.9, 1, -0.275};
constexpr std::int64_t kBouncesToTheHole = 16;
constexpr double kTimeToTheHole = 25;

struct HoledModel {
  Table table = Table::Build("open", CutSquare(), kMiddleOpen);
  BilliardModel model;

  HoledModel() {
    model.SelectTable(table);
    model.initial = model.current = kAimedAtTheHole;
  }
};

// A HoledModel's simulation, stepped as far as the bounce on the hole.
struct LeftThroughTheHole : HoledModel {
  Simulation simulation{model};

  LeftThroughTheHole() {
    for (std::int64_t k = 0; k < kBouncesToTheHole; ++k) {
      simulation.Step();
    }
  }
};

TEST(SimulationExit, AnOrbitAimedAtTheHoleLeavesAtItsBounceAndTime) {
  HoledModel m;
  Simulation simulation(m.model);
  for (std::int64_t k = 1; k < kBouncesToTheHole; ++k) {
    const BounceRecord r = simulation.Step();
    ASSERT_NE(r.bounce.wall, 2) << k;
    ASSERT_FALSE(simulation.Exit()) << k;
  }
  const BounceRecord last = simulation.Step();
  EXPECT_EQ(last.bounce.wall, 2);
  ASSERT_TRUE(simulation.Exit());
  const HoleExit exit = *simulation.Exit();
  EXPECT_EQ(exit.wall, 2);
  EXPECT_EQ(exit.bounces, kBouncesToTheHole);
  EXPECT_EQ(exit.bounces, simulation.Count());
  EXPECT_EQ(Bits(exit.time), Bits(simulation.Elapsed()));
  EXPECT_NEAR(exit.time, kTimeToTheHole, 1e-12);
  // Where the unfolded path says: on the right side, within the hole.
  EXPECT_DOUBLE_EQ(m.model.current.x, 1.0);
  EXPECT_NEAR(m.model.current.y, -0.025, 1e-12);
}

TEST(SimulationExit, EndsTheOrbitUntilItBeginsAnew) {
  LeftThroughTheHole m;
  Simulation& simulation = m.simulation;
  ASSERT_TRUE(simulation.Exit());
  const ParticleState there = m.model.current;
  const ParticleState next = m.model.next;
  // No bounce after the hole, and nothing changes.
  EXPECT_THROW(simulation.Step(), std::logic_error);
  EXPECT_EQ(m.model.current, there);
  EXPECT_EQ(m.model.next, next);
  EXPECT_EQ(simulation.Count(), kBouncesToTheHole);
  EXPECT_TRUE(simulation.Exit());

  // Back into the table and out again.
  ASSERT_TRUE(simulation.StepBack());
  EXPECT_FALSE(simulation.Exit());
  ASSERT_TRUE(simulation.StepForward());
  EXPECT_EQ(simulation.Exit()->bounces, kBouncesToTheHole);

  // A state set by hand begins a new orbit there, in the table: turned back from the hole, the
  // particle goes on to the left side.
  simulation.SetStateComponent(&ParticleState::x, 0.5, false);
  EXPECT_FALSE(simulation.Exit());
  simulation.SetStateComponent(&ParticleState::vx, -1.0, true);
  EXPECT_EQ(simulation.Step().bounce.wall, 5);
  EXPECT_FALSE(simulation.Exit());

  // Reset returns to the start, and the orbit leaves again at the same bounce and time.
  simulation.Reset();
  EXPECT_FALSE(simulation.Exit());
  double elapsed = 0.0;
  for (std::int64_t k = 0; k < kBouncesToTheHole; ++k) {
    elapsed = AddFlight(elapsed, simulation.Step().bounce.time);
  }
  ASSERT_TRUE(simulation.Exit());
  EXPECT_EQ(Bits(simulation.Exit()->time), Bits(elapsed));
}

TEST(SimulationExit, UndoOfAStateSetByHandAfterTheExitLeavesTheParticleOutAgain) {
  LeftThroughTheHole m;
  Simulation& simulation = m.simulation;
  ASSERT_TRUE(simulation.Exit());
  const ParticleState out = m.model.current;
  const double outTime = simulation.Elapsed();
  // Set by hand after the exit: a step of the history that brings the particle back in.
  simulation.SetStateByHand({0.5, 0.5, 0.1, 0.05}, {0.5, 0.5, 0.1, 0.05}, false);
  EXPECT_FALSE(simulation.Exit());
  EXPECT_NO_THROW(simulation.Step());
  EXPECT_FALSE(simulation.Exit());

  // Undone, the bounce and then the state set: out through the hole where it left.
  ASSERT_TRUE(simulation.StepBack());
  EXPECT_FALSE(simulation.Exit());
  ASSERT_TRUE(simulation.StepBack());
  ASSERT_TRUE(simulation.Exit());
  EXPECT_EQ(simulation.Exit()->wall, 2);
  EXPECT_EQ(simulation.Exit()->bounces, kBouncesToTheHole);
  EXPECT_EQ(Bits(simulation.Exit()->time), Bits(outTime));
  EXPECT_EQ(m.model.current, out);
  EXPECT_THROW(simulation.Step(), std::logic_error);
  // Back into the table through the bounce on the hole, and forward to the state set again.
  ASSERT_TRUE(simulation.StepBack());
  EXPECT_FALSE(simulation.Exit());
  ASSERT_TRUE(simulation.StepForward());
  EXPECT_TRUE(simulation.Exit());
  ASSERT_TRUE(simulation.StepForward());
  EXPECT_FALSE(simulation.Exit());
  EXPECT_EQ(m.model.current, (ParticleState{0.5, 0.5, 0.1, 0.05}));
}

bool SameBits(const ParticleState& a, const ParticleState& b) {
  return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.vx) == Bits(b.vx) &&
         Bits(a.vy) == Bits(b.vy);
}

// Keeps the states of the bounces it is told of.
struct StatesTold final : BounceObserver {
  std::vector<ParticleState> states;
  void BounceTaken(const BounceRecord& record) override { states.push_back(record.bounce.state); }
};

// Through a hole nothing turns the particle back: the state after the bounce on the hole is
// where the search met the wall, with the velocity the particle came with, wherever the
// simulation gives it (the model, the record, the observers, the history, the search again, Undo
// and Redo); the search alone would have reflected it.
TEST(SimulationExit, TheParticleLeavesWithTheVelocityItCameWith) {
  const Table cut = Table::Build("open", CutSquare(), kMiddleOpen);
  struct Case {
    const char* name;
    const Table& table;
    double radius;
    ParticleState start;
    std::int32_t hole;
  };
  const Case cases[] = {
      {"square, point", cut, 0.0, kAimedAtTheHole, 2},
      {"square, disc", cut, 0.05, {0.1, 0.3, 0.7, -0.3}, 2},
      {"Sinai, point", ChosenTable(13), 0.0, {0.5, 0.5, 0.1, 0.05}, 3},
      {"Sinai, disc", ChosenTable(13), 0.02, {0.5, -0.6, -0.3, 0.7}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BilliardModel model;
    model.SelectTable(c.table);
    model.radius = c.radius;
    model.initial = model.current = c.start;
    Simulation simulation(model);
    StatesTold told;
    simulation.AddObserver(&told);
    BounceRecord last{};
    for (int k = 0; k < 100000 && !simulation.Exit(); ++k) {
      last = simulation.Step();
    }
    ASSERT_TRUE(simulation.Exit());
    ASSERT_EQ(last.bounce.wall, c.hole);
    const ParticleState out = last.bounce.state;
    const Bounce found = NextBounce(c.table, c.radius, last.before);
    EXPECT_EQ(Bits(out.x), Bits(found.state.x));
    EXPECT_EQ(Bits(out.y), Bits(found.state.y));
    EXPECT_EQ(Bits(out.vx), Bits(last.before.vx));
    EXPECT_EQ(Bits(out.vy), Bits(last.before.vy));
    EXPECT_FALSE(SameBits(found.state, out)) << "the search turns the particle back";
    EXPECT_EQ(Bits(last.bounce.time), Bits(found.time));
    EXPECT_EQ(last.bounce.normalX, found.normalX);
    EXPECT_EQ(last.bounce.normalY, found.normalY);
    EXPECT_TRUE(SameBits(model.current, out));
    EXPECT_TRUE(SameBits(model.next, out));
    ASSERT_FALSE(told.states.empty());
    EXPECT_TRUE(SameBits(told.states.back(), out));
    const std::size_t k = simulation.HistorySize() - 1;
    EXPECT_TRUE(SameBits(simulation.HistoryAt(k).after, out));
    EXPECT_TRUE(SameBits(simulation.RecordAt(k).bounce.state, out));
    EXPECT_TRUE(SameBits(simulation.BounceFrom(last.before).state, out));
    // Undo goes back into the table to the state it came with; Redo leaves as before.
    ASSERT_TRUE(simulation.StepBack());
    EXPECT_TRUE(SameBits(model.current, last.before));
    EXPECT_FALSE(simulation.Exit());
    ASSERT_TRUE(simulation.StepForward());
    EXPECT_TRUE(SameBits(model.current, out));
    EXPECT_TRUE(SameBits(model.next, out));
    ASSERT_TRUE(simulation.Exit());
    EXPECT_EQ(simulation.Exit()->wall, c.hole);
    // Repeated, the observers are told of the same state.
    ASSERT_TRUE(simulation.StepBack());
    ASSERT_TRUE(simulation.RepeatBounce());
    EXPECT_TRUE(SameBits(told.states.back(), out));
    EXPECT_TRUE(simulation.Exit());
  }
}

TEST(SimulationExit, AWrittenModelOrAnotherTableIsAnOrbitOfItsOwn) {
  LeftThroughTheHole m;
  Simulation& simulation = m.simulation;
  ASSERT_TRUE(simulation.Exit());
  // A state written around the simulation is where a new orbit begins, in the table.
  m.model.current.y = -0.5;
  EXPECT_FALSE(simulation.Exit());
  const BounceRecord from = simulation.Step();
  EXPECT_EQ(from.index, 0);
  EXPECT_EQ(from.before.y, -0.5);
  EXPECT_FALSE(simulation.Exit());
  // The same walls without the hole: the orbit goes on through wall 2.
  const Table closed = Table::Build("closed", CutSquare());
  simulation.SelectTable(closed);
  EXPECT_FALSE(simulation.Exit());
  m.model.current = kAimedAtTheHole;
  for (std::int64_t k = 1; k <= 3 * kBouncesToTheHole; ++k) {
    simulation.Step();
    ASSERT_FALSE(simulation.Exit()) << k;
  }
}

TEST(SimulationExit, ABuiltinTableNeverEnds) {
  BilliardModel model;
  model.SelectTable(3);
  model.current = {0.0, -0.6, 0.0871, 0.0491};
  Simulation simulation(model);
  for (int k = 0; k < 2000; ++k) {
    simulation.Step();
    ASSERT_FALSE(simulation.Exit());
  }
}

TEST(BilliardModelTable, AnyTableIsTakenWithItsWalls) {
  const Table& mushroom = ChosenTable(11);
  BilliardModel model;
  model.radius = 0.01;
  model.current = {0.1, 0.2, 0.3, 0.4};
  model.SelectTable(mushroom);
  EXPECT_EQ(model.table, &mushroom);
  EXPECT_EQ(model.walls, mushroom.Walls().data());
  EXPECT_EQ(model.wallCount, static_cast<std::int32_t>(mushroom.Walls().size()));
  EXPECT_EQ(model.radius, 0.01);
  EXPECT_EQ(model.current, (ParticleState{0.1, 0.2, 0.3, 0.4}));
  // The index form still clamps into the catalogue.
  model.SelectTable(9);
  EXPECT_EQ(model.walls, TableCatalogue[6].walls);
  EXPECT_EQ(model.table, &BuiltinTable(6));
}

}  // namespace
