// Paths along a straight wall into the arc that it runs on into at a smooth joint, for discs down
// to far below the rounding of the walls' coordinates, where the segment's shifted curve and the
// arc's reduced one are rounded apart by a few ulps; and the joints' rule for equal times.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/geometry/inside.h"
#include "model/search/bounce.h"
#include "model/search/joints.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"

namespace {

// RoundRect's corners made elliptic: semi-axes 0.3 across and 0.2 up and down, so that each side
// runs tangentially into a quarter of an ellipse.
Table EllipticRoundRect() {
  // clang-format off
  return Table::Build("elliptic corners", {
      {Segment, +1, {1, -0.7, 1, 0.7},      0,   0},
      {ArcCCW,  +1, {0.7, 0.7, 0.3, 0.2},   0,  90},
      {Segment, +1, {0.7, 0.9, -0.7, 0.9},  0,   0},
      {ArcCCW,  +1, {-0.7, 0.7, 0.3, 0.2}, 90, 180},
      {Segment, +1, {-1, 0.7, -1, -0.7},    0,   0},
      {ArcCCW,  +1, {-0.7, -0.7, 0.3, 0.2}, 180, 270},
      {Segment, +1, {-0.7, -0.9, 0.7, -0.9}, 0,  0},
      {ArcCCW,  +1, {0.7, -0.7, 0.3, 0.2}, 270, 360},
  });
  // clang-format on
}

// The tables searched: the catalogue's and the one with elliptic corners.
std::vector<Table> Tables() {
  std::vector<Table> tables;
  for (int i = 0; i < kTableCount; ++i) {
    tables.push_back(BuiltinTable(i));
  }
  tables.push_back(EllipticRoundRect());
  return tables;
}

std::vector<Joint> JointsOf(const Table& table) {
  std::vector<Joint> joints;
  VisitJoints(
      table.Walls().data(), static_cast<std::int32_t>(table.Walls().size()),
      [](void* into, const Joint& j) { static_cast<std::vector<Joint>*>(into)->push_back(j); },
      &joints);
  return joints;
}

// Inside the table up to rounding: InsideTable may give either answer for a point on a wall, as
// a bounce's is, so a point within 1e-12 of one inside counts (a particle that left goes on by
// its velocity, far further).
bool Inside(const Table& table, double x, double y) {
  const auto count = static_cast<std::int32_t>(table.Walls().size());
  const double h = 1e-12;
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {h, 0.0}, {-h, 0.0}, {0.0, h}, {0.0, -h}}) {
    if (InsideTable(table.Walls().data(), count, x + dx, y + dy)) {
      return true;
    }
  }
  return false;
}

// Follows `bounces` bounces from s: each must find a wall, and stay inside; the bare walls'
// search must agree to the bit. Returns the first bounce.
Bounce ExpectStaysInside(const Table& table, double r, ParticleState s, int bounces) {
  const std::vector<Wall> walls(table.Walls().begin(), table.Walls().end());
  Bounce first{};
  for (int n = 0; n < bounces; ++n) {
    const Bounce b = NextBounce(table, r, s);
    EXPECT_GE(b.wall, 0) << "no wall ahead at bounce " << n;
    EXPECT_TRUE(Inside(table, b.state.x, b.state.y))
        << "left the table at bounce " << n << " at " << b.state.x << ", " << b.state.y;
    const Bounce bare = NextBounce(walls.data(), static_cast<std::int32_t>(walls.size()), r, s);
    EXPECT_EQ(bare.wall, b.wall);
    EXPECT_EQ(bare.state, b.state);
    if (n == 0) {
      first = b;
    }
    if (b.wall < 0) {
      break;
    }
    s = b.state;
  }
  return first;
}

struct Reproduction {
  const char* name;
  double radius;
  ParticleState state;
  int arc;  // the corner arc that the side runs into
};

void PrintTo(const Reproduction& c, std::ostream* os) {
  *os << c.name;
}

// One ulp inside a side of RoundRect, clear of it by 0 to 2e-17, moving along it: the search
// found no wall and the particle left through the joint with the corner arc.
const Reproduction kReproductions[] = {
    {"UpTheRightSide", 1e-16, {0x1.fffffffffffffp-1, 0.05, 0, 0.75}, 1},
    {"LeftAlongTheTop", 1e-16, {-0.476, 0x1.fffffffffffffp-1, -1, 0}, 3},
    {"RightAlongTheBottom", 1e-16, {0.3, -0x1.fffffffffffffp-1, 1, 0}, 7},
};

class Reproductions : public testing::TestWithParam<Reproduction> {};

TEST_P(Reproductions, MeetTheArcAndStayInside) {
  const Reproduction& c = GetParam();
  const Table& table = BuiltinTable(2);  // RoundRect
  const Bounce first = ExpectStaysInside(table, c.radius, c.state, 5);
  EXPECT_EQ(first.wall, c.arc);
}

INSTANTIATE_TEST_SUITE_P(RoundRect, Reproductions, testing::ValuesIn(kReproductions),
                         [](const testing::TestParamInfo<Reproduction>& c) {
                           return std::string(c.param.name);
                         });

// The radii swept: log-spaced from 1e-18 to 1e-12, four to a decade, and the band in which
// RoundRect's reproductions failed.
std::vector<double> Radii() {
  std::vector<double> radii{0.0};
  for (int k = 0; k <= 24; ++k) {
    radii.push_back(1e-18 * std::pow(10.0, k / 4.0));
  }
  for (double r = 9e-17; r <= 1.11e-16; r += 0.25e-17) {
    radii.push_back(r);
  }
  radii.push_back(1.11e-16);
  return radii;
}

// Along every straight wall that ends at a smooth joint, from its middle towards the joint,
// parallel to it: on the curve that the centre meets as the search rounds it, one ulp inside
// that, and one ulp inside the wall itself where the disc fits there. The next bounces meet a
// wall, the first of them the arc beyond the joint, near it, and stay inside.
TEST(SmoothJoints, PathsAlongASideIntoTheArcMeetItForEveryRadius) {
  int joints = 0;
  for (const Table& table : Tables()) {
    for (const Joint& j : JointsOf(table)) {
      if (j.kind != JointKind::Smooth || (j.a.radius > 0.0) == (j.b.radius > 0.0)) {
        continue;
      }
      ++joints;
      const JointWall& side = j.a.radius == 0.0 ? j.a : j.b;
      const JointWall& arc = j.a.radius == 0.0 ? j.b : j.a;
      const Wall& w = table.Walls()[side.wall];
      const double* g = w.geometry;
      // The catalogue's sides at smooth joints, and the elliptic table's, are upright or level.
      const bool upright = g[0] == g[2];
      ASSERT_TRUE(upright || g[1] == g[3]) << table.Name() << " wall " << side.wall;
      const double across = upright ? g[0] : g[1];  // the wall's line
      const double inward = upright ? side.nx : side.ny;
      ASSERT_EQ(std::fabs(inward), 1.0);
      // Towards the joint, from the middle of the wall.
      const double along = 0.5 * (upright ? g[1] + g[3] : g[0] + g[2]);
      const double toward = upright ? -side.ty : -side.tx;
      for (const double r : Radii()) {
        const double shifted = across + r * inward;  // as the search shifts the segment
        std::vector<double> starts{shifted, std::nextafter(shifted, shifted + inward)};
        const double inside = std::nextafter(across, across + inward);
        if ((inside - shifted) * inward >= 0.0) {
          starts.push_back(inside);
        }
        for (const double c : starts) {
          const ParticleState s =
              upright ? ParticleState{c, along, 0.0, toward} : ParticleState{along, c, toward, 0.0};
          std::ostringstream trace;
          trace.precision(17);
          trace << table.Name() << " wall " << side.wall << " radius " << r << " from " << s.x
                << ", " << s.y;
          SCOPED_TRACE(trace.str());
          const Bounce first = ExpectStaysInside(table, r, s, 4);
          EXPECT_EQ(first.wall, arc.wall);
          EXPECT_NEAR(first.state.x, j.x, 1e-6);
          EXPECT_NEAR(first.state.y, j.y, 1e-6);
        }
      }
    }
  }
  // Stadium's 4, RoundRect's 8 and Petaloid's 2, and the elliptic table's 8.
  EXPECT_EQ(joints, 22);
}

// Near a joint of RoundRect, on the side's curve as the search rounds it, moving into the table
// at a small angle to the side: the path missed the corner arc's reduced curve, which rounding
// had put a hair inside the side's, and the particle left through the joint. Each is taken with
// its mirror images along the top going left and along the bottom going right.
const Reproduction kGlancing[] = {
    {"UpTheRightSideAt1eMinus15", 1e-16, {0x1.fffffffffffffp-1, 0.69, -1e-15, 0.75}, 1},
    {"UpTheRightSideAt1eMinus14", 1e-16, {0x1.fffffffffffffp-1, 0.6999, -1e-14, 0.75}, 1},
    {"LeftAlongTheTopAt1eMinus15", 1e-16, {-0.69, 0x1.fffffffffffffp-1, -0.75, -1e-15}, 3},
    {"LeftAlongTheTopAt1eMinus14", 1e-16, {-0.6999, 0x1.fffffffffffffp-1, -0.75, -1e-14}, 3},
    {"RightAlongTheBottomAt1eMinus15", 1e-16, {0.69, -0x1.fffffffffffffp-1, 0.75, 1e-15}, 7},
    {"RightAlongTheBottomAt1eMinus14", 1e-16, {0.6999, -0x1.fffffffffffffp-1, 0.75, 1e-14}, 7},
};

INSTANTIATE_TEST_SUITE_P(RoundRectGlancing, Reproductions, testing::ValuesIn(kGlancing),
                         [](const testing::TestParamInfo<Reproduction>& c) {
                           return std::string(c.param.name);
                         });

// On the elliptic table, 1.2e-7 past the joint of its top with a corner, a hair outside the arc's
// reduced curve and moving in at about 4e-9 to it (as a run of bounces along the arc left it): too
// small an angle for the path to meet the curve, and the particle left the table. Each with its
// mirror images at the other corners.
const Reproduction kGliding[] = {
    {"TopRight",
     1e-13,
     {0.700000119865682, 0.899999999999884, 0.99999999999996325, -2.7086803570272877e-07},
     1},
    {"TopLeft",
     1e-13,
     {-0.700000119865682, 0.899999999999884, -0.99999999999996325, -2.7086803570272877e-07},
     3},
    {"BottomLeft",
     1e-13,
     {-0.700000119865682, -0.899999999999884, -0.99999999999996325, 2.7086803570272877e-07},
     5},
    {"BottomRight",
     1e-13,
     {0.700000119865682, -0.899999999999884, 0.99999999999996325, 2.7086803570272877e-07},
     7},
};

class GlidingOutsideAnArc : public testing::TestWithParam<Reproduction> {};

TEST_P(GlidingOutsideAnArc, MeetsItAndStaysInside) {
  const Reproduction& c = GetParam();
  const Bounce first = ExpectStaysInside(EllipticRoundRect(), c.radius, c.state, 20);
  EXPECT_EQ(first.wall, c.arc);
}

INSTANTIATE_TEST_SUITE_P(EllipticCorners, GlidingOutsideAnArc, testing::ValuesIn(kGliding),
                         [](const testing::TestParamInfo<Reproduction>& c) {
                           return std::string(c.param.name);
                         });

// The radii of the glancing sweep: the band in which RoundRect's paths missed the arc, and a few
// outside it.
std::vector<double> GlancingRadii() {
  std::vector<double> radii{0.0, 1e-18, 1e-17, 5e-17, 2e-16, 1e-15, 1e-13};
  for (double r = 9e-17; r <= 1.2e-16; r += 0.5e-17) {
    radii.push_back(r);
  }
  radii.push_back(1.2e-16);
  return radii;
}

// Along every straight wall that ends at a smooth joint, towards the joint from 1e-2, 1e-4 and
// 0 before it, on the curve that the centre meets as the search rounds it and one ulp inside
// that, moving into the table at angles from 1e-17 to 1e-9: the first bounce meets the arc near
// the joint and (above 1e-15) turns the particle further into the table, and the next 20 meet a
// wall and stay inside.
TEST(SmoothJoints, PathsGlancingOffASideIntoTheArcMeetItAndStayInside) {
  std::vector<double> angles;
  for (int k = 0; k <= 24; ++k) {
    angles.push_back(1e-17 * std::pow(10.0, k / 3.0));
  }
  int joints = 0;
  for (const Table& table : Tables()) {
    for (const Joint& j : JointsOf(table)) {
      if (j.kind != JointKind::Smooth || (j.a.radius > 0.0) == (j.b.radius > 0.0)) {
        continue;
      }
      ++joints;
      const JointWall& side = j.a.radius == 0.0 ? j.a : j.b;
      const JointWall& arc = j.a.radius == 0.0 ? j.b : j.a;
      const double* g = table.Walls()[side.wall].geometry;
      const bool upright = g[0] == g[2];
      ASSERT_TRUE(upright || g[1] == g[3]) << table.Name() << " wall " << side.wall;
      const double across = upright ? g[0] : g[1];
      const double inward = upright ? side.nx : side.ny;
      const double toward = upright ? -side.ty : -side.tx;  // along the wall to the joint
      const double end = upright ? j.y : j.x;               // the joint along the wall
      for (const double r : GlancingRadii()) {
        const double shifted = across + r * inward;
        for (const double c : {shifted, std::nextafter(shifted, shifted + inward)}) {
          for (const double before : {1e-2, 1e-4, 0.0}) {
            for (const double psi : angles) {
              const double at = end - toward * before;
              const ParticleState s = upright ? ParticleState{c, at, inward * psi, toward}
                                              : ParticleState{at, c, toward, inward * psi};
              std::ostringstream trace;
              trace.precision(17);
              trace << table.Name() << " wall " << side.wall << " radius " << r << " from " << s.x
                    << ", " << s.y << " at " << psi;
              SCOPED_TRACE(trace.str());
              const Bounce first = ExpectStaysInside(table, r, s, 20);
              EXPECT_EQ(first.wall, arc.wall);
              // Where the path's chord of the arc ends: past the joint by at most
              // sqrt(2 R h) for a path passing h = 1e-2 psi inside it, under 1e-5.
              EXPECT_NEAR(first.state.x, j.x, 1e-5);
              EXPECT_NEAR(first.state.y, j.y, 1e-5);
              // Off the arc, which turns away from the side's line towards the table, the
              // particle moves further into the table than it did, as the side's normal
              // measures it; for angles well above the rounding of the contact's normal (an
              // ulp of the coordinates over the arc's radius, under 1e-15).
              const double in = upright ? s.vx * inward : s.vy * inward;
              const double out = upright ? first.state.vx * inward : first.state.vy * inward;
              if (psi >= 1e-15) {
                EXPECT_GT(out, in);
              }
              if (testing::Test::HasFailure()) {
                if (std::getenv("GLANCE_ALL") == nullptr)
                  return;  // one case is enough to see the fault
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(joints, 22);
}

// At each corner of the square [-1, 1]^2, a path along the diagonal runs exactly into it and
// meets both walls at once: the joints' answer credits the wall listed first, and mirrors the
// velocity on its normal alone. Asked for a point and for a disc (whose centre meets the corner
// of the shifted walls).
TEST(ResolveAtJoints, EqualTimesGoToTheWallListedFirst) {
  // clang-format off
  const Wall square[] = {
      {Segment, -1, {-1, -1, -1, 1}, 0, 0},  // 0 left
      {Segment, -1, {-1, 1, 1, 1},   0, 0},  // 1 top
      {Segment, -1, {1, 1, 1, -1},   0, 0},  // 2 right
      {Segment, -1, {1, -1, -1, -1}, 0, 0},  // 3 bottom
  };
  // clang-format on
  struct CornerCase {
    double x, y;  // the corner, and the direction to it from the centre
    int wall;     // the wall listed first there
    double vx, vy;
  };
  const CornerCase corners[] = {
      {1, 1, 1, 1, -1},    // top before right: vy turned
      {1, -1, 2, -1, -1},  // right before bottom: vx turned
      {-1, -1, 0, 1, -1},  // left before bottom: vx turned
      {-1, 1, 0, 1, 1},    // left before top: vx turned
  };
  for (const double r : {0.0, 0.05}) {
    for (const CornerCase& c : corners) {
      SCOPED_TRACE("corner " + std::to_string(c.x) + ", " + std::to_string(c.y) +
                   (r > 0 ? ", a disc" : ", a point"));
      const ParticleState s{0.5 * c.x, 0.5 * c.y, c.x, c.y};
      const Bounce none{{s.x + s.vx, s.y + s.vy, s.vx, s.vy}, 1, -1, 0, 0};
      const Bounce b = ResolveAtJoints(square, 4, r, s, none);
      EXPECT_EQ(b.wall, c.wall);
      EXPECT_DOUBLE_EQ(b.time, 0.5 - r);
      EXPECT_DOUBLE_EQ(b.state.x, c.x * (1 - r));
      EXPECT_DOUBLE_EQ(b.state.y, c.y * (1 - r));
      EXPECT_EQ(b.state.vx, c.vx);
      EXPECT_EQ(b.state.vy, c.vy);
    }
  }
}

}  // namespace
