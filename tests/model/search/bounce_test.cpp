#include "model/search/bounce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "find_next_bounce.h"
#include "runtime/exceptions.h"

namespace {

// The same bounce to the bit, field by field (a whole-struct comparison would compare padding).
bool Identical(const Bounce& a, const Bounce& b) {
  const double x[] = {a.state.x, a.state.y, a.state.vx, a.state.vy, a.time, a.normalX, a.normalY};
  const double y[] = {b.state.x, b.state.y, b.state.vx, b.state.vy, b.time, b.normalX, b.normalY};
  return a.wall == b.wall && std::memcmp(x, y, sizeof x) == 0;
}

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kMax = std::numeric_limits<double>::max();

enum Table { kSinai, kStadium, kRoundRect, kAnnular, kTriangle, kPetaloid, kNoHoles };

// Expected values are computed from the geometry in double precision; the search must agree to
// a few units in the last place.
bool Close(double actual, double expected) {
  return std::fabs(actual - expected) <= 8 * kEpsilon * std::fmax(1.0, std::fabs(expected));
}

// v reflected on a normal of any length or sense.
ParticleState Reflected(double x, double y, double vx, double vy, double nx, double ny) {
  const double k = 2 * (vx * nx + vy * ny) / (nx * nx + ny * ny);
  return {x, y, vx - k * nx, vy - k * ny};
}

struct WorkedCase {
  const char* name;
  Table table;
  double radius;
  ParticleState input;
  int wall;
  double time;
  ParticleState result;
};

void PrintTo(const WorkedCase& c, std::ostream* os) {
  *os << c.name;
}

const double kHalfRoot2 = std::sqrt(0.5);

// "NoHoles" at (0.7, 0.62) moving right: the bulge about (0.8, 0.8) is met where
// (x - 0.8)^2 + 0.18^2 = 0.2^2 (radius 0.2), or with radius -0.05 where it is 0.25^2; with
// radius 0.05 the disc meets the corner (0.8, 0.6) where (x - 0.8)^2 + 0.02^2 = 0.05^2.
const double kBulgeX = 0.8 + std::sqrt(0.04 - 0.0324);
const double kGrownBulgeX = 0.8 + std::sqrt(0.0625 - 0.0324);
const double kCornerX = 0.8 - std::sqrt(0.0025 - 0.0004);

const WorkedCase kWorkedCases[] = {
    // A tour of "Sinai": right side, top, left side, central obstacle at (-0.2, -0.15).
    {"SinaiRightSide", kSinai, 0, {0.5, 0.5, 0.1, 0.05}, 2, 5, {1, 0.75, -0.1, 0.05}},
    {"SinaiTop", kSinai, 0, {1, 0.75, -0.1, 0.05}, 1, 5, {0.5, 1, -0.1, -0.05}},
    {"SinaiLeftSide", kSinai, 0, {0.5, 1, -0.1, -0.05}, 0, 15, {-1, 0.25, 0.1, -0.05}},
    {"SinaiObstacle", kSinai, 0, {-1, 0.25, 0.1, -0.05}, 4, 8, {-0.2, -0.15, 0.02, -0.11}},
    // The right side shifted by the radius to x = 0.9.
    {"SinaiShiftedSide", kSinai, 0.1, {0.5, 0.5, 0.1, 0.05}, 2, 4, {0.9, 0.7, -0.1, 0.05}},
    // Starting inside the obstacle (its earlier root is behind), reaching the corner (1, 1),
    // where the top (listed first) and the right side tie.
    {"SinaiCornerTieToTheFirst", kSinai, 0, {0, 0, 0.1, 0.1}, 1, 10, {1, 1, 0.1, -0.1}},
    {"SinaiOnTheWallAtTimeZero", kSinai, 0, {1, 0, 0.1, 0}, 2, 0, {1, 0, -0.1, 0}},
    {"SinaiOutsideMovingAway", kSinai, 0, {2, 0, 0.1, 0}, -1, 1, {2.1, 0, 0.1, 0}},
    {"TriangleAtRest", kTriangle, 0, {0, -0.5, 0, 0}, -1, 1, {0, -0.5, 0, 0}},
    {"TriangleAtRestDisc", kTriangle, 0.1, {0, -0.5, 0, 0}, -1, 1, {0, -0.5, 0, 0}},
    // Clockwise half circles: the right one runs through angle 0.
    {"StadiumRightHalf", kStadium, 0, {0, 0, 0.1, 0}, 2, 10, {1, 0, -0.1, 0}},
    {"StadiumLeftHalf", kStadium, 0, {0, 0, -0.1, 0}, 0, 10, {-1, 0, 0.1, 0}},
    {"StadiumTop", kStadium, 0, {0, 0, 0, 0.1}, 1, 7.5, {0, 0.75, 0, -0.1}},
    // The corner arc at 45 degrees, of radius 0.3 and reduced to 0.2.
    {"RoundRectCornerArc",
     kRoundRect,
     0,
     {0, 0, 0.1, 0.1},
     1,
     (0.7 + 0.3 * kHalfRoot2) / 0.1,
     {0.7 + 0.3 * kHalfRoot2, 0.7 + 0.3 * kHalfRoot2, -0.1, -0.1}},
    {"RoundRectReducedCornerArc",
     kRoundRect,
     0.1,
     {0, 0, 0.1, 0.1},
     1,
     (0.7 + 0.2 * kHalfRoot2) / 0.1,
     {0.7 + 0.2 * kHalfRoot2, 0.7 + 0.2 * kHalfRoot2, -0.1, -0.1}},
    // The later crossing of wall 7's circle lies at angle 0, off the arc (270 to 360): only the
    // segment's end (s = 0) is met.
    {"RoundRectOtherRootNotExamined", kRoundRect, 0, {0.5, -0.7, 0.1, 0}, 0, 5, {1, -0.7, -0.1, 0}},
    {"AnnularObstacle", kAnnular, 0, {0, -0.5, 0, 0.1}, 1, 5.5, {0, 0.05, 0, -0.1}},
    {"AnnularGrownObstacle", kAnnular, 0.05, {0, -0.5, 0, 0.1}, 1, 5, {0, 0, 0, -0.1}},
    {"NoHolesTopHalfCircle", kNoHoles, 0, {0, 0, 0, 0.1}, 3, 10, {0, 1, 0, -0.1}},
    // Wall 1 runs counter-clockwise from 270 through 0 to 180.
    {"NoHolesCornerBulge",
     kNoHoles,
     0,
     {0, 0, 0.1, 0.1},
     1,
     (0.8 + 0.2 * kHalfRoot2) / 0.1,
     {0.8 + 0.2 * kHalfRoot2, 0.8 + 0.2 * kHalfRoot2, -0.1, -0.1}},
    {"NoHolesSide", kNoHoles, 0, {0, 0, 0.1, 0}, 0, 8, {0.8, 0, -0.1, 0}},
    {"PetaloidThreeQuarterArc", kPetaloid, 0, {0, 0, -0.1, 0}, 1, 10, {-1, 0, 0.1, 0}},
    {"NoHolesPointReachesTheBulge",
     kNoHoles,
     0,
     {0.7, 0.62, 0.1, 0},
     1,
     (kBulgeX - 0.7) / 0.1,
     Reflected(kBulgeX, 0.62, 0.1, 0, kBulgeX - 0.8, 0.62 - 0.8)},
    // The shifted side ends at y = 0.6 and the reduced bulge starts at (0.8, 0.65): the disc
    // meets the corner (0.8, 0.6) between them, counted for the side that ends there.
    {"NoHolesDiscMeetsTheCorner",
     kNoHoles,
     0.05,
     {0.7, 0.62, 0.1, 0},
     0,
     (kCornerX - 0.7) / 0.1,
     Reflected(kCornerX, 0.62, 0.1, 0, kCornerX - 0.8, 0.62 - 0.6)},
    // The corner (0.6, 0.8) where the bulge (wall 1) ends and the top side (wall 2) starts.
    {"NoHolesDiscMeetsTheCornerAtAnArcsEnd",
     kNoHoles,
     0.05,
     {0.62, 0.7, 0, 0.1},
     1,
     (kCornerX - 0.7) / 0.1,
     Reflected(0.62, kCornerX, 0, 0.1, 0.62 - 0.6, kCornerX - 0.8)},
    // A negative radius grows the bulge to 0.25 and needs no corners.
    {"NoHolesNegativeRadiusHasNoCorners",
     kNoHoles,
     -0.05,
     {0.7, 0.62, 0.1, 0},
     1,
     (kGrownBulgeX - 0.7) / 0.1,
     Reflected(kGrownBulgeX, 0.62, 0.1, 0, kGrownBulgeX - 0.8, 0.62 - 0.8)},
};

class WorkedCases : public testing::TestWithParam<WorkedCase> {};

TEST_P(WorkedCases, GiveTheWallTimeAndState) {
  const WorkedCase& c = GetParam();
  const BilliardTable& table = TableCatalogue[c.table];
  const Bounce b = NextBounce(table.walls, table.wallCount, c.radius, c.input);
  EXPECT_EQ(b.wall, c.wall);
  EXPECT_PRED2(Close, b.time, c.time);
  EXPECT_PRED2(Close, b.state.x, c.result.x);
  EXPECT_PRED2(Close, b.state.y, c.result.y);
  EXPECT_PRED2(Close, b.state.vx, c.result.vx);
  EXPECT_PRED2(Close, b.state.vy, c.result.vy);

  BilliardModel model;
  model.SelectTable(c.table);
  model.radius = c.radius;
  ParticleState result{-7, -7, -7, -7};
  FindNextBounce(model, c.input, result);
  EXPECT_EQ(result, b.state);
}

INSTANTIATE_TEST_SUITE_P(Bounce, WorkedCases, testing::ValuesIn(kWorkedCases),
                         [](const testing::TestParamInfo<WorkedCase>& c) {
                           return std::string(c.param.name);
                         });

TEST(NextBounce, ReportsTheNormalItReflectedOn) {
  const BilliardTable& sinai = TableCatalogue[kSinai];
  // The right side, side -1: the normal points left, into the table.
  Bounce b = NextBounce(sinai.walls, sinai.wallCount, 0, {0.5, 0.5, 0.1, 0.05});
  EXPECT_LT(b.normalX, 0);
  EXPECT_EQ(b.normalY, 0);
  // The obstacle at (-0.2, -0.15): the normal points out of it, along the hit point.
  b = NextBounce(sinai.walls, sinai.wallCount, 0, {-1, 0.25, 0.1, -0.05});
  EXPECT_PRED2(Close, b.normalX * -0.15, b.normalY * -0.2);
  EXPECT_LT(b.normalX, 0);
  // No candidate: no normal.
  b = NextBounce(sinai.walls, sinai.wallCount, 0, {2, 0, 0.1, 0});
  EXPECT_EQ(b.normalX, 0);
  EXPECT_EQ(b.normalY, 0);
}

// Ellipses that are no circles, which the catalogue does not have: one wall each.
struct EllipseCase {
  const char* name;
  Wall wall;
  double radius;
  ParticleState input;
  int hitWall;  // 0, or -1 for no candidate
  double time;
  ParticleState result;
};

void PrintTo(const EllipseCase& c, std::ostream* os) {
  *os << c.name;
}

// Along the diagonal from the centre, x = y = t meets x^2 / 4 + y^2 = 1 at t^2 = 1 / 1.25.
const double kDiagonal = std::sqrt(1 / 1.25);

const EllipseCase kEllipseCases[] = {
    {"AlongTheLongAxis", {Ellipse, +1, {0, 0, 2, 1}, 0, 0}, 0, {0, 0, 1, 0}, 0, 2, {2, 0, -1, 0}},
    {"AlongTheShortAxis", {Ellipse, +1, {0, 0, 2, 1}, 0, 0}, 0, {0, 0, 0, 1}, 0, 1, {0, 1, 0, -1}},
    // The normal there is along the gradient (x / 4, y), not along the radius.
    {"Diagonal",
     {Ellipse, +1, {0, 0, 2, 1}, 0, 0},
     0,
     {0, 0, 1, 1},
     0,
     kDiagonal,
     Reflected(kDiagonal, kDiagonal, 1, 1, kDiagonal / 4, kDiagonal)},
    // Both semi-axes reduced by the radius: 1.5 and 0.5.
    {"Reduced", {Ellipse, +1, {0, 0, 2, 1}, 0, 0}, 0.5, {0, 0, 0, 1}, 0, 0.5, {0, 0.5, 0, -1}},
    // Seen from outside, semi-axes grown to 2.5 and 1.5; the earlier root.
    {"ObstacleGrown",
     {Ellipse, -1, {0, 0, 2, 1}, 0, 0},
     0.5,
     {-5, 0, 1, 0},
     0,
     2.5,
     {-2.5, 0, -1, 0}},
    // Arc angles name points (a cos t, b sin t): the diagonal hit lies at t = atan(2) = 63.4
    // degrees, on an arc up to 70 and off one up to 50, though at 45 degrees about the centre.
    {"ArcByItsParameterOn",
     {ArcCCW, +1, {0, 0, 2, 1}, 0, 70},
     0,
     {0, 0, 1, 1},
     0,
     kDiagonal,
     Reflected(kDiagonal, kDiagonal, 1, 1, kDiagonal / 4, kDiagonal)},
    {"ArcByItsParameterOff",
     {ArcCCW, +1, {0, 0, 2, 1}, 0, 50},
     0,
     {0, 0, 1, 1},
     -1,
     1,
     {1, 1, 1, 1}},
    // A radius beyond the semi-axes turns them negative, and the angle of the hit point half
    // round: (cos, sin) = (x / a, y / b) lies at 225 degrees, off the quarter arc.
    {"NegativeReducedSemiAxesTurnTheAngle",
     {ArcCCW, +1, {0, 0, 0.5, 0.5}, 0, 90},
     1,
     {0, 0, 1, 1},
     -1,
     1,
     {1, 1, 1, 1}},
};

class EllipseCases : public testing::TestWithParam<EllipseCase> {};

TEST_P(EllipseCases, GiveTheWallTimeAndState) {
  const EllipseCase& c = GetParam();
  const Bounce b = NextBounce(&c.wall, 1, c.radius, c.input);
  EXPECT_EQ(b.wall, c.hitWall);
  EXPECT_PRED2(Close, b.time, c.time);
  EXPECT_PRED2(Close, b.state.x, c.result.x);
  EXPECT_PRED2(Close, b.state.y, c.result.y);
  EXPECT_PRED2(Close, b.state.vx, c.result.vx);
  EXPECT_PRED2(Close, b.state.vy, c.result.vy);
}

INSTANTIATE_TEST_SUITE_P(Bounce, EllipseCases, testing::ValuesIn(kEllipseCases),
                         [](const testing::TestParamInfo<EllipseCase>& c) {
                           return std::string(c.param.name);
                         });

// A circle of radius 1 leaves a disc of radius 1 a reduced radius a of 0: vx / a fails, as 0/0
// when vx is 0.
TEST(NextBounce, AReducedRadiusOfZeroFailsAsTheDivisionByItWould) {
  const Wall circle{Ellipse, +1, {0, 0, 1, 1}, 0, 0};
  EXPECT_THROW(NextBounce(&circle, 1, 1, {0, 0, 0.5, 0.25}), EZeroDivide);
  EXPECT_THROW(NextBounce(&circle, 1, 1, {0, 0, 0, 0.25}), EInvalidOp);
}

// A disc wider than a rounding arc that bends round the table fits nowhere along the arc: the
// reduced radius R - r < 0 is no circle its centre can follow. Taken as the circle of radius
// r - R turned half round, it would be met on the far side of the arc's centre, by a disc moving
// away from the arc; the disc moves on to the table's rim instead.
TEST(NextBounce, ADiscWiderThanAnArcRoundTheTableMeetsItNowhere) {
  const Wall walls[] = {{ArcCCW, +1, {0, 0, 0.1, 0.1}, 0, 90}, {Ellipse, +1, {0, 0, 3, 3}, 0, 0}};
  for (const ParticleState start : {ParticleState{0, 0, -0.6, -0.8}, ParticleState{0, 0, -1, 0},
                                    ParticleState{0.01, -0.02, -0.8, -0.6}}) {
    const Bounce b = NextBounce(walls, 2, 0.3, start);
    EXPECT_EQ(b.wall, 1);
    EXPECT_NEAR(std::hypot(b.state.x, b.state.y), 2.7, 1e-12);
  }
}

// An ellipse that is no circle is met on its offset curve, which has no semi-axes to vanish: a
// disc as wide as the minor axis fits only at the centre, touching both ends of that axis, and
// moving at all it meets at once the end it moves towards, which turns its velocity back across
// the axis.
TEST(NextBounce, ADiscAsWideAsTheMinorAxisMeetsItsEndAtOnce) {
  const Wall wide{Ellipse, +1, {0, 0, 2, 1}, 0, 0};
  const Bounce up = NextBounce(&wide, 1, 1, {0, 0, 0.5, 0.25});
  EXPECT_EQ(up.wall, 0);
  EXPECT_NEAR(up.time, 0, 1e-15);
  EXPECT_NEAR(up.state.vx, 0.5, 1e-15);
  EXPECT_NEAR(up.state.vy, -0.25, 1e-15);
  const Wall tall{Ellipse, +1, {0, 0, 1, 2}, 0, 0};
  const Bounce left = NextBounce(&tall, 1, 1, {0, 0, -0.25, 0.5});
  EXPECT_EQ(left.wall, 0);
  EXPECT_NEAR(left.time, 0, 1e-15);
  EXPECT_NEAR(left.state.vx, 0.25, 1e-15);
  EXPECT_NEAR(left.state.vy, 0.5, 1e-15);
}

TEST(NextBounce, EmptyWallListMovesOnByOneUnitOfTime) {
  const Bounce b = NextBounce(nullptr, 0, 0.1, {0.25, -0.5, 0.125, 2});
  EXPECT_EQ(b.wall, -1);
  EXPECT_EQ(b.time, 1);
  EXPECT_EQ(b.state, (ParticleState{0.375, 1.5, 0.125, 2}));
}

TEST(NextBounce, SkipsWallsOfUnknownKind) {
  Wall walls[3] = {TableCatalogue[kSinai].walls[2], TableCatalogue[kSinai].walls[2],
                   TableCatalogue[kSinai].walls[2]};
  walls[0].kind = 0;
  walls[1].kind = 5;
  const Bounce b = NextBounce(walls, 3, 0, {0.5, 0.5, 0.1, 0.05});
  EXPECT_EQ(b.wall, 2);
  EXPECT_PRED2(Close, b.time, 5);
}

TEST(NextBounce, KeepsNoStateBetweenCalls) {
  const BilliardTable& noHoles = TableCatalogue[kNoHoles];
  const ParticleState a{0.1, 0.2, 0.0871, 0.0491};
  const ParticleState other{-0.3, 0.7, -0.02, 0.05};
  const Bounce first = NextBounce(noHoles.walls, noHoles.wallCount, 0.05, a);
  NextBounce(noHoles.walls, noHoles.wallCount, 0.05, other);
  NextBounce(TableCatalogue[kSinai].walls, TableCatalogue[kSinai].wallCount, 0, other);
  const Bounce again = NextBounce(noHoles.walls, noHoles.wallCount, 0.05, a);
  EXPECT_TRUE(Identical(first, again));
}

// Errors: the class, the message, and `result` left as it was.
enum Fault { kZeroDivide, kInvalidOp, kOverflow };

struct ErrorCase {
  const char* name;
  Table table;
  double radius;
  ParticleState input;
  Fault fault;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

const ErrorCase kErrorCases[] = {
    // A zero velocity fails at the first ellipse or arc: 0/0 at the division by 2A.
    {"SinaiAtRest", kSinai, 0, {0.5, 0.5, 0, 0}, kInvalidOp},
    {"StadiumAtRest", kStadium, 0, {0, 0, 0, 0}, kInvalidOp},
    {"NoHolesDiscAtRest", kNoHoles, 0.05, {0, 0, 0, 0}, kInvalidOp},
    // A radius equal to the rim's radius leaves a reduced semi-axis of 0.
    {"AnnularRimReducedToZero", kAnnular, 1, {0, 0, 0.1, 0}, kZeroDivide},
    {"AnnularRimReducedToZeroDividendZero", kAnnular, 1, {0, 0, 0, 0.1}, kInvalidOp},
    // The arc after the first wall fails although the first wall gave a candidate.
    {"RoundRectCornerArcReducedToZero", kRoundRect, 0.3, {0, 0, 0.1, 0.05}, kZeroDivide},
    {"NoHolesBulgeReducedToZero", kNoHoles, 0.2, {0, 0, 0.1, 0.05}, kZeroDivide},
    // No input overflows into an infinity.
    {"HugeVelocity", kSinai, 0, {0.5, 0.5, 1.7e308, 1.7e308}, kOverflow},
    {"HugePosition", kSinai, 0, {1.7e308, 0, -0.1, 0}, kOverflow},
    {"HugePositionAtAnObstacle", kAnnular, 0, {-1e200, 0.3, 1, 0}, kOverflow},
    {"HugePositionDisc", kNoHoles, 0.05, {-1.7e308, 0.1, 0.5, 0}, kOverflow},
    {"HugeRadius", kAnnular, -1.7e308, {0, 0, 0.5, 0.25}, kOverflow},
};

class ErrorCases : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorCases, RaiseTheirErrorAndLeaveTheResultUntouched) {
  const ErrorCase& c = GetParam();
  BilliardModel model;
  model.SelectTable(c.table);
  model.radius = c.radius;
  const ParticleState untouched{-7, 8, -9, 10};
  ParticleState result = untouched;
  std::string message;
  Fault fault{};
  bool raised = false;
  try {
    FindNextBounce(model, c.input, result);
  } catch (const EZeroDivide& e) {
    raised = true, fault = kZeroDivide, message = e.Message();
  } catch (const EInvalidOp& e) {
    raised = true, fault = kInvalidOp, message = e.Message();
  } catch (const EOverflow& e) {
    raised = true, fault = kOverflow, message = e.Message();
  }
  ASSERT_TRUE(raised);
  EXPECT_EQ(fault, c.fault);
  const char* expected[] = {"0 による浮動小数点数除算", "不正な浮動小数点数演算命令",
                            "浮動小数点数のオーバーフロー"};
  EXPECT_EQ(message, expected[c.fault]);
  EXPECT_EQ(result, untouched);
}

INSTANTIATE_TEST_SUITE_P(Bounce, ErrorCases, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& c) {
                           return std::string(c.param.name);
                         });

TEST(NextBounce, OverflowOfTheFinalPositionIsAnError) {
  EXPECT_THROW(NextBounce(nullptr, 0, 0, {kMax, 0, kMax, 0}), EOverflow);
  EXPECT_THROW(NextBounce(nullptr, 0, 0, {0, -kMax, 0, -kMax}), EOverflow);
}

// Extreme inputs on every table: the search either raises a floating-point error or gives a
// result that is finite throughout.
TEST(NextBounce, ExtremeInputsNeverYieldNanOrInfinity) {
  const double values[] = {
      0,   std::numeric_limits<double>::denorm_min(), -1e-300, 1e-160, 0.3, -0.7, 1e160, -1e300,
      kMax};
  const double radii[] = {0, 0.05, -0.05, 1e-300, 1e300};
  int raised = 0;
  int returned = 0;
  for (const BilliardTable& table : TableCatalogue) {
    for (double r : radii) {
      for (double x : values) {
        for (double y : values) {
          for (double vx : values) {
            for (double vy : values) {
              const ParticleState input{x, -y, vx, -vy};
              try {
                const Bounce b = NextBounce(table.walls, table.wallCount, r, input);
                ++returned;
                const double all[] = {b.state.x, b.state.y, b.state.vx, b.state.vy,
                                      b.time,    b.normalX, b.normalY};
                for (double v : all) {
                  ASSERT_TRUE(std::isfinite(v))
                      << "r " << r << " input " << x << " " << -y << " " << vx << " " << -vy;
                }
              } catch (const EMathError&) {
                ++raised;
              }
            }
          }
        }
      }
    }
  }
  // Both outcomes occur in plenty, so the loop did test something of each.
  EXPECT_GT(raised, 1000);
  EXPECT_GT(returned, 1000);
}

// What one search gave: the bounce, or the class and message of the error it raised.
struct Outcome {
  bool raised = false;
  Bounce bounce{};
  std::string error;
};

template <class SearchOnce>
Outcome Search(const SearchOnce& search) {
  Outcome outcome;
  try {
    outcome.bounce = search();
  } catch (const Exception& e) {
    outcome.raised = true;
    outcome.error = std::string(typeid(e).name()) + ": " + e.Message();
  }
  return outcome;
}

// A magnitude of 10^-320 to 10^308, or 2^100 itself, or just beyond it, or 0, with a random sign.
double AnyMagnitude(std::mt19937_64& random) {
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_real_distribution<double> exponent(-320.0, 308.0);
  const double sign = random() & 1 ? -1.0 : 1.0;
  switch (pick(random)) {
    case 0:
      return 0.0;
    case 1:
      return sign * 0x1p100;
    case 2:
      return sign * std::nextafter(0x1p100, 1e300);
    default:
      return sign * std::pow(10.0, exponent(random));
  }
}

// The built-in Tables are searched by paths that leave out checks their bounds make needless;
// a copy of a table's walls is searched as bare walls are, checking everything. The two
// must agree to the bit, and raise the same errors, for ordinary states and for extreme ones on
// both sides of those bounds.
TEST(NextBounce, TheCatalogueIsSearchedAsAnyCopyOfItsWalls) {
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<double> inside(-1.0, 1.0);
  const double radii[] = {0, -0.0, 0.05, -0.05, 0.2, -0.25, 0.75, 1, 0x1p100, -0x1p100, 1e-300};
  int raised = 0;
  int returned = 0;
  // Besides the catalogue, a stadium round a small obstacle: two circles whose crossings a
  // search works out ahead (model/search/bounce.cpp), and one whose crossing it leaves until
  // reached.
  std::vector<Wall> obstacle(TableCatalogue[kStadium].walls, TableCatalogue[kStadium].walls + 4);
  obstacle.push_back({Ellipse, -1, {0.1, 0.05, 0.2, 0.2}, 0, 0});
  const ::Table aroundObstacle = ::Table::Build("stadium round an obstacle", obstacle);
  for (int t = 0; t <= kTableCount; ++t) {
    const ::Table& table = t < kTableCount ? BuiltinTable(t) : aroundObstacle;
    const std::vector<Wall> copy(table.Walls().begin(), table.Walls().end());
    const auto count = static_cast<std::int32_t>(copy.size());
    for (double r : radii) {
      for (int n = 0; n < 4000; ++n) {
        const bool extreme = n % 2 == 1;
        const ParticleState input =
            extreme ? ParticleState{AnyMagnitude(random), AnyMagnitude(random),
                                    AnyMagnitude(random), AnyMagnitude(random)}
                    : ParticleState{inside(random), inside(random), inside(random), inside(random)};
        const Outcome fast = Search([&] { return NextBounce(table, r, input); });
        const Outcome checked = Search([&] { return NextBounce(copy.data(), count, r, input); });
        ASSERT_EQ(fast.raised, checked.raised)
            << r << " " << input.x << " " << input.y << " " << input.vx << " " << input.vy;
        if (fast.raised) {
          ++raised;
          ASSERT_EQ(fast.error, checked.error);
        } else {
          ++returned;
          ASSERT_TRUE(Identical(fast.bounce, checked.bounce))
              << r << " " << input.x << " " << input.y << " " << input.vx << " " << input.vy;
        }
      }
    }
  }
  EXPECT_GT(raised, 1000);
  EXPECT_GT(returned, 100000);
}

}  // namespace
