// Whether walls form a table, checked on walls as code builds them.
#include "model/geometry/table_validation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "model/tables/table_catalogue.h"
#include "test_deadline.h"

namespace {

// The square from (-h, -h) to (h, h), counter-clockwise, particle inside; `gap` moves the end
// of the second side down.
std::vector<Wall> Square(double h, double gap = 0.0) {
  return {{Segment, 1, {-h, -h, h, -h}, 0, 0},
          {Segment, 1, {h, -h, h, h - gap}, 0, 0},
          {Segment, 1, {h, h, -h, h}, 0, 0},
          {Segment, 1, {-h, h, -h, -h}, 0, 0}};
}

std::vector<std::string> Messages(const std::vector<TableProblem>& problems) {
  std::vector<std::string> lines;
  for (const TableProblem& p : problems) {
    lines.push_back(p.message);
  }
  return lines;
}

TEST(TableValidation, CatalogueTablesAreTables) {
  for (int t = 0; t < kTableCount; ++t) {
    const BilliardTable& table = TableCatalogue[t];
    EXPECT_EQ(Messages(ValidateTable({table.walls, static_cast<std::size_t>(table.wallCount)})),
              std::vector<std::string>{})
        << TableNames[t];
  }
}

// Ends meet within 1e-9 of the table's size, whatever that size.
TEST(TableValidation, EndsMeetWithinABillionthOfTheSize) {
  for (double h : {1e-3, 1.0, 1e5}) {
    const double size = 2 * h;
    EXPECT_TRUE(ValidateTable(Square(h, 0.9e-9 * size)).empty()) << h;
    const std::vector<TableProblem> apart = ValidateTable(Square(h, 1.1e-9 * size));
    ASSERT_EQ(apart.size(), 1u) << h;
    EXPECT_EQ(apart[0].wall, 1);
    EXPECT_EQ(apart[0].message.substr(0, 18), "the end of wall 1 ");
  }
  // Apart by more than the tolerance: the ends and how far apart they are.
  EXPECT_EQ(Messages(ValidateTable(Square(1, 3e-9))),
            std::vector<std::string>{"the end of wall 1 at (1, 0.999999997) and the start of wall "
                                     "2 at (1, 1) do not meet: they are 3e-09 apart"});
  // A small table far out: ends that would print alike at 12 digits are shown with every digit,
  // and the gap is the one between the doubles.
  std::vector<Wall> far = Square(1e-3);
  for (Wall& w : far) {
    w.geometry[0] += 1e5;
    w.geometry[2] += 1e5;
  }
  far[2].geometry[0] += 3e-11;  // two units in the last place; the tolerance is 2e-12
  EXPECT_EQ(Messages(ValidateTable(far)),
            std::vector<std::string>{"the end of wall 1 at (100000.001, 0.001) and the start of "
                                     "wall 2 at (100000.00100000003, 0.001) do not meet: they "
                                     "are 2.91038e-11 apart"});
}

// Each problem names its wall, as an index and in the message; -1 is the table as a whole.
TEST(TableValidation, ProblemsNameTheirWall) {
  EXPECT_EQ(ValidateTable({})[0].wall, -1);

  std::vector<Wall> sinai = Square(1);
  sinai.push_back({Ellipse, 1, {0, 0, 0.25, 0.25}, 0, 0});
  const std::vector<TableProblem> side = ValidateTable(sinai);
  ASSERT_EQ(side.size(), 1u);
  EXPECT_EQ(side[0].wall, 4);
  EXPECT_EQ(side[0].message, "wall 4 has side 1, which faces away from the table's inside");

  // The outer boundary run clockwise with the sides the other way round is the same table.
  std::vector<Wall> reversed;
  for (const Wall& w : Square(1)) {
    reversed.insert(
        reversed.begin(),
        {Segment, -1, {w.geometry[2], w.geometry[3], w.geometry[0], w.geometry[1]}, 0, 0});
  }
  EXPECT_TRUE(ValidateTable(reversed).empty());
  // Every side of it facing out: each wall is told.
  for (Wall& w : reversed) {
    w.side = 1;
  }
  EXPECT_EQ(ValidateTable(reversed).size(), 4u);
}

// Walls that only code can make, which no file holds.
TEST(TableValidation, EachWallAloneFromCode) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Wall> walls = {
      {0, 1, {0, 0, 1, 1}, 0, 0},           {Segment, 2, {0, 0, 1, 1}, 0, 0},
      {Ellipse, 1, {0, inf, 1, 1}, 0, 0},   {Segment, 1, {0.5, 0.5, 0.5, 0.5}, 0, 0},
      {ArcCCW, 1, {0, 0, 1, 1}, 90, 90},    {ArcCW, 1, {0, 0, 1, 1}, 90, -10},
      {Segment, 1, {0, 0, 1, 1}, inf, inf},  // a segment's angles are never looked at
  };
  EXPECT_EQ(Messages(CheckEachWall(walls)),
            (std::vector<std::string>{
                "wall 0 has kind 0, which is no kind of wall",
                "wall 1 has side 2, but a side is 1 or -1",
                "wall 2 holds a number that is not finite",
                "wall 3 has no length: its \"from\" and \"to\" are the same point (0.5, 0.5)",
                "wall 4 has no length: from \"start\" 90 to \"end\" 90 it turns through 0 degrees",
                "wall 5 has end angle -10, but angles lie from 0 to 360",
            }));
}

// An arc round all its ellipse but for a sliver closes on itself; a wall much shorter than the
// tolerance cannot join two others.
TEST(TableValidation, WallsWhoseEndsMeetEachOther) {
  EXPECT_TRUE(ValidateTable(std::vector<Wall>{{ArcCCW, 1, {0, 0, 1, 1}, 0, 360}}).empty());
  EXPECT_TRUE(ValidateTable(std::vector<Wall>{{ArcCCW, 1, {0, 0, 1, 1}, 1e-9, 360}}).empty());
  std::vector<Wall> square = Square(1);
  square.insert(square.begin() + 1, {Segment, 1, {1, -1, 1, -1 + 1e-12}, 0, 0});
  square[2].geometry[1] = -1 + 1e-12;
  EXPECT_EQ(Messages(ValidateTable(square)),
            std::vector<std::string>{
                "wall 1 is too short: its start and end lie within 2e-09 of each other"});
}

// A lone wall has nothing to meet; a segment sticking out of a corner meets two walls there.
TEST(TableValidation, EndsThatMeetNoneOrMany) {
  EXPECT_EQ(Messages(ValidateTable(std::vector<Wall>{{Segment, 1, {0, 0, 1, 0}, 0, 0}})),
            (std::vector<std::string>{
                "wall 0 starts at (0, 0), where no other wall starts or ends",
                "wall 0 ends at (1, 0), where no other wall starts or ends",
            }));
  std::vector<Wall> spur = Square(1);
  spur.push_back({Segment, 1, {1, 1, 0.5, 0.5}, 0, 0});
  EXPECT_EQ(Messages(ValidateTable(spur)),
            (std::vector<std::string>{
                "walls 1, 2 and 4 meet at (1, 1); a joint joins two walls",
                "wall 4 ends at (0.5, 0.5), where no other wall starts or ends",
            }));
}

// Obstacles inside the outer loop, one inside another: inside the inner one is table again, so
// its sides face in.
TEST(TableValidation, LoopsNestByTheEvenOddRule) {
  std::vector<Wall> walls = Square(1);
  walls.push_back({Ellipse, -1, {0, 0, 0.5, 0.5}, 0, 0});
  walls.push_back({Ellipse, 1, {0, 0, 0.25, 0.25}, 0, 0});
  EXPECT_TRUE(ValidateTable(walls).empty());
  walls.back().side = -1;
  EXPECT_EQ(
      Messages(ValidateTable(walls)),
      std::vector<std::string>{"wall 5 has side -1, which faces away from the table's inside"});

  // Obstacles close to a round rim, beyond the chords between its quarter points, and one whose
  // point compared with the rim, (-0.5, 0.5), lies on the chord from 90 to 180 degrees: inside
  // the table all the same, and outside it once past the rim.
  std::vector<Wall> round = {{Ellipse, 1, {0, 0, 1, 1}, 0, 0},
                             {Ellipse, -1, {0.65, 0.6, 0.1, 0.1}, 0, 0},
                             {ArcCCW, -1, {-0.6, -0.7, 0.1, 0.1}, 0, 180},
                             {Segment, -1, {-0.7, -0.7, -0.5, -0.7}, 0, 0},
                             {Ellipse, -1, {-0.25, 0.5, 0.25, 0.25}, 0, 0}};
  EXPECT_TRUE(ValidateTable(round).empty());
  round[1].geometry[0] = 1.2;
  EXPECT_EQ(Messages(ValidateTable(round)),
            std::vector<std::string>{"the loop through wall 1 lies outside the loop through "
                                     "wall 0; one loop must enclose all the others"});
}

// Curves that cross, touch or share a stretch, and smooth joints that do none of these.
TEST(TableValidation, CrossingsOfCurves) {
  // A stadium whose arcs meet its sides smoothly, and a lemon whose arcs meet twice.
  EXPECT_TRUE(ValidateTable(std::span<const Wall>(TableCatalogue[1].walls, 4)).empty());
  std::vector<Wall> lemon = {{ArcCCW, 1, {0.5, 0, 1, 1}, 120, 240},
                             {ArcCCW, 1, {-0.5, 0, 1, 1}, 300, 60}};
  EXPECT_TRUE(ValidateTable(lemon).empty());

  // An elliptic obstacle crossing a circular one: the sampled search.
  std::vector<Wall> discs = {{Ellipse, 1, {0, 0, 1, 1}, 0, 0},
                             {Ellipse, -1, {0, 0, 0.5, 0.2}, 0, 0},
                             {Ellipse, -1, {0.5, 0, 0.2, 0.2}, 0, 0}};
  const std::vector<TableProblem> crossed = ValidateTable(discs);
  ASSERT_EQ(crossed.size(), 1u);
  EXPECT_EQ(crossed[0].wall, 1);
  EXPECT_EQ(crossed[0].message.substr(0, 23), "wall 1 crosses wall 2 a");

  // Two halves of one circle overlapping on a quarter.
  std::vector<Wall> overlap = {{ArcCCW, 1, {0, 0, 1, 1}, 0, 270},
                               {ArcCCW, 1, {0, 0, 1, 1}, 180, 360}};
  EXPECT_EQ(Messages(CheckCrossings(overlap, {{{0, true}, {1, true}}}, 2.0)),
            std::vector<std::string>{"wall 0 runs along wall 1 at (-0.707106781187, "
                                     "-0.707106781187)"});

  // A segment tangent to an obstacle touches it.
  std::vector<Wall> tangent = Square(1);
  tangent.push_back({Ellipse, -1, {0, -0.5, 0.5, 0.5}, 0, 0});
  EXPECT_EQ(Messages(ValidateTable(tangent)),
            std::vector<std::string>{"wall 0 touches wall 4 at (0, -1)"});
}

// Radii too small to be told from a point or a line are refused as such, not by what follows
// from them (an area of 0, whose side then faces away).
TEST(TableValidation, RadiiTooSmallForTheTable) {
  std::vector<Wall> sinai = Square(1);
  sinai.push_back({Ellipse, -1, {0, 0, 1e-300, 1e-300}, 0, 0});
  EXPECT_EQ(Messages(ValidateTable(sinai)),
            std::vector<std::string>{"wall 4 has radii (1e-300, 1e-300), too small for a table 2 "
                                     "across: radii must be at least 2e-09 (a billionth of the "
                                     "table's size)"});
  // A flat ellipse, and an arc whose ends are far apart but which is no wider than a line.
  sinai[4].geometry[2] = 0.5;
  sinai[4].geometry[3] = 1e-12;
  EXPECT_EQ(ValidateTable(sinai).size(), 1u);
  sinai[4].geometry[3] = 2.1e-9;
  EXPECT_TRUE(ValidateTable(sinai).empty());
  const std::vector<Wall> flat = {{ArcCCW, 1, {0, 0, 1, 1e-10}, 0, 180},
                                  {Segment, 1, {-1, 0, 1, 0}, 0, 0}};
  EXPECT_EQ(ValidateTable(flat)[0].wall, 0);
  // A lone ellipse so small that the table itself is.
  EXPECT_EQ(Messages(ValidateTable(std::vector<Wall>{{Ellipse, 1, {0, 0, 1e-300, 1e-300}, 0, 0}})),
            std::vector<std::string>{"the table is only 2e-300 across, too small to compute "
                                     "with: a table must be at least 1e-50 across"});
  EXPECT_TRUE(ValidateTable(std::vector<Wall>{{Ellipse, 1, {0, 0, 1e-40, 1e-40}, 0, 0}}).empty());
}

// A regular polygon of n sides about the origin, counter-clockwise, particle inside.
std::vector<Wall> Polygon(int n, double radius = 1.0) {
  std::vector<Wall> walls;
  auto vertex = [&](int k) {
    const double t = 2 * std::numbers::pi * (k % n) / n;
    return std::pair{radius * std::cos(t), radius * std::sin(t)};
  };
  for (int k = 0; k < n; ++k) {
    const auto [x1, y1] = vertex(k);
    const auto [x2, y2] = vertex(k + 1);
    walls.push_back({Segment, 1, {x1, y1, x2, y2}, 0, 0});
  }
  return walls;
}

// Twenty thousand walls are checked in far less than the seconds that comparing every pair
// takes; the deadline stops a return to that. One crossing among them is found and named.
TEST(TableValidation, LargeTablesAreCheckedWhole) {
  test_deadline::Set(std::chrono::seconds(20), "the validation of 20000 walls");
  constexpr int kSides = 20000;
  std::vector<Wall> walls = Polygon(kSides);
  EXPECT_EQ(Messages(ValidateTable(walls)), std::vector<std::string>{});

  // Vertices 100 and 101 swapped: walls 99 and 101 cross; 100 joins both and crosses neither.
  const double* v100 = walls[100].geometry;
  const double* v101 = walls[101].geometry;
  const double p100[2] = {v100[0], v100[1]};
  const double p101[2] = {v101[0], v101[1]};
  walls[99].geometry[2] = p101[0];
  walls[99].geometry[3] = p101[1];
  walls[100] = {Segment, 1, {p101[0], p101[1], p100[0], p100[1]}, 0, 0};
  walls[101].geometry[0] = p100[0];
  walls[101].geometry[1] = p100[1];
  const std::vector<TableProblem> crossed = ValidateTable(walls);
  ASSERT_EQ(crossed.size(), 1u);
  EXPECT_EQ(crossed[0].wall, 99);
  EXPECT_EQ(crossed[0].message.substr(0, 27), "wall 99 crosses wall 101 at");

  // Discs inside and one across the rim, between two vertices: the loops' containment is found
  // by the loops' boxes and the polygon's runs, the disc across the rim as crossing it.
  walls = Polygon(kSides);
  for (int k = 0; k < 200; ++k) {
    const double t = 2 * std::numbers::pi * k / 200;
    walls.push_back({Ellipse, -1, {0.9 * std::cos(t), 0.9 * std::sin(t), 0.01, 0.01}, 0, 0});
  }
  EXPECT_TRUE(ValidateTable(walls).empty());
  walls.push_back({Ellipse, -1, {1.5, 0, 0.01, 0.01}, 0, 0});
  EXPECT_EQ(Messages(ValidateTable(walls)),
            std::vector<std::string>{"the loop through wall 20200 lies outside the loop through "
                                     "wall 0; one loop must enclose all the others"});
}

// Copies of one wall pile their ends on two points: each pile is told once, with every wall in
// it, at once however many: a pile costs a look at each end, not at each pair of ends.
TEST(TableValidation, PilesOfEndsAreToldOnce) {
  test_deadline::Set(std::chrono::seconds(10), "the validation of 20000 copies of a wall");
  const std::vector<Wall> copies(20000, Wall{Segment, 1, {0, 0, 1, 0}, 0, 0});
  const std::vector<TableProblem> piles = ValidateTable(copies);
  ASSERT_EQ(piles.size(), 2u);
  for (const auto& [problem, at] : {std::pair{piles[0], "(0, 0)"}, std::pair{piles[1], "(1, 0)"}}) {
    EXPECT_EQ(problem.wall, 0);
    EXPECT_EQ(problem.message.rfind("walls 0, 1, 2, 3, ", 0), 0u);
    const std::string tail =
        ", 19998 and 19999 meet at " + std::string(at) + "; a joint joins two walls";
    ASSERT_GE(problem.message.size(), tail.size());
    EXPECT_EQ(problem.message.substr(problem.message.size() - tail.size()), tail);
  }
}

// Many gaps in one table: each is told from its first end, with the nearest loose end.
TEST(TableValidation, ManyGapsAreEachToldOnce) {
  std::vector<Wall> walls = Polygon(1000);
  for (int k = 0; k < 1000; k += 100) {
    walls[k].geometry[2] = 0.999 * walls[k].geometry[2];
  }
  const std::vector<TableProblem> gaps = ValidateTable(walls);
  ASSERT_EQ(gaps.size(), 10u);
  for (std::size_t g = 0; g < gaps.size(); ++g) {
    const std::string wall = std::to_string(100 * g);
    const std::string next = std::to_string(100 * g + 1);
    EXPECT_EQ(gaps[g].wall, static_cast<int>(100 * g));
    EXPECT_EQ(gaps[g].message.rfind("the end of wall " + wall + " at", 0), 0u) << gaps[g].message;
    EXPECT_NE(gaps[g].message.find("the start of wall " + next + " at"), std::string::npos)
        << gaps[g].message;
  }
}

}  // namespace
