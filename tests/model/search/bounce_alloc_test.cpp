// The bounce search allocates nothing: every allocation of the program is counted here, and none
// may happen while the search runs. A test program of its own, since it replaces operator new.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "model/dynamics/beam.h"
#include "model/dynamics/lyapunov.h"
#include "model/dynamics/spread_series.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

// Runs an orbit of n bounces and returns how many allocations it made.
template <class... Walls>
long AllocationsOfAnOrbit(double radius, int n, const Walls&... walls) {
  ParticleState s{0.1, 0.2, 0.0871, 0.0491};
  const long before = allocations;
  for (int i = 0; i < n; ++i) {
    s = NextBounce(walls..., radius, s).state;
  }
  return allocations - before;
}

TEST(BounceAllocations, NoneOnAnyTableWithAnyRadius) {
  for (int t = 0; t < kTableCount; ++t) {
    const Table& table = BuiltinTable(t);  // built before counting
    for (double radius : {0.0, 0.05, -0.05}) {
      EXPECT_EQ(AllocationsOfAnOrbit(radius, 1000, table), 0);
      EXPECT_EQ(
          AllocationsOfAnOrbit(radius, 1000, TableCatalogue[t].walls, TableCatalogue[t].wallCount),
          0);
    }
  }
}

TEST(BounceAllocations, NoneWhenCornersAreDerivedAnew) {
  const BilliardTable& noHoles = TableCatalogue[6];
  std::array<Wall, 12> copy;
  std::copy(noHoles.walls, noHoles.walls + noHoles.wallCount, copy.begin());
  EXPECT_EQ(AllocationsOfAnOrbit(0.05, 200, copy.data(), noHoles.wallCount), 0);
}

// Nor does the estimate of the Lyapunov exponent, bounce by bounce, across its batches and as
// they merge (from one bounce to 16 in 1000 bounces), nor its error bars.
TEST(BounceAllocations, NoneWhileTheExponentIsEstimated) {
  for (const BilliardTable& table : TableCatalogue) {
    for (double radius : {0.0, 0.05}) {
      ParticleState s{0.1, 0.2, 0.0871, 0.0491};
      const long before = allocations;
      LyapunovEstimator estimate(table.walls, radius, 1);
      for (int i = 0; i < 1000; ++i) {
        const Bounce b = NextBounce(table.walls, table.wallCount, radius, s);
        estimate.Add(s, b);
        s = b.state;
      }
      EXPECT_TRUE(estimate.PerBounceError());
      EXPECT_TRUE(estimate.PerLengthError());
      EXPECT_EQ(allocations - before, 0);
    }
  }
}

// Nor do a beam's frames, with the pieces of the paths handed on and the spread recorded, once
// the beam and its record are made.
TEST(BounceAllocations, NoneWhileABeamAdvances) {
  struct Counter : BeamPathSink {
    long pieces = 0;
    void Piece(std::int32_t, const Vector2&, const Vector2&) override { ++pieces; }
  };
  for (int t = 0; t < kTableCount; ++t) {
    for (double radius : {0.0, 0.05}) {
      BeamSettings settings;
      settings.count = 200;
      Beam beam(BuiltinTable(t), radius, {0.1, 0.2, 0.0871, 0.0491}, settings);
      SpreadSeries series(64);
      Counter counter;
      const long before = allocations;
      for (int frame = 0; frame < 300; ++frame) {
        beam.Advance(frame % 7 == 0 ? 30.0 : 0.5, &counter);
        series.Add(beam.Time(), beam.Spread());
      }
      EXPECT_EQ(allocations - before, 0);
      EXPECT_GT(counter.pieces, 300 * 200);
      EXPECT_GT(series.Stride(), 1u);
    }
  }
}

// The text is longer than a string holds in place, so making it allocates. (No allocation is
// made in this file itself: the compiler would take the malloc above for a mismatch with the
// standard operator new.)
TEST(BounceAllocations, TheCounterSeesAllocations) {
  const long before = allocations;
  const std::string text =
      FormatMessage(messages::kNotAReal, "a text too long to be held in place");
  EXPECT_GE(allocations - before, 1);
  EXPECT_FALSE(text.empty());
}

}  // namespace
