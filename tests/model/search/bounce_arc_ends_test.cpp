// Paths aimed at the ends of every arc of the built-in tables and at the edges of the bands beyond
// them (model/geometry/arc_range.h), for a point and for a disc, give to the bit the bounces
// recorded in bounce_arc_ends_hashes.inc from the search as it decided an arc's range by the angle
// alone: where the cross products of the range test are not sure, at the edges, it must give way to
// the angle and decide as it did. One 64-bit hash per case of every field of the paths' first
// bounces, as in bounce_identity_test.cpp.
//
// Every arc of the built-in tables ends at a multiple of 90 degrees, on an axis through its
// centre; a point turned from there by a tiny angle d is taken as (cos, sin) = (1, d), and no
// trigonometry is used, so that the paths are the same on every build. To record the hashes anew
// (only when the results are meant to change):
//   TARVEL_RECORD_ARC_END_HASHES=tests/model/bounce_arc_ends_hashes.inc
//   build/tests/model/model_tests --gtest_filter='BounceArcEnds.*'
// (both on one line).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "model/geometry/arc_range.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"
#include "table_shapes.h"

namespace {

constexpr int kStartsPerEnd = 6;
constexpr int kBouncesPerPath = 12;
constexpr int kTables[] = {1, 2, 5, 6};  // Stadium, RoundRect, Petaloid, NoHoles
constexpr double kRadii[] = {0.0, 0.05};
constexpr int kCases = 8;

constexpr std::uint64_t kRecorded[kCases] = {
#include "bounce_arc_ends_hashes.inc"
};

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
  std::uint64_t z = hash + word + 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

double Uniform(std::mt19937_64& random, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(random() >> 11) * 0x1p-53);
}

// Where the centre of a ball of `radius` meets an end of every arc: on the arc of semi-axes
// reduced by side * radius, at its start and end angles, each a multiple of 90 degrees; and
// turned from there either way to the edge of the band and to either side of it, where the angle
// test's outcome changes.
std::vector<std::pair<double, double>> ArcEnds(int table, double radius) {
  std::vector<std::pair<double, double>> ends;
  const BilliardTable& t = TableCatalogue[table];
  for (int i = 0; i < t.wallCount; ++i) {
    const Wall& w = t.walls[i];
    if (w.kind != ArcCCW && w.kind != ArcCW) {
      continue;
    }
    const double* g = w.geometry;
    const double a = g[2] - w.side * radius;
    const double b = g[3] - w.side * radius;
    double turn = w.kind == ArcCW ? w.startAngle - w.endAngle : w.endAngle - w.startAngle;
    if (turn <= 0.0) {
      turn += 360.0;
    }
    // The band, in radians.
    const double band = arc_range::kEndBand * turn * (3.141592653589793 / 180.0);
    for (double degrees : {w.startAngle, w.endAngle}) {
      const int quarter = (static_cast<int>(degrees / 90.0) % 4 + 4) % 4;
      constexpr double kCos[] = {1, 0, -1, 0};
      constexpr double kSin[] = {0, 1, 0, -1};
      const double c = kCos[quarter];
      const double s = kSin[quarter];
      ends.emplace_back(g[0] + a * c, g[1] + b * s);
      for (double side : {-1.0, 1.0}) {
        for (int j = -2; j <= 2; ++j) {
          const double d = side * band * (1.0 + j * 0x1p-13);
          ends.emplace_back(g[0] + a * (c - d * s), g[1] + b * (s + d * c));
        }
      }
    }
  }
  return ends;
}

// The hash of every path of a case: from starts inside the table, clear of the walls by the
// radius and 0.01, straight at each end, reaching it at a time of 1.
std::uint64_t CaseHash(int table, double radius) {
  const Table& t = BuiltinTable(table);
  std::mt19937_64 random(0xa4c0000ull + 10ull * static_cast<std::uint64_t>(table) +
                         static_cast<std::uint64_t>(radius > 0));
  std::uint64_t hash = 0;
  for (const auto& [ex, ey] : ArcEnds(table, radius)) {
    for (int k = 0; k < kStartsPerEnd; ++k) {
      ParticleState s{};
      do {
        s.x = Uniform(random, -1, 1);
        s.y = Uniform(random, -1, 1);
      } while (!(table_shapes::Outside(table, s.x, s.y) < -(radius + 0.01)));
      s.vx = ex - s.x;
      s.vy = ey - s.y;
      for (int n = 0; n < kBouncesPerPath; ++n) {
        const Bounce b = NextBounce(t, radius, s);
        for (double v :
             {b.state.x, b.state.y, b.state.vx, b.state.vy, b.time, b.normalX, b.normalY}) {
          hash = Mix(hash, Bits(v));
        }
        hash = Mix(hash, static_cast<std::uint64_t>(b.wall));
        s = b.state;
      }
    }
  }
  return hash;
}

TEST(BounceArcEnds, PathsAtTheEndsOfArcsGiveTheRecordedBouncesToTheBit) {
  std::uint64_t hashes[kCases];
  int c = 0;
  for (int table : kTables) {
    for (double radius : kRadii) {
      hashes[c++] = CaseHash(table, radius);
    }
  }
  if (const char* path = std::getenv("TARVEL_RECORD_ARC_END_HASHES")) {
    std::FILE* out = std::fopen(path, "w");
    ASSERT_NE(out, nullptr) << path;
    std::fprintf(out, "// Written by bounce_arc_ends_test.cpp; see there.\n");
    for (int i = 0; i < kCases; ++i) {
      std::fprintf(out, "    0x%016llxull,  // %s, radius %g\n",
                   static_cast<unsigned long long>(hashes[i]), TableNames[kTables[i / 2]],
                   kRadii[i % 2]);
    }
    std::fclose(out);
    GTEST_SKIP() << "recorded " << path;
  }
  for (int i = 0; i < kCases; ++i) {
    EXPECT_EQ(hashes[i], kRecorded[i])
        << TableNames[kTables[i / 2]] << (i % 2 == 0 ? ", a point" : ", a disc");
  }
}

}  // namespace
