// Where a flat arc (a radius of 1e9 over thousandths of a degree) meets the next wall: its end,
// c + R (cos t, sin t), is worked out from numbers 1e5 times the size of its coordinates, and
// lies up to 1e-6 from the next wall's end however exactly the file gives its angles. The
// joints and the corners a disc meets are found by 40 bits of the size of what the ends are
// worked out from (model/geometry/corners.cpp), not of their coordinates alone, which lost them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#include "lane_targets.h"
#include "model/geometry/corners.h"
#include "model/search/bounce.h"
#include "model/search/bounce_lanes.h"
#include "model/search/joints.h"
#include "model/tables/table.h"

namespace {

constexpr double kRadius = 1e9;

// An L 2e4 across, its inner top side (from (2e4, 1e4) to (1e4, 1e4)) an arc of radius 1e9
// about a centre far below, with the table inside it. The L's inner corner at (1e4, 1e4), where
// that arc ends, points into the table.
std::vector<Wall> FlatArcL() {
  const double half = 5e3;
  const double cy = 1e4 - std::sqrt(kRadius * kRadius - half * half);
  const double turn = std::asin(half / kRadius) * (180.0 / std::numbers::pi);
  return {{Segment, 1, {0, 0, 2e4, 0}, 0, 0},
          {Segment, 1, {2e4, 0, 2e4, 1e4}, 0, 0},
          {ArcCCW, 1, {1.5e4, cy, kRadius, kRadius}, 90 - turn, 90 + turn},
          {Segment, 1, {1e4, 1e4, 1e4, 2e4}, 0, 0},
          {Segment, 1, {1e4, 2e4, 0, 2e4}, 0, 0},
          {Segment, 1, {0, 2e4, 0, 0}, 0, 0}};
}

bool Identical(const Bounce& a, const Bounce& b) {
  const double x[] = {a.state.x, a.state.y, a.state.vx, a.state.vy, a.time, a.normalX, a.normalY};
  const double y[] = {b.state.x, b.state.y, b.state.vx, b.state.vy, b.time, b.normalX, b.normalY};
  return a.wall == b.wall && a.corner == b.corner && std::memcmp(x, y, sizeof x) == 0;
}

TEST(FlatArcJoints, EveryEndOfAFlatArcMeetsItsNeighbour) {
  const std::vector<Wall> walls = FlatArcL();
  const Table table = Table::Build("flat-arc L", walls);  // the validator accepts it
  int joints = 0;
  VisitJoints(
      walls.data(), static_cast<std::int32_t>(walls.size()),
      [](void* count, const Joint&) { ++*static_cast<int*>(count); }, &joints);
  EXPECT_EQ(joints, 6);
  // One corner points into the table: the arc's end at (1e4, 1e4), counted for the arc.
  const std::vector<Corner> corners = CornersOf(walls);
  ASSERT_EQ(corners.size(), 1u);
  EXPECT_EQ(corners[0].wall, 2);
  EXPECT_NEAR(corners[0].x, 1e4, 1e-5);
  EXPECT_NEAR(corners[0].y, 1e4, 1e-5);
  EXPECT_EQ(table.Corners().size(), 1u);
}

TEST(FlatArcJoints, ADiscPassingTheInnerCornerWithinItsRadiusMeetsIt) {
  // Down and to the right, past the corner at 85 (the path's nearest point (1e4 - 60, 1e4 - 60)),
  // a disc of radius 100 meets neither wall within its range: it meets the corner, centre at its
  // radius from it, and turns away; never past it to the far wall.
  const Table table = Table::Build("flat-arc L", FlatArcL());
  const double r = 100.0;
  const ParticleState from{1e4 - 60 - 3e3, 1e4 - 60 + 3e3, 1.0, -1.0};
  const Bounce b = NextBounce(table, r, from);
  EXPECT_TRUE(b.corner);
  EXPECT_EQ(b.wall, 2);
  EXPECT_NEAR(std::hypot(b.state.x - 1e4, b.state.y - 1e4), r, 1e-6 * r);
  // The earlier crossing of the corner's circle: u = -sqrt(1e4 - 7200) / sqrt(2) from the
  // nearest point, at time 3e3 + u.
  EXPECT_NEAR(b.time, 3e3 - std::sqrt(2800.0 / 2.0), 1e-6);
  for (const lane_targets::Target& target : lane_targets::Available()) {
    const lane_targets::Scope scope(target);
    SCOPED_TRACE(target.name);
    const bounce_lanes::LaneTable lanes(table, r);
    ASSERT_TRUE(lanes.Usable());
    const std::vector<ParticleState> states(3, from);
    std::vector<Bounce> found(states.size());
    bool redo[3] = {};
    bounce_lanes::SearchLanes(lanes, states, found, std::span<bool>(redo, 3));
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(redo[i] || Identical(found[i], b));
    }
  }
}

}  // namespace
