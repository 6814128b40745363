// Starts drawn from the invariant measure: uniform in (s, sin phi) by a chi-squared test, and so
// are their first bounces, which the bounce map keeps uniform; every start on the boundary and
// leaving into the table; a disc's share of a curved wall as its centre's curve gives it; the
// generator's published outputs and the same starts for the same seed. The indexed draws on a
// region: as uniform within their range of sin phi, a disc's share the same, on the region's
// walls with half of each corner's arc, and a stream of their own for every index.
#include "model/dynamics/invariant_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/dynamics/boundary_map.h"
#include "model/geometry/inside.h"
#include "model/geometry/wall_distance.h"
#include "model/search/bounce.h"
#include "model/tables/shipped_tables.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"
#include "wall_distance.h"

namespace {

constexpr int kBins = 10;  // on each axis
constexpr std::size_t kStarts = 20000;
// Chi-squared with 99 degrees of freedom: mean 99, deviation 14; beyond 170 has odds of about
// 1e-6 for a uniform sample.
constexpr double kChiSquaredLimit = 170.0;

const Table& MushroomTable() {
  static const Table table = [] {
    const TableDescription d = ShippedTable(4);
    return Table::Build(d.name, d.walls, d.holes);
  }();
  return table;
}

struct TableCase {
  const char* name;
  int builtin;  // a catalogue index, or -1 for the mushroom
};

void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.name;
}

const Table& TableOf(const TableCase& c) {
  return c.builtin < 0 ? MushroomTable() : BuiltinTable(c.builtin);
}

// Counts of points (u = s / L, sin phi) in a grid of kBins by kBins, and their chi-squared
// against the uniform count.
class Grid {
 public:
  void Add(double u, double sinPhi) {
    const int i = std::clamp(static_cast<int>(u * kBins), 0, kBins - 1);
    const int j = std::clamp(static_cast<int>((sinPhi + 1.0) / 2.0 * kBins), 0, kBins - 1);
    ++counts_[i * kBins + j];
    ++total_;
  }
  double ChiSquared() const {
    const double expected = static_cast<double>(total_) / (kBins * kBins);
    double sum = 0.0;
    for (int c : counts_) {
      sum += (c - expected) * (c - expected) / expected;
    }
    return sum;
  }

 private:
  std::vector<int> counts_ = std::vector<int>(kBins * kBins, 0);
  int total_ = 0;
};

class UniformStarts : public ::testing::TestWithParam<TableCase> {};

TEST_P(UniformStarts, AreUniformAndStayUniformAfterABounce) {
  const Table& table = TableOf(GetParam());
  const BoundaryMap map(table);
  const std::vector<ParticleState> starts = SampleInvariantMeasure(table, 0.0, kStarts, 7);
  ASSERT_EQ(starts.size(), kStarts);
  Grid atStart;
  Grid afterOne;
  for (const ParticleState& p : starts) {
    // Where the start lies along the boundary, found back from its position alone.
    const std::optional<double> s = map.NearestS({p.x, p.y}, 1e-9);
    ASSERT_TRUE(s.has_value()) << p.x << ", " << p.y;
    const Wall& wall = map.Walls()[static_cast<std::size_t>(map.WallAt(*s))];
    const Point2 n = WallUnitNormalAt(wall, *s - map.Intervals()[map.WallAt(*s)]);
    atStart.Add(*s / map.Length(), n.x * p.vy - n.y * p.vx);
    // The bounce map keeps the measure: the next bounces are as uniform.
    const std::optional<BoundaryPoint> next = map.Of(0.0, NextBounce(table, 0.0, p));
    ASSERT_TRUE(next.has_value());
    afterOne.Add(next->s / map.Length(), next->sinPhi);
  }
  EXPECT_LT(atStart.ChiSquared(), kChiSquaredLimit);
  EXPECT_LT(afterOne.ChiSquared(), kChiSquaredLimit);
}

TEST_P(UniformStarts, LieOnTheBoundaryAndLeaveIntoTheTable) {
  const Table& table = TableOf(GetParam());
  const std::span<const Wall> walls = table.Walls();
  const auto count = static_cast<std::int32_t>(walls.size());
  for (double radius : {0.0, 0.05}) {
    for (const ParticleState& p : SampleInvariantMeasure(table, radius, 2000, 11)) {
      EXPECT_NEAR(std::hypot(p.vx, p.vy), 1.0, 1e-15);
      const Point2 centre{p.x, p.y};
      // Touching the boundary, and a little way on well inside it.
      EXPECT_NEAR(DistanceToWalls(walls, centre), radius, 1e-12);
      const double x = p.x + 1e-6 * p.vx, y = p.y + 1e-6 * p.vy;
      EXPECT_TRUE(InsideTable(walls.data(), count, x, y)) << p.x << ", " << p.y;
      EXPECT_GT(DistanceToWalls(walls, {x, y}), radius) << p.x << ", " << p.y;
    }
  }
}

// The indexed draws on every wall, sin phi within -0.5..0.75: uniform in s and across the range.
TEST_P(UniformStarts, IndexedDrawsAreUniformWithinTheirRange) {
  const Table& table = TableOf(GetParam());
  const BoundaryMap map(table);
  const SampleRegion region{SampleRegion::Walls::kEvery, {}, -0.5, 0.75};
  const InvariantSampler sampler(table, 0.0, region);
  Grid grid;
  for (std::uint64_t k = 0; k < kStarts; ++k) {
    const ParticleState p = sampler.Draw(7, k);
    const std::optional<double> s = map.NearestS({p.x, p.y}, 1e-9);
    ASSERT_TRUE(s.has_value()) << p.x << ", " << p.y;
    const Wall& wall = map.Walls()[static_cast<std::size_t>(map.WallAt(*s))];
    const Point2 n = WallUnitNormalAt(wall, *s - map.Intervals()[map.WallAt(*s)]);
    const double sinPhi = n.x * p.vy - n.y * p.vx;
    ASSERT_GE(sinPhi, region.sinLow - 1e-12);
    ASSERT_LE(sinPhi, region.sinHigh + 1e-12);
    grid.Add(*s / map.Length(), 2.0 * (sinPhi - region.sinLow) / 1.25 - 1.0);
  }
  EXPECT_LT(grid.ChiSquared(), kChiSquaredLimit);
}

INSTANTIATE_TEST_SUITE_P(Tables, UniformStarts,
                         ::testing::Values(TableCase{"Sinai", 0}, TableCase{"Stadium", 1},
                                           TableCase{"Triangle", 4}, TableCase{"Petaloid", 5},
                                           TableCase{"NoHoles", 6}, TableCase{"Mushroom", -1}),
                         [](const ::testing::TestParamInfo<TableCase>& p) {
                           return std::string(p.param.name);
                         });

// A disc in Sinai's square sees the square's sides shortened by its radius at each end and the
// obstacle grown by it: 4 (2 - 2r) against 2 pi (0.25 + r).
TEST(InvariantSampling, ADiscSeesItsCentresCurve) {
  const Table& sinai = BuiltinTable(0);
  for (double radius : {0.0, 0.1, 0.3}) {
    const double obstacle = 2.0 * std::numbers::pi * (0.25 + radius);
    const double share = obstacle / (obstacle + 4.0 * (2.0 - 2.0 * radius));
    int onObstacle = 0;
    for (const ParticleState& p : SampleInvariantMeasure(sinai, radius, kStarts, 3)) {
      onObstacle += std::hypot(p.x, p.y) < 0.25 + radius + 1e-9 ? 1 : 0;
    }
    const double deviation = std::sqrt(share * (1.0 - share) / kStarts);
    EXPECT_NEAR(onObstacle / static_cast<double>(kStarts), share, 5.0 * deviation) << radius;
  }
}

// The indexed draws see the same curve: the obstacle's share as above.
TEST(InvariantSampler, ADiscSeesItsCentresCurve) {
  const Table& sinai = BuiltinTable(0);
  for (double radius : {0.1, 0.3}) {
    const InvariantSampler sampler(sinai, radius, {});
    const double obstacle = 2.0 * std::numbers::pi * (0.25 + radius);
    const double share = obstacle / (obstacle + 4.0 * (2.0 - 2.0 * radius));
    int onObstacle = 0;
    for (std::uint64_t k = 0; k < kStarts; ++k) {
      const ParticleState p = sampler.Draw(3, k);
      onObstacle += std::hypot(p.x, p.y) < 0.25 + radius + 1e-9 ? 1 : 0;
    }
    const double deviation = std::sqrt(share * (1.0 - share) / kStarts);
    EXPECT_NEAR(onObstacle / static_cast<double>(kStarts), share, 5.0 * deviation) << radius;
  }
}

// The mushroom's corner at (0.25, 0) juts into the table between the stem's side (wall 1,
// normal (-1, 0)) and the cap's floor (wall 2, normal (0, 1)). A disc drawn on one of the two
// walls touches that wall alone, and on the corner's arc stays on the half beside it: its
// centre's direction from the corner nearer that wall's normal than the other's.
TEST(InvariantSampler, ListedWallsTakeTheirHalfOfACornersArc) {
  const Table& mushroom = MushroomTable();
  const double radius = 0.05;
  for (const std::int32_t wall : {1, 2}) {
    const InvariantSampler sampler(mushroom, radius, {SampleRegion::Walls::kListed, {wall}});
    const Wall& listed = mushroom.Walls()[static_cast<std::size_t>(wall)];
    int onArc = 0;
    for (std::uint64_t k = 0; k < 2000; ++k) {
      const ParticleState p = sampler.Draw(5, k);
      EXPECT_NEAR(wall_distance::ToWall(listed, p.x, p.y), radius, 1e-12) << wall << ", " << k;
      // The arc spans the directions between (-1, 0) and (0, 1); the walls' own curves meet
      // it only at its ends.
      const double dx = p.x - 0.25, dy = p.y;
      if (std::fabs(std::hypot(dx, dy) - radius) < 1e-9 && dx < -1e-9 && dy > 1e-9) {
        ++onArc;
        EXPECT_EQ(dy >= -dx, wall == 2) << p.x << ", " << p.y;
      }
    }
    // Its share: half a quarter turn, r pi / 4, beside the wall's 0.95 or 0.7: some 80 or 100.
    EXPECT_GT(onArc, 20) << wall;
  }
}

// Every index and seed its own stream: no word of one among the first words of another, as
// there would be were the streams one stream shifted.
TEST(InvariantSampler, EachIndexHasAStreamOfItsOwn) {
  std::set<std::uint64_t> words;
  int drawn = 0;
  for (std::uint64_t seed = 0; seed < 3; ++seed) {
    for (std::uint64_t k = 0; k < 1000; ++k) {
      RandomStream stream = RandomStream::ForIndex(seed, k);
      for (int i = 0; i < 4; ++i) {
        words.insert(stream.Next());
        ++drawn;
      }
    }
  }
  EXPECT_EQ(words.size(), static_cast<std::size_t>(drawn));
  // Draws by index do not depend on the order they are asked for.
  const InvariantSampler sampler(MushroomTable(), 0.02, {});
  const ParticleState later = sampler.Draw(9, 17);
  sampler.Draw(9, 16);
  const ParticleState again = sampler.Draw(9, 17);
  EXPECT_EQ(std::memcmp(&later, &again, sizeof later), 0);
}

TEST(InvariantSampler, RefusesARegionThatIsNone) {
  const Table& mushroom = MushroomTable();
  using W = SampleRegion::Walls;
  EXPECT_THROW(InvariantSampler(mushroom, 0.0, {W::kListed, {6}}), std::invalid_argument);
  EXPECT_THROW(InvariantSampler(mushroom, 0.0, {W::kListed, {}}), std::invalid_argument);
  EXPECT_THROW(InvariantSampler(mushroom, 0.0, {W::kHoles, {}}), std::invalid_argument);
  EXPECT_THROW(InvariantSampler(mushroom, 0.0, {W::kEvery, {}, 0.5, 0.5}), std::invalid_argument);
  EXPECT_THROW(InvariantSampler(mushroom, 0.0, {W::kEvery, {}, -1.0, 1.5}), std::invalid_argument);
  EXPECT_THROW(InvariantSampler(BuiltinTable(0), 1.5, {}).Draw(1, 0), Exception);
}

// The disc that fits nowhere: a radius larger than Sinai's half side.
TEST(InvariantSampling, ADiscThatFitsNowhereIsAnError) {
  EXPECT_THROW(SampleInvariantMeasure(BuiltinTable(0), 1.5, 1, 1), Exception);
}

// xoshiro256** from the state {1, 2, 3, 4}, and splitmix64 from 0, as their authors publish
// them; and doubles of 53 bits.
TEST(InvariantSampling, TheGeneratorGivesItsPublishedOutputs) {
  RandomStream stream = RandomStream::FromState({1, 2, 3, 4});
  EXPECT_EQ(stream.Next(), 11520u);
  EXPECT_EQ(stream.Next(), 0u);
  EXPECT_EQ(stream.Next(), 1509978240u);
  EXPECT_EQ(stream.Next(), 1215971899390074240u);
  RandomStream seeded(0);
  RandomStream fromSplitMix = RandomStream::FromState(
      {0xe220a8397b1dcdafULL, 0x6e789e6aa1b965f4ULL, 0x06c45d188009454fULL, 0xf88bb8a8724c81ecULL});
  for (int i = 0; i < 8; ++i) {
    const double u = seeded.Unit();
    EXPECT_EQ(
        std::bit_cast<std::uint64_t>(u),
        std::bit_cast<std::uint64_t>(static_cast<double>(fromSplitMix.Next() >> 11) * 0x1p-53));
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
}

TEST(InvariantSampling, TheSameSeedGivesTheSameStarts) {
  const Table& table = MushroomTable();
  const std::vector<ParticleState> a = SampleInvariantMeasure(table, 0.02, 500, 42);
  const std::vector<ParticleState> b = SampleInvariantMeasure(table, 0.02, 500, 42);
  const std::vector<ParticleState> other = SampleInvariantMeasure(table, 0.02, 500, 43);
  const std::vector<ParticleState> fewer = SampleInvariantMeasure(table, 0.02, 100, 42);
  ASSERT_EQ(a.size(), 500u);
  int same = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(std::memcmp(&a[k], &b[k], sizeof a[k]), 0) << k;
    same += a[k] == other[k] ? 1 : 0;
  }
  EXPECT_EQ(same, 0);
  // Fewer starts are the first of more.
  for (std::size_t k = 0; k < fewer.size(); ++k) {
    EXPECT_EQ(std::memcmp(&a[k], &fewer[k], sizeof a[k]), 0) << k;
  }
}

}  // namespace
