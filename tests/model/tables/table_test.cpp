// Tables built from any walls: what they derive, what they reject and how, and that a table not
// in the catalogue is searched exactly as its bare walls are.

#include "model/tables/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "model/search/bounce.h"
#include "model/tables/shipped_tables.h"
#include "model/tables/table_catalogue.h"

static void PrintTo(const TableProblem& p, std::ostream* os) {
  *os << "{" << p.wall << ", \"" << p.message << "\"}";
}

namespace {

// The same bounce to the bit, field by field (a whole-struct comparison would compare padding).
bool Identical(const Bounce& a, const Bounce& b) {
  const double x[] = {a.state.x, a.state.y, a.state.vx, a.state.vy, a.time, a.normalX, a.normalY};
  const double y[] = {b.state.x, b.state.y, b.state.vx, b.state.vy, b.time, b.normalX, b.normalY};
  return a.wall == b.wall && std::memcmp(x, y, sizeof x) == 0;
}

std::vector<Wall> CatalogueWalls(int index) {
  const BilliardTable& t = TableCatalogue[index];
  return std::vector<Wall>(t.walls, t.walls + t.wallCount);
}

// A hexagon run counter-clockwise, the particle inside: wall 3 ends at (0.1, -0.5) where wall 4
// starts.
std::vector<Wall> Hexagon() {
  return {
      {Segment, +1, {0.5, 0.5, -0.5, 0.5}, 0, 0},    {Segment, +1, {-0.5, 0.5, -0.5, -0.5}, 0, 0},
      {Segment, +1, {-0.5, -0.5, -0.2, -0.6}, 0, 0}, {Segment, +1, {-0.2, -0.6, 0.1, -0.5}, 0, 0},
      {Segment, +1, {0.1, -0.5, 0.5, -0.5}, 0, 0},   {Segment, +1, {0.5, -0.5, 0.5, 0.5}, 0, 0},
  };
}

// ---- What a table derives -------------------------------------------------------------------

struct Derived {
  int table;
  std::size_t joints;
  std::size_t corners;
  TableBounds bounds;
};

TEST(BuiltinTable, IsTheCatalogueEntryWithItsNameJointsCornersAndBounds) {
  const Derived expected[] = {
      {0, 4, 0, {-1, -1, 1, 1}},   {1, 4, 0, {-1, -0.75, 1, 0.75}}, {2, 8, 0, {-1, -1, 1, 1}},
      {3, 0, 0, {-1, -1, 1, 1}},   {4, 3, 0, {-1, -1, 1, 1}},       {5, 3, 0, {-1, -1, 1, 1}},
      {6, 12, 12, {-1, -1, 1, 1}},
  };
  for (const Derived& e : expected) {
    const Table& table = BuiltinTable(e.table);
    SCOPED_TRACE(table.Name());
    EXPECT_EQ(table.Name(), TableNames[e.table]);
    ASSERT_EQ(table.Walls().size(), static_cast<std::size_t>(TableCatalogue[e.table].wallCount));
    EXPECT_EQ(std::memcmp(table.Walls().data(), TableCatalogue[e.table].walls,
                          table.Walls().size_bytes()),
              0);
    EXPECT_EQ(table.Joints().size(), e.joints);
    EXPECT_EQ(table.Corners().size(), e.corners);
    // The arcs' ends are centre + radius, within rounding of the decimal bound.
    EXPECT_NEAR(table.Bounds().minX, e.bounds.minX, 1e-15);
    EXPECT_NEAR(table.Bounds().minY, e.bounds.minY, 1e-15);
    EXPECT_NEAR(table.Bounds().maxX, e.bounds.maxX, 1e-15);
    EXPECT_NEAR(table.Bounds().maxY, e.bounds.maxY, 1e-15);
    EXPECT_TRUE(table.Tame());
  }
  EXPECT_THROW(BuiltinTable(7), std::out_of_range);
  EXPECT_THROW(BuiltinTable(-1), std::out_of_range);
}

TEST(Table, JoinsTheEndsThatMeetWhicheverWayTheWallsRun) {
  // Triangle's second side runs from (-1, -1) up to (0.4, 1), against the other two: the loop
  // from wall 0 goes on to wall 2 and comes back along wall 1 from its end to its start.
  const Table& triangle = BuiltinTable(4);
  struct Expected {
    int first;
    WallEndpoint firstEnd;
    int second;
    WallEndpoint secondEnd;
    Point2 at;
  } expected[] = {
      {0, WallEndpoint::Second, 2, WallEndpoint::First, {1, -1}},
      {2, WallEndpoint::Second, 1, WallEndpoint::Second, {0.4, 1}},
      {1, WallEndpoint::First, 0, WallEndpoint::First, {-1, -1}},
  };
  ASSERT_EQ(triangle.Joints().size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const TableJoint& j = triangle.Joints()[k];
    EXPECT_EQ(j.first, expected[k].first) << k;
    EXPECT_EQ(j.firstEnd, expected[k].firstEnd) << k;
    EXPECT_EQ(j.second, expected[k].second) << k;
    EXPECT_EQ(j.secondEnd, expected[k].secondEnd) << k;
    EXPECT_EQ(j.at, expected[k].at) << k;
  }
}

TEST(Table, AWholeArcClosesOnItself) {
  const Table disc = Table::Build("disc", {{ArcCCW, +1, {0, 0, 1, 1}, 0, 360}});
  ASSERT_EQ(disc.Joints().size(), 1u);
  EXPECT_EQ(disc.Joints()[0].first, 0);
  EXPECT_EQ(disc.Joints()[0].second, 0);
}

// ---- What a table rejects -------------------------------------------------------------------
// The checks themselves are model/table_validation's (and its tests'); a Table reports each
// problem with the wall's index, and throws them all at once.

struct Rejected {
  const char* name;
  std::vector<Wall> walls;
  std::vector<TableProblem> problems;
};

void PrintTo(const Rejected& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Wall> With(std::vector<Wall> walls, int index, Wall wall) {
  walls[index] = wall;
  return walls;
}

std::vector<Wall> SideTurned(std::vector<Wall> walls, int index) {
  walls[index].side = -walls[index].side;
  return walls;
}

std::vector<Wall> Scaled(std::vector<Wall> walls, double factor) {
  for (Wall& w : walls) {
    for (double& g : w.geometry) {
      g *= factor;
    }
  }
  return walls;
}

const Rejected kRejected[] = {
    {"Gap",
     With(Hexagon(), 4, {Segment, +1, {0.1, -0.49, 0.5, -0.5}, 0, 0}),
     {{3,
       "the end of wall 3 at (0.1, -0.5) and the start of wall 4 at (0.1, -0.49) do not meet: they "
       "are 0.01 apart"}}},
    {"GapJustBeyondTheTolerance",
     With(Hexagon(), 4, {Segment, +1, {0.1, -0.500000002, 0.5, -0.5}, 0, 0}),
     {{3,
       "the end of wall 3 at (0.1, -0.5) and the start of wall 4 at (0.1, -0.500000002) do not "
       "meet: they are 2e-09 apart"}}},
    {"GapAtTheLastWall",
     With(Hexagon(), 5, {Segment, +1, {0.5, -0.5, 0.5, 0.45}, 0, 0}),
     {{0,
       "the start of wall 0 at (0.5, 0.5) and the end of wall 5 at (0.5, 0.45) do not meet: they "
       "are 0.05 apart"}}},
    {"SegmentFacingOut",
     SideTurned(Hexagon(), 2),
     {{2, "wall 2 has side -1, which faces away from the table's inside"}}},
    {"AllFacingOut",
     SideTurned(SideTurned(SideTurned(CatalogueWalls(4), 0), 1), 2),
     {{0, "wall 0 has side -1, which faces away from the table's inside"},
      {1, "wall 1 has side 1, which faces away from the table's inside"},
      {2, "wall 2 has side -1, which faces away from the table's inside"}}},
    {"ArcFacingOut",
     SideTurned(CatalogueWalls(1), 2),
     {{2, "wall 2 has side -1, which faces away from the table's inside"}}},
    {"ObstacleFacingIn",
     SideTurned(CatalogueWalls(0), 4),
     {{4, "wall 4 has side 1, which faces away from the table's inside"}}},
    {"OuterCircleFacingOut",
     SideTurned(CatalogueWalls(3), 0),
     {{0, "wall 0 has side -1, which faces away from the table's inside"}}},
    {"ThreeEndsAtOnePoint",
     [] {
       std::vector<Wall> walls = Hexagon();
       walls.push_back({Segment, +1, {0.1, -0.5, 0, 0}, 0, 0});
       return walls;
     }(),
     {{3, "walls 3, 4 and 6 meet at (0.1, -0.5); a joint joins two walls"},
      // Wall 3's end meets two others already: wall 6's end lies apart from every end that
      // meets none.
      {6, "wall 6 ends at (0, 0), where no other wall starts or ends"}}},
    {"NoWalls", {}, {{-1, "the table has no walls"}}},
};

class TableRejects : public testing::TestWithParam<Rejected> {};

TEST_P(TableRejects, EveryProblemNamingItsWall) {
  const Rejected& c = GetParam();
  EXPECT_EQ(Table::Check(c.walls), c.problems);
  try {
    Table::Build("bad", c.walls);
    ADD_FAILURE() << "built";
  } catch (const TableError& error) {
    EXPECT_EQ(error.Problems(), c.problems);
    std::string lines;
    for (const TableProblem& p : c.problems) {
      lines += (lines.empty() ? "" : "\n") + p.message;
    }
    EXPECT_EQ(error.Message(), lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Walls, TableRejects, testing::ValuesIn(kRejected),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Table, AcceptsEveryCatalogueEntryAndGapsWithinItsSizesTolerance) {
  for (int t = 0; t < kTableCount; ++t) {
    EXPECT_EQ(Table::Check(CatalogueWalls(t)), std::vector<TableProblem>{}) << TableNames[t];
  }
  // 1e-9 of the size: the hexagon is 1 wide, so a gap of 5e-10 passes; made 1000 times larger,
  // so does one of 5e-7, which fails at the hexagon's own size.
  EXPECT_TRUE(Table::Check(With(Hexagon(), 4, {Segment, +1, {0.1, -0.5000000005, 0.5, -0.5}, 0, 0}))
                  .empty());
  std::vector<Wall> large = Scaled(Hexagon(), 1000);
  large[4].geometry[1] -= 5e-7;
  EXPECT_TRUE(Table::Check(large).empty());
  EXPECT_FALSE(
      Table::Check(With(Hexagon(), 4, {Segment, +1, {0.1, -0.5000005, 0.5, -0.5}, 0, 0})).empty());
}

TEST(Table, AcceptsAllTheBoundariesRunTheOtherWay) {
  // Every wall reversed: the outer boundary then runs clockwise, still with the particle inside.
  for (int t = 0; t < kTableCount; ++t) {
    std::vector<Wall> walls = CatalogueWalls(t);
    for (Wall& w : walls) {
      if (w.kind == Segment) {
        std::swap(w.geometry[0], w.geometry[2]);
        std::swap(w.geometry[1], w.geometry[3]);
        w.side = -w.side;
      } else if (w.kind == ArcCCW || w.kind == ArcCW) {
        w.kind = w.kind == ArcCCW ? ArcCW : ArcCCW;
        std::swap(w.startAngle, w.endAngle);
      }
    }
    EXPECT_EQ(Table::Check(walls), std::vector<TableProblem>{}) << TableNames[t];
  }
}

// ---- Tables outside the catalogue are searched as their bare walls ---------------------------

// Follows an orbit of the table and of its walls side by side; they must agree to the bit.
void ExpectTheBareWallsBounces(const Table& table, double radius, ParticleState s, int bounces) {
  const std::vector<Wall> bare(table.Walls().begin(), table.Walls().end());
  for (int n = 0; n < bounces; ++n) {
    const Bounce fast = NextBounce(table, radius, s);
    const Bounce checked =
        NextBounce(bare.data(), static_cast<std::int32_t>(bare.size()), radius, s);
    ASSERT_TRUE(Identical(fast, checked))
        << table.Name() << " radius " << radius << " bounce " << n;
    s = fast.state;
  }
}

TEST(Table, ACopyOfACatalogueEntryBouncesAsTheEntry) {
  for (int t = 0; t < kTableCount; ++t) {
    const Table copy = Table::Build("copy", CatalogueWalls(t));
    for (double radius : {0.0, 0.05, -0.05}) {
      ParticleState s{0.1, 0.2, 0.0871, 0.0491};
      if (t == 3) {
        s = {0.0, -0.6, 0.0871, 0.0491};  // off Annular's obstacle
      }
      for (int n = 0; n < 300; ++n) {
        const Bounce a = NextBounce(copy, radius, s);
        ASSERT_TRUE(Identical(a, NextBounce(BuiltinTable(t), radius, s))) << t << " " << n;
        s = a.state;
      }
      ExpectTheBareWallsBounces(copy, radius, s, 300);
    }
  }
}

// The shipped tables, with ellipses and arcs of every kind: each starts beside the middle of its
// first wall, a little way in along the wall's normal, heading inwards at a slant.
TEST(Table, TheShippedTablesBounceAsTheirBareWalls) {
  for (std::size_t i = 0; i < ShippedTableFiles().size(); ++i) {
    const TableDescription file = ShippedTable(i);
    const Table table = Table::Build(file.name, file.walls);
    const Wall& first = table.Walls()[0];
    const Point2 middle = WallPointAt(first, 0.5 * WallLength(first));
    const Point2 n = WallUnitNormalAt(first, 0.5 * WallLength(first));
    const double size = std::max(table.Bounds().maxX - table.Bounds().minX,
                                 table.Bounds().maxY - table.Bounds().minY);
    const ParticleState start{middle.x + 1e-3 * size * n.x, middle.y + 1e-3 * size * n.y,
                              0.8 * n.x - 0.6 * n.y, 0.8 * n.y + 0.6 * n.x};
    for (double radius : {0.0, 1e-4 * size}) {
      ExpectTheBareWallsBounces(table, radius, start, 300);
    }
  }
}

// Doubling every length is exact in binary: a table twice the size, with the state and the radius
// doubled, must give exactly the doubled positions and velocities and the same times.
TEST(Table, AScaledTableBouncesAsTheBareScaledWallsAndAsTheScaledOriginal) {
  for (int t : {1, 5, 6}) {
    const Table scaled = Table::Build("scaled", Scaled(CatalogueWalls(t), 2));
    for (double radius : {0.0, 0.05}) {
      ParticleState s{0.1, 0.2, 0.0871, 0.0491};
      for (int n = 0; n < 300; ++n) {
        const Bounce original = NextBounce(BuiltinTable(t), radius, s);
        const Bounce twice = NextBounce(scaled, 2 * radius, {2 * s.x, 2 * s.y, 2 * s.vx, 2 * s.vy});
        ASSERT_EQ(twice.wall, original.wall);
        ASSERT_EQ(twice.time, original.time);
        ASSERT_EQ(twice.state, (ParticleState{2 * original.state.x, 2 * original.state.y,
                                              2 * original.state.vx, 2 * original.state.vy}));
        s = original.state;
      }
      ExpectTheBareWallsBounces(scaled, 2 * radius, {0.2, 0.4, 0.1742, 0.0982}, 300);
    }
  }
}

// A table as large as a table may be, with a state near the bound of a tame search and beyond
// it, where every check is made: the results are still the bare walls'.
TEST(Table, ALargeTableIsSearchedAsItsBareWalls) {
  const Table large = Table::Build("large", Scaled(CatalogueWalls(6), 0x1p19));
  EXPECT_TRUE(large.Tame());
  ExpectTheBareWallsBounces(large, 0x1p14, {0x1p15, 0x1p16, 0.0871, 0.0491}, 200);
  ExpectTheBareWallsBounces(large, 0x1p14, {0x1p15, 0x1p16, 0x1p99, 0x1p98}, 200);
  ExpectTheBareWallsBounces(large, 0x1p14, {0x1p15, 0x1p16, 0x1p100, 0x1p99}, 200);
}

// A copied or reassigned table keeps working when the original is gone: its prepared walls
// point into its own walls.
TEST(Table, CopiesAreIndependentValues) {
  std::vector<Table> tables;
  {
    const Table original = Table::Build("NoHoles copy", CatalogueWalls(6));
    tables.push_back(original);
    Table assigned = BuiltinTable(0);
    assigned = original;
    tables.push_back(assigned);
  }
  tables.push_back(Table(tables[0]));
  for (const Table& table : tables) {
    EXPECT_EQ(table.Name(), "NoHoles copy");
    EXPECT_EQ(table.Corners().size(), 12u);
    ParticleState s{0.1, 0.2, 0.0871, 0.0491};
    for (int n = 0; n < 100; ++n) {
      const Bounce a = NextBounce(table, 0.05, s);
      ASSERT_TRUE(Identical(a, NextBounce(BuiltinTable(6), 0.05, s)));
      s = a.state;
    }
  }
}

}  // namespace
