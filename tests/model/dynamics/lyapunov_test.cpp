// The estimate of the maximal Lyapunov exponent: how it sums and ends, and physical checks of its
// figures (no growth in a polygon or an integrable table, a positive exponent that all starts
// agree on in chaotic ones, error bars as wide as that agreement and as the error at every orbit
// length, and no dependence on speed).
#include "model/dynamics/lyapunov.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "model/search/bounce.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"
#include "tangent_support.h"

namespace {

using std::numbers::pi;
using tangent_support::kOrbitDivisor;

// The estimate after `bounces` bounces of the orbit from `start`; stops where the orbit escapes.
LyapunovEstimator Estimate(const Wall* walls, std::int32_t count, double radius,
                           ParticleState start, long bounces,
                           std::int64_t shortestBatch = LyapunovEstimator::kDefaultShortestBatch) {
  LyapunovEstimator estimate(walls, radius, shortestBatch);
  ParticleState state = start;
  for (long i = 0; i < bounces; ++i) {
    const Bounce bounce = NextBounce(walls, count, radius, state);
    EXPECT_GE(bounce.wall, 0) << "escaped at bounce " << i;
    if (bounce.wall < 0) {
      break;
    }
    estimate.Add(state, bounce);
    state = bounce.state;
  }
  return estimate;
}

LyapunovEstimator Estimate(int table, double radius, ParticleState start, long bounces,
                           std::int64_t shortestBatch = LyapunovEstimator::kDefaultShortestBatch) {
  const BilliardTable& t = TableCatalogue[table];
  return Estimate(t.walls, t.wallCount, radius, start, bounces, shortestBatch);
}

constexpr ParticleState kSinaiStart{0.5, 0.5, 0.1, 0.05371};

TEST(LyapunovEstimator, HasNoFiguresBeforeTheFirstBounce) {
  const LyapunovEstimator estimate(TableCatalogue[0].walls, 0);
  EXPECT_EQ(estimate.Bounces(), 0);
  EXPECT_FALSE(estimate.Ended());
  EXPECT_FALSE(estimate.PerBounce());
  EXPECT_FALSE(estimate.PerLength());
  EXPECT_FALSE(estimate.PerBounceError());
  EXPECT_FALSE(estimate.PerLengthError());
  EXPECT_DOUBLE_EQ(std::hypot(estimate.Tangent().offset, estimate.Tangent().turn), 1);
}

// The sum of the growths is the growth of the perturbation carried without renormalising, which
// 200 bounces of Sinai's table leave far from overflow; batches, and their merging as they
// double, change how it is summed, not what.
TEST(LyapunovEstimator, SumsTheGrowthOfThePerturbation) {
  const BilliardTable& sinai = TableCatalogue[0];
  constexpr int kBounces = 200;
  ParticleState state = kSinaiStart;
  const LyapunovEstimator fresh(sinai.walls, 0);
  TangentVector u = fresh.Tangent();
  for (int i = 0; i < kBounces; ++i) {
    const Bounce bounce = NextBounce(sinai.walls, sinai.wallCount, 0, state);
    u = CarryTangent(sinai.walls, 0, state, bounce, u);
    state = bounce.state;
  }
  const double growth = std::log(std::hypot(u.offset, u.turn));
  ASSERT_GT(growth, 5.0);  // the orbit is chaotic from the start
  for (std::int64_t batch : {1, 2, 7, 1000}) {
    const LyapunovEstimator estimate = Estimate(0, 0, kSinaiStart, kBounces, batch);
    EXPECT_EQ(estimate.Bounces(), kBounces);
    EXPECT_NEAR(*estimate.PerBounce(), growth / kBounces, 1e-12) << "batches of " << batch;
    const double speed = std::hypot(u.offset, u.turn);
    EXPECT_NEAR(estimate.Tangent().offset, u.offset / speed, 1e-12);
    EXPECT_NEAR(estimate.Tangent().turn, u.turn / speed, 1e-12);
  }
}

TEST(LyapunovEstimator, ErrorBarsNeedTwoWholeBatches) {
  const LyapunovEstimator short_ = Estimate(0, 0, kSinaiStart, 19, 10);
  EXPECT_TRUE(short_.PerBounce());
  EXPECT_FALSE(short_.PerBounceError());
  EXPECT_FALSE(short_.PerLengthError());
  const LyapunovEstimator two = Estimate(0, 0, kSinaiStart, 20, 10);
  ASSERT_TRUE(two.PerBounceError());
  ASSERT_TRUE(two.PerLengthError());
  EXPECT_GT(*two.PerBounceError(), 0);
  EXPECT_GT(*two.PerLengthError(), 0);
}

// The figures of 50 bounces, to compare before and after what ends the estimate.
struct Figures {
  std::int64_t bounces;
  double perBounce;
  double perLength;
  TangentVector tangent;

  explicit Figures(const LyapunovEstimator& e)
      : bounces(e.Bounces()),
        perBounce(*e.PerBounce()),
        perLength(*e.PerLength()),
        tangent(e.Tangent()) {}
  friend bool operator==(const Figures&, const Figures&) = default;
};

TEST(LyapunovEstimator, EndsAtABounceThatReachedNoWall) {
  const BilliardTable& sinai = TableCatalogue[0];
  LyapunovEstimator estimate = Estimate(0, 0, kSinaiStart, 50);
  const Figures before(estimate);
  estimate.Add(kSinaiStart, Bounce{{0.6, 0.55, 0.1, 0.05}, 1, -1, 0, 0});
  EXPECT_TRUE(estimate.Ended());
  EXPECT_EQ(Figures(estimate), before);
  // Nothing is added after the end.
  estimate.Add(kSinaiStart, NextBounce(sinai.walls, sinai.wallCount, 0, kSinaiStart));
  EXPECT_EQ(Figures(estimate), before);
}

TEST(LyapunovEstimator, FaultEndsTheEstimateAndAddsNothing) {
  const BilliardTable& sinai = TableCatalogue[0];
  // A path that touches the obstacle (see the tangent tests), and a flight too long.
  const ParticleState touching{0.5, 0.25, -0.125, 0};
  const Bounce contact = NextBounce(sinai.walls, sinai.wallCount, 0, touching);
  const ParticleState fast{0.5, 0.5, 30, 40};
  const Bounce far{{1, 0.75, -30, 40}, 1e308, 2, -2, 0};
  struct Fault {
    const char* name;
    ParticleState before;
    Bounce bounce;
    bool overflow;
  };
  for (const Fault& fault :
       {Fault{"contact", touching, contact, false}, Fault{"far", fast, far, true}}) {
    LyapunovEstimator estimate = Estimate(0, 0, kSinaiStart, 50);
    const Figures before(estimate);
    if (fault.overflow) {
      EXPECT_THROW(estimate.Add(fault.before, fault.bounce), EOverflow) << fault.name;
    } else {
      EXPECT_THROW(estimate.Add(fault.before, fault.bounce), EZeroDivide) << fault.name;
    }
    EXPECT_TRUE(estimate.Ended()) << fault.name;
    EXPECT_EQ(Figures(estimate), before) << fault.name;
  }
}

// Without curvature a perturbation grows only in proportion to the path, and an integrable table
// keeps it so however its walls focus: after N bounces the exponent is of order ln(N) / N.
struct NoChaosCase {
  std::string name;
  std::vector<Wall> walls;
  double radius;
  ParticleState start;
  long bounces;
};

void PrintTo(const NoChaosCase& c, std::ostream* os) {
  *os << c.name;
}

class NoChaos : public testing::TestWithParam<NoChaosCase> {};

TEST_P(NoChaos, ExponentTendsToZero) {
  const NoChaosCase& c = GetParam();
  const long bounces = c.bounces / kOrbitDivisor;
  const LyapunovEstimator estimate = Estimate(
      c.walls.data(), static_cast<std::int32_t>(c.walls.size()), c.radius, c.start, bounces);
  ASSERT_EQ(estimate.Bounces(), bounces);
  // Below 3e-5 for a million bounces, 2e-4 for fifty thousand.
  const double n = static_cast<double>(bounces);
  EXPECT_LT(std::fabs(*estimate.PerBounce()), 2 * std::log(n) / n);
}

std::vector<Wall> Triangle() {
  const BilliardTable& t = TableCatalogue[4];
  return {t.walls, t.walls + t.wallCount};
}

const std::vector<Wall> kCircle{{Ellipse, +1, {0, 0, 1, 1}, 0, 0}};
const std::vector<Wall> kEllipse{{Ellipse, +1, {0, 0, 1, 0.6}, 0, 0}};
const ParticleState kInCircle{0.3, -0.2, 0.0871, 0.0491};

INSTANTIATE_TEST_SUITE_P(
    Tables, NoChaos,
    testing::Values(NoChaosCase{"Triangle", Triangle(), 0, {0, -0.5, 0.0871, 0.0491}, 1'000'000},
                    NoChaosCase{
                        "TriangleDisc", Triangle(), 0.05, {0, -0.5, 0.0871, 0.0491}, 1'000'000},
                    NoChaosCase{"Circle", kCircle, 0, kInCircle, 200'000},
                    NoChaosCase{"Ellipse", kEllipse, 0, kInCircle, 200'000},
                    // A disc meets the ellipse's offset curve, no ellipse, whose billiard is
                    // close to the ellipse's: this orbit keeps to an invariant curve as well.
                    NoChaosCase{"EllipseDisc", kEllipse, 0.05, kInCircle, 200'000}),
    [](const testing::TestParamInfo<NoChaosCase>& param) { return param.param.name; });

// Chaotic tables: from every start of a table of starts the same positive exponent, within the
// spread that the error bars claim, and per unit of length the exponent per bounce over the mean
// free path pi * area / perimeter (see the ergodic test of the search).
struct ChaosCase {
  const char* name;
  int table;
  double scale;  // of the starts, to keep them inside the table
  double meanFreePath;
};

void PrintTo(const ChaosCase& c, std::ostream* os) {
  *os << c.name;
}

class Chaos : public testing::TestWithParam<ChaosCase> {};

TEST_P(Chaos, ExponentIsPositiveAndTheSameFromEveryStart) {
  const ChaosCase& c = GetParam();
  struct Start {
    double x, y, angle;
  };
  constexpr Start kStarts[] = {{0.5, 0.5, 0.3},   {-0.6, 0.4, 1.1}, {0.7, -0.7, 2.0},
                               {-0.5, -0.5, 2.9}, {0, 0.6, 3.7},    {0.6, 0, 4.4},
                               {-0.3, 0.8, 5.2},  {0.4, -0.4, 5.9}};
  const long bounces = 1'000'000 / kOrbitDivisor;
  // Statistical spreads widen as the orbits shorten.
  const double widen = std::sqrt(static_cast<double>(kOrbitDivisor));
  std::vector<double> perBounce;
  std::vector<double> perLength;
  double errors = 0;
  for (const Start& s : kStarts) {
    const ParticleState start{c.scale * s.x, c.scale * s.y, 0.1 * std::cos(s.angle),
                              0.1 * std::sin(s.angle)};
    const LyapunovEstimator e = Estimate(c.table, 0, start, bounces);
    ASSERT_EQ(e.Bounces(), bounces);
    perBounce.push_back(*e.PerBounce());
    perLength.push_back(*e.PerLength());
    errors += *e.PerBounceError();
    EXPECT_GT(*e.PerBounce(), 20 * *e.PerBounceError());
    EXPECT_NEAR(*e.PerBounce() / *e.PerLength(), c.meanFreePath, 0.01 * widen * c.meanFreePath);
  }
  const auto n = static_cast<double>(perBounce.size());
  for (const std::vector<double>* values : {&perBounce, &perLength}) {
    const auto [low, high] = std::minmax_element(values->begin(), values->end());
    EXPECT_LT(*high - *low, 0.03 * widen * *high);
  }
  double mean = 0;
  for (double value : perBounce) {
    mean += value / n;
  }
  double squares = 0;
  for (double value : perBounce) {
    squares += (value - mean) * (value - mean);
  }
  // Eight values give their spread to some 25 per cent.
  const double spread = std::sqrt(squares / (n - 1));
  const double errorBar = errors / n;
  EXPECT_GT(spread, errorBar / 2.5);
  EXPECT_LT(spread, errorBar * 2.5);
}

// The region that the centre of a point reaches, area and perimeter: the square of side 2 less
// the disc of radius 0.25; the rectangle 0.5 by 1.5 and two half discs of radius 0.75.
constexpr double kSinaiPath = pi * (4 - pi / 16) / (8 + pi / 2);
constexpr double kStadiumPath = pi * (0.75 + pi * 0.5625) / (1 + 1.5 * pi);

INSTANTIATE_TEST_SUITE_P(Tables, Chaos,
                         testing::Values(ChaosCase{"Sinai", 0, 1, kSinaiPath},
                                         ChaosCase{"Stadium", 1, 0.6, kStadiumPath}),
                         [](const testing::TestParamInfo<ChaosCase>& param) {
                           return std::string(param.param.name);
                         });

// At twice the speed the orbit runs through the same points, every time of flight halved exactly;
// perturbations across the flow and path lengths do not see the speed.
TEST(LyapunovEstimator, SameExponentsAtTwiceTheSpeed) {
  struct SpeedCase {
    int table;
    double radius;
    ParticleState start;
  };
  for (const SpeedCase& c : {SpeedCase{0, 0, kSinaiStart}, SpeedCase{1, 0, {0, 0.3, 0.1, 0.05371}},
                             SpeedCase{6, 0.05, {0.1, 0.2, 0.0871, 0.0491}}}) {
    const long bounces = 100'000 / kOrbitDivisor;
    const ParticleState fast{c.start.x, c.start.y, 2 * c.start.vx, 2 * c.start.vy};
    const LyapunovEstimator slow = Estimate(c.table, c.radius, c.start, bounces);
    const LyapunovEstimator quick = Estimate(c.table, c.radius, fast, bounces);
    EXPECT_DOUBLE_EQ(*quick.PerBounce(), *slow.PerBounce()) << TableNames[c.table];
    EXPECT_DOUBLE_EQ(*quick.PerLength(), *slow.PerLength()) << TableNames[c.table];
    EXPECT_DOUBLE_EQ(*quick.PerBounceError(), *slow.PerBounceError()) << TableNames[c.table];
    EXPECT_GT(*slow.PerBounce(), 0.3) << TableNames[c.table];
  }
}

// The half-width against the probability of Student's t within it, by Simpson's rule over its
// density: that of one standard deviation of the normal law, for few degrees of freedom as for
// many.
TEST(StudentHalfWidth, HoldsTheProbabilityOfOneStandardDeviation) {
  const double normal = std::erf(1 / std::numbers::sqrt2);
  for (std::int64_t degrees : {1, 2, 3, 4, 7, 15, 31, 62, 1000}) {
    const double v = static_cast<double>(degrees);
    const double scale =
        std::exp(std::lgamma((v + 1) / 2) - std::lgamma(v / 2)) / std::sqrt(v * pi);
    const auto density = [&](double t) { return scale * std::pow(1 + t * t / v, -(v + 1) / 2); };
    const double half = StudentHalfWidth(degrees);
    constexpr int kSteps = 2000;
    const double h = 2 * half / kSteps;
    double sum = density(-half) + density(half);
    for (int i = 1; i < kSteps; ++i) {
      sum += (i % 2 == 1 ? 4 : 2) * density(-half + i * h);
    }
    EXPECT_NEAR(sum * h / 3, normal, 1e-4) << degrees << " degrees";
  }
  EXPECT_GT(StudentHalfWidth(1), 1.8);
  EXPECT_NEAR(StudentHalfWidth(1'000'000), 1, 1e-5);
}

// Batches that double find the error of a mean of correlated values, as the theory of a moving
// sum gives it: each value the sum of the last 20 of independent ones of spread 1, so that the
// mean of N values has the standard error 20 / sqrt(N), sqrt(20) times that of as many
// independent values of the same spread. Over many such runs, the distances of the means from the
// truth in units of their error bars have a root mean square near 1, per bounce and, with a path of
// 2 for each value, per length. Single values taken as independent would give some sqrt(20).
TEST(DoublingBatches, FindTheErrorOfAMeanOfCorrelatedValues) {
  constexpr int kMemory = 20;
  constexpr int kRuns = 100;
  constexpr double kRate = 0.7;
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> uniform(-std::sqrt(3.0), std::sqrt(3.0));
  for (const long length : {1'000L, 20'000L}) {
    double squares = 0;
    double squaresPerLength = 0;
    double errors = 0;
    for (int run = 0; run < kRuns; ++run) {
      std::array<double, kMemory> last{};
      for (double& value : last) {
        value = uniform(random);
      }
      double window = std::accumulate(last.begin(), last.end(), 0.0);
      DoublingBatches batches(1);
      double total = 0;
      double batch = 0;
      long inBatch = 0;
      for (long i = 0; i < length; ++i) {
        const double fresh = uniform(random);
        window += fresh - last[i % kMemory];
        last[i % kMemory] = fresh;
        batch += kRate + window;
        total += kRate + window;
        if (++inBatch == batches.Length()) {
          batches.Add(batch, 2.0 * static_cast<double>(inBatch));
          batch = 0;
          inBatch = 0;
        }
      }
      const double mean = total / static_cast<double>(length);
      const double error = *batches.PerBounceError();
      squares += std::pow((mean - kRate) / error, 2);
      squaresPerLength += std::pow((mean / 2 - kRate / 2) / *batches.PerLengthError(), 2);
      errors += error * error;
    }
    const double expected = kMemory / std::sqrt(static_cast<double>(length));
    // The widest of several rough spreads errs on the wide side, by some 15 per cent once the
    // blocks outlast the memory by far.
    EXPECT_GT(std::sqrt(errors / kRuns), 0.9 * expected) << length << " values";
    EXPECT_LT(std::sqrt(errors / kRuns), 1.3 * expected) << length << " values";
    EXPECT_NEAR(std::sqrt(squares / kRuns), 1, 0.25) << length << " values";
    EXPECT_NEAR(std::sqrt(squaresPerLength / kRuns), 1, 0.25) << length << " values";
  }
}

// Error bars as wide as the errors, at every orbit length: over a table of starts on Sinai's table
// and the stadium, the exponents' distances from those of one long orbit, in units of the error
// bars of both, have a root mean square near 1 and few far outliers. Both tables remember for long
// (runs between parallel walls in Sinai's corridors and the stadium's bouncing ball), so blocks of
// a fixed length, too short for long orbits and too few for short ones, misjudge the error. The
// error bars see only what the orbit did: one that by chance met no long run, or one long run,
// is now and then off by more than 5 of its bars (about one orbit in a thousand at these lengths).
TEST(LyapunovEstimator, ErrorBarsAreTheErrorsAtEveryOrbitLength) {
  struct ChaoticTable {
    int table;
    double scale;  // of the starts, to keep them inside the table
  };
  // Directions between those of Sinai's corridors (the axes and the diagonals, and the slopes
  // 1/3, 1/2, 2/3 and their inverses), in which an orbit may keep clear of the disc for longer
  // than the whole orbit; and clear of the stadium's bouncing ball, along the y axis.
  constexpr double kDegrees[] = {9.2, 22.5, 30.1, 39.3, 50.7, 59.9, 67.5, 80.8};
  constexpr int kStarts = 20;
  // Short orbits' blocks are shorter than the tables' memory, long orbits' outlast it; the
  // sanitized build checks the short ones.
  std::vector<long> lengths{2'000};
  if (20'000 / kOrbitDivisor > lengths.back()) {
    lengths.push_back(20'000 / kOrbitDivisor);
  }
  const long reference = 2'000'000 / kOrbitDivisor;
  for (const ChaoticTable& c : {ChaoticTable{0, 1}, ChaoticTable{1, 0.6}}) {
    const BilliardTable& t = TableCatalogue[c.table];
    const auto start = [&](int k) {
      double x = 0.9 * (2 * std::fmod(0.5 + k * 0.6180339887, 1.0) - 1);
      double y = 0.9 * (2 * std::fmod(0.5 + k * 0.7548776662, 1.0) - 1);
      if (std::hypot(x, y) < 0.3) {
        y += y < 0 ? -0.5 : 0.5;  // clear of Sinai's disc
      }
      const double angle = (kDegrees[k % 8] + 90 * ((k + k / 8) % 4)) * pi / 180;
      return ParticleState{c.scale * x, c.scale * y, 0.1 * std::cos(angle), 0.1 * std::sin(angle)};
    };
    const LyapunovEstimator long_ = Estimate(c.table, 0, start(kStarts), reference);
    ASSERT_EQ(long_.Bounces(), reference);
    std::vector<std::vector<double>> z(lengths.size());
    for (int k = 0; k < kStarts; ++k) {
      LyapunovEstimator e(t.walls, 0);
      ParticleState state = start(k);
      for (std::size_t i = 0; i < lengths.size(); ++i) {
        while (e.Bounces() < lengths[i]) {
          const Bounce bounce = NextBounce(t.walls, t.wallCount, 0, state);
          ASSERT_GE(bounce.wall, 0);
          e.Add(state, bounce);
          state = bounce.state;
        }
        z[i].push_back((*e.PerBounce() - *long_.PerBounce()) /
                       std::hypot(*e.PerBounceError(), *long_.PerBounceError()));
        z[i].push_back((*e.PerLength() - *long_.PerLength()) /
                       std::hypot(*e.PerLengthError(), *long_.PerLengthError()));
      }
    }
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      const std::string where =
          std::string(TableNames[c.table]) + ", " + std::to_string(lengths[i]) + " bounces";
      double squares = 0;
      int far = 0;
      for (std::size_t j = 0; j < z[i].size(); j += 2) {
        squares += z[i][j] * z[i][j] + z[i][j + 1] * z[i][j + 1];
        far += std::max(std::fabs(z[i][j]), std::fabs(z[i][j + 1])) > 5;
      }
      const double rms = std::sqrt(squares / static_cast<double>(z[i].size()));
      EXPECT_GT(rms, 0.5) << where;
      EXPECT_LT(rms, 2) << where;
      EXPECT_LE(far, 1) << where;
    }
  }
}

}  // namespace
