// tarvel-orbit on tables with holes: an orbit ends at its first bounce on a hole, the rows with
// that bounce and the --stats lines with hole_bounce,hole_time; a table without holes has the
// output of old. Kac's lemma checks the summaries of an open chaotic table.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/dynamics/lyapunov.h"
#include "model/dynamics/simulation.h"
#include "model/tables/table_choice.h"
#include "runtime/round_trip_text.h"
#include "tools/orbit/orbit_csv.h"
#include "tools/orbit/orbit_run.h"
#include "tools/orbit/orbit_text.h"

#include "test_deadline.h"

namespace {

using orbit::RunConfig;

constexpr std::size_t kSquareHole = 12;  // wall 2, the middle of the right side, is the hole
constexpr std::size_t kSinaiHole = 13;   // wall 3, the middle of the top side, is the hole

// In the square with the hole, this orbit leaves at bounce 16 at time 25 (worked out by
// unfolding the square in tests/model/holes_test.cpp), and this one runs along y = 0.5 for ever.
constexpr ParticleState kAimedAtTheHole{0, 0.9, 1, -0.275};
constexpr ParticleState kAlongTheSides{0, 0.5, 1, 0};

struct Capture : orbit::OutputSink {
  std::string out;
  std::vector<std::string> faults;
  void Write(std::string_view text) override { out.append(text); }
  void Fault(std::string_view line) override { faults.emplace_back(line); }
};

// The run on a table of the choice, as the tool sets it up: holes end orbits when it has any.
RunConfig On(std::size_t table, std::uint64_t bounces, bool stats) {
  const Table& t = ChosenTable(table);
  RunConfig config;
  config.table = &t;
  config.walls = t.Walls().data();
  config.wallCount = static_cast<std::int32_t>(t.Walls().size());
  config.holes = t.HasHoles();
  config.bounces = bounces;
  config.stats = stats;
  return config;
}

std::string Output(const RunConfig& config, const std::vector<ParticleState>& states) {
  Capture capture;
  EXPECT_EQ(orbit::RunOrbits(config, states, capture), 0u);
  EXPECT_TRUE(capture.faults.empty());
  return capture.out;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(at + 1);
  }
}

std::vector<std::vector<std::string_view>> Cells(std::string_view csv) {
  EXPECT_EQ(csv.back(), '\n');
  csv.remove_suffix(1);
  std::vector<std::vector<std::string_view>> rows;
  for (std::string_view line : Split(csv, '\n')) {
    rows.push_back(Split(line, ','));
  }
  return rows;
}

double Real(std::string_view text) {
  double value = 0.0;
  EXPECT_EQ(numbers::ParseRoundTripReal(text, value), numbers::ParseStatus::kOk) << text;
  return value;
}

std::uint64_t Count(std::string_view text) {
  std::uint64_t value = 0;
  EXPECT_EQ(orbit::ParseCount(text, value), numbers::ParseStatus::kOk) << text;
  return value;
}

std::uint64_t Bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// The simulation's exit of an orbit, the window's account of it.
HoleExit SimulatedExit(const Table& table, const ParticleState& start) {
  BilliardModel model;
  model.SelectTable(table);
  model.current = start;
  Simulation simulation(model);
  while (!simulation.Exit()) {
    simulation.Step();
  }
  return *simulation.Exit();
}

TEST(OrbitHoles, TheRowsEndWithTheBounceOnTheHole) {
  const std::string out = Output(On(kSquareHole, 100, false), {kAimedAtTheHole, kAlongTheSides});
  const std::vector<std::vector<std::string_view>> rows = Cells(out);
  const HoleExit exit = SimulatedExit(ChosenTable(kSquareHole), kAimedAtTheHole);
  ASSERT_EQ(exit.bounces, 16);
  // The header as ever, 16 rows of orbit 0 ending on wall 2, then all 100 of orbit 1.
  ASSERT_EQ(rows.size(), 1u + 16u + 100u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string_view>{"orbit", "bounce", "wall", "t", "x", "y", "vx", "vy"}));
  double elapsed = 0.0;
  for (std::size_t r = 1; r <= 16; ++r) {
    ASSERT_EQ(rows[r].size(), 8u);
    EXPECT_EQ(rows[r][0], "0");
    EXPECT_EQ(Count(rows[r][1]), r);
    EXPECT_EQ(rows[r][2] == "2", r == 16) << r;
    elapsed = AddFlight(elapsed, Real(rows[r][3]));
  }
  EXPECT_EQ(Bits(elapsed), Bits(exit.time));
  EXPECT_NEAR(elapsed, 25.0, 1e-12);
  EXPECT_EQ(Real(rows[16][4]), 1.0);
  EXPECT_NEAR(Real(rows[16][5]), -0.025, 1e-12);
  EXPECT_EQ(rows[17][0], "1");
  EXPECT_EQ(rows.back()[1], "100");
}

// The row of the bounce on the hole has the state as the particle left: where the search met
// the wall, with the velocity of the row before (the one it came with), every digit; the search
// alone would have turned it back. The window's simulation leaves with the very same state.
TEST(OrbitHoles, TheRowOfTheBounceOnTheHoleKeepsTheVelocityItCameWith) {
  struct Case {
    const char* name;
    std::size_t table;
    ParticleState start;
    const char* wall;
    std::size_t bounces;
  };
  const Case cases[] = {
      {"square", kSquareHole, kAimedAtTheHole, "2", 16},
      {"Sinai", kSinaiHole, {0.5, 0.5, 0.1, 0.05}, "3", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Output(On(c.table, 100, false), {c.start});
    const std::vector<std::vector<std::string_view>> rows = Cells(out);
    ASSERT_EQ(rows.size(), 1 + c.bounces);
    const std::vector<std::string_view>& hole = rows[c.bounces];
    const std::vector<std::string_view>& before = rows[c.bounces - 1];
    EXPECT_EQ(hole[2], c.wall);
    EXPECT_EQ(hole[6], before[6]);
    EXPECT_EQ(hole[7], before[7]);
    const ParticleState came{Real(before[4]), Real(before[5]), Real(before[6]), Real(before[7])};
    const Bounce found = NextBounce(ChosenTable(c.table), 0.0, came);
    EXPECT_EQ(Bits(Real(hole[4])), Bits(found.state.x));
    EXPECT_EQ(Bits(Real(hole[5])), Bits(found.state.y));
    EXPECT_FALSE(Bits(Real(hole[6])) == Bits(found.state.vx) &&
                 Bits(Real(hole[7])) == Bits(found.state.vy))
        << "the search turns the particle back";

    BilliardModel model;
    model.SelectTable(ChosenTable(c.table));
    model.current = c.start;
    Simulation simulation(model);
    while (!simulation.Exit()) {
      simulation.Step();
    }
    EXPECT_EQ(Bits(Real(hole[6])), Bits(model.current.vx));
    EXPECT_EQ(Bits(Real(hole[7])), Bits(model.current.vy));
    EXPECT_EQ(Bits(Real(hole[4])), Bits(model.current.x));
    EXPECT_EQ(Bits(Real(hole[5])), Bits(model.current.y));
  }
}

TEST(OrbitHoles, TheSummariesOfATableWithAHoleSayWhereTheOrbitLeft) {
  const std::string out = Output(On(kSquareHole, 100, true), {kAimedAtTheHole, kAlongTheSides});
  const std::vector<std::vector<std::string_view>> lines = Cells(out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            (std::vector<std::string_view>{"orbit", "bounces", "mean_free_path", "mean_abs_sin",
                                           "escaped", "hole_bounce", "hole_time"}));
  const HoleExit exit = SimulatedExit(ChosenTable(kSquareHole), kAimedAtTheHole);
  ASSERT_EQ(lines[1].size(), 7u);
  EXPECT_EQ(lines[1][0], "0");
  EXPECT_EQ(lines[1][1], "16");  // the bounces up to the hole, that one included
  EXPECT_EQ(lines[1][4], "0");   // every one reached a wall
  EXPECT_EQ(lines[1][5], "16");
  EXPECT_EQ(Bits(Real(lines[1][6])), Bits(exit.time));
  // The path of 25 units of time at the speed |(1, -0.275)|, over 16 bounces.
  EXPECT_NEAR(Real(lines[1][2]), 25.0 * std::hypot(1.0, 0.275) / 16.0, 1e-12);
  // An orbit that does not leave has both fields empty: a chord of 1, then 99 of 2.
  EXPECT_EQ(lines[2], (std::vector<std::string_view>{"1", "100", "1.99", "0", "0", "", ""}));
}

// The exponent's columns come after the holes', and the exponent covers the bounces up to the
// hole: those of the orbit's line.
TEST(OrbitHoles, TheExponentsColumnsFollowTheHoles) {
  RunConfig config = On(kSquareHole, 100, true);
  config.lyapunov = true;
  EXPECT_EQ(orbit::CsvHeader(config),
            "orbit,bounces,mean_free_path,mean_abs_sin,escaped,hole_bounce,hole_time,"
            "lyapunov_per_bounce,lyapunov_per_length\n");
  const std::string out = Output(config, {kAimedAtTheHole});
  const std::vector<std::vector<std::string_view>> lines = Cells(out);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[1].size(), 9u);
  EXPECT_EQ(lines[1][1], "16");
  EXPECT_EQ(lines[1][5], "16");
  LyapunovEstimator estimate(ChosenTable(kSquareHole).Walls().data(), 0.0);
  ParticleState state = kAimedAtTheHole;
  for (int b = 0; b < 16; ++b) {
    const Bounce bounce = NextBounce(ChosenTable(kSquareHole), 0.0, state);
    estimate.Add(state, bounce);
    state = bounce.state;
  }
  EXPECT_EQ(Bits(Real(lines[1][7])), Bits(*estimate.PerBounce()));
  EXPECT_EQ(Bits(Real(lines[1][8])), Bits(*estimate.PerLength()));
}

// The columns come with the holes: a table without holes, built-in or shipped, writes the
// summaries of old, and the holed table's bounces are those of its walls as a closed table.
TEST(OrbitHoles, ATableWithoutHolesOrARunWithoutThemHasTheOutputOfOld) {
  for (std::size_t t : {std::size_t{0}, std::size_t{11}}) {
    EXPECT_EQ(orbit::CsvHeader(On(t, 10, true)),
              "orbit,bounces,mean_free_path,mean_abs_sin,escaped\n");
    const std::string out = Output(On(t, 10, true), {{0.5, 0.5, 0.1, 0.05}});
    EXPECT_EQ(Cells(out).at(1).size(), 5u) << out;
  }
  const Table& holed = ChosenTable(kSquareHole);
  const Table closed = Table::Build("closed", {holed.Walls().begin(), holed.Walls().end()});
  for (bool stats : {false, true}) {
    RunConfig ignoring = On(kSquareHole, 100, stats);
    ignoring.holes = false;
    RunConfig reference = ignoring;
    reference.table = &closed;
    const std::string out = Output(ignoring, {kAimedAtTheHole});
    EXPECT_EQ(out, Output(reference, {kAimedAtTheHole}));
    EXPECT_EQ(Cells(out).size(), stats ? 2u : 101u);
    EXPECT_EQ(Cells(out)[0].size(), stats ? 5u : 8u);
  }
}

// Starts drawn on the hole of the open Sinai table, uniformly along it and with the sine of the
// angle to the normal uniform (the billiard map's invariant measure there).
std::vector<ParticleState> StartsOnTheHole(std::size_t count) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> along(-0.2, 0.2);
  std::uniform_real_distribution<double> sine(-1.0, 1.0);
  std::vector<ParticleState> states;
  for (std::size_t i = 0; i < count; ++i) {
    const double s = sine(random);
    states.push_back({along(random), 1.0, s, -std::sqrt(1.0 - s * s)});
  }
  return states;
}

// Kac's lemma for the ergodic Sinai billiard: started on the hole by the invariant measure, the
// mean number of bounces until the hole is met again is 1 / mu(hole) = perimeter / width, and
// the mean time at unit speed is pi area / width.
TEST(OrbitHoles, TheMeanReturnToTheHoleOfTheSinaiTableIsKacs) {
  test_deadline::Set(std::chrono::seconds(20), "every orbit to come back to the hole");
  constexpr std::size_t kOrbits = 20000;
  RunConfig config = On(kSinaiHole, 10'000'000, true);
  config.jobs = 4;
  const std::string out = Output(config, StartsOnTheHole(kOrbits));
  const std::vector<std::vector<std::string_view>> lines = Cells(out);
  ASSERT_EQ(lines.size(), kOrbits + 1);
  double bounces = 0.0;
  double time = 0.0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 7u);
    ASSERT_NE(lines[i][5], "") << "orbit " << i - 1 << " never came back";
    EXPECT_EQ(lines[i][5], lines[i][1]);
    bounces += static_cast<double>(Count(lines[i][5]));
    time += Real(lines[i][6]);
  }
  const double pi = std::numbers::pi;
  const double width = 0.4;
  const double perimeter = 8 + 2 * pi * 0.3;
  const double area = 4 - pi * 0.3 * 0.3;
  // About four standard errors of each mean.
  EXPECT_NEAR(bounces / kOrbits, perimeter / width, 0.75);
  EXPECT_NEAR(time / kOrbits, pi * area / width, 1.0);
}

TEST(OrbitHoles, TheOutputDoesNotDependOnTheJobsOrTheBlockSize) {
  test_deadline::Set(std::chrono::seconds(20), "the runs at every number of jobs and block size");
  std::vector<ParticleState> states = StartsOnTheHole(500);
  for (ParticleState& s : states) {
    s.y = 0.95;  // inside, so that some orbits leave at once and some only much later
  }
  for (bool stats : {false, true}) {
    RunConfig config = On(kSinaiHole, 60, stats);
    config.jobs = 1;
    const std::string reference = Output(config, states);
    for (unsigned jobs : {3u, 8u}) {
      for (std::size_t rows : {std::size_t{1}, std::size_t{7}, std::size_t{1024}}) {
        config.jobs = jobs;
        config.blockRows = rows;
        EXPECT_EQ(Output(config, states), reference) << jobs << " jobs, " << rows << " rows";
      }
    }
  }
}

}  // namespace
