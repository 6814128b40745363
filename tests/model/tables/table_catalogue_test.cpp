#include "model/tables/table_catalogue.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/geometry/wall.h"
#include "model/tables/table.h"

namespace {

// The wall codes as numbers, so that the expected tables below do not lean on the enum.
constexpr std::int32_t kSeg = 1;
constexpr std::int32_t kEll = 2;
constexpr std::int32_t kCCW = 3;
constexpr std::int32_t kCW = 4;

TEST(WallKind, CodesAreOneToFour) {
  EXPECT_EQ(Segment, kSeg);
  EXPECT_EQ(Ellipse, kEll);
  EXPECT_EQ(ArcCCW, kCCW);
  EXPECT_EQ(ArcCW, kCW);
}

// ---- Every wall of every table --------------------------------------------------------------

struct ExpectedWall {
  std::int32_t kind;
  std::int32_t side;
  double g0, g1, g2, g3;
  double startAngle, endAngle;
};

// How the boundary's pieces join: end `a` of wall `first` is end `b` of wall `second`.
enum class End { Start, Finish };
struct Joint {
  int first;
  End a;
  int second;
  End b;
};

struct ExpectedTable {
  int index;
  const char* name;
  std::vector<ExpectedWall> walls;
  // The closed outer boundary, as meeting points of consecutive pieces.
  std::vector<Joint> joints;
  // A point inside the table, off every obstacle: each segment and whole ellipse has it on the
  // particle's side.
  double insideX, insideY;
  // The counter-clockwise sweep in degrees of each arc, in wall order, from the table's shape:
  // half circles 180, quarter circles 90, three quarters 270.
  std::vector<double> arcSweeps;
};

void PrintTo(const ExpectedTable& t, std::ostream* os) {
  *os << t.index << " " << t.name;
}

// Each wall's end meets the next wall's start, the last wall's end the first wall's start.
std::vector<Joint> Loop(int first, int last) {
  std::vector<Joint> joints;
  for (int i = first; i <= last; ++i) {
    joints.push_back({i, End::Finish, i == last ? first : i + 1, End::Start});
  }
  return joints;
}

const ExpectedTable kTables[] = {
    {0,
     "Sinai",
     {
         {kSeg, -1, -1, -1, -1, 1, 0, 0},
         {kSeg, -1, -1, 1, 1, 1, 0, 0},
         {kSeg, -1, 1, 1, 1, -1, 0, 0},
         {kSeg, -1, 1, -1, -1, -1, 0, 0},
         {kEll, -1, 0, 0, 0.25, 0.25, 0, 0},
     },
     Loop(0, 3),
     0.5,
     0.5,
     {}},
    {1,
     "Stadium",
     {
         {kCW, +1, -0.25, 0, 0.75, 0.75, 270, 90},
         {kSeg, -1, -0.25, 0.75, 0.25, 0.75, 0, 0},
         {kCW, +1, 0.25, 0, 0.75, 0.75, 90, 270},
         {kSeg, -1, 0.25, -0.75, -0.25, -0.75, 0, 0},
     },
     Loop(0, 3),
     0,
     0,
     {180, 180}},
    {2,
     "RoundRect",
     {
         {kSeg, +1, 1, -0.7, 1, 0.7, 0, 0},
         {kCCW, +1, 0.7, 0.7, 0.3, 0.3, 0, 90},
         {kSeg, +1, 0.7, 1, -0.7, 1, 0, 0},
         {kCCW, +1, -0.7, 0.7, 0.3, 0.3, 90, 180},
         {kSeg, +1, -1, 0.7, -1, -0.7, 0, 0},
         {kCCW, +1, -0.7, -0.7, 0.3, 0.3, 180, 270},
         {kSeg, +1, -0.7, -1, 0.7, -1, 0, 0},
         {kCCW, +1, 0.7, -0.7, 0.3, 0.3, 270, 360},
     },
     Loop(0, 7),
     0,
     0,
     {90, 90, 90, 90}},
    {3,
     "Annular",
     {
         {kEll, +1, 0, 0, 1, 1, 0, 0},
         {kEll, -1, 0, 0.3, 0.25, 0.25, 0, 0},
     },
     {},
     0,
     -0.5,
     {}},
    {4,
     "Triangle",
     {
         {kSeg, +1, -1, -1, 1, -1, 0, 0},
         {kSeg, -1, -1, -1, 0.4, 1, 0, 0},
         {kSeg, +1, 1, -1, 0.4, 1, 0, 0},
     },
     // Corners (-1, -1), (1, -1) and (0.4, 1); the sides are not all directed the same way.
     {{0, End::Start, 1, End::Start},
      {0, End::Finish, 2, End::Start},
      {1, End::Finish, 2, End::Finish}},
     0.1,
     -0.5,
     {}},
    {5,
     "Petaloid",
     {
         {kSeg, +1, 1, -1, 1, 0, 0, 0},
         {kCCW, +1, 0, 0, 1, 1, 0, 270},
         {kSeg, +1, 0, -1, 1, -1, 0, 0},
     },
     Loop(0, 2),
     0.5,
     -0.5,
     {270}},
    {6,
     "NoHoles",
     {
         {kSeg, +1, 0.8, -0.6, 0.8, 0.6, 0, 0},
         {kCCW, +1, 0.8, 0.8, 0.2, 0.2, 270, 180},
         {kSeg, +1, 0.6, 0.8, 0.2, 0.8, 0, 0},
         {kCCW, +1, 0, 0.8, 0.2, 0.2, 0, 180},
         {kSeg, +1, -0.2, 0.8, -0.6, 0.8, 0, 0},
         {kCCW, +1, -0.8, 0.8, 0.2, 0.2, 0, 270},
         {kSeg, +1, -0.8, 0.6, -0.8, -0.6, 0, 0},
         {kCCW, +1, -0.8, -0.8, 0.2, 0.2, 90, 360},
         {kSeg, +1, -0.6, -0.8, -0.2, -0.8, 0, 0},
         {kCCW, +1, 0, -0.8, 0.2, 0.2, 180, 360},
         {kSeg, +1, 0.2, -0.8, 0.6, -0.8, 0, 0},
         {kCCW, +1, 0.8, -0.8, 0.2, 0.2, 180, 90},
     },
     Loop(0, 11),
     0,
     0,
     {270, 180, 270, 270, 180, 270}},
};

TEST(TableCatalogue, HasSevenTablesNamedInComboBoxOrder) {
  ASSERT_EQ(kTableCount, 7);
  ASSERT_EQ(TableCatalogue.size(), 7u);
  ASSERT_EQ(TableNames.size(), 7u);
  const std::vector<std::string> names(TableNames.begin(), TableNames.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Sinai", "Stadium", "RoundRect", "Annular", "Triangle",
                                             "Petaloid", "NoHoles"}));
}

TEST(TableCatalogue, TablesDoNotShareWalls) {
  for (int i = 0; i < kTableCount; ++i) {
    for (int j = i + 1; j < kTableCount; ++j) {
      const Wall* a = TableCatalogue[i].walls;
      const Wall* b = TableCatalogue[j].walls;
      EXPECT_TRUE(a + TableCatalogue[i].wallCount <= b || b + TableCatalogue[j].wallCount <= a)
          << TableNames[i] << " and " << TableNames[j];
    }
  }
}

class TableTest : public ::testing::TestWithParam<ExpectedTable> {
 protected:
  const BilliardTable& Table() const { return TableCatalogue[GetParam().index]; }
  const Wall& WallAt(int i) const { return Table().walls[i]; }
};

TEST_P(TableTest, HasTheNameAndTheWallCount) {
  EXPECT_STREQ(TableNames[GetParam().index], GetParam().name);
  EXPECT_EQ(Table().wallCount, static_cast<std::int32_t>(GetParam().walls.size()));
  EXPECT_NE(Table().walls, nullptr);
}

TEST_P(TableTest, HasEveryWallWithEveryValueInOrder) {
  const auto& expected = GetParam().walls;
  ASSERT_EQ(Table().wallCount, static_cast<std::int32_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("wall " + std::to_string(i));
    const Wall& w = WallAt(static_cast<int>(i));
    const ExpectedWall& e = expected[i];
    EXPECT_EQ(w.kind, e.kind);
    EXPECT_EQ(w.side, e.side);
    EXPECT_EQ(w.geometry[0], e.g0);
    EXPECT_EQ(w.geometry[1], e.g1);
    EXPECT_EQ(w.geometry[2], e.g2);
    EXPECT_EQ(w.geometry[3], e.g3);
    EXPECT_EQ(w.startAngle, e.startAngle);
    EXPECT_EQ(w.endAngle, e.endAngle);
  }
}

// ---- Geometry of the walls ----------------------------------------------------------------

struct Point {
  double x, y;
};

// The point named by an angle of an ellipse or arc.
Point AtAngle(const Wall& w, double degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  return {w.geometry[0] + w.geometry[2] * std::cos(radians),
          w.geometry[1] + w.geometry[3] * std::sin(radians)};
}

// A piece's ends in the direction it is listed: a segment from its first to its second point,
// an arc from its start angle to its end angle (clockwise or counter-clockwise).
Point EndOf(const Wall& w, End end) {
  if (w.kind == kSeg) {
    return end == End::Start ? Point{w.geometry[0], w.geometry[1]}
                             : Point{w.geometry[2], w.geometry[3]};
  }
  return AtAngle(w, end == End::Start ? w.startAngle : w.endAngle);
}

// The arc in counter-clockwise form, from alpha to beta.
struct CounterClockwise {
  double alpha, beta;
};
CounterClockwise Ccw(const Wall& w) {
  return w.kind == kCCW ? CounterClockwise{w.startAngle, w.endAngle}
                        : CounterClockwise{w.endAngle, w.startAngle};
}

bool IsArc(const Wall& w) {
  return w.kind == kCCW || w.kind == kCW;
}

// The ends are computed with cos and sin of whole degrees; every coordinate is at most 1 in
// magnitude, so a couple of units in the last place of 1 is the rounding allowed.
constexpr double kMeetTolerance = 4 * DBL_EPSILON;

TEST_P(TableTest, NeighbouringWallsMeet) {
  for (const Joint& j : GetParam().joints) {
    const Point p = EndOf(WallAt(j.first), j.a);
    const Point q = EndOf(WallAt(j.second), j.b);
    EXPECT_NEAR(p.x, q.x, kMeetTolerance) << "walls " << j.first << " and " << j.second;
    EXPECT_NEAR(p.y, q.y, kMeetTolerance) << "walls " << j.first << " and " << j.second;
  }
}

// The model's own validation agrees: the walls make a table, and the joints it derives are the
// ones listed here.
TEST_P(TableTest, PassesTheModelsValidationWithTheseJoints) {
  std::vector<Wall> walls(Table().walls, Table().walls + Table().wallCount);
  EXPECT_EQ(::Table::Check(walls).size(), 0u);
  using End2 = std::pair<int, bool>;  // wall, at its finish
  std::set<std::set<End2>> derived;
  for (const TableJoint& j : BuiltinTable(GetParam().index).Joints()) {
    derived.insert({{j.first, j.firstEnd == WallEndpoint::Second},
                    {j.second, j.secondEnd == WallEndpoint::Second}});
  }
  std::set<std::set<End2>> listed;
  for (const Joint& j : GetParam().joints) {
    listed.insert({{j.first, j.a == End::Finish}, {j.second, j.b == End::Finish}});
  }
  EXPECT_EQ(derived, listed);
}

TEST_P(TableTest, EveryPieceOfTheBoundaryIsJoinedAtBothEnds) {
  // Whole ellipses have no ends; every other wall appears in exactly two joints, once per end.
  const int count = Table().wallCount;
  std::vector<int> starts(count), finishes(count);
  for (const Joint& j : GetParam().joints) {
    ++(j.a == End::Start ? starts : finishes)[j.first];
    ++(j.b == End::Start ? starts : finishes)[j.second];
  }
  for (int i = 0; i < count; ++i) {
    const int expected = WallAt(i).kind == kEll ? 0 : 1;
    EXPECT_EQ(starts[i], expected) << "wall " << i;
    EXPECT_EQ(finishes[i], expected) << "wall " << i;
  }
}

TEST_P(TableTest, ArcsHaveASupportedShapeAndTheSweepOfTheTable) {
  std::vector<double> sweeps;
  for (int i = 0; i < Table().wallCount; ++i) {
    const Wall& w = WallAt(i);
    if (!IsArc(w))
      continue;
    SCOPED_TRACE("wall " + std::to_string(i));
    const auto [alpha, beta] = Ccw(w);
    if (alpha < beta) {
      EXPECT_GE(alpha, 0);
      EXPECT_LE(beta, 360);
      sweeps.push_back(beta - alpha);
    } else {
      // Through angle 0.
      EXPECT_GT(alpha, beta);
      EXPECT_GE(alpha - 360, -180);
      EXPECT_LE(beta, 180);
      sweeps.push_back(beta - (alpha - 360));
    }
    EXPECT_EQ(w.geometry[2], w.geometry[3]) << "every arc of the catalogue is a circle";
  }
  EXPECT_EQ(sweeps, GetParam().arcSweeps);
}

TEST_P(TableTest, TheInsideIsOnTheParticlesSideOfSegmentsAndEllipses) {
  const double px = GetParam().insideX;
  const double py = GetParam().insideY;
  for (int i = 0; i < Table().wallCount; ++i) {
    const Wall& w = WallAt(i);
    const double* g = w.geometry;
    if (w.kind == kSeg) {
      // side * (-(y2 - y1), x2 - x1) points to the particle's side.
      const double nx = w.side * -(g[3] - g[1]);
      const double ny = w.side * (g[2] - g[0]);
      EXPECT_GT(nx * (px - g[0]) + ny * (py - g[1]), 0) << "segment " << i;
    } else if (w.kind == kEll) {
      // +1: the particle moves inside the ellipse; -1: outside, around an obstacle.
      const double u = (px - g[0]) / g[2];
      const double v = (py - g[1]) / g[3];
      EXPECT_GT(w.side * (1 - (u * u + v * v)), 0) << "ellipse " << i;
    }
  }
}

TEST_P(TableTest, LiesInsideTheSquareFromMinusOneToOne) {
  for (int i = 0; i < Table().wallCount; ++i) {
    const Wall& w = WallAt(i);
    const double* g = w.geometry;
    // A segment's ends, or the bounding box of an ellipse or arc's whole ellipse.
    const double lowX = w.kind == kSeg ? std::fmin(g[0], g[2]) : g[0] - g[2];
    const double highX = w.kind == kSeg ? std::fmax(g[0], g[2]) : g[0] + g[2];
    const double lowY = w.kind == kSeg ? std::fmin(g[1], g[3]) : g[1] - g[3];
    const double highY = w.kind == kSeg ? std::fmax(g[1], g[3]) : g[1] + g[3];
    EXPECT_GE(lowX, -1 - kMeetTolerance) << "wall " << i;
    EXPECT_LE(highX, 1 + kMeetTolerance) << "wall " << i;
    EXPECT_GE(lowY, -1 - kMeetTolerance) << "wall " << i;
    EXPECT_LE(highY, 1 + kMeetTolerance) << "wall " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, TableTest, ::testing::ValuesIn(kTables),
                         [](const auto& generated) { return std::string(generated.param.name); });

// ---- The meeting points and halves named for particular tables ----------------------------

TEST(TableCatalogue, RoundRectSideEndsWhereTheCornerArcStarts) {
  const Wall* walls = TableCatalogue[2].walls;
  const Point corner = AtAngle(walls[1], 0);  // centre (0.7, 0.7), radius 0.3
  EXPECT_EQ(walls[0].geometry[2], 1.0);
  EXPECT_EQ(walls[0].geometry[3], 0.7);
  EXPECT_NEAR(corner.x, 1.0, kMeetTolerance);
  EXPECT_NEAR(corner.y, 0.7, kMeetTolerance);
}

TEST(TableCatalogue, NoHolesCornerArcStartsWhereTheRightSideEnds) {
  const Wall* walls = TableCatalogue[6].walls;
  const Point start = AtAngle(walls[1], 270);
  EXPECT_EQ(walls[0].geometry[2], 0.8);
  EXPECT_EQ(walls[0].geometry[3], 0.6);
  EXPECT_NEAR(start.x, 0.8, kMeetTolerance);
  EXPECT_NEAR(start.y, 0.6, kMeetTolerance);
}

// Whether an arc in counter-clockwise form covers the angle (in -180..360).
bool Covers(const Wall& w, double degrees) {
  const auto [alpha, beta] = Ccw(w);
  if (alpha < beta)
    return alpha <= degrees && degrees <= beta;
  const double wrapped = degrees > 180 ? degrees - 360 : degrees;
  return alpha - 360 <= wrapped && wrapped <= beta;
}

TEST(TableCatalogue, StadiumArcsAreTheLeftAndTheRightHalf) {
  const Wall* walls = TableCatalogue[1].walls;
  EXPECT_TRUE(Covers(walls[0], 180));
  EXPECT_FALSE(Covers(walls[0], 0));
  EXPECT_TRUE(Covers(walls[2], 0));
  EXPECT_FALSE(Covers(walls[2], 180));
}

}  // namespace
