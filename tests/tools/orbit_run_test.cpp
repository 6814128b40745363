#include "tools/orbit/orbit_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/dynamics/lyapunov.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"
#include "runtime/round_trip_text.h"
#include "tools/orbit/orbit_csv.h"
#include "tools/orbit/orbit_kernels.h"
#include "tools/orbit/orbit_text.h"

#include "test_deadline.h"

namespace {

using orbit::RunConfig;

// ---- Stand-in searches: each reaches a path of the runner with results known in closed form.

// Always wall 0 after a flight of 2, normal (0, 3): vy is reflected.
Bounce Reflector(const Wall*, std::int32_t, double, const ParticleState& s) {
  return {{s.x + 2 * s.vx, s.y + 2 * s.vy, s.vx, -s.vy}, 2.0, 0, 0.0, 3.0};
}

// No wall ever: the particle moves on by one unit of time.
Bounce Drifter(const Wall*, std::int32_t, double, const ParticleState& s) {
  return {{s.x + s.vx, s.y + s.vy, s.vx, s.vy}, 1.0, -1, 0.0, 0.0};
}

// Alternates: moving up it hits wall 1 (flight 2, normal (0, -1)); moving down it reaches no wall
// (flight 1) and turns up again.
Bounce Alternator(const Wall*, std::int32_t, double, const ParticleState& s) {
  if (s.vy > 0) {
    return {{s.x + 2 * s.vx, s.y + 2 * s.vy, s.vx, -s.vy}, 2.0, 1, 0.0, -1.0};
  }
  return {{s.x + s.vx, s.y + s.vy, s.vx, -s.vy}, 1.0, -1, 0.0, 0.0};
}

// Moves x by vx with no wall and fails once x has reached vy; y picks the error (0 invalid
// operation, 1 division by zero, otherwise overflow). So with vx = 1 and x starting at 0, the
// search of bounce ceil(vy) + 1 fails.
Bounce Faulter(const Wall*, std::int32_t, double, const ParticleState& s) {
  if (s.x >= s.vy) {
    if (s.y == 0) {
      throw EInvalidOp();
    }
    if (s.y == 1) {
      throw EZeroDivide();
    }
    throw EOverflow();
  }
  return {{s.x + s.vx, s.y, s.vx, s.vy}, 1.0, -1, 0.0, 0.0};
}

// Moves x by 1 with no wall, with a flight of 1e308 once x has reached vx (so that the chord,
// at a speed above 2, overflows), and fails with a division by zero once x has reached vy.
Bounce LongFlighter(const Wall*, std::int32_t, double, const ParticleState& s) {
  if (s.x >= s.vy) {
    throw EZeroDivide();
  }
  return {{s.x + 1, s.y, s.vx, s.vy}, s.x >= s.vx ? 1e308 : 1.0, -1, 0.0, 0.0};
}

// Moves by its velocity with a flight of 1 and hits the Sinai obstacle (wall 4) at every bounce,
// with the normal along the velocity while x < y and across it from then on: a tangential
// contact, where the tangent dynamics have no derivative.
Bounce Grazer(const Wall*, std::int32_t, double, const ParticleState& s) {
  const bool across = s.x >= s.y;
  return {{s.x + s.vx, s.y, s.vx, s.vy}, 1.0, 4, across ? -s.vy : s.vx, across ? s.vx : s.vy};
}

std::uint64_t FaultBounce(double threshold) {
  return static_cast<std::uint64_t>(std::ceil(threshold)) + 1;
}

// Moves x by 1 with no wall, with a flight of 1 or, once x has reached y, of 1e308, whose chords
// at a speed below 1.3 are finite and two of them too large a sum; fails with a division by zero
// once x times vx has reached 1.
Bounce SumOverflower(const Wall*, std::int32_t, double, const ParticleState& s) {
  if (s.x * s.vx >= 1) {
    throw EZeroDivide();
  }
  return {{s.x + 1, s.y, s.vx, s.vy}, s.x >= s.y ? 1e308 : 1.0, -1, 0.0, 0.0};
}

// ---- Output capture.

struct Capture : orbit::OutputSink {
  std::string out;
  std::vector<std::pair<std::size_t, std::string>> faults;  // offset into out, line

  void Write(std::string_view text) override { out.append(text); }
  void Fault(std::string_view line) override { faults.emplace_back(out.size(), line); }
};

struct Result {
  std::string out;
  std::vector<std::pair<std::size_t, std::string>> faults;
  std::uint64_t failed = 0;
};

Result RunAll(const RunConfig& config, const std::vector<ParticleState>& states) {
  Capture capture;
  Result result;
  result.failed = orbit::RunOrbits(config, states, capture);
  result.out = std::move(capture.out);
  result.faults = std::move(capture.faults);
  return result;
}

RunConfig Table(int index, double radius, std::uint64_t bounces, bool stats) {
  RunConfig config;
  config.table = &BuiltinTable(index);  // the tool's search; the rows are checked against walls
  config.walls = TableCatalogue[index].walls;
  config.wallCount = TableCatalogue[index].wallCount;
  config.radius = radius;
  config.bounces = bounces;
  config.stats = stats;
  return config;
}

RunConfig With(orbit::SearchFunction search, std::uint64_t bounces, bool stats) {
  RunConfig config = Table(0, 0.0, bounces, stats);
  config.table = nullptr;
  config.search = search;
  return config;
}

RunConfig WithExponent(RunConfig config) {
  config.lyapunov = true;
  return config;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// The lines of CSV text, which must end with a line end.
std::vector<std::string_view> Lines(std::string_view text) {
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  if (!text.empty()) {
    text.remove_suffix(1);
  }
  return Split(text, '\n');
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

struct Row {
  std::uint64_t orbit;
  std::uint64_t bounce;
  std::int64_t wall;
  double t;
  ParticleState state;
};

Row ParseRow(std::string_view line) {
  const std::vector<std::string_view> f = Split(line, ',');
  EXPECT_EQ(f.size(), 8u) << line;
  if (f.size() != 8) {
    return {};
  }
  const std::int64_t wall = f[2] == "-1" ? -1 : static_cast<std::int64_t>(Count(f[2]));
  return {Count(f[0]), Count(f[1]), wall, Real(f[3]),
          ParticleState{Real(f[4]), Real(f[5]), Real(f[6]), Real(f[7])}};
}

// Checks the per-bounce output against the search run here, bounce by bounce; every printed
// real must read back to the very double computed.
void ExpectRowsReproduceTheSearch(const RunConfig& config, const std::vector<ParticleState>& states,
                                  std::string_view out) {
  const std::vector<std::string_view> lines = Lines(out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::string(lines[0]) + "\n", orbit::CsvHeader(RunConfig{}));
  std::size_t next = 1;
  for (std::size_t o = 0; o < states.size(); ++o) {
    ParticleState state = states[o];
    for (std::uint64_t b = 1; b <= config.bounces; ++b, ++next) {
      ASSERT_LT(next, lines.size());
      const Bounce expected = config.search(config.walls, config.wallCount, config.radius, state);
      const Row row = ParseRow(lines[next]);
      ASSERT_EQ(row.orbit, o);
      ASSERT_EQ(row.bounce, b);
      ASSERT_EQ(row.wall, expected.wall);
      ASSERT_EQ(row.t, expected.time);
      ASSERT_EQ(row.state, expected.state);
      state = expected.state;
    }
  }
  EXPECT_EQ(next, lines.size());
}

struct StatsLine {
  std::uint64_t orbit;
  std::uint64_t bounces;
  double meanFreePath;
  double meanAbsSin;
  int escaped;
};

std::vector<StatsLine> ParseStats(std::string_view out) {
  const std::vector<std::string_view> lines = Lines(out);
  std::vector<StatsLine> result;
  EXPECT_EQ(std::string(lines.at(0)) + "\n", orbit::CsvHeader(RunConfig{.stats = true}));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> f = Split(lines[i], ',');
    EXPECT_EQ(f.size(), 5u) << lines[i];
    if (f.size() != 5) {
      continue;
    }
    EXPECT_TRUE(f[4] == "0" || f[4] == "1") << lines[i];
    result.push_back({Count(f[0]), Count(f[1]), Real(f[2]), Real(f[3]), f[4] == "1" ? 1 : 0});
  }
  return result;
}

std::vector<ParticleState> RandomSinaiStates(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> position(-0.95, 0.95);
  std::uniform_real_distribution<double> velocity(-1.0, 1.0);
  std::vector<ParticleState> states;
  while (states.size() < count) {
    const ParticleState s{position(random), position(random), velocity(random), velocity(random)};
    if (std::hypot(s.x, s.y) > 0.3) {  // outside the central obstacle
      states.push_back(s);
    }
  }
  return states;
}

// ---- Tests.

TEST(OrbitRun, RowsReproduceTheSearchForEveryTable) {
  const std::vector<ParticleState> states = {
      {0.5, 0.5, 0.1, 0.05}, {0.1, -0.2, -0.3, 0.7}, {0.05, 0.1, 1e-05, -5.5e-17}};
  for (int table = 0; table < kTableCount; ++table) {
    for (double radius : {0.0, 0.05}) {
      SCOPED_TRACE(std::string(TableNames[table]) + " radius " + std::to_string(radius));
      const RunConfig config = Table(table, radius, 40, false);
      const Result result = RunAll(config, states);
      EXPECT_EQ(result.failed, result.faults.size());
      if (result.faults.empty()) {
        ExpectRowsReproduceTheSearch(config, states, result.out);
      }
    }
  }
}

TEST(OrbitRun, RowsOfAStandInSearch) {
  const RunConfig config = With(&Alternator, 9, false);
  const std::vector<ParticleState> states = {{0, 0, 0.25, 0.5}, {1, 1, -0.125, -1}};
  const Result result = RunAll(config, states);
  EXPECT_EQ(result.failed, 0u);
  EXPECT_TRUE(result.faults.empty());
  ExpectRowsReproduceTheSearch(config, states, result.out);
}

TEST(OrbitRun, NothingButTheHeaderWithoutOrbitsOrBounces) {
  for (bool stats : {false, true}) {
    EXPECT_EQ(RunAll(With(&Reflector, 10, stats), {}).out,
              orbit::CsvHeader(RunConfig{.stats = stats}));
  }
  EXPECT_EQ(RunAll(With(&Reflector, 0, false), {{0, 0, 1, 1}, {1, 1, 1, 1}}).out,
            orbit::CsvHeader(RunConfig{}));
  const std::vector<StatsLine> lines =
      ParseStats(RunAll(With(&Reflector, 0, true), {{0, 0, 1, 1}, {1, 1, 1, 1}}).out);
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].orbit, i);
    EXPECT_EQ(lines[i].bounces, 0u);
    EXPECT_EQ(lines[i].meanFreePath, 0.0);
    EXPECT_EQ(lines[i].meanAbsSin, 0.0);
    EXPECT_EQ(lines[i].escaped, 0);
  }
}

TEST(OrbitStats, MeansOfStandInSearchesInClosedForm) {
  struct Case {
    const char* name;
    orbit::SearchFunction search;
    std::uint64_t bounces;
    ParticleState initial;
    double meanFreePath;
    double meanAbsSin;
    int escaped;
  };
  const double speed = std::hypot(0.3, 0.4);  // 0.5 up to rounding
  const Case cases[] = {
      {"every bounce a hit", &Reflector, 1000, {0, 0, 0.3, 0.4}, 2 * speed, 0.3 / speed, 0},
      {"no wall ever", &Drifter, 1000, {0, 0, 0.3, 0.4}, speed, 0.0, 1},
      // 7 bounces: 4 hits of flight 2, 3 escapes of flight 1; the sines average over the hits.
      {"hits and escapes",
       &Alternator,
       7,
       {0, 0, 0.3, 0.4},
       (4 * 2 + 3 * 1) * speed / 7,
       0.3 / speed,
       1},
      {"a grazing hit", &Reflector, 10, {0, 0, 0.0, 1e-3}, 2e-3, 0.0, 0},
      {"a tangent hit", &Reflector, 10, {0, 0, 1e-3, 0.0}, 2e-3, 1.0, 0},
      {"huge speed", &Reflector, 10, {0, 0, 3e200, 4e200}, 1e201, 0.6, 0},
      {"tiny speed", &Reflector, 10, {0, 0, 3e-200, 4e-200}, 1e-199, 0.6, 0},
      {"speed too small to square", &Reflector, 10, {0, 0, 3e-280, 4e-280}, 1e-279, 0.6, 0},
      {"speed too large to square", &Reflector, 10, {0, 0, 3e305, 4e305}, 1e306, 0.6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<orbit::OrbitFault> fault;
    const orbit::OrbitSummary summary =
        orbit::SummariseOrbit(With(c.search, c.bounces, true), c.initial, fault);
    EXPECT_FALSE(fault.has_value());
    EXPECT_EQ(summary.bounces, c.bounces);
    EXPECT_NEAR(summary.meanFreePath, c.meanFreePath, 1e-14 * c.meanFreePath);
    EXPECT_NEAR(summary.meanAbsSin, c.meanAbsSin, 1e-14);
    EXPECT_EQ(summary.escaped, c.escaped == 1);

    // The runner prints the same numbers, exactly.
    const std::vector<StatsLine> lines =
        ParseStats(RunAll(With(c.search, c.bounces, true), {c.initial}).out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].bounces, summary.bounces);
    EXPECT_EQ(lines[0].meanFreePath, summary.meanFreePath);
    EXPECT_EQ(lines[0].meanAbsSin, summary.meanAbsSin);
    EXPECT_EQ(lines[0].escaped, summary.escaped ? 1 : 0);
  }
}

TEST(OrbitStats, LongOrbitsKeepTheirDigits) {
  // A million flights of length 0.1, which has no exact binary form: a plain running sum drifts
  // by far more than the compensated one.
  std::optional<orbit::OrbitFault> fault;
  const orbit::OrbitSummary summary =
      orbit::SummariseOrbit(With(&Drifter, 1000000, true), {0, 0, 0.1, 0}, fault);
  EXPECT_EQ(summary.meanFreePath, 0.1);
}

// The summary derived from the rows of the same orbit: the chord is the incoming speed times the
// flight, and for a mirror reflection the normal points along v_in - v_out.
TEST(OrbitStats, AgreeWithTheRowsOfTheRealSearch) {
  const std::vector<ParticleState> states = RandomSinaiStates(12, 7);
  for (int table : {0, 1, 3, 6}) {
    SCOPED_TRACE(TableNames[table]);
    const std::uint64_t bounces = 2000;
    const Result rows = RunAll(Table(table, 0.0, bounces, false), states);
    const Result stats = RunAll(Table(table, 0.0, bounces, true), states);
    const std::vector<StatsLine> summary = ParseStats(stats.out);
    ASSERT_EQ(summary.size(), states.size());
    const std::vector<std::string_view> lines = Lines(rows.out);
    std::size_t next = 1;
    for (std::size_t o = 0; o < states.size(); ++o) {
      ParticleState previous = states[o];
      double chords = 0.0;
      double sines = 0.0;
      std::uint64_t count = 0;
      std::uint64_t hits = 0;
      bool escaped = false;
      while (next < lines.size() && ParseRow(lines[next]).orbit == o) {
        const Row row = ParseRow(lines[next++]);
        chords += std::hypot(previous.vx, previous.vy) * row.t;
        ++count;
        if (row.wall < 0) {
          escaped = true;
        } else {
          const double nx = previous.vx - row.state.vx;
          const double ny = previous.vy - row.state.vy;
          ASSERT_TRUE(nx != 0 || ny != 0) << "a hit that left the velocity unchanged";
          sines += std::fabs(row.state.vx * ny - row.state.vy * nx) /
                   (std::hypot(row.state.vx, row.state.vy) * std::hypot(nx, ny));
          ++hits;
        }
        previous = row.state;
      }
      EXPECT_EQ(summary[o].orbit, o);
      EXPECT_EQ(summary[o].bounces, count);
      EXPECT_NEAR(summary[o].meanFreePath, count ? chords / count : 0.0, 1e-9);
      EXPECT_NEAR(summary[o].meanAbsSin, hits ? sines / hits : 0.0, 1e-6);
      EXPECT_EQ(summary[o].escaped, escaped ? 1 : 0);
    }
  }
}

TEST(OrbitRun, AFaultEndsOnlyItsOrbit) {
  // (x, y, vx, vy): Faulter fails at bounce ceil(vy) + 1, with the error picked by y.
  const std::vector<ParticleState> states = {{0, 0, 1, 100}, {0, 0, 1, 3.5}, {0, 1, 1, 0},
                                             {0, 2, 1, 9},   {0, 0, 1, 9.5}, {0, 0, 1, 2}};
  const std::string messages[] = {messages::kInvalidOp, messages::kZeroDivide, messages::kOverflow};
  const std::string english[] = {messages::kInvalidOpEnglish, messages::kZeroDivideEnglish,
                                 messages::kOverflowEnglish};
  constexpr std::uint64_t kBounces = 10;
  for (bool stats : {false, true}) {
    for (unsigned jobs : {1u, 4u}) {
      SCOPED_TRACE(std::string(stats ? "stats" : "rows") + ", jobs " + std::to_string(jobs));
      RunConfig config = With(&Faulter, kBounces, stats);
      config.jobs = jobs;
      const Result result = RunAll(config, states);

      // The expected output, orbit by orbit, with each error line at its place in it.
      std::string expectedOut(orbit::CsvHeader(RunConfig{.stats = stats}));
      std::vector<std::pair<std::size_t, std::string>> expectedFaults;
      for (std::size_t o = 0; o < states.size(); ++o) {
        const std::uint64_t failsAt = FaultBounce(states[o].vy);
        const std::uint64_t done = std::min(kBounces, failsAt - 1);
        if (stats) {
          const double speed = std::hypot(states[o].vx, states[o].vy);
          std::optional<orbit::OrbitFault> unused;
          RunConfig one = config;
          one.bounces = done;
          const orbit::OrbitSummary clean = orbit::SummariseOrbit(one, states[o], unused);
          EXPECT_FALSE(unused.has_value());
          EXPECT_NEAR(clean.meanFreePath, done ? speed : 0.0, 1e-12 * speed);
          char buffer[64];
          expectedOut += std::to_string(o) + "," + std::to_string(done) + ",";
          expectedOut +=
              std::string(buffer, numbers::AppendRoundTripReal(buffer, clean.meanFreePath));
          expectedOut += ",0," + std::string(done ? "1" : "0") + "\n";
        } else {
          ParticleState s = states[o];
          for (std::uint64_t b = 1; b <= done; ++b) {
            const Bounce next = Faulter(nullptr, 0, 0.0, s);
            char buffer[256];
            char* end = buffer;
            for (double v : {next.time, next.state.x, next.state.y, next.state.vx, next.state.vy}) {
              *end++ = ',';
              end = numbers::AppendRoundTripReal(end, v);
            }
            expectedOut += std::to_string(o) + "," + std::to_string(b) + ",-1" +
                           std::string(buffer, end) + "\n";
            s = next.state;
          }
        }
        if (failsAt <= kBounces) {
          expectedFaults.emplace_back(
              expectedOut.size(), "orbit " + std::to_string(o) + ", bounce " +
                                      std::to_string(failsAt) + ": " +
                                      messages[std::min(2, static_cast<int>(states[o].y))] + " (" +
                                      english[std::min(2, static_cast<int>(states[o].y))] + ")");
        }
      }
      EXPECT_EQ(result.out, expectedOut);
      EXPECT_EQ(result.faults, expectedFaults);
      EXPECT_EQ(result.failed, expectedFaults.size());
      EXPECT_EQ(result.failed, 4u);  // orbits 1, 2, 3 and 5 of the list above
    }
  }
}

// The summary counts exactly the bounces before the first failure in the orbit's order, be it
// of the search or of the sums, wherever it falls among the bounces searched ahead: the sums'
// terms of a run of 256 bounces are added while the next run is searched.
TEST(OrbitStats, TheFirstFailureEndsTheSummary) {
  struct Case {
    const char* name;
    orbit::SearchFunction search;
    // LongFlighter: the chord overflows from x = vx, the search at x = vy. SumOverflower: the
    // sum of chords overflows at the second flight from x = y, the search at x = 1 / vx.
    ParticleState initial;
    std::uint64_t bounces;
    std::uint64_t failsAt;
    const char* message;
  };
  const Case cases[] = {
      {"search, first bounce", &LongFlighter, {0, 0, 1e9, 0}, 1000, 1, messages::kZeroDivide},
      {"search, past many bounces",
       &LongFlighter,
       {0, 0, 1e9, 600},
       1000,
       601,
       messages::kZeroDivide},
      {"search, a run's last bounce",
       &LongFlighter,
       {0, 0, 1e9, 255},
       1000,
       256,
       messages::kZeroDivide},
      {"search, the next run's first",
       &LongFlighter,
       {0, 0, 1e9, 256},
       1000,
       257,
       messages::kZeroDivide},
      {"chord before a later search failure",
       &LongFlighter,
       {0, 0, 2, 5},
       1000,
       3,
       messages::kOverflow},
      {"chord past many bounces", &LongFlighter, {0, 0, 300, 1e9}, 1000, 301, messages::kOverflow},
      {"neither within the bounces", &LongFlighter, {0, 0, 1e9, 1e9}, 1000, 0, nullptr},
      {"sum, second bounce", &SumOverflower, {0, 0, 1e-9, 1}, 1000, 2, messages::kOverflow},
      {"sum at a run's end", &SumOverflower, {0, 254, 1e-9, 1}, 1000, 256, messages::kOverflow},
      {"sum while the next run is searched",
       &SumOverflower,
       {0, 300, 1e-9, 1},
       1000,
       302,
       messages::kOverflow},
      {"sum before a search failure in the next run",
       &SumOverflower,
       {0, 300, 0x1p-9, 1},
       1000,
       302,
       messages::kOverflow},
      {"search, at the next run's first, before a sum's failure",
       &SumOverflower,
       {0, 600, 0x1p-9, 1},
       1000,
       513,
       messages::kZeroDivide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<orbit::OrbitFault> fault;
    const orbit::OrbitSummary summary =
        orbit::SummariseOrbit(With(c.search, c.bounces, true), c.initial, fault);
    if (c.message == nullptr) {
      EXPECT_FALSE(fault.has_value());
      EXPECT_EQ(summary.bounces, c.bounces);
      continue;
    }
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->bounce, c.failsAt);
    EXPECT_EQ(fault->message, c.message);
    EXPECT_EQ(summary.bounces, c.failsAt - 1);
    // Every counted flight was 1 long at speed |v|, or for the sums' failure all but one: the
    // sums hold nothing of the failed bounce.
    const double speed = std::hypot(c.initial.vx, c.initial.vy);
    if (summary.bounces > 0 && c.search == &LongFlighter) {
      EXPECT_EQ(summary.meanFreePath, speed);
    } else if (summary.bounces > 0 && c.failsAt == c.initial.y + 2) {
      EXPECT_NEAR(summary.meanFreePath,
                  (speed * (summary.bounces - 1) + speed * 1e308) / summary.bounces,
                  1e-12 * speed * 1e308 / summary.bounces);
    }
  }
}

TEST(OrbitRun, TheLargestBounceCountRunsUntilAFault) {
  for (bool stats : {false, true}) {
    RunConfig config = With(&Faulter, UINT64_MAX, stats);
    config.jobs = 2;
    const Result result = RunAll(config, {{0, 0, 1, 2}, {0, 1, 1, 0}});
    EXPECT_EQ(result.failed, 2u);
    ASSERT_EQ(result.faults.size(), 2u);
    EXPECT_EQ(result.faults[0].second, std::string("orbit 0, bounce 3: ") + messages::kInvalidOp +
                                           " (" + messages::kInvalidOpEnglish + ")");
    EXPECT_EQ(result.faults[1].second, std::string("orbit 1, bounce 1: ") + messages::kZeroDivide +
                                           " (" + messages::kZeroDivideEnglish + ")");
    // The header, then two rows of orbit 0, or one summary line per orbit.
    EXPECT_EQ(Lines(result.out).size(), 3u);
  }
}

TEST(OrbitRun, OutputDoesNotDependOnTheJobsOrTheBlockSize) {
  test_deadline::Set(std::chrono::seconds(30), "the runs at every number of jobs and block size");
  struct Workload {
    const char* name;
    RunConfig config;
    std::vector<ParticleState> states;
  };
  std::vector<ParticleState> withFaults = RandomSinaiStates(300, 3);
  withFaults[17] = {0.5, 0.5, 0, 0};  // zero velocity: the real search fails at the obstacle
  withFaults[200] = {0.5, 0.5, 0, 0};
  const Workload workloads[] = {
      {"many short Sinai orbits", Table(0, 0.0, 7, false), RandomSinaiStates(3000, 1)},
      {"many short Sinai summaries", Table(0, 0.0, 7, true), RandomSinaiStates(3000, 1)},
      {"a few long NoHoles orbits", Table(6, 0.01, 3000, false), RandomSinaiStates(9, 2)},
      {"long Stadium summaries", Table(1, 0.0, 20000, true), RandomSinaiStates(40, 2)},
      {"Sinai with faults", Table(0, 0.0, 50, false), withFaults},
      {"Sinai summaries with faults", Table(0, 0.0, 50, true), withFaults},
      {"Sinai summaries and exponents", WithExponent(Table(0, 0.0, 500, true)), withFaults},
      {"stand-in faults",
       With(&Faulter, 10, false),
       {{0, 0, 1, 3.5}, {0, 1, 1, 0}, {0, 0, 1, 100}, {0, 2, 1, 5}}},
  };
  for (const Workload& w : workloads) {
    SCOPED_TRACE(w.name);
    RunConfig config = w.config;
    config.jobs = 1;
    const Result reference = RunAll(config, w.states);
    for (unsigned jobs : {2u, 3u, 8u, 15u}) {
      for (std::size_t rows : {std::size_t{1024}, std::size_t{1}, std::size_t{7}}) {
        config.jobs = jobs;
        config.blockRows = rows;
        const Result result = RunAll(config, w.states);
        EXPECT_EQ(result.out, reference.out) << "jobs " << jobs << ", rows " << rows;
        EXPECT_EQ(result.faults, reference.faults) << "jobs " << jobs << ", rows " << rows;
        EXPECT_EQ(result.failed, reference.failed);
      }
    }
  }
}

TEST(OrbitRun, PiecesOfTheOrbitsNumberedFromTheirFirstMakeUpTheWhole) {
  // How the ranks of an MPI run share the work: each runs a piece, all but the first without
  // the header, and the pieces' output one after the other is the whole run's.
  std::vector<ParticleState> states = RandomSinaiStates(40, 5);
  states[3] = {0.5, 0.5, 0, 0};
  states[31] = {0.5, 0.5, 0, 0};
  for (bool stats : {false, true}) {
    SCOPED_TRACE(stats ? "summaries" : "rows");
    const RunConfig whole = Table(0, 0.0, 30, stats);
    const Result reference = RunAll(whole, states);
    ASSERT_EQ(reference.failed, 2u);
    const std::size_t cuts[] = {0, 0, 3, 4, 17, 40, 40};
    std::string out;
    std::vector<std::string> faults;
    std::uint64_t failed = 0;
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
      RunConfig piece = whole;
      piece.firstOrbit = cuts[i];
      piece.header = i == 0;
      piece.jobs = 3;
      const Result result = RunAll(piece, std::vector<ParticleState>(states.begin() + cuts[i],
                                                                     states.begin() + cuts[i + 1]));
      out += result.out;
      for (const auto& fault : result.faults) {
        faults.push_back(fault.second);
      }
      failed += result.failed;
    }
    EXPECT_EQ(out, reference.out);
    ASSERT_EQ(faults.size(), reference.faults.size());
    for (std::size_t i = 0; i < faults.size(); ++i) {
      EXPECT_EQ(faults[i], reference.faults[i].second);
    }
    EXPECT_EQ(failed, reference.failed);
  }
}

// The exponent is the estimator's over the bounces that the summary counts, up to the first that
// reached no wall; a fault of the tangent dynamics ends the orbit as one of the search does, at
// any place among the bounces searched ahead.
TEST(OrbitStats, TheExponentCoversTheSummarisedBouncesUpToTheFirstEscape) {
  struct Case {
    const char* name;
    orbit::SearchFunction search;
    ParticleState initial;
    std::uint64_t bounces;
    std::uint64_t failsAt;  // 0: no fault
  };
  const Case cases[] = {
      {"hits only", &Reflector, {0, 0, 0.3, 0.4}, 1000, 0},
      {"hits and escapes", &Alternator, {0, 0, 0.3, 0.4}, 7, 0},
      {"no wall ever", &Drifter, {0, 0, 0.3, 0.4}, 10, 0},
      {"tangential contact, first bounce", &Grazer, {0, 0, 1, 0.5}, 10, 1},
      {"tangential contact, bounce 300", &Grazer, {0, 299, 1, 0.5}, 1000, 300},
      {"tangential contact after the bounces", &Grazer, {0, 2000, 1, 0.5}, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunConfig config = WithExponent(With(c.search, c.bounces, true));
    std::optional<orbit::OrbitFault> fault;
    const orbit::OrbitSummary summary = orbit::SummariseOrbit(config, c.initial, fault);
    const std::uint64_t counted = c.failsAt == 0 ? c.bounces : c.failsAt - 1;
    EXPECT_EQ(summary.bounces, counted);
    if (c.failsAt == 0) {
      EXPECT_FALSE(fault.has_value());
    } else {
      ASSERT_TRUE(fault.has_value());
      EXPECT_EQ(fault->bounce, c.failsAt);
      EXPECT_EQ(fault->message, messages::kZeroDivide);
    }

    LyapunovEstimator expected(config.walls, config.radius);
    ParticleState state = c.initial;
    for (std::uint64_t b = 0; b < counted; ++b) {
      const Bounce bounce = c.search(config.walls, config.wallCount, config.radius, state);
      expected.Add(state, bounce);
      state = bounce.state;
    }
    EXPECT_EQ(summary.lyapunovPerBounce, expected.PerBounce());
    EXPECT_EQ(summary.lyapunovPerLength, expected.PerLength());
    EXPECT_EQ(summary.lyapunovPerBounce.has_value(), c.search != &Drifter && counted > 0);

    // The other figures are those without the exponent, which never sees the tangent's fault.
    std::optional<orbit::OrbitFault> unused;
    RunConfig plain = With(c.search, counted, true);
    const orbit::OrbitSummary without = orbit::SummariseOrbit(plain, c.initial, unused);
    EXPECT_FALSE(unused.has_value());
    EXPECT_EQ(without.bounces, summary.bounces);
    EXPECT_EQ(without.meanFreePath, summary.meanFreePath);
    EXPECT_EQ(without.meanAbsSin, summary.meanAbsSin);
    EXPECT_EQ(without.escaped, summary.escaped);
    EXPECT_FALSE(without.lyapunovPerBounce.has_value());
  }
}

// Counts the bounces computed and, through the sink, the rows written: the search notes how far
// the computation has run ahead of the output.
std::atomic<std::uint64_t> computed{0};
std::atomic<std::uint64_t> written{0};
std::atomic<std::uint64_t> maxLead{0};

Bounce CountingDrifter(const Wall* walls, std::int32_t count, double radius,
                       const ParticleState& s) {
  const std::uint64_t lead = ++computed - written.load();
  std::uint64_t seen = maxLead.load();
  while (lead > seen && !maxLead.compare_exchange_weak(seen, lead)) {
  }
  return Drifter(walls, count, radius, s);
}

struct CountingSink : orbit::OutputSink {
  void Write(std::string_view text) override {
    written += static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  }
  void Fault(std::string_view) override {}
};

TEST(OrbitRun, TheComputationRunsOnlyABoundedWayAheadOfTheOutput) {
  // 16 orbits of 100000 bounces with 8 workers: an unbounded runner would let the workers of
  // later orbits finish long before their rows can be written.
  constexpr std::uint64_t kOrbits = 16;
  constexpr std::uint64_t kBounces = 100000;
  RunConfig config = With(&CountingDrifter, kBounces, false);
  config.jobs = 8;
  config.blockRows = 64;
  const std::vector<ParticleState> states(kOrbits, ParticleState{0, 0, 0.125, 0.25});
  CountingSink sink;
  computed = 0;
  written = 0;
  maxLead = 0;
  EXPECT_EQ(orbit::RunOrbits(config, states, sink), 0u);
  EXPECT_EQ(computed.load(), kOrbits * kBounces);
  EXPECT_EQ(written.load(), kOrbits * kBounces + 1);
  EXPECT_LT(maxLead.load(), kBounces / 2);
}

struct FailingSink : orbit::OutputSink {
  int writes = 0;
  void Write(std::string_view) override {
    if (++writes == 3) {
      throw std::runtime_error("disk full");
    }
  }
  void Fault(std::string_view) override {}
};

Bounce Refuser(const Wall* walls, std::int32_t count, double radius, const ParticleState& s) {
  if (s.x > 1e5) {
    throw std::logic_error("not a floating-point error");
  }
  return Drifter(walls, count, radius, s);
}

TEST(OrbitRun, OtherErrorsStopTheWholeRun) {
  const std::vector<ParticleState> states(64, ParticleState{0, 0, 1e-3, 0});
  for (bool stats : {false, true}) {
    RunConfig config = With(&Drifter, 200000, stats);
    config.jobs = 8;
    config.blockRows = 1;
    FailingSink failing;
    EXPECT_THROW(orbit::RunOrbits(config, states, failing), std::runtime_error);

    config.bounces = 2000;
    std::vector<ParticleState> refused = states;
    refused[40] = {0, 0, 1e3, 0};  // fails at bounce 101; the others never get that far
    config.search = &Refuser;
    Capture capture;
    EXPECT_THROW(orbit::RunOrbits(config, refused, capture), std::logic_error);
  }
}

}  // namespace
