#include "model/inside.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "model/bounce.h"
#include "model/table_catalogue.h"

namespace {

constexpr double kPi = std::numbers::pi;

bool Inside(int table, double x, double y) {
  return InsideTable(TableCatalogue[table].walls, TableCatalogue[table].wallCount, x, y);
}

// ---- The area that the test encloses ------------------------------------------------------------

struct TableArea {
  int table;
  double area;
};

// The catalogue's areas worked out by hand from its walls.
const TableArea kAreas[] = {
    {0, 4.0 - kPi * 0.0625},             // Sinai: the square less the disc
    {1, 1.5 * 0.5 + kPi * 0.75 * 0.75},  // Stadium: a rectangle and two half discs
    {2, 4.0 - (4.0 - kPi) * 0.09},       // RoundRect: the square less its corners
    {3, kPi - kPi * 0.0625},             // Annular: the disc less its obstacle
    {4, 2.0},                            // Triangle: base 2, height 2
    {5, 0.75 * kPi + 1.0},               // Petaloid: 3/4 disc and a unit square
    // NoHoles: the square, three quarters of a disc at each corner, half discs above and below.
    {6, 1.6 * 1.6 + 4 * 0.75 * kPi * 0.04 + 2 * 0.5 * kPi * 0.04},
};

class InsideArea : public testing::TestWithParam<TableArea> {};

// Counting the grid points inside, cell centres over the square from -1.1 to 1.1, gives the area
// to within the cells that the boundary cuts.
TEST_P(InsideArea, GridCountMatchesTheAreaOfTheWalls) {
  const TableArea& t = GetParam();
  constexpr int kCells = 440;
  constexpr double kSide = 2.2 / kCells;
  int inside = 0;
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j < kCells; ++j) {
      inside += Inside(t.table, -1.1 + (i + 0.5) * kSide, -1.1 + (j + 0.5) * kSide) ? 1 : 0;
    }
  }
  EXPECT_NEAR(inside * kSide * kSide, t.area, 0.004 * t.area) << TableNames[t.table];
}

INSTANTIATE_TEST_SUITE_P(Catalogue, InsideArea, testing::ValuesIn(kAreas),
                         [](const testing::TestParamInfo<TableArea>& param) {
                           return std::string(TableNames[param.param.table]);
                         });

// ---- Points along orbits -----------------------------------------------------------------------

// A point particle's chords run inside the table: points along them, clear of their ends, are
// inside, whichever table.
TEST(InsideTable, ChordsOfAnOrbitRunInside) {
  for (int table = 0; table < kTableCount; ++table) {
    const BilliardTable& t = TableCatalogue[table];
    ParticleState s{-0.05, -0.35, 0.31, 0.17};
    ASSERT_TRUE(Inside(table, s.x, s.y)) << TableNames[table];
    for (int k = 0; k < 300; ++k) {
      const Bounce b = NextBounce(t.walls, t.wallCount, 0.0, s);
      for (const double u : {0.01, 0.25, 0.5, 0.75, 0.99}) {
        const double x = s.x + u * (b.state.x - s.x);
        const double y = s.y + u * (b.state.y - s.y);
        ASSERT_TRUE(Inside(table, x, y)) << TableNames[table] << " bounce " << k << " u " << u;
      }
      s = b.state;
    }
  }
}

// ---- Either side of each wall ------------------------------------------------------------------

// The middle of a wall and its normal towards the particle's side.
void MiddleAndNormal(const Wall& w, double& x, double& y, double& nx, double& ny) {
  const double* g = w.geometry;
  if (w.kind == Segment) {
    x = (g[0] + g[2]) / 2;
    y = (g[1] + g[3]) / 2;
    const double length = std::hypot(g[2] - g[0], g[3] - g[1]);
    nx = -w.side * (g[3] - g[1]) / length;
    ny = w.side * (g[2] - g[0]) / length;
    return;
  }
  double from = 0.0, to = 360.0;
  if (w.kind != Ellipse) {
    from = w.kind == ArcCW ? w.endAngle : w.startAngle;
    to = w.kind == ArcCW ? w.startAngle : w.endAngle;
    if (from > to) {
      from -= 360.0;
    }
  }
  const double t = (from + to) / 2 * kPi / 180;
  x = g[0] + g[2] * std::cos(t);
  y = g[1] + g[3] * std::sin(t);
  // Inward for side +1 (a circle's radius towards the centre).
  nx = -w.side * std::cos(t);
  ny = -w.side * std::sin(t);
}

TEST(InsideTable, EachWallHasTheTableOnItsParticlesSide) {
  for (int table = 0; table < kTableCount; ++table) {
    const BilliardTable& t = TableCatalogue[table];
    for (int i = 0; i < t.wallCount; ++i) {
      double x, y, nx, ny;
      MiddleAndNormal(t.walls[i], x, y, nx, ny);
      EXPECT_TRUE(Inside(table, x + 1e-3 * nx, y + 1e-3 * ny)) << TableNames[table] << " " << i;
      EXPECT_FALSE(Inside(table, x - 1e-3 * nx, y - 1e-3 * ny)) << TableNames[table] << " " << i;
    }
  }
}

TEST(InsideTable, KnownPoints) {
  struct Case {
    int table;
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {0, 0.5, 0.5, true},                            // the default start
      {0, 0.1, 0.1, false},                           // in the central obstacle
      {0, 1.5, 0.0, false},                           // beyond the square
      {1, -0.9, 0.0, true},                           // in the left half disc
      {1, 0.9, 0.7, false},                           // beside the right half disc
      {2, 0.95, 0.95, false},                         // cut off by a rounded corner
      {2, 0.9, 0.9, true},                            // just inside that corner
      {3, 0.0, 0.3, false},                           // the annulus's obstacle
      {3, 0.0, -0.9, true},   {4, -0.8, 0.5, false},  // left of the triangle's slanted side
      {4, 0.4, 0.9, true},                            // near its apex
      {5, 0.5, -0.5, true},                           // the square corner of the petal
      {5, -0.5, -0.9, false},                         // the missing quarter
      {6, 0.0, 0.95, true},                           // in a bulge
      {6, 0.7, 0.7, true},    {6, 0.9, 0.9, true},    // in a corner bulge
      {6, 0.95, 0.95, false},                         // beyond it
      {6, 0.95, 0.0, false},                          // beside a side
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Inside(c.table, c.x, c.y), c.inside)
        << TableNames[c.table] << " (" << c.x << ", " << c.y << ")";
  }
}

// ---- Any walls ---------------------------------------------------------------------------------

TEST(InsideTable, AWallRunTheOtherWayWithTheOtherSideBoundsTheSameRegion) {
  // The triangle with every segment reversed and its side flipped.
  std::vector<Wall> reversed(TableCatalogue[4].walls,
                             TableCatalogue[4].walls + TableCatalogue[4].wallCount);
  for (Wall& w : reversed) {
    w = {Segment, -w.side, {w.geometry[2], w.geometry[3], w.geometry[0], w.geometry[1]}, 0, 0};
  }
  for (double x = -1.05; x < 1.05; x += 0.1) {
    for (double y = -1.05; y < 1.05; y += 0.1) {
      EXPECT_EQ(InsideTable(reversed.data(), 3, x, y), Inside(4, x, y)) << x << " " << y;
    }
  }
}

TEST(InsideTable, NothingIsInsideWithoutUsableWallsOrAtPointsThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(InsideTable(nullptr, 0, 0.0, 0.0));
  EXPECT_FALSE(Inside(0, nan, 0.5));
  EXPECT_FALSE(Inside(0, 0.5, inf));
  EXPECT_FALSE(Inside(0, 1e300, 1e300));
  // A circle counts; the same with a radius of 0, NaN geometry or an unknown kind does not.
  const Wall circle{Ellipse, +1, {0, 0, 1, 1}, 0, 0};
  EXPECT_TRUE(InsideTable(&circle, 1, 0.2, 0.2));
  for (Wall bad : {Wall{Ellipse, +1, {0, 0, 0, 1}, 0, 0}, Wall{Ellipse, +1, {0, nan, 1, 1}, 0, 0},
                   Wall{9, +1, {0, 0, 1, 1}, 0, 0}, Wall{ArcCCW, +1, {0, 0, 1, 1}, 0, 400}}) {
    EXPECT_FALSE(InsideTable(&bad, 1, 0.2, 0.2));
  }
}

}  // namespace
