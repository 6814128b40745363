// Random orbits on every table, for a point and for a disc, give to the bit the bounces recorded
// in bounce_identity_hashes.inc: one 64-bit hash per orbit of every field of every bounce. Orbits
// that pass within rounding of a joint of two walls are rare enough that none of these does, so a
// change to how joints are met must leave every one of them as it was; so must any rework of the
// search that is meant to give the same results.
//
// Starts and velocities are drawn from raw 64-bit words (the standard fixes mt19937_64, not its
// distributions), and no trigonometry is used, so the orbits are the same on every build.
//
// To record the hashes anew (only when the results are meant to change), name the file to write:
//   TARVEL_RECORD_ORBIT_HASHES=tests/model/bounce_identity_hashes.inc
//   build/tests/model/model_tests --gtest_filter='BounceIdentity.*'
// (both on one line).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"
#include "table_shapes.h"

namespace {

constexpr int kOrbitsPerCase = 24;
constexpr int kBouncesPerOrbit = 2500;
constexpr double kRadii[] = {0.0, 0.05};
constexpr int kCases = kTableCount * 2;

constexpr std::uint64_t kRecorded[kCases][kOrbitsPerCase] = {
#include "bounce_identity_hashes.inc"
};

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The mixing step of splitmix64 over the running hash plus the next word.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
  std::uint64_t z = hash + word + 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// A real in [lo, hi) from the top 53 bits of a word.
double Uniform(std::mt19937_64& random, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(random() >> 11) * 0x1p-53);
}

// The start of orbit `orbit` of a case: clear of every wall by the radius and 0.01 more, moving
// at a speed between 0.1 and 1.4 in a direction of no simple slope.
ParticleState Start(int table, double radius, int orbit) {
  std::mt19937_64 random(0x5eed0000ull + 1000ull * static_cast<std::uint64_t>(table) +
                         100ull * static_cast<std::uint64_t>(radius > 0) +
                         static_cast<std::uint64_t>(orbit));
  ParticleState s{};
  do {
    s.x = Uniform(random, -1, 1);
    s.y = Uniform(random, -1, 1);
  } while (!(table_shapes::Outside(table, s.x, s.y) < -(radius + 0.01)));
  do {
    s.vx = Uniform(random, -1, 1);
    s.vy = Uniform(random, -1, 1);
  } while (s.vx * s.vx + s.vy * s.vy < 0.01);
  return s;
}

std::uint64_t OrbitHash(int table, double radius, int orbit) {
  const Table& t = BuiltinTable(table);
  ParticleState s = Start(table, radius, orbit);
  std::uint64_t hash = 0;
  for (int n = 0; n < kBouncesPerOrbit; ++n) {
    const Bounce b = NextBounce(t, radius, s);
    for (double v : {b.state.x, b.state.y, b.state.vx, b.state.vy, b.time, b.normalX, b.normalY}) {
      hash = Mix(hash, Bits(v));
    }
    hash = Mix(hash, static_cast<std::uint64_t>(b.wall));
    s = b.state;
  }
  return hash;
}

TEST(BounceIdentity, RandomOrbitsGiveTheRecordedBouncesToTheBit) {
  const char* recordTo = std::getenv("TARVEL_RECORD_ORBIT_HASHES");
  std::FILE* out = recordTo ? std::fopen(recordTo, "w") : nullptr;
  const bool record = out != nullptr;
  ASSERT_TRUE(record || !recordTo) << "cannot write " << recordTo;
  if (record) {
    std::fprintf(out, "// Written by bounce_identity_test.cpp; see there.\n");
  }
  int differing = 0;
  for (int table = 0; table < kTableCount; ++table) {
    for (int k = 0; k < 2; ++k) {
      const int c = 2 * table + k;
      if (record) {
        std::fprintf(out, "    {  // %s, radius %g\n", TableNames[table], kRadii[k]);
      }
      for (int orbit = 0; orbit < kOrbitsPerCase; ++orbit) {
        const std::uint64_t hash = OrbitHash(table, kRadii[k], orbit);
        if (record) {
          std::fprintf(out, "%s0x%016llxull,%s", orbit % 3 == 0 ? "        " : " ",
                       static_cast<unsigned long long>(hash), orbit % 3 == 2 ? "\n" : "");
        } else if (hash != kRecorded[c][orbit]) {
          ++differing;
          ADD_FAILURE() << TableNames[table] << " radius " << kRadii[k] << " orbit " << orbit
                        << " differs from its recorded bounces";
        }
      }
      if (record) {
        std::fprintf(out, "    },\n");
      }
    }
  }
  if (record) {
    std::fclose(out);
    FAIL() << "hashes written to " << recordTo << ", nothing compared";
  }
  EXPECT_EQ(differing, 0);
}

// The recorded hashes are those of distinct orbits: a fixture of equal or zero entries would
// compare nothing.
TEST(BounceIdentity, RecordedHashesAreDistinct) {
  for (int c = 0; c < kCases; ++c) {
    for (int i = 0; i < kOrbitsPerCase; ++i) {
      EXPECT_NE(kRecorded[c][i], 0u);
      for (int j = 0; j < i; ++j) {
        EXPECT_NE(kRecorded[c][i], kRecorded[c][j]) << "case " << c << " orbits " << i << ", " << j;
      }
    }
  }
}

}  // namespace
