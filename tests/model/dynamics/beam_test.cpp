// A beam of particles on one clock: each particle on the exact orbit of the search at the beam's
// time, the paths it reports, and its spread checked against the tangent dynamics of its seed, the
// Lyapunov exponent of a chaotic table and the linear growth in an integrable one.
#include "model/dynamics/beam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/dynamics/lyapunov.h"
#include "model/dynamics/spread_series.h"
#include "model/dynamics/tangent.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"
#include "tangent_support.h"

namespace {

using tangent_support::kOrbitDivisor;

const BilliardTable& kSinai = TableCatalogue[0];

// The Annular table's rim alone: the unit circle.
const Table& Circle() {
  static const Table circle = Table::Build("circle", {TableCatalogue[3].walls[0]});
  return circle;
}

struct TableCase {
  const char* name;
  const Table& table;
  double radius;
  ParticleState seed;

  const Wall* Walls() const { return table.Walls().data(); }
};

const TableCase kTables[] = {
    {"Sinai", BuiltinTable(0), 0.0, {0.5, 0.5, 0.1, 0.05371}},
    {"Stadium", BuiltinTable(1), 0.0, {0, 0.3, 0.1, 0.05371}},
    {"NoHolesDisc", BuiltinTable(6), 0.05, {0.1, 0.2, 0.0871, 0.0491}},
    {"Circle", Circle(), 0.0, {0.3, -0.2, 0.0871, 0.0491}},
};

BeamSettings Settings(std::int32_t count, double width, BeamSpread spread) {
  BeamSettings settings;
  settings.count = count;
  settings.width = width;
  settings.spread = spread;
  return settings;
}

// Collects the pieces of the paths of one Advance.
struct Pieces : BeamPathSink {
  struct Piece {
    std::int32_t particle;
    Vector2 from;
    Vector2 to;
  };
  std::vector<Piece> pieces;
  void Piece(std::int32_t particle, const Vector2& from, const Vector2& to) override {
    pieces.push_back({particle, from, to});
  }
};

// Frames of uneven length, one that crosses no bounce, one of no time and one of many bounces.
const double kFrames[] = {0.37, 2.5, 0.0, 11.0, 1e-9, 0.8, 160.0, 3.3, 0.37, 0.37, 40.0};

// A beam of one particle is its seed on the search's own orbit: after every frame the bounces it
// has crossed are the search's states bit for bit, their times add up to the start of its chord
// and the beam's time lies within that chord; the pieces of its path join up, through the bounce
// points, from where it was to where it is.
TEST(Beam, OneParticleFollowsTheSearchExactly) {
  for (const TableCase& t : kTables) {
    for (BeamSpread spread : {BeamSpread::Position, BeamSpread::Direction}) {
      SCOPED_TRACE(std::string(t.name) + (spread == BeamSpread::Position ? " position" : " turn"));
      Beam beam(t.table, t.radius, t.seed, Settings(1, 1e-3, spread));
      std::vector<Bounce> orbit;
      ParticleState state = t.seed;
      double chordStart = 0.0;
      ParticleState was = beam.StateOf(0);
      ASSERT_EQ(was, t.seed);
      for (double dt : kFrames) {
        Pieces pieces;
        beam.Advance(dt, &pieces);
        const BeamParticle& p = beam.Particles()[0];
        const std::size_t crossed = static_cast<std::size_t>(p.bounces) - orbit.size();
        ASSERT_EQ(pieces.pieces.size(), crossed + 1);
        Vector2 at{was.x, was.y};
        for (std::size_t k = 0; k < crossed; ++k) {
          const Bounce bounce = NextBounce(t.table, t.radius, state);
          const auto& piece = pieces.pieces[k];
          EXPECT_EQ(piece.from.x, at.x);
          EXPECT_EQ(piece.from.y, at.y);
          EXPECT_EQ(piece.to.x, bounce.state.x);
          EXPECT_EQ(piece.to.y, bounce.state.y);
          at = piece.to;
          chordStart += bounce.time;
          state = bounce.state;
          orbit.push_back(bounce);
        }
        ASSERT_EQ(p.start, state);
        EXPECT_EQ(p.chordStart, chordStart);
        EXPECT_EQ(p.next.state, NextBounce(t.table, t.radius, state).state);
        EXPECT_LE(p.chordStart, beam.Time());
        EXPECT_GT(p.chordStart + p.next.time, beam.Time());
        const ParticleState now = beam.StateOf(0);
        const double flown = beam.Time() - chordStart;
        EXPECT_EQ(now, (ParticleState{state.x + state.vx * flown, state.y + state.vy * flown,
                                      state.vx, state.vy}));
        EXPECT_EQ(pieces.pieces.back().from.x, at.x);
        EXPECT_EQ(pieces.pieces.back().to.x, now.x);
        EXPECT_EQ(pieces.pieces.back().to.y, now.y);
        was = now;
      }
      EXPECT_GT(orbit.size(), 10u);
    }
  }
}

// The particles start evenly across the width on the line through the seed across its velocity,
// or turned evenly about it; after every frame each of them is at the beam's time on its own
// exact orbit, however many bounces apart they have drifted.
TEST(Beam, EveryParticleIsAtTheBeamsTimeOnItsOwnOrbit) {
  const TableCase& t = kTables[0];
  const double speed = std::hypot(t.seed.vx, t.seed.vy);
  for (BeamSpread spread : {BeamSpread::Position, BeamSpread::Direction}) {
    constexpr std::int32_t kCount = 9;
    const double width = 0.02;
    Beam beam(t.table, t.radius, t.seed, Settings(kCount, width, spread));
    std::vector<ParticleState> starts;
    for (std::int32_t i = 0; i < kCount; ++i) {
      const ParticleState s = beam.StateOf(i);
      starts.push_back(s);
      const double offset = width * (i - 4) / 8.0;
      if (spread == BeamSpread::Position) {
        EXPECT_NEAR(s.x, t.seed.x - offset * t.seed.vy / speed, 1e-15);
        EXPECT_NEAR(s.y, t.seed.y + offset * t.seed.vx / speed, 1e-15);
        EXPECT_EQ(s.vx, t.seed.vx);
        EXPECT_EQ(s.vy, t.seed.vy);
      } else {
        EXPECT_EQ(s.x, t.seed.x);
        EXPECT_NEAR(std::atan2(s.vy, s.vx) - std::atan2(t.seed.vy, t.seed.vx), offset, 1e-14);
        EXPECT_NEAR(std::hypot(s.vx, s.vy), speed, 1e-16);
      }
    }
    EXPECT_EQ(starts[4], t.seed);  // the middle one
    if (spread == BeamSpread::Direction) {
      // All at one point: no spread, exactly, for any count.
      EXPECT_EQ(Beam(t.table, t.radius, t.seed, Settings(1000, width, spread)).Spread(), 0.0);
    }
    // Closed forms of the spread at the start: the offsets' root mean square, or a point.
    EXPECT_NEAR(beam.Spread(), spread == BeamSpread::Position ? width * std::sqrt(5.0 / 48) : 0,
                1e-15);

    for (int frame = 0; frame < 300; ++frame) {
      beam.Advance(1.7);
    }
    std::int64_t fewest = INT64_MAX;
    std::int64_t most = 0;
    for (std::int32_t i = 0; i < kCount; ++i) {
      const BeamParticle& p = beam.Particles()[static_cast<std::size_t>(i)];
      ParticleState state = starts[static_cast<std::size_t>(i)];
      double elapsed = 0.0;
      for (std::int64_t b = 0; b < p.bounces; ++b) {
        const Bounce bounce = NextBounce(t.table, t.radius, state);
        elapsed += bounce.time;
        state = bounce.state;
      }
      EXPECT_EQ(p.start, state) << "particle " << i;
      EXPECT_EQ(p.chordStart, elapsed) << "particle " << i;
      EXPECT_LE(elapsed, beam.Time());
      EXPECT_GT(elapsed + p.next.time, beam.Time());
      fewest = std::min(fewest, p.bounces);
      most = std::max(most, p.bounces);
    }
    EXPECT_NEAR(beam.Time(), 300 * 1.7, 1e-10);
    // The beam has come apart: its particles are on orbits of different bounces by now.
    EXPECT_LT(fewest, most);
    EXPECT_GT(beam.Spread(), 0.1);
  }
}

// The tangent dynamics carried along the seed's orbit (model/dynamics/tangent.h) say how a narrow
// beam spreads: every particle's offset from the middle one is its start offset times the tangent's
// offset, so that the spread is the start offsets' root mean square times |offset|, in mid-flight
// as at the bounces, in dispersing, focusing and integrable tables alike. Not while the beam
// straddles a wall, some particles past it and some not, nor near a focus, where the offset
// passes through 0 and what is left is of second order and rounding.
TEST(Beam, ANarrowBeamSpreadsAsTheTangentDynamicsSay) {
  for (const TableCase& t : kTables) {
    for (BeamSpread spread : {BeamSpread::Position, BeamSpread::Direction}) {
      SCOPED_TRACE(std::string(t.name) + (spread == BeamSpread::Position ? " position" : " turn"));
      constexpr std::int32_t kCount = 5;
      const double width = 1e-9;
      const double rms = width * std::sqrt(0.125);  // offsets -w/2, -w/4, 0, w/4, w/2
      Beam beam(t.table, t.radius, t.seed, Settings(kCount, width, spread));
      const double speed = std::hypot(t.seed.vx, t.seed.vy);
      TangentVector u = spread == BeamSpread::Position ? TangentVector{1, 0} : TangentVector{0, 1};
      ParticleState state = t.seed;
      Bounce next = NextBounce(t.table, t.radius, state);
      double chordStart = 0.0;
      int checked = 0;
      for (int frame = 0; frame < 4000 && beam.Spread() < 1e-5; ++frame) {
        beam.Advance(0.9137);
        while (chordStart + next.time <= beam.Time()) {
          u = CarryTangent(t.Walls(), t.radius, state, next, u);
          chordStart += next.time;
          state = next.state;
          next = NextBounce(t.table, t.radius, state);
        }
        const double offset = u.offset + (beam.Time() - chordStart) * speed * u.turn;
        bool straddles = false;
        for (const BeamParticle& p : beam.Particles()) {
          straddles = straddles || p.bounces != beam.Particles()[2].bounces;
        }
        if (!straddles && std::fabs(offset) > 0.01 * std::hypot(offset, u.turn)) {
          EXPECT_NEAR(beam.Spread() / (std::fabs(offset) * rms), 1.0, 1e-3)
              << "frame " << frame << ", bounce " << beam.Particles()[2].bounces;
          ++checked;
        }
      }
      EXPECT_GT(checked, 100);
    }
  }
}

// What one beam shows of the exponent is the growth over its few dozen bounces before it
// saturates, which in Sinai's table, with its long corridors between the walls, varies by tens of
// per cent from orbit to orbit. The mean of ln spread over beams from starts all over the table
// grows at the exponent's rate: its slope over the growth phase is lambda_l |v|, lambda_l as
// estimated from 10^5 bounces of one orbit.
TEST(Beam, BeamsSpreadAtTheRateOfTheLyapunovExponentInSinai) {
  const ParticleState seed{0.5, 0.5, 0.1, 0.05};
  LyapunovEstimator estimate(BuiltinTable(0).Walls().data(), 0.0);
  ParticleState state = seed;
  for (long i = 0; i < 100'000 / kOrbitDivisor; ++i) {
    const Bounce bounce = NextBounce(BuiltinTable(0), 0.0, state);
    estimate.Add(state, bounce);
    state = bounce.state;
  }
  const double speed = 0.1;
  const double rate = *estimate.PerLength() * speed;
  ASSERT_GT(rate, 0.04);

  // Beams start 1e-14 wide, so that at least 25 e-folds lie between the rounding of the positions
  // and the saturation; the mean is followed for 16 e-folds.
  const int beams = 1000 / static_cast<int>(std::min(kOrbitDivisor, 4L));
  const double end = 16.0 / rate;
  const double dt = 1.0;
  const int frames = static_cast<int>(end / dt);
  std::vector<double> meanLog(static_cast<std::size_t>(frames) + 1, 0.0);
  std::mt19937 random(1);
  std::uniform_real_distribution<double> position(-0.95, 0.95);
  std::uniform_real_distribution<double> angle(0, 2 * std::acos(-1.0));
  int saturated = 0;
  for (int b = 0; b < beams; ++b) {
    double x = 0;
    double y = 0;
    do {
      x = position(random);
      y = position(random);
    } while (std::hypot(x, y) < 0.3);
    const double a = angle(random);
    const BeamSpread spread = b % 2 == 0 ? BeamSpread::Position : BeamSpread::Direction;
    Beam beam(BuiltinTable(0), 0.0, {x, y, speed * std::cos(a), speed * std::sin(a)},
              Settings(3, 1e-14, spread));
    bool reached = false;
    for (int k = 0; k <= frames; ++k) {
      if (k > 0) {
        beam.Advance(dt);
      }
      const double s = beam.Spread();
      if (k > 0) {
        ASSERT_GT(s, 0.0);
        meanLog[static_cast<std::size_t>(k)] += std::log(s) / beams;
      }
      reached = reached || s >= kSaturationSpread;
    }
    saturated += reached ? 1 : 0;
  }
  EXPECT_LT(saturated, beams / 20);
  // The mean curve as a series: its fit over the last three quarters, after the perturbations
  // have turned to the growing direction.
  SpreadSeries mean(static_cast<std::size_t>(frames) + 1);
  for (int k = frames / 4; k <= frames; ++k) {
    mean.Add(k * dt, std::exp(meanLog[static_cast<std::size_t>(k)]));
  }
  const std::optional<LogLine> fit = FitGrowth(mean.Samples(), kSaturationSpread);
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->slope / rate, 1.0, 0.1) << "slope " << fit->slope << ", rate " << rate;
}

// In the circle the angular momentum is kept, so that orbits started apart drift apart only in
// proportion to time: averaged over a stretch, to smooth the beam's focusing and unfolding, the
// spread over [2t, 3t] is twice that over [t, 1.5t], where an exponential growth would give many
// times more. A turn at the point of the chord nearest the centre changes no angular momentum, and
// that beam does not come apart at all.
TEST(Beam, BeamsSpreadLinearlyInTheCircle) {
  struct Case {
    ParticleState seed;
    BeamSpread spread;
    double ratio;
  };
  const Case cases[] = {
      {{0.3, -0.2, 0.0871, 0.0491}, BeamSpread::Position, 2},
      {{0.5, 0.5, 0.1, 0.05}, BeamSpread::Position, 2},
      {{0, 0.9, 0.1, 0}, BeamSpread::Position, 2},
      {{0.3, -0.2, 0.0871, 0.0491}, BeamSpread::Direction, 2},
      {{0.5, 0.5, 0.1, 0.05}, BeamSpread::Direction, 2},
      {{0, 0.9, 0.1, 0}, BeamSpread::Direction, 1},
  };
  constexpr int kT = 250;  // in units of path length; some 270 bounces
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seed.x) + " " + std::to_string(c.seed.y) +
                 (c.spread == BeamSpread::Position ? " position" : " turn"));
    Beam beam(Circle(), 0.0, c.seed, Settings(11, 1e-6, c.spread));
    const double dt = 1.0 / std::hypot(c.seed.vx, c.seed.vy);  // a unit of path a frame
    std::vector<double> spread;
    for (int k = 0; k < 3 * kT; ++k) {
      beam.Advance(dt);
      spread.push_back(beam.Spread());
    }
    const auto mean = [&spread](int from, int to) {
      double sum = 0;
      for (int k = from; k < to; ++k) {
        sum += spread[static_cast<std::size_t>(k)];
      }
      return sum / (to - from);
    };
    EXPECT_NEAR(mean(2 * kT, 3 * kT) / mean(kT, kT + kT / 2), c.ratio, 0.05);
    EXPECT_LT(spread.back(), 1e-2);  // still narrow
  }
}

TEST(Beam, RefusesSettingsAndTimesOutOfRange) {
  const ParticleState seed{0.5, 0.5, 0.1, 0.05};
  const auto make = [&](std::int32_t count, double width) {
    Beam beam(BuiltinTable(0), 0.0, seed, Settings(count, width, BeamSpread::Position));
  };
  EXPECT_THROW(make(0, 1e-6), Exception);
  EXPECT_THROW(make(BeamSettings::kMaxCount + 1, 1e-6), Exception);
  EXPECT_THROW(make(10, -1e-6), Exception);
  EXPECT_THROW(make(10, std::nan("")), Exception);
  EXPECT_THROW(make(10, INFINITY), Exception);
  EXPECT_NO_THROW(make(BeamSettings::kMaxCount, 0.0));
  // Across a velocity of nothing there is no direction to shift along.
  EXPECT_THROW(
      Beam(BuiltinTable(0), 0.0, {0.5, 0.5, 0, 0}, Settings(3, 1e-6, BeamSpread::Position)),
      EMathError);

  Beam beam(BuiltinTable(0), 0.0, seed, Settings(3, 1e-6, BeamSpread::Position));
  EXPECT_THROW(beam.Advance(-1), Exception);
  EXPECT_THROW(beam.Advance(std::nan("")), Exception);
  EXPECT_THROW(beam.Advance(INFINITY), EOverflow);
  EXPECT_EQ(beam.Time(), 0.0);
  EXPECT_FALSE(beam.Broken());
}

// Moves by its velocity with a flight of 1 and no wall, and fails once x has reached 10.
Bounce FailsAtTen(const Wall*, std::int32_t, double, const ParticleState& s) {
  if (s.x >= 10) {
    throw EOverflow();
  }
  return {{s.x + s.vx, s.y + s.vy, s.vx, s.vy}, 1.0, -1, 0.0, 0.0};
}

// A fault of the search breaks the beam where it was: the particles before the failing one moved
// on, the failing one stays at its last bounce, the clock stays, and nothing moves any more.
TEST(Beam, AFaultOfTheSearchBreaksTheBeam) {
  // Five particles at x = 0, at y = -2 to 2, each a bounce further at every unit of time.
  Beam beam(kSinai.walls, kSinai.wallCount, 0.0, {0, 0, 1, 0}, Settings(5, 4, BeamSpread::Position),
            &FailsAtTen);
  beam.Advance(5.5);
  EXPECT_EQ(beam.Time(), 5.5);
  Pieces pieces;
  EXPECT_THROW(beam.Advance(5.0, &pieces), EOverflow);
  EXPECT_TRUE(beam.Broken());
  EXPECT_EQ(beam.Time(), 5.5);
  // The first particle reached x = 9 and found its bounce at 10 before failing beyond it.
  EXPECT_EQ(beam.Particles()[0].start.x, 9);
  EXPECT_EQ(beam.Particles()[0].bounces, 9);
  EXPECT_EQ(beam.Particles()[1].bounces, 5);
  const std::vector<BeamParticle> before(beam.Particles().begin(), beam.Particles().end());
  beam.Advance(1.0);
  EXPECT_EQ(beam.Time(), 5.5);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(beam.Particles()[i].start, before[i].start);
    EXPECT_EQ(beam.Particles()[i].bounces, before[i].bounces);
  }
}

// So does an exception of the sink that the paths go to.
TEST(Beam, AnExceptionOfTheSinkBreaksTheBeam) {
  struct Refuses : BeamPathSink {
    int pieces = 0;
    void Piece(std::int32_t, const Vector2&, const Vector2&) override {
      if (++pieces == 3) {
        throw Exception("no more");
      }
    }
  };
  Beam beam(BuiltinTable(0), 0.0, {0.5, 0.5, 0.1, 0.05}, Settings(4, 1e-3, BeamSpread::Position));
  Refuses sink;
  EXPECT_THROW(beam.Advance(1.0, &sink), Exception);
  EXPECT_TRUE(beam.Broken());
  EXPECT_EQ(beam.Time(), 0.0);
  beam.Advance(1.0);
  EXPECT_EQ(beam.Time(), 0.0);
}

TEST(SpreadSeries, KeepsTheWholeRunAtAnEvenPaceWithinItsCapacity) {
  SpreadSeries series(8);
  for (int i = 0; i < 8; ++i) {
    series.Add(i, i + 1);
  }
  ASSERT_EQ(series.Samples().size(), 8u);
  EXPECT_EQ(series.Stride(), 1u);
  series.Add(8, 9);  // full: every other one goes
  EXPECT_EQ(series.Stride(), 2u);
  std::vector<double> times;
  for (const SpreadSample& s : series.Samples()) {
    times.push_back(s.time);
  }
  EXPECT_EQ(times, (std::vector<double>{0, 2, 4, 6, 8}));
  // The latest sample is always the last one held, kept or not.
  series.Add(9, 10);
  EXPECT_EQ(series.Samples().back().time, 9);
  EXPECT_EQ(series.Samples().size(), 6u);
  series.Add(10, 11);
  EXPECT_EQ(series.Samples().back().time, 10);
  EXPECT_EQ(series.Samples().size(), 6u);
  for (int i = 11; i < 1000; ++i) {
    series.Add(i, i + 1);
    ASSERT_LE(series.Samples().size(), 9u);
    ASSERT_EQ(series.Samples().back().time, i);
  }
  EXPECT_EQ(series.Samples().front().time, 0);
  EXPECT_EQ(series.Stride(), 128u);
  // Even steps between the kept samples.
  const auto kept = series.Samples().first(series.Samples().size() - 1);
  for (std::size_t i = 1; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].time - kept[i - 1].time, 128);
  }
  series.Clear();
  EXPECT_TRUE(series.Samples().empty());
  series.Add(3, 4);
  EXPECT_EQ(series.Stride(), 1u);
  EXPECT_EQ(series.Samples().size(), 1u);
}

TEST(SpreadSeries, GrowthPhaseAndItsLines) {
  // No spread at first, then e^(0.5 t) from 1e-6 until it saturates, after which it wanders.
  std::vector<SpreadSample> samples = {{0, 0}};
  for (int t = 1; t <= 30; ++t) {
    samples.push_back({double(t), 1e-6 * std::exp(0.5 * t)});
  }
  samples.push_back({31, 0.005});
  const std::span<const SpreadSample> phase = GrowthPhase(samples, 1e-2);
  ASSERT_FALSE(phase.empty());
  EXPECT_EQ(phase.front().time, 1);
  EXPECT_EQ(phase.back().time, 18);  // 1e-6 e^9.5 < 1e-2 < 1e-6 e^10

  const std::optional<LogLine> fit = FitGrowth(samples, 1e-2);
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->slope, 0.5, 1e-12);
  EXPECT_NEAR(fit->At(4), std::log(1e-6) + 2, 1e-10);
  // A line of another slope through the middle of the phase.
  const std::optional<LogLine> line = LineOverGrowth(samples, 0.25, 1e-2);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->slope, 0.25);
  EXPECT_NEAR(line->At(9.5), std::log(1e-6) + 0.5 * 9.5, 1e-10);

  EXPECT_FALSE(FitGrowth(std::vector<SpreadSample>{{0, 0}, {1, 0.5}}, 1e-2));
  EXPECT_FALSE(FitGrowth(std::vector<SpreadSample>{{2, 1e-3}}, 1e-2));
  EXPECT_FALSE(LineOverGrowth(std::vector<SpreadSample>{{0, 0}}, 1, 1e-2));
  EXPECT_TRUE(LineOverGrowth(std::vector<SpreadSample>{{2, 1e-3}}, 1, 1e-2));
  // From the first spread above 0, whatever comes after it.
  const std::optional<LogLine> start =
      LineFromStart(std::vector<SpreadSample>{{0, 0}, {0.5, 3e-7}, {1, 1e-3}, {2, 0.5}}, 2);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->slope, 2);
  EXPECT_NEAR(start->At(0.5), std::log(3e-7), 1e-12);
  EXPECT_NEAR(start->At(3), std::log(3e-7) + 5, 1e-12);
  EXPECT_FALSE(LineFromStart(std::vector<SpreadSample>{{0, 0}, {1, 0}}, 2));
}

}  // namespace
