// The table editor's edits as values: arcs through three points, snapping to round values, the
// places of the validator's problems, moving the ends where walls meet, and the history that
// gives back each earlier table to the bit.

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "app/editor/problem_places.h"
#include "app/editor/snapping.h"
#include "app/editor/table_edit_document.h"
#include "app/editor/table_edits.h"
#include "model/geometry/table_validation.h"
#include "model/geometry/wall_distance.h"
#include "model/tables/table_choice.h"
#include "runtime/exceptions.h"

using namespace editor;

Q_DECLARE_METATYPE(Point2)
Q_DECLARE_METATYPE(TableDescription)

// Points print with every digit.
namespace QTest {
template <>
char* toString(const Point2& p) {
  return qstrdup(QByteArray("(") + QByteArray::number(p.x, 'g', 17) + ", " +
                 QByteArray::number(p.y, 'g', 17) + ")");
}
}  // namespace QTest

namespace {

double Distance(Point2 a, Point2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The square from (-1, -1) to (1, 1), counter-clockwise, its inside the table.
TableDescription Square() {
  TableDescription t = EmptyTable("square");
  const Point2 corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    const Wall wall = SegmentWall(corners[i], corners[(i + 1) % 4]);
    AddWalls(t, {&wall, 1});
  }
  return t;
}

bool Bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

class TableEditsTest : public QObject {
  Q_OBJECT
 private slots:
  void arcPassesThroughItsThreePoints_data();
  void arcPassesThroughItsThreePoints();
  void arcOnTheAxesIsExact();
  void arcThatTheSearchCannotSeeWholeIsSplitAtZero();
  void pointsOnALineMakeNoArc();
  void roundValuesAreTheDecimalsTheyName();
  void snappingPrefersEndsThenGridThenRoundValues();
  void problemPlacesComeFromTheValidator_data();
  void problemPlacesComeFromTheValidator();
  void movingAVertexTakesEveryWallThatMeetsThere();
  void movingAnArcsEndKeepsItsOtherEndAndItsMiddle();
  void anEllipticArcsEndIsNotMovedByTheMouse();
  void facingTheInsideTurnsOnlyTheWallsThatFaceAway();
  void quarterTurnsAreExactAndFourGiveBackTheTable();
  void otherTurnsRoundButKeepTheTable();
  void aTurnThatTheSearchCannotSeeWholeSplitsTheArc();
  void arcByBulgeStandsItsMiddleOffTheChord();
  void historyGivesBackEachTableToTheBit();
  void aDragIsOneStepOfTheHistory();
};

void TableEditsTest::arcPassesThroughItsThreePoints_data() {
  QTest::addColumn<Point2>("first");
  QTest::addColumn<Point2>("through");
  QTest::addColumn<Point2>("last");
  QTest::addColumn<int>("kind");
  QTest::newRow("counter-clockwise")
      << Point2{1, 0} << Point2{0, 1} << Point2{-1, 0} << int(ArcCCW);
  QTest::newRow("clockwise") << Point2{-1, 0} << Point2{0, 1} << Point2{1, 0} << int(ArcCW);
  QTest::newRow("off the grid") << Point2{0.3, 0.1} << Point2{0.71, 0.9} << Point2{-0.2, 1.3}
                                << int(ArcCCW);
  QTest::newRow("far from the origin")
      << Point2{1000.3, 2000.1} << Point2{1000.71, 2000.9} << Point2{999.8, 2001.3} << int(ArcCCW);
  QTest::newRow("short, clockwise")
      << Point2{0.3, 0.1} << Point2{0.35, 0.12} << Point2{0.4, 0.1} << int(ArcCW);
}

void TableEditsTest::arcPassesThroughItsThreePoints() {
  QFETCH(Point2, first);
  QFETCH(Point2, through);
  QFETCH(Point2, last);
  QFETCH(int, kind);
  const std::optional<std::vector<Wall>> arc = ArcThroughPoints(first, through, last);
  QVERIFY(arc);
  QCOMPARE(arc->size(), std::size_t(1));
  const Wall& wall = arc->front();
  QCOMPARE(wall.kind, kind);
  QCOMPARE(wall.side, 1);
  const double size = Distance(first, last);
  // Its ends where they were asked for, and the point between them on it.
  QVERIFY(Distance(WallStart(wall), first) < 1e-12 * size);
  QVERIFY(Distance(WallEnd(wall), last) < 1e-12 * size);
  QVERIFY(DistanceToWall(wall, through) < 1e-12 * size);
  QVERIFY(CheckWall(wall, 0).empty());
}

void TableEditsTest::arcOnTheAxesIsExact() {
  // The right cap of a stadium: its ends exactly the segments' ends.
  const std::optional<std::vector<Wall>> arc = ArcThroughPoints({1, -1}, {2, 0}, {1, 1});
  QVERIFY(arc && arc->size() == 1);
  const Wall& wall = arc->front();
  QCOMPARE(wall.kind, int(ArcCCW));
  QVERIFY(Bits(wall.startAngle, 270.0) && Bits(wall.endAngle, 90.0));
  QVERIFY(WallStart(wall) == (Point2{1, -1}));
  QVERIFY(WallEnd(wall) == (Point2{1, 1}));
}

void TableEditsTest::arcThatTheSearchCannotSeeWholeIsSplitAtZero() {
  // Counter-clockwise from 135 through 0 to 45: past 180 on one side of angle 0.
  const double c = std::sqrt(0.5);
  const std::optional<std::vector<Wall>> arc = ArcThroughPoints({-c, c}, {0, -1}, {c, c});
  QVERIFY(arc);
  QCOMPARE(arc->size(), std::size_t(2));
  const std::vector<Wall>& pieces = *arc;
  QVERIFY(ValidateTable(std::vector<Wall>{pieces[0]}).size() > 0);  // each piece alone is no table
  QVERIFY(CheckEachWall(pieces).empty());
  // The pieces follow each other at angle 0, exactly.
  QVERIFY(WallEnd(pieces[0]) == WallStart(pieces[1]));
  QVERIFY(Distance(WallEnd(pieces[0]), {1, 0}) < 1e-15);
  QVERIFY(Distance(WallStart(pieces[0]), {-c, c}) < 1e-15);
  QVERIFY(Distance(WallEnd(pieces[1]), {c, c}) < 1e-15);
}

void TableEditsTest::pointsOnALineMakeNoArc() {
  QVERIFY(!ArcThroughPoints({0, 0}, {1, 1}, {2, 2}));
  QVERIFY(!ArcThroughPoints({0, 0}, {0, 0}, {2, 2}));
  QVERIFY(!ArcThroughPoints({0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}));
}

void TableEditsTest::roundValuesAreTheDecimalsTheyName() {
  QVERIFY(Bits(RoundToStep(0.29, 0.1), 0.3));
  QVERIFY(Bits(RoundToStep(-0.71, 0.1), -0.7));
  QVERIFY(Bits(RoundToStep(0.00123, 0.0005), 0.001));
  QVERIFY(Bits(RoundToStep(1234.0, 200.0), 1200.0));
  QVERIFY(Bits(RoundToStep(-0.04, 0.1), 0.0));  // never -0
  QCOMPARE(GridStep(0.01), 0.5);                // 24 pixels of 0.01 round up to 0.5
  QCOMPARE(GridStep(0.004), 0.1);
  QCOMPARE(GridStep(0.0041), 0.1);
  QCOMPARE(GridStep(0.005), 0.2);
}

void TableEditsTest::snappingPrefersEndsThenGridThenRoundValues() {
  const TableDescription t = Square();
  const double pixel = 0.01;
  SnapOptions all;
  // Within kEndReach pixels of a corner: the corner.
  const Snapped end = Snap({0.96, 0.97}, t, pixel, all);
  QVERIFY(end.kind == SnapKind::kEnd && end.at == (Point2{1, 1}));
  // Not when the corner's ends are being moved.
  const std::vector<EndOfWall> moving = {{1, WallEndpoint::Second}, {2, WallEndpoint::First}};
  const Snapped grid = Snap({0.96, 0.97}, t, pixel, all, moving);
  QVERIFY(grid.kind == SnapKind::kGrid && grid.at == (Point2{1, 1}));
  const Snapped onGrid = Snap({0.3, 0.74}, t, pixel, all);
  QVERIFY(onGrid.kind == SnapKind::kGrid && onGrid.at == (Point2{0.5, 0.5}));
  SnapOptions round;
  round.grid = false;
  const Snapped rounded = Snap({0.3147, -0.7361}, t, pixel, round);
  QVERIFY(rounded.kind == SnapKind::kRound && rounded.at == (Point2{0.31, -0.74}));
  SnapOptions none{false, false, false};
  const Snapped free = Snap({0.3147, -0.7361}, t, pixel, none);
  QVERIFY(free.kind == SnapKind::kFree && free.at == (Point2{0.3147, -0.7361}));
}

void TableEditsTest::problemPlacesComeFromTheValidator_data() {
  QTest::addColumn<TableDescription>("table");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QList<int>>("walls");
  QTest::addColumn<QList<Point2>>("points");
  // How far a point may lie from the one given: the ends of walls come exactly, a crossing as
  // computed.
  QTest::addColumn<double>("within");

  TableDescription gap = Square();
  gap.walls[1].geometry[2] = 1.25;  // wall 1 ends at (1.25, 1), wall 2 starts at (1, 1)
  QTest::newRow("gap") << gap << int(ProblemKind::kGap) << QList<int>{1, 2}
                       << QList<Point2>{{1.25, 1}, {1, 1}} << 0.0;
  TableDescription loose = Square();
  const Wall stray = SegmentWall({3, 3}, {4, 3});
  AddWalls(loose, {&stray, 1});
  QTest::newRow("loose end") << loose << int(ProblemKind::kLooseEnd) << QList<int>{4}
                             << QList<Point2>{{3, 3}} << 0.0;
  TableDescription crossing = Square();
  crossing.walls[1].geometry[2] = -1.5;  // wall 1 to (-1.5, 1) and wall 2 from (1, 1)
  crossing.walls[2].geometry[0] = -1.5;
  QTest::newRow("crossing") << crossing << int(ProblemKind::kCrossing) << QList<int>{1, 3}
                            << QList<Point2>{{-1, 0.6}} << 1e-15;
  TableDescription away = Square();
  FlipSide(away, 2);
  QTest::newRow("faces away") << away << int(ProblemKind::kFacesAway) << QList<int>{2}
                              << QList<Point2>{} << 0.0;
  TableDescription outside = Square();
  const Wall circle = CircleWall({3, 0}, 0.5, -1);
  AddWalls(outside, {&circle, 1});
  QTest::newRow("loop outside") << outside << int(ProblemKind::kLoopOutside) << QList<int>{4, 0}
                                << QList<Point2>{} << 0.0;
  TableDescription crowded = Square();
  const Wall spoke = SegmentWall({1, 1}, {0, 0});
  AddWalls(crowded, {&spoke, 1});
  QTest::newRow("crowded joint") << crowded << int(ProblemKind::kCrowdedJoint)
                                 << QList<int>{1, 2, 4} << QList<Point2>{{1, 1}} << 0.0;
  TableDescription shortWall = Square();
  shortWall.walls[0].geometry[2] = -1;
  QTest::newRow("wall alone") << shortWall << int(ProblemKind::kWall) << QList<int>{0}
                              << QList<Point2>{{-1, -1}} << 0.0;
  TableDescription tooShort = Square();
  tooShort.walls[0].geometry[2] = -1 + 1e-12;
  QTest::newRow("too short") << tooShort << int(ProblemKind::kWall) << QList<int>{0}
                             << QList<Point2>{{-1, -1}, {-1 + 1e-12, -1}} << 0.0;
  TableDescription speck = Square();
  const Wall dot = CircleWall({0, 0}, 1e-12, -1);
  AddWalls(speck, {&dot, 1});
  QTest::newRow("radii too small")
      << speck << int(ProblemKind::kWall) << QList<int>{4} << QList<Point2>{} << 0.0;
  TableDescription tiny = Square();
  for (Wall& wall : tiny.walls) {
    for (double& g : wall.geometry) {
      g *= 1e-60;
    }
  }
  QTest::newRow("table too small")
      << tiny << int(ProblemKind::kTable) << QList<int>{} << QList<Point2>{} << 0.0;
  QTest::newRow("no walls") << EmptyTable("none") << int(ProblemKind::kTable) << QList<int>{}
                            << QList<Point2>{} << 0.0;
}

void TableEditsTest::problemPlacesComeFromTheValidator() {
  QFETCH(TableDescription, table);
  QFETCH(int, kind);
  QFETCH(QList<int>, walls);
  QFETCH(QList<Point2>, points);
  QFETCH(double, within);
  const std::vector<TableProblem> problems = ValidateTable(table.walls);
  QVERIFY(!problems.empty());
  const ProblemPlace place = PlaceOf(problems.front());
  QCOMPARE(int(place.kind), kind);
  QCOMPARE(QList<int>(place.walls.begin(), place.walls.end()), walls);
  QCOMPARE(place.points.size(), std::size_t(points.size()));
  for (qsizetype k = 0; k < points.size(); ++k) {
    // (QTest::toString hands over a buffer of its own, which QVERIFY2 would not free.)
    const std::unique_ptr<char[]> shown(QTest::toString(place.points[k]));
    QVERIFY2(Distance(place.points[k], points[k]) <= within, shown.get());
  }
  // The line names the walls it concerns, the problem's own first.
  for (int wall : walls) {
    QVERIFY2(problems.front().message.find(std::to_string(wall)) != std::string::npos,
             problems.front().message.c_str());
  }
  if (!walls.isEmpty()) {
    QCOMPARE(problems.front().wall, walls.front());
  }
}

void TableEditsTest::movingAVertexTakesEveryWallThatMeetsThere() {
  TableDescription t = Square();
  const std::vector<EndOfWall> ends = EndsNear(t, {1, 1}, 1e-9);
  QCOMPARE(ends.size(), std::size_t(2));
  MoveEnds(t, ends, {1.5, 0.8});
  QVERIFY(WallEnd(t.walls[1]) == (Point2{1.5, 0.8}));
  QVERIFY(WallStart(t.walls[2]) == (Point2{1.5, 0.8}));
  QVERIFY(ValidateTable(t.walls).empty());
  QVERIFY(WallStart(t.walls[1]) == (Point2{1, -1}));  // the walls' other ends stay
}

void TableEditsTest::movingAnArcsEndKeepsItsOtherEndAndItsMiddle() {
  TableDescription t = EmptyTable("cap");
  const std::optional<std::vector<Wall>> arc = ArcThroughPoints({1, -1}, {2, 0}, {1, 1});
  AddWalls(t, *arc);
  const Point2 middle{2, 0};
  MoveEnds(t, {{{0, WallEndpoint::Second}}}, {1.2, 1.1});
  const Wall& moved = t.walls[0];
  QVERIFY(IsCircle(moved));
  QVERIFY(Distance(WallEnd(moved), {1.2, 1.1}) < 1e-12);
  QVERIFY(Distance(WallStart(moved), {1, -1}) < 1e-12);
  QVERIFY(DistanceToWall(moved, middle) < 1e-12);
}

void TableEditsTest::anEllipticArcsEndIsNotMovedByTheMouse() {
  TableDescription t = EmptyTable("elliptic");
  const Wall arc{ArcCCW, 1, {0, 0, 2, 1}, 0, 90};
  AddWalls(t, {&arc, 1});
  const TableDescription before = t;
  QVERIFY_THROWS_EXCEPTION(Exception, MoveEnds(t, {{{0, WallEndpoint::First}}}, {3, 0}));
  QVERIFY(SameTable(t, before));
}

void TableEditsTest::facingTheInsideTurnsOnlyTheWallsThatFaceAway() {
  TableDescription t = Square();
  FlipSide(t, 1);
  FlipSide(t, 3);
  const Wall circle = CircleWall({0, 0}, 0.25, 1);  // faces away: its inside is no table
  AddWalls(t, {&circle, 1});
  const std::vector<int> onlySquare = {0, 1, 2, 3};
  QCOMPARE(FaceTheInside(t, onlySquare), 2);
  QCOMPARE(t.walls[4].side, 1);
  QCOMPARE(FaceTheInside(t), 1);
  QCOMPARE(t.walls[4].side, -1);
  QVERIFY(ValidateTable(t.walls).empty());
  QCOMPARE(FaceTheInside(t), 0);
}

namespace {

// A stadium of two segments and two half circles, with an elliptic obstacle and a hole: every
// kind of wall that turns.
TableDescription Stadium() {
  TableDescription t = EmptyTable("stadium");
  const Wall bottom = SegmentWall({-1, -1}, {1, -1});
  const Wall top = SegmentWall({1, 1}, {-1, 1});
  AddWalls(t, {&bottom, 1});
  AddWalls(t, *ArcThroughPoints({1, -1}, {2, 0}, {1, 1}));
  AddWalls(t, {&top, 1});
  AddWalls(t, *ArcThroughPoints({-1, 1}, {-2, 0}, {-1, -1}));
  const Wall egg = EllipseWall({0.5, 0.25}, 0.25, 0.125, -1);
  AddWalls(t, {&egg, 1});
  SetHole(t, 2, true);
  return t;
}

std::vector<int> AllWalls(const TableDescription& t) {
  std::vector<int> all(t.walls.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i] = static_cast<int>(i);
  }
  return all;
}

}  // namespace

void TableEditsTest::quarterTurnsAreExactAndFourGiveBackTheTable() {
  const TableDescription stadium = Stadium();
  QVERIFY(ValidateTable(stadium.walls).empty());
  const Point2 pivot{0.5, 0};
  TableDescription t = stadium;
  RotateWalls(t, AllWalls(t), pivot, 90);
  QVERIFY(ValidateTable(t.walls).empty());
  // (x, y) goes to (0.5 - y, x - 0.5): the bottom's ends, the caps' ends on them, to the bit.
  QVERIFY(WallStart(t.walls[0]) == (Point2{1.5, -1.5}));
  QVERIFY(WallEnd(t.walls[0]) == (Point2{1.5, 0.5}));
  QVERIFY(WallStart(t.walls[1]) == WallEnd(t.walls[0]));
  QVERIFY(WallEnd(t.walls[1]) == WallStart(t.walls[2]));
  QVERIFY(WallStart(t.walls[3]) == WallEnd(t.walls[2]));
  QVERIFY(WallEnd(t.walls[3]) == WallStart(t.walls[0]));
  QCOMPARE(t.walls[1].startAngle, 0.0);
  QCOMPARE(t.walls[1].endAngle, 180.0);
  // The ellipse's centre turns and its radii swap; the hole stays a hole.
  QCOMPARE(t.walls[4].geometry[0], 0.25);
  QCOMPARE(t.walls[4].geometry[1], 0.0);
  QCOMPARE(t.walls[4].geometry[2], 0.125);
  QCOMPARE(t.walls[4].geometry[3], 0.25);
  QCOMPARE(t.holes, stadium.holes);
  for (int k = 0; k < 3; ++k) {
    RotateWalls(t, AllWalls(t), pivot, 90);
  }
  QVERIFY(SameTable(t, stadium));
  // A turn back undoes a turn; so do half turns twice, and -270 is +90.
  TableDescription back = stadium;
  RotateWalls(back, AllWalls(back), pivot, -270);
  RotateWalls(back, AllWalls(back), pivot, -90);
  QVERIFY(SameTable(back, stadium));
  RotateWalls(back, AllWalls(back), pivot, 180);
  RotateWalls(back, AllWalls(back), pivot, 540);
  QVERIFY(SameTable(back, stadium));
}

void TableEditsTest::otherTurnsRoundButKeepTheTable() {
  TableDescription t = Square();
  const Wall disc = CircleWall({0.25, 0.5}, 0.2, -1);
  AddWalls(t, {&disc, 1});
  RotateWalls(t, AllWalls(t), {0, 0}, 30);
  const std::vector<TableProblem> problems = ValidateTable(t.walls);
  QVERIFY2(problems.empty(), problems.empty() ? "" : problems.front().message.c_str());
  const double c = std::cos(std::numbers::pi / 6);
  const double s = std::sin(std::numbers::pi / 6);
  QVERIFY(Distance(WallStart(t.walls[0]), {-c + s, -s - c}) < 1e-15);
  QVERIFY(Distance({t.walls[4].geometry[0], t.walls[4].geometry[1]},
                   {0.25 * c - 0.5 * s, 0.25 * s + 0.5 * c}) < 1e-15);
  // An ellipse's axes stay upright: only quarter turns, and a refused turn changes nothing.
  TableDescription stadium = Stadium();
  const TableDescription before = stadium;
  QVERIFY_THROWS_EXCEPTION(Exception, RotateWalls(stadium, AllWalls(stadium), {0, 0}, 30));
  QVERIFY(SameTable(stadium, before));
  QVERIFY_THROWS_EXCEPTION(Exception, RotateWalls(stadium, {}, {0, 0}, NAN));
}

void TableEditsTest::aTurnThatTheSearchCannotSeeWholeSplitsTheArc() {
  // From 80 to 330 counter-clockwise, a quarter turn takes it to 170 .. 60 through 0, which the
  // search cannot see whole: two arcs, split at 0, the second at the end with the same flag.
  TableDescription t = EmptyTable("arc");
  const Wall arc{ArcCCW, 1, {0, 0, 1, 1}, 80, 330};
  AddWalls(t, {&arc, 1});
  SetHole(t, 0, true);
  RotateWalls(t, std::vector<int>{0}, {0, 0}, 90);
  QCOMPARE(t.walls.size(), std::size_t(2));
  QCOMPARE(t.walls[0].startAngle, 170.0);
  QCOMPARE(t.walls[0].endAngle, 360.0);
  QCOMPARE(t.walls[1].startAngle, 0.0);
  QCOMPARE(t.walls[1].endAngle, 60.0);
  QCOMPARE(t.holes, (std::vector<bool>{true, true}));
  for (const Wall& piece : t.walls) {
    QVERIFY(CheckWall(piece, 0).empty());
  }
  QVERIFY(WallEnd(t.walls[0]) == WallStart(t.walls[1]));
}

void TableEditsTest::arcByBulgeStandsItsMiddleOffTheChord() {
  // A bulge of half the chord: the half circle, exact on the axes.
  const std::optional<std::vector<Wall>> half = ArcByBulge({0, -1}, {0, 1}, -1);
  QVERIFY(half && half->size() == 1);
  const Wall& h = half->front();
  QCOMPARE(h.kind, ArcCCW);
  QCOMPARE(h.geometry[0], 0.0);
  QCOMPARE(h.geometry[1], 0.0);
  QCOMPARE(h.geometry[2], 1.0);
  QCOMPARE(h.startAngle, 270.0);
  QCOMPARE(h.endAngle, 90.0);
  QVERIFY(WallStart(h) == (Point2{0, -1}) && WallEnd(h) == (Point2{0, 1}));
  // A shallow one: its middle stands the bulge off the chord's middle, on the chord's left.
  const Point2 a{0.3, 0.1};
  const Point2 b{1.7, 0.8};
  const std::optional<std::vector<Wall>> shallow = ArcByBulge(a, b, 0.25);
  QVERIFY(shallow && shallow->size() == 1);
  const Wall& w = shallow->front();
  const double middle = 0.5 * WallLength(w);
  const Point2 apex = WallPointAt(w, middle);
  QVERIFY(std::fabs(BulgeOf(a, b, apex) - 0.25) < 1e-14);
  QVERIFY(Distance(WallStart(w), a) < 1e-14 && Distance(WallEnd(w), b) < 1e-14);
  QVERIFY(std::fabs(BulgeOf(a, b, {0, 1}) - BulgeOf(a, b, {1.4, 1.7})) < 1e-15);  // along it
  QVERIFY(BulgeOf(b, a, apex) < 0);
  // No bulge, or no chord: no arc.
  QVERIFY(!ArcByBulge(a, b, 0));
  QVERIFY(!ArcByBulge(a, a, 0.5));
}

void TableEditsTest::historyGivesBackEachTableToTheBit() {
  TableEditDocument document(Square());
  QSignalSpy changed(&document, &TableEditDocument::Changed);
  std::vector<TableDescription> seen = {document.Table()};
  // Edits that leave digits no decimal names: each earlier table must come back as it was.
  for (int i = 0; i < 30; ++i) {
    const double step = 0.1 * (i + 1) / 3.0;
    switch (i % 4) {
      case 0:
        document.Apply("Move vertex", [&](TableDescription& t) {
          MoveEnds(t, EndsNear(t, WallStart(t.walls[2]), 1e-12), {1 + step, 1 - step / 7});
        });
        break;
      case 1:
        document.Apply("Flip side", [](TableDescription& t) { FlipSide(t, 0); });
        break;
      case 2:
        document.Apply("Add circle", [&](TableDescription& t) {
          const Wall c = CircleWall({step / 10, -step / 10}, 0.01 * step, -1);
          AddWalls(t, {&c, 1});
        });
        break;
      default:
        document.Apply("Make hole", [](TableDescription& t) { SetHole(t, 3, !t.holes[3]); });
        break;
    }
    seen.push_back(document.Table());
  }
  QCOMPARE(changed.count(), 30);
  for (int i = 30; i > 0; --i) {
    QVERIFY(SameTable(document.Table(), seen[i]));
    document.Undo();
  }
  QVERIFY(SameTable(document.Table(), seen[0]));
  QVERIFY(!document.CanUndo() && !document.Modified());
  for (int i = 1; i <= 30; ++i) {
    document.Redo();
    QVERIFY(SameTable(document.Table(), seen[i]));
  }
  QVERIFY(!document.CanRedo());
  // A new edit after an undo leaves nothing to redo.
  document.Undo();
  document.Apply("Flip side", [](TableDescription& t) { FlipSide(t, 1); });
  QVERIFY(!document.CanRedo());
  // An edit that changes nothing is no step.
  const std::size_t before = changed.count();
  document.Apply("Rename", [](TableDescription& t) { t.name = "square"; });
  QCOMPARE(std::size_t(changed.count()), before);
}

void TableEditsTest::aDragIsOneStepOfTheHistory() {
  TableEditDocument document(Square());
  const TableDescription start = document.Table();
  const std::vector<EndOfWall> corner = EndsNear(start, {1, 1}, 1e-12);
  for (double x : {1.1, 1.2, 1.3}) {
    document.Apply(
        "Move vertex",
        [&](TableDescription& t) {
          t = start;
          MoveEnds(t, corner, {x, 1});
        },
        true);
  }
  document.EndMerge();
  QCOMPARE(document.UndoCaption(), QString("Move vertex"));
  document.Undo();
  QVERIFY(SameTable(document.Table(), start));
  QVERIFY(!document.CanUndo());
  // A drag that comes back to where it began leaves no step.
  for (double x : {1.1, 1.0}) {
    document.Apply(
        "Move vertex",
        [&](TableDescription& t) {
          t = start;
          MoveEnds(t, corner, {x, 1});
        },
        true);
  }
  QVERIFY(!document.CanUndo());
}

QTEST_MAIN(TableEditsTest)
#include "table_edits_test.moc"
