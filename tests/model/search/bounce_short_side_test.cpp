// Sides far shorter than their coordinates (3e-6 at (-0.5, 0.8)): a share of 2^-40 of such a
// side's range is far below the rounding of the points on it, so the search meets a segment up
// to 2^-45 of its ends' coordinates beyond them as well (SegmentEndBand in
// model/geometry/prepared_wall.h). Without it a particle at such a side's end, on its line by
// rounding and moving out through it, passed beside it and out of the table; and a path through
// the joint of a side 4.6e-6 long and an arc of radius 5e-7 found no wall.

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
#include "model/tables/table_choice.h"

namespace {

bool Identical(const Bounce& a, const Bounce& b) {
  const double x[] = {a.state.x, a.state.y, a.state.vx, a.state.vy, a.time, a.normalX, a.normalY};
  const double y[] = {b.state.x, b.state.y, b.state.vx, b.state.vy, b.time, b.normalX, b.normalY};
  return a.wall == b.wall && a.corner == b.corner && std::memcmp(x, y, sizeof x) == 0;
}

// Every instruction set's lanes give the scalar bounce, or leave it to the scalar search.
void ExpectLanesAgree(const Table& table, const ParticleState& s) {
  const Bounce scalar = NextBounce(table, 0.0, s);
  for (const lane_targets::Target& target : lane_targets::Available()) {
    const lane_targets::Scope scope(target);
    SCOPED_TRACE(target.name);
    const bounce_lanes::LaneTable lanes(table, 0.0);
    ASSERT_TRUE(lanes.Usable());
    const std::vector<ParticleState> states(3, s);
    std::vector<Bounce> found(states.size());
    bool redo[3] = {};
    bounce_lanes::SearchLanes(lanes, states, found, std::span<bool>(redo, 3));
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(redo[i] || Identical(found[i], scalar));
    }
  }
}

// A quadrilateral whose side 3 runs 3.2e-6 from A = (-0.5274765607735286, 0.8158287832092448),
// where the long side 0 starts at a corner pointing into the table, to B, where side 1 starts.
Table ShortSideTable() {
  const double ax = -0.5274765607735286, ay = 0.8158287832092448;
  const double bx = -0.5274784816140816, by = 0.8158313851859806;
  return Table::Build(
      "short side",
      {{Segment, 1, {ax, ay, 0.2646444438786884, -0.8420243246217609}, 0, 0},
       {Segment, -1, {bx, by, 0.3138231204477322, 0.1043432430687267}, 0, 0},
       {Segment,
        1,
        {0.2646444438786884, -0.8420243246217609, 0.3138231204477322, 0.1043432430687267},
        0,
        0},
       {Segment, -1, {ax, ay, bx, by}, 0, 0}});
}

TEST(BounceShortSide, AParticleAtAShortSidesEndMovingOutThroughItMeetsItAtOnce) {
  // Three ulps from B, on side 3's line by rounding (5e-17 past it) and 6e-10 of its range
  // beyond its end, moving towards A 2e-7 radians out of the table: it meets side 3 at once and
  // turns in, so that it passes A on the table's side and flies on to side 2.
  const Table table = ShortSideTable();
  const ParticleState s{-0.5274784816140818, 0.8158313851859809, 1.2911009822091675,
                        -1.8560216524017823};
  const Bounce first = NextBounce(table, 0.0, s);
  EXPECT_EQ(first.wall, 3);
  EXPECT_EQ(first.time, 0.0);
  // Side 3's normal to the table's side is side * (-dy, dx) = -(-(by - ay), bx - ax).
  const double nx = (0.8158313851859806 - 0.8158287832092448);
  const double ny = -(-0.5274784816140816 - -0.5274765607735286);
  EXPECT_GT(first.state.vx * nx + first.state.vy * ny, 0.0);
  const Bounce next = NextBounce(table, 0.0, first.state);
  EXPECT_EQ(next.wall, 2);
  EXPECT_GT(next.time, 0.5);
  ExpectLanesAgree(table, s);
  ExpectLanesAgree(table, first.state);
}

TEST(BounceShortSide, APathThroughTheJointOfAShortSideAndASmallArcStaysOnItsChord) {
  // Through the joint of a side 4.6e-6 long (wall 7) and an arc of radius 5e-7 (wall 6), 1e-11
  // of the side's range before its start: the side is met there, on the path, not the joint of
  // the arc's other end 3.3e-7 off it.
  const Table table = LoadTableFile(
      std::string(TARVEL_TEST_TABLES) + "/soak/small-arc-at-a-joint-off-its-chord.table.json",
      "small arc");
  const ParticleState s{-0.4984388241918582, -0.010512527805301874, 0.6650954987599638,
                        -0.9174369924451363};
  const Bounce b = NextBounce(table, 0.0, s);
  EXPECT_TRUE(b.wall == 7 || b.wall == 6) << b.wall;
  EXPECT_NEAR(b.time, 0.5575206392852078, 1e-12);
  EXPECT_LT(std::hypot(b.state.x - (s.x + s.vx * b.time), b.state.y - (s.y + s.vy * b.time)),
            1e-15);
  ExpectLanesAgree(table, s);
}

TEST(BounceShortSide, ASideLongerThanAThirtySecondOfItsCoordinatesKeepsTheRangeBand) {
  // The catalogue's sides, and any as long beside their coordinates, are met up to 2^-40 of
  // their range beyond the ends, and no further; a side 1e-6 long at (0.5, 0.5) up to 2^-45 of
  // its coordinates, as a length.
  const double far = 0x1p-40 * 1.001;
  struct Case {
    double length;
    double beyond;  // past the end, as a share of the range
    bool met;
  };
  for (const Case c : {Case{1.0, 0.5 * 0x1p-40, true}, Case{1.0, far, false},
                       Case{1e-6, 0.5 * 0x1p-45 * 2.0 / 1e-6, true},
                       Case{1e-6, 2.0 * 0x1p-45 * 2.0 / 1e-6, false}}) {
    SCOPED_TRACE(std::to_string(c.length) + " beyond " + std::to_string(c.beyond));
    // Side from (0.5, 0.5) to (0.5 + length, 0.5), the table above it; a path straight down
    // through the point beyond its second end.
    const Wall side{Segment, 1, {0.5, 0.5, 0.5 + c.length, 0.5}, 0, 0};
    const ParticleState s{0.5 + c.length * (1.0 + c.beyond), 0.75, 0.0, -1.0};
    const Bounce b = NextBounce(&side, 1, 0.0, s);
    EXPECT_EQ(b.wall == 0, c.met);
  }
}

}  // namespace
