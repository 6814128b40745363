// The drawing's pieces of walls: worked cases of every kind and direction, then every wall of the
// built-in and the shipped tables against the wall's own shape (its ends and its points at arc
// length), and the holes of a table's path.

#include "model/geometry/wall_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "model/tables/shipped_tables.h"
#include "model/tables/table_catalogue.h"

static void PrintTo(const Point2& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

struct PieceCase {
  const char* name;
  Wall wall;
  WallPiece expected;
};

void PrintTo(const PieceCase& c, std::ostream* os) {
  *os << c.name;
}

// Worked by hand from the walls' records (model/geometry/wall.h).
const PieceCase kPieceCases[] = {
    {"Segment",
     {Segment, 1, {0.25, -1, 3, 4}, 17, 29},
     {WallPieceKind::Line, {0.25, -1}, {3, 4}, {0, 0}, 0, 0, 0, 0}},
    {"Ellipse",
     {Ellipse, -1, {1, 2, 3, 0.5}, 0, 0},
     {WallPieceKind::Ellipse, {4, 2}, {4, 2}, {1, 2}, 3, 0.5, 0, 360}},
    {"QuarterCounterClockwise",
     {ArcCCW, 1, {1, 2, 2, 2}, 0, 90},
     {WallPieceKind::Arc, {3, 2}, {1, 4}, {1, 2}, 2, 2, 0, 90}},
    {"QuarterClockwise",
     {ArcCW, -1, {0, 0, 1, 1}, 90, 0},
     {WallPieceKind::Arc, {0, 1}, {1, 0}, {0, 0}, 1, 1, 90, -90}},
    {"HalfCounterClockwiseThroughZero",
     {ArcCCW, 1, {0, 0, 2, 1}, 270, 90},
     {WallPieceKind::Arc, {0, -1}, {0, 1}, {0, 0}, 2, 1, 270, 180}},
    {"HalfClockwiseThroughZero",
     {ArcCW, 1, {0, 0, 2, 1}, 90, 270},
     {WallPieceKind::Arc, {0, 1}, {0, -1}, {0, 0}, 2, 1, 90, -180}},
    {"ThreeQuartersClockwise",
     {ArcCW, 1, {-1, 0, 1, 1}, 180, 270},
     {WallPieceKind::Arc, {-2, 0}, {-1, -1}, {-1, 0}, 1, 1, 180, -270}},
    // Angles a whole turn apart, or equal, sweep nothing in a drawing.
    {"WholeTurnApart",
     {ArcCCW, 1, {0, 0, 1, 1}, 0, 360},
     {WallPieceKind::Arc, {1, 0}, {1, 0}, {0, 0}, 1, 1, 0, 0}},
    {"EqualAngles",
     {ArcCW, 1, {0, 0, 1, 1}, 180, 180},
     {WallPieceKind::Arc, {-1, 0}, {-1, 0}, {0, 0}, 1, 1, 180, 0}},
    {"UnknownKind", {9, 1, {1, 2, 3, 4}, 10, 20}, {}},
};

class WallPieces : public testing::TestWithParam<PieceCase> {};

TEST_P(WallPieces, AreWhatTheWallDescribes) {
  const PieceCase& c = GetParam();
  const WallPiece piece = WallPieceOf(c.wall);
  const WallPiece& e = c.expected;
  EXPECT_EQ(piece.kind, e.kind);
  // The ends at multiples of 90 degrees are exact (CosSinDegrees).
  EXPECT_EQ(piece.start, e.start);
  EXPECT_EQ(piece.end, e.end);
  EXPECT_EQ(piece.centre, e.centre);
  EXPECT_EQ(piece.rx, e.rx);
  EXPECT_EQ(piece.ry, e.ry);
  EXPECT_EQ(piece.startDegrees, e.startDegrees);
  EXPECT_EQ(piece.spanDegrees, e.spanDegrees);
}

INSTANTIATE_TEST_SUITE_P(WallPath, WallPieces, testing::ValuesIn(kPieceCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A table to check, as walls and hole flags.
struct NamedTable {
  std::string name;
  std::vector<Wall> walls;
  std::vector<bool> holes;
};

std::vector<NamedTable> EveryTable() {
  std::vector<NamedTable> tables;
  for (int t = 0; t < kTableCount; ++t) {
    const BilliardTable& entry = TableCatalogue[t];
    tables.push_back({TableNames[t], {entry.walls, entry.walls + entry.wallCount}, {}});
  }
  for (std::size_t i = 0; i < ShippedTableFiles().size(); ++i) {
    TableDescription d = ShippedTable(i);
    tables.push_back(
        {std::string(ShippedTableFiles()[i].fileName), std::move(d.walls), std::move(d.holes)});
  }
  return tables;
}

// The point at `degrees` on the piece's ellipse.
Point2 OnPiece(const WallPiece& piece, double degrees) {
  const double t = degrees / kDegreesPerRadian;
  return {piece.centre.x + piece.rx * std::cos(t), piece.centre.y + piece.ry * std::sin(t)};
}

// How far round from the piece's start `p` lies, in degrees, in the direction of its span:
// from 0 up to a whole turn.
double TurnFromStart(const WallPiece& piece, Point2 p) {
  const double angle =
      std::atan2((p.y - piece.centre.y) / piece.ry, (p.x - piece.centre.x) / piece.rx) *
      kDegreesPerRadian;
  const double turn =
      std::fmod(std::copysign(1.0, piece.spanDegrees) * (angle - piece.startDegrees), 360.0);
  return turn < 0 ? turn + 360.0 : turn;
}

double Distance(Point2 a, Point2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

constexpr double kClose = 1e-12;

// Every piece runs from the wall's first end to its second, and passes its points in order on
// the way: a line through them, an arc or an ellipse round them in the direction of its span
// and within it.
TEST(WallPath, PiecesOfEveryTableFollowTheirWalls) {
  for (const NamedTable& table : EveryTable()) {
    const std::vector<TablePiece> path = TablePath(table.walls, table.holes);
    ASSERT_EQ(path.size(), table.walls.size()) << table.name;
    for (std::size_t i = 0; i < path.size(); ++i) {
      SCOPED_TRACE(table.name + " wall " + std::to_string(i));
      const Wall& wall = table.walls[i];
      const WallPiece& piece = path[i].piece;
      const double length = WallLength(wall);
      const Point2 first = WallPointAt(wall, 0.0);
      const Point2 second = WallPointAt(wall, length);
      if (wall.kind == Segment) {
        ASSERT_EQ(piece.kind, WallPieceKind::Line);
        EXPECT_EQ(piece.start, first);
        EXPECT_LT(Distance(piece.end, second), kClose);
        for (double f : {0.25, 0.5, 0.75}) {
          const Point2 along = {piece.start.x + f * (piece.end.x - piece.start.x),
                                piece.start.y + f * (piece.end.y - piece.start.y)};
          EXPECT_LT(Distance(along, WallPointAt(wall, f * length)), kClose) << f;
        }
        continue;
      }
      ASSERT_EQ(piece.kind, wall.kind == Ellipse ? WallPieceKind::Ellipse : WallPieceKind::Arc);
      EXPECT_LT(Distance(piece.start, first), kClose);
      EXPECT_LT(Distance(piece.end, second), kClose);
      EXPECT_LT(Distance(OnPiece(piece, piece.startDegrees), first), kClose);
      EXPECT_LT(Distance(OnPiece(piece, piece.startDegrees + piece.spanDegrees), second), kClose);
      ASSERT_NE(piece.spanDegrees, 0.0);
      EXPECT_EQ(piece.spanDegrees < 0, RunsClockwise(wall));
      double before = 0.0;
      for (double f : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95}) {
        const double turn = TurnFromStart(piece, WallPointAt(wall, f * length));
        EXPECT_GT(turn, before) << f;
        EXPECT_LT(turn, std::abs(piece.spanDegrees)) << f;
        before = turn;
      }
    }
  }
}

TEST(WallPath, FlagsTheHolesOfTheTable) {
  int holes = 0;
  for (const NamedTable& table : EveryTable()) {
    const std::vector<TablePiece> path = TablePath(table.walls, table.holes);
    for (std::size_t i = 0; i < path.size(); ++i) {
      const bool hole = i < table.holes.size() && table.holes[i];
      EXPECT_EQ(path[i].hole, hole) << table.name << " wall " << i;
      holes += hole;
    }
  }
  // The shipped square and Sinai table have one hole each.
  EXPECT_EQ(holes, 2);
}

// One piece a wall in the walls' order, an unknown kind's too, so that indices stay those of the
// walls; a wall past the flags is no hole.
TEST(WallPath, KeepsTheWallsIndices) {
  const std::vector<Wall> walls = {{Segment, 1, {0, 0, 1, 0}, 0, 0},
                                   {0, 1, {0, 0, 1, 1}, 0, 90},
                                   {ArcCCW, 1, {0, 0, 1, 1}, 0, 90},
                                   {Ellipse, -1, {0, 0, 0.5, 0.5}, 0, 0}};
  const std::vector<TablePiece> path = TablePath(walls, {false, true, true});
  ASSERT_EQ(path.size(), 4u);
  const WallPieceKind kinds[] = {WallPieceKind::Line, WallPieceKind::None, WallPieceKind::Arc,
                                 WallPieceKind::Ellipse};
  const bool holes[] = {false, true, true, false};
  for (std::size_t i = 0; i < path.size(); ++i) {
    EXPECT_EQ(path[i].piece.kind, kinds[i]) << i;
    EXPECT_EQ(path[i].hole, holes[i]) << i;
  }
  EXPECT_TRUE(TablePath({}).empty());
}

}  // namespace
