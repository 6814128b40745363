// The corners that a disc meets: which joints of a table's walls point into the table, whom they
// are counted for, and how the search meets them.

#include "model/geometry/corners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"

// Found by argument-dependent lookup, so beside Corner in the global namespace.
static bool operator==(const Corner& a, const Corner& b) {
  return a.x == b.x && a.y == b.y && a.wall == b.wall;
}

static void PrintTo(const Corner& c, std::ostream* os) {
  *os << "(" << c.x << ", " << c.y << ") of wall " << c.wall;
}

namespace {

// The same bounce to the bit, field by field (a whole-struct comparison would compare padding).
bool Identical(const Bounce& a, const Bounce& b) {
  const double x[] = {a.state.x, a.state.y, a.state.vx, a.state.vy, a.time, a.normalX, a.normalY};
  const double y[] = {b.state.x, b.state.y, b.state.vx, b.state.vy, b.time, b.normalX, b.normalY};
  return a.wall == b.wall && std::memcmp(x, y, sizeof x) == 0;
}

std::vector<Corner> Derive(const Wall* walls, int count) {
  std::vector<Corner> corners;
  VisitCorners(
      walls, count,
      [](void* into, const Corner& c) { static_cast<std::vector<Corner>*>(into)->push_back(c); },
      &corners);
  return corners;
}

std::vector<Corner> Stored(const Table& table) {
  return std::vector<Corner>(table.Corners().begin(), table.Corners().end());
}

std::vector<Corner> Stored(int table) {
  return Stored(BuiltinTable(table));
}

constexpr int kNoHoles = 6;

// Where wall k of "NoHoles" ends and wall k + 1 starts: where a side meets a bulge or a bulge
// meets a side, going round counter-clockwise from the right side's upper end.
const Corner kNoHolesJoints[] = {
    {0.8, 0.6, 0},   {0.6, 0.8, 1},  {0.2, 0.8, 2},   {-0.2, 0.8, 3},
    {-0.6, 0.8, 4},  {-0.8, 0.6, 5}, {-0.8, -0.6, 6}, {-0.6, -0.8, 7},
    {-0.2, -0.8, 8}, {0.2, -0.8, 9}, {0.6, -0.8, 10}, {0.8, -0.6, 11},
};

TEST(CatalogueCorners, NoHolesHasItsTwelveJointsEachCountedForTheWallEndingThere) {
  EXPECT_EQ(Stored(kNoHoles),
            std::vector<Corner>(std::begin(kNoHolesJoints), std::end(kNoHolesJoints)));
}

// Sinai's and Triangle's corners, and Petaloid's at (1, -1), are seen from inside and turn
// towards the particle; Stadium's, RoundRect's and Petaloid's joints of arc and side are smooth;
// Annular has no joints.
class TablesWithoutCorners : public testing::TestWithParam<int> {};

TEST_P(TablesWithoutCorners, HaveNone) {
  EXPECT_EQ(Stored(GetParam()), std::vector<Corner>{});
}

INSTANTIATE_TEST_SUITE_P(CatalogueCorners, TablesWithoutCorners, testing::Range(0, 6),
                         [](const testing::TestParamInfo<int>& c) {
                           return std::string(TableNames[c.param]);
                         });

TEST(CatalogueCorners, AreKeptByEveryTableMadeOfTheSameWalls) {
  const BilliardTable& noHoles = TableCatalogue[kNoHoles];
  const Table copy =
      Table::Build("copy", std::vector<Wall>(noHoles.walls, noHoles.walls + noHoles.wallCount));
  EXPECT_EQ(Stored(copy), Stored(kNoHoles));
  const Table copied = copy;  // a copy of a Table keeps them too
  EXPECT_EQ(Stored(copied), Stored(kNoHoles));
}

TEST(VisitCorners, DerivesTheStoredCornersOfEveryTable) {
  for (int t = 0; t < kTableCount; ++t) {
    const BilliardTable& table = TableCatalogue[t];
    std::vector<Wall> copy(table.walls, table.walls + table.wallCount);
    EXPECT_EQ(Derive(copy.data(), table.wallCount), Stored(t)) << TableNames[t];
  }
}

// The same boundary run the other way round: every wall reversed (a segment's ends swapped and
// its side turned, a counter-clockwise arc made clockwise) and listed backwards.
std::vector<Wall> Reversed(const BilliardTable& table) {
  std::vector<Wall> walls;
  for (int i = table.wallCount - 1; i >= 0; --i) {
    Wall w = table.walls[i];
    if (w.kind == Segment) {
      std::swap(w.geometry[0], w.geometry[2]);
      std::swap(w.geometry[1], w.geometry[3]);
      w.side = -w.side;
    } else if (w.kind == ArcCCW) {
      w.kind = ArcCW;
      std::swap(w.startAngle, w.endAngle);
    }
    walls.push_back(w);
  }
  return walls;
}

TEST(VisitCorners, DoNotDependOnTheDirectionTheWallsRun) {
  const std::vector<Wall> reversed = Reversed(TableCatalogue[kNoHoles]);
  std::vector<Corner> corners = Derive(reversed.data(), static_cast<int>(reversed.size()));
  ASSERT_EQ(corners.size(), 12u);
  // Reversed, joint k lies where old wall k + 1, now wall 10 - k, ends.
  for (const Corner& joint : kNoHolesJoints) {
    const int owner = (10 - joint.wall + 12) % 12;
    const auto found = std::find_if(corners.begin(), corners.end(), [&](const Corner& c) {
      return std::fabs(c.x - joint.x) < 1e-15 && std::fabs(c.y - joint.y) < 1e-15;
    });
    ASSERT_NE(found, corners.end()) << joint.x << ", " << joint.y;
    EXPECT_EQ(found->wall, owner);
  }
}

// The L of the squares [0, 2] x [0, 1] and [0, 1] x [0, 2], counter-clockwise with the particle
// on the left of every side: the one corner pointing into it is (1, 1), where side 2 ends.
std::vector<Wall> LShape() {
  const double p[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  std::vector<Wall> walls;
  for (int i = 0; i < 6; ++i) {
    const double* a = p[i];
    const double* b = p[(i + 1) % 6];
    walls.push_back({Segment, +1, {a[0], a[1], b[0], b[1]}, 0, 0});
  }
  return walls;
}

void Reverse(Wall& w) {
  std::swap(w.geometry[0], w.geometry[2]);
  std::swap(w.geometry[1], w.geometry[3]);
  w.side = -w.side;
}

TEST(VisitCorners, FindTheReflexCornerOfAPolygonWhicheverWayItsSidesRun) {
  std::vector<Wall> walls = LShape();
  EXPECT_EQ(Derive(walls.data(), 6), (std::vector<Corner>{{1, 1, 2}}));
  // Both sides ending at the corner, or both starting there: the first listed counts.
  std::vector<Wall> bothEnd = walls;
  Reverse(bothEnd[3]);
  EXPECT_EQ(Derive(bothEnd.data(), 6), (std::vector<Corner>{{1, 1, 2}}));
  std::vector<Wall> bothStart = walls;
  Reverse(bothStart[2]);
  EXPECT_EQ(Derive(bothStart.data(), 6), (std::vector<Corner>{{1, 1, 2}}));
  // Every side reversed: now side 3 ends at the corner.
  std::vector<Wall> allReversed = walls;
  for (Wall& w : allReversed) {
    Reverse(w);
  }
  EXPECT_EQ(Derive(allReversed.data(), 6), (std::vector<Corner>{{1, 1, 3}}));
}

TEST(VisitCorners, FindEveryCornerOfASquareObstacle) {
  // The outer square of "Sinai" and a square obstacle from (-0.5, -0.5) to (0.5, 0.5), the
  // particle outside it (on the right of its counter-clockwise sides): seen from outside, each
  // of its corners juts into the table.
  std::vector<Wall> walls(TableCatalogue[0].walls, TableCatalogue[0].walls + 4);
  const double p[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
  for (int i = 0; i < 4; ++i) {
    walls.push_back({Segment, -1, {p[i][0], p[i][1], p[(i + 1) % 4][0], p[(i + 1) % 4][1]}, 0, 0});
  }
  EXPECT_EQ(Derive(walls.data(), 8),
            (std::vector<Corner>{{0.5, -0.5, 4}, {0.5, 0.5, 5}, {-0.5, 0.5, 6}, {-0.5, -0.5, 7}}));
}

TEST(VisitCorners, IgnoreWholeEllipsesAndUnknownKinds) {
  const Wall walls[] = {
      {Ellipse, +1, {0, 0, 1, 1}, 0, 0},
      {7, +1, {1, 0, 0, 1}, 0, 0},
      {Segment, +1, {1, 0, 0, 1}, 0, 0},
  };
  EXPECT_EQ(Derive(walls, 3), std::vector<Corner>{});
}

TEST(CornerSearch, TheDiscMeetsTheReflexCornerOfWallsOutsideTheCatalogue) {
  const std::vector<Wall> walls = LShape();
  // Along y = 0.95 leftwards the disc of radius 0.1 passes below the shifted side 3 (which
  // starts at y = 1) and is parallel to the shifted side 2: it meets the corner (1, 1) where
  // (x - 1)^2 + 0.05^2 = 0.1^2, counted for side 2.
  const double x = 1 + std::sqrt(0.01 - 0.0025);
  const Bounce b = NextBounce(walls.data(), 6, 0.1, {1.5, 0.95, -1, 0});
  EXPECT_EQ(b.wall, 2);
  EXPECT_NEAR(b.time, 1.5 - x, 1e-15);
  EXPECT_NEAR(b.state.x, x, 1e-15);
  EXPECT_EQ(b.state.y, 0.95);
  // Reflected on the line from the corner to the centre.
  const double nx = x - 1;
  const double ny = -0.05;
  const double k = 2 * -nx / (nx * nx + ny * ny);
  EXPECT_NEAR(b.state.vx, -1 - k * nx, 1e-15);
  EXPECT_NEAR(b.state.vy, -k * ny, 1e-15);
  // A point passes the corner.
  EXPECT_EQ(NextBounce(walls.data(), 6, 0, {1.5, 0.95, -1, 0}).wall, 5);
}

// Bare walls are prepared and have their corners derived as the search comes to them; a copy of
// a catalogue entry must give exactly what its built-in Table gives.
TEST(CornerSearch, CopiesOfTheCatalogueGiveTheCatalogueResults) {
  for (int t = 0; t < kTableCount; ++t) {
    const BilliardTable& table = TableCatalogue[t];
    const std::vector<Wall> copy(table.walls, table.walls + table.wallCount);
    for (double radius : {0.0, 0.05, -0.05}) {
      ParticleState s{0.1, 0.2, 0.0871, 0.0491};
      for (int n = 0; n < 500; ++n) {
        const Bounce stored = NextBounce(BuiltinTable(t), radius, s);
        const Bounce derived = NextBounce(copy.data(), table.wallCount, radius, s);
        ASSERT_TRUE(Identical(stored, derived))
            << TableNames[t] << " radius " << radius << " bounce " << n;
        s = stored.state;
      }
    }
  }
}

}  // namespace
