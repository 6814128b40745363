// The blocks of orbits that the ranks of an MPI run compute.

#include <gtest/gtest.h>

#include <cstdint>

#include "tools/orbit/orbit_ranks.h"

namespace {

using orbit::OrbitBlock;
using orbit::RankBlock;

// Walks the ranks in order, carrying each block's end into the next check, so that contiguity,
// coverage and balance are all proved in one pass.
TEST(RankBlock, BlocksFollowEachOtherCoverEveryOrbitAndDifferByAtMostOne) {
  struct Case {
    std::uint64_t orbits;
    unsigned ranks;
  };
  // Includes no orbits, fewer orbits than ranks, and counts near the top of 64 bits, where a
  // product such as orbits times rank would wrap.
  const Case cases[] = {
      {0, 1},
      {0, 3},
      {1, 1},
      {1, 3},
      {2, 3},
      {3, 5},
      {5, 4},
      {7, 4},
      {120, 3},
      {121, 3},
      {122, 3},
      {1000, 7},
      {6, 6},
      {999983, 1024},
      {UINT64_MAX, 3},
      {UINT64_MAX - 1, 1024},
      {std::uint64_t{1} << 63, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.orbits) + " orbits, " + std::to_string(c.ranks) + " ranks");
    // Rounded down: 122 orbits over 3 ranks give a share of 40 and blocks of 40, 41 and 41.
    const std::uint64_t share = c.orbits / c.ranks;
    std::uint64_t next = 0;
    std::uint64_t larger = 0;
    for (unsigned rank = 0; rank < c.ranks; ++rank) {
      const OrbitBlock block = RankBlock(c.orbits, rank, c.ranks);
      // Equality rules out both a gap and an overlap; last is one past the block's end.
      ASSERT_EQ(block.first, next) << "rank " << rank;
      ASSERT_LE(block.first, block.last);
      ASSERT_TRUE(block.Count() == share || block.Count() == share + 1) << "rank " << rank;
      // The larger blocks come last, so that rank 0, which also writes, has a smaller one.
      if (block.Count() == share + 1) {
        ++larger;
      } else {
        ASSERT_EQ(larger, 0u) << "a smaller block after a larger one at rank " << rank;
      }
      next = block.last;
    }
    EXPECT_EQ(next, c.orbits);
    // The remainder is spread one orbit per larger block.
    EXPECT_EQ(larger, c.orbits % c.ranks);
  }
}

}  // namespace
