// The band within which a particle past a segment's line is on it, and meets it at once (t = 0):
// the table's (curve_band::LineBand), so that it covers the rounding of a bounce's point on a
// table of any size anywhere in the plane, and no more. A band of the plane's, 2^-36 (1 + |x| +
// |y|), took a particle 1e-11 off a side of a table 2.5e-6 across as on it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "lane_targets.h"
#include "model/search/bounce.h"
#include "model/search/bounce_lanes.h"
#include "model/tables/table.h"

namespace {

bool Identical(const Bounce& a, const Bounce& b) {
  const double x[] = {a.state.x, a.state.y, a.state.vx, a.state.vy, a.time, a.normalX, a.normalY};
  const double y[] = {b.state.x, b.state.y, b.state.vx, b.state.vy, b.time, b.normalX, b.normalY};
  return a.wall == b.wall && a.corner == b.corner && std::memcmp(x, y, sizeof x) == 0;
}

// A square of side `size` centred on (cx, cy), walls listed as the catalogue's: the left side,
// the top, the right side, the bottom (wall 3).
struct Square {
  const char* name;
  double size, cx, cy;
};

constexpr Square kSquares[] = {
    {"2.5e-6 across at the origin", 2.5e-6, 1e-7, -3e-7},
    {"0.003 across at (5.6, 6.5)", 0.003, 5.5933, 6.4767},
    {"2 across at the origin", 2.0, 0.0, 0.0},
    {"1e5 across at (6e5, -4e5)", 1e5, 6e5, -4e5},
};

Table SquareTable(const Square& s) {
  const double h = 0.5 * s.size;
  const double x0 = s.cx - h, x1 = s.cx + h, y0 = s.cy - h, y1 = s.cy + h;
  return Table::Build(s.name, {{Segment, -1, {x0, y0, x0, y1}, 0, 0},
                               {Segment, -1, {x0, y1, x1, y1}, 0, 0},
                               {Segment, -1, {x1, y1, x1, y0}, 0, 0},
                               {Segment, -1, {x1, y0, x0, y0}, 0, 0}});
}

// A state below the bottom side by `below`, a third of the way along it, moving on down and to
// the right; and one moving back up.
ParticleState Below(const Square& s, double below, double vy) {
  const double h = 0.5 * s.size;
  return {s.cx - h / 3, (s.cy - h) - below, 0.6, vy};
}

TEST(BounceLineBand, OnlyAParticlePastASideByRoundingMeetsItAtOnce) {
  // Four ulps of the coordinates past the bottom side is rounding: met at once, and turned back
  // into the table. 1e-8 of the table's size past it is clearly off, on every table, and moving
  // back up it is not met at once at all.
  for (const Square& s : kSquares) {
    SCOPED_TRACE(s.name);
    const Table table = SquareTable(s);
    const double y = s.cy - 0.5 * s.size;
    const double ulp = std::nextafter(std::fabs(y), INFINITY) - std::fabs(y);
    const double ulps = std::fmax(ulp, std::nextafter(std::fabs(s.cx), INFINITY) - std::fabs(s.cx));
    const Bounce touching = NextBounce(table, 0.0, Below(s, 4 * ulps, -0.8));
    EXPECT_EQ(touching.wall, 3);
    EXPECT_EQ(touching.time, 0.0);
    EXPECT_GT(touching.state.vy, 0.0);
    const Bounce off = NextBounce(table, 0.0, Below(s, 1e-8 * s.size, -0.8));
    EXPECT_FALSE(off.wall == 3 && off.time == 0.0) << "met at once 1e-8 of the size past it";
    const Bounce back = NextBounce(table, 0.0, Below(s, 4 * ulps, 0.8));
    EXPECT_FALSE(back.wall == 3 && back.time == 0.0) << "met at once moving back";
  }
}

TEST(BounceLineBand, ReversedBouncesOfEverySquareMeetTheirSideAtOnce) {
  // A bounce's point lies on its side only up to rounding, often a hair past it: reversed, the
  // state meets that side at once, and the next bounce retraces the chord to the previous one,
  // on every square, in the scalar search and in the lanes on every instruction set.
  for (const Square& s : kSquares) {
    SCOPED_TRACE(s.name);
    const Table table = SquareTable(s);
    // An orbit at an irrational slope through the inside, which hits each side all along it.
    ParticleState state{s.cx + 0.1 * s.size, s.cy - 0.2 * s.size, 0.3 * s.size,
                        0.3 * std::sqrt(2.0) * s.size};
    std::vector<ParticleState> reversed;
    std::vector<Bounce> met;
    for (int bounce = 0; bounce < 200; ++bounce) {
      const ParticleState from = state;
      const Bounce b = NextBounce(table, 0.0, state);
      ASSERT_GE(b.wall, 0);
      const ParticleState back{b.state.x, b.state.y, -b.state.vx, -b.state.vy};
      const Bounce again = NextBounce(table, 0.0, back);
      EXPECT_EQ(again.wall, b.wall) << "bounce " << bounce;
      EXPECT_LT(again.time, 1e-10) << "bounce " << bounce;  // 0, or a hair inside
      // Reflected again, it runs back along the chord to the bounce it came from.
      if (bounce > 0) {
        const Bounce retraced = NextBounce(table, 0.0, again.state);
        EXPECT_NEAR(retraced.state.x, from.x, 1e-12 * s.size + 1e-15 * std::fabs(s.cx));
        EXPECT_NEAR(retraced.state.y, from.y, 1e-12 * s.size + 1e-15 * std::fabs(s.cy));
      }
      reversed.push_back(back);
      state = b.state;
    }
    for (const lane_targets::Target& target : lane_targets::Available()) {
      const lane_targets::Scope scope(target);
      SCOPED_TRACE(target.name);
      const bounce_lanes::LaneTable lanes(table, 0.0);
      ASSERT_TRUE(lanes.Usable());
      std::vector<Bounce> found(reversed.size());
      std::vector<char> redo(reversed.size());
      bool* flags = reinterpret_cast<bool*>(redo.data());
      bounce_lanes::SearchLanes(lanes, reversed, found, std::span<bool>(flags, redo.size()));
      int own = 0;
      for (std::size_t i = 0; i < reversed.size(); ++i) {
        if (!flags[i]) {
          ++own;
          EXPECT_TRUE(Identical(found[i], NextBounce(table, 0.0, reversed[i]))) << i;
        }
      }
      EXPECT_GT(own, static_cast<int>(reversed.size()) / 2);
    }
  }
}

}  // namespace
