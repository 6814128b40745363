/*
 * Checks how a 2D affine map between a world and a screen rectangle is built up, and how vectors
 * go through it forwards and backwards. Small factory functions build named maps, and tables of
 * cases pair a factory with an input and the result it must give. One parameterized test compares
 * the six coefficients, one maps single vectors, one maps and unmaps samples, and one expects a
 * floating-point exception that leaves the vector as it was. The maps are built inside the running
 * test, and the operations change a vector in place, so each test works on a copy. Plain tests
 * cover the stored rectangles, the image pointer and the vector arithmetic.
 */
#include "model/geometry/view_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

#include "model/geometry/vector2.h"
#include "runtime/exceptions.h"

namespace {

constexpr double kMax = std::numeric_limits<double>::max();

// Values that the map computes through a division or a sum of products agree with the exact
// value up to rounding in the last bits.
void ExpectClose(double actual, double expected, const char* what) {
  // The tolerance is relative above magnitude 1 and absolute below it: 428 may be off by 4.28e-10,
  // while an expected 0 still allows 1e-12, where a purely relative bound would allow nothing.
  EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

void ExpectVector(const Vector2& actual, const Vector2& expected) {
  ExpectClose(actual.x, expected.x, "x");
  ExpectClose(actual.y, expected.y, "y");
}

// ---- The maps the tests work with ---------------------------------------------------------

// What the frame routine does: identity, then the screen rectangle, then the world rectangle.
ViewTransform Frame(double sx1, double sy1, double sx2, double sy2, double wx1, double wy1,
                    double wx2, double wy2) {
  ViewTransform view;
  view.Identity();
  // The screen rectangle has to be set before the world one: SetWorld is passed no screen size,
  // yet the scale it must leave is screen span over world span. On a point the effects run in the
  // opposite order, world first, because each step acts before the map already there.
  view.SetScreen(sx1, sy1, sx2, sy2);
  view.SetWorld(wx1, wy1, wx2, wy2);
  return view;
}

// The frame of a 428 x 428 image: the world square from -1.1 to 1.1 onto it, y up.
ViewTransform Square428() {
  // The world's top edge, 1.1, comes first and goes to screen y = 0, so the y span is -2.2 and the
  // y scale negative. Both constants are 1.1 * 428 / 2.2 = 214.
  return Frame(0, 0, 428, 428, -1.1, 1.1, 1.1, -1.1);
}
// A 500 x 300 image: the largest centred square is 300 wide, from x = 100 to 400.
ViewTransform Wide500x300() {
  // The constants add the screen corner to half the square: 100 + 150 = 250 for x and 0 + 150 =
  // 150 for y.
  return Frame(100, 0, 400, 300, -1.1, 1.1, 1.1, -1.1);
}
ViewTransform ScreenOnly() {
  ViewTransform view;
  view.Identity();
  view.SetScreen(10, 20, 30, 40);
  return view;
}
// No Identity comes between the two calls, so the corner is added twice and the constants become
// 20 and 40.
ViewTransform ScreenTwice() {
  ViewTransform view = ScreenOnly();
  view.SetScreen(10, 20, 30, 40);
  return view;
}
// The x constant is 5 - 2 = 3 at scale 1, while y keeps its ordinary scale of (206 - 6) / 10 = 20.
ViewTransform WorldWidthZero() {
  return Frame(5, 6, 105, 206, 2, 0, 2, 10);
}
// Here x scales by 100 / 10 = 10, and the y constant is 6 - 4 = 2.
ViewTransform WorldHeightZero() {
  return Frame(5, 6, 105, 206, 0, 4, 10, 4);
}
// The x corners run from 1 down to -1, so the x scale is 200 / -2 = -100 and the constant 100; y
// runs upwards with the scale 100 / 2 = 50.
ViewTransform WorldReversed() {
  return Frame(0, 0, 200, 100, 1, -1, -1, 1);
}
// The first frame scales by 10 and 5. The second SetWorld multiplies in 100 / 10 and 50 / 10,
// giving 100 and 25, and then moves by (-1, -2) through the new scales, giving the constants -100
// and -50.
ViewTransform WorldTwice() {
  ViewTransform view = Frame(0, 0, 100, 50, 0, 0, 10, 10);
  view.SetWorld(1, 2, 11, 12);
  return view;
}
// A screen rectangle of zero width or height: the map is singular (D = 0).
ViewTransform ScreenWidthZero() {
  return Frame(0, 0, 0, 100, -1, 1, 1, -1);
}
// The y row is all zero, so every point lands on screen y = 0 and the original y cannot be
// recovered.
ViewTransform ScreenHeightZero() {
  return Frame(0, 0, 100, 0, -1, 1, 1, -1);
}
ViewTransform AllZero() {
  ViewTransform view;
  view.Scale(0, 0);
  return view;
}
// A general affine map, every coefficient distinct and non-zero.
ViewTransform Sheared() {
  // The determinant is 1 * 13 - 11 * 5 = -42, so this map can also be undone. Distinct values make
  // a mixed-up coefficient show in the result.
  ViewTransform view;
  view.xx = 1;
  view.xy = 5;
  view.xt = 7;
  view.yx = 11;
  view.yy = 13;
  view.yt = 17;
  return view;
}
ViewTransform ShearedScaled() {
  ViewTransform view = Sheared();
  view.Scale(2, 3);
  return view;
}
ViewTransform ShearedTranslated() {
  ViewTransform view = Sheared();
  view.Translate(1, 2);
  return view;
}
ViewTransform ShearedIdentity() {
  ViewTransform view = Sheared();
  view.Identity();
  return view;
}
// Exchanges x and y: each new component is the other old one.
ViewTransform Swap() {
  // The constants keep the 0 they get at construction. The determinant is -1, and the map is its
  // own inverse.
  ViewTransform view;
  view.xx = 0;
  view.xy = 1;
  view.yx = 1;
  view.yy = 0;
  return view;
}
// A component of 1e10 becomes 1e310, beyond the largest double of about 1.8e308.
ViewTransform Huge() {
  ViewTransform view;
  view.Scale(1e300, 1e300);
  return view;
}
// With xx = 1, mapping x = kMax adds kMax to kMax. The product still fits, so it is the sum that
// overflows.
ViewTransform FarTranslated() {
  ViewTransform view;
  view.xt = kMax;
  return view;
}
// D = 1e-320, a denormal: not zero, but dividing by it overflows.
ViewTransform Tiny() {
  ViewTransform view;
  // Unmapping 1e200 gives 1e200 * 1e-160 = 1e40 over 1e-320, which is about 1e360.
  view.Scale(1e-160, 1e-160);
  return view;
}

// ---- The coefficients that the operations leave ---------------------------------------------

struct Coefficients {
  // The order is that of the rows, so an initializer reads as screen x = xx * x + xy * y + xt,
  // followed by the same for y.
  double xx, xy, xt, yx, yy, yt;
};

// The map is held as a function pointer, not as a value, so it is built when the test runs and not
// during static initialization. A lambda without captures converts to it.
struct CoefficientCase {
  const char* name;
  ViewTransform (*make)();
  Coefficients expected;
};

// GoogleTest finds this by argument-dependent lookup; without it, a failing case would be printed
// as raw bytes.
void PrintTo(const CoefficientCase& c, std::ostream* os) {
  *os << c.name;
}

// k = 428 / 2.2 = 2140 / 11 is the scale of the 428-pixel frame; 300 / 2.2 = 1500 / 11.
constexpr double k428 = 2140.0 / 11.0;
constexpr double k300 = 1500.0 / 11.0;

const CoefficientCase kCoefficientCases[] = {
    {"ConstructionIsTheIdentity", [] { return ViewTransform(); }, {1, 0, 0, 0, 1, 0}},
    {"IdentityResetsAnyMap", ShearedIdentity, {1, 0, 0, 0, 1, 0}},
    {"Square428", Square428, {k428, 0, 214, 0, -k428, 214}},
    {"Wide500x300", Wide500x300, {k300, 0, 250, 0, -k300, 150}},
    {"SetScreenTranslatesOnly", ScreenOnly, {1, 0, 10, 0, 1, 20}},
    {"SetScreenTwiceTranslatesTwice", ScreenTwice, {1, 0, 20, 0, 1, 40}},
    // A world span of exactly 0 gives that axis the scale 1: screen x = X1 + (x - x1).
    {"WorldWidthZeroScalesXByOne", WorldWidthZero, {1, 0, 3, 0, 20, 6}},
    {"WorldHeightZeroScalesYByOne", WorldHeightZero, {10, 0, 5, 0, 1, 2}},
    {"WorldCornersInEitherOrder", WorldReversed, {-100, 0, 100, 0, 50, 50}},
    // SetWorld composes with the map that is there: scales multiply, the translation follows.
    {"SetWorldTwiceComposes", WorldTwice, {100, 0, -100, 0, 25, -50}},
    // A screen span of 0 gives that axis the scale 0.
    {"ScreenWidthZero", ScreenWidthZero, {0, 0, 0, 0, -50, 50}},
    {"ScreenHeightZero", ScreenHeightZero, {50, 0, 50, 0, 0, 0}},
    // Rows, not columns: column scaling would make xy 15 and yx 22.
    {"ScaleScalesRowsAndKeepsTheConstants", ShearedScaled, {2, 10, 7, 33, 39, 17}},
    // The translation acts before the map: xt = 1*1 + 5*2 + 7, yt = 11*1 + 13*2 + 17.
    {"TranslateActsBeforeTheMap", ShearedTranslated, {1, 5, 18, 11, 13, 54}},
};

class CoefficientTest : public ::testing::TestWithParam<CoefficientCase> {};

TEST_P(CoefficientTest, AreTheExpectedOnes) {
  const ViewTransform view = GetParam().make();
  const Coefficients& e = GetParam().expected;
  ExpectClose(view.xx, e.xx, "xx");
  ExpectClose(view.xy, e.xy, "xy");
  ExpectClose(view.xt, e.xt, "xt");
  ExpectClose(view.yx, e.yx, "yx");
  ExpectClose(view.yy, e.yy, "yy");
  ExpectClose(view.yt, e.yt, "yt");
  // Compared exactly, because both sides use the view's own coefficients and a rounded coefficient
  // affects them alike. For ShearedScaled this is 2 * 39 - 33 * 10 = -252.
  EXPECT_EQ(view.Determinant(), view.xx * view.yy - view.yx * view.xy);
}

// Being generic, this serves each case type with a `name` member. GoogleTest makes the name part
// of the test's name, so names must be unique within a table and hold only letters, digits and
// underscores.
const auto kByName = [](const auto& generated) { return std::string(generated.param.name); };

INSTANTIATE_TEST_SUITE_P(Operations, CoefficientTest, ::testing::ValuesIn(kCoefficientCases),
                         kByName);

// ---- The rectangles and the image ---------------------------------------------------------

TEST(ViewTransform, ConstructionLeavesZeroRectanglesAndNoImage) {
  const ViewTransform view;
  for (const Vector2& corner :
       {view.screenRect[0], view.screenRect[1], view.worldRect[0], view.worldRect[1]}) {
    EXPECT_EQ(corner.x, 0.0);
    EXPECT_EQ(corner.y, 0.0);
  }
  EXPECT_EQ(view.image, nullptr);
}

TEST(ViewTransform, KeepsTheCornersAsPassedAndIdentityLeavesThem) {
  ViewTransform view;
  auto* const image = reinterpret_cast<TImage*>(&view);  // any address: never dereferenced
  view.image = image;
  view.SetScreen(400, 300, 100, 0);  // the second corner is the smaller one
  view.SetWorld(1.1, -1.1, -1.1, 1.1);
  // Called after both setters, so the checks below cover two things at once: the corners are
  // stored unsorted, and resetting the coefficients touches neither them nor the image.
  view.Identity();
  EXPECT_EQ(view.screenRect[0].x, 400.0);
  EXPECT_EQ(view.screenRect[0].y, 300.0);
  EXPECT_EQ(view.screenRect[1].x, 100.0);
  EXPECT_EQ(view.screenRect[1].y, 0.0);
  EXPECT_EQ(view.worldRect[0].x, 1.1);
  EXPECT_EQ(view.worldRect[0].y, -1.1);
  EXPECT_EQ(view.worldRect[1].x, -1.1);
  EXPECT_EQ(view.worldRect[1].y, 1.1);
  EXPECT_EQ(view.image, image);
}

// ---- Mapping vectors ----------------------------------------------------------------------

enum class Op { MapPoint, MapVector, UnmapPoint, UnmapVector };

const char* Name(Op op) {
  switch (op) {
    case Op::MapPoint:
      return "MapPoint";
    case Op::MapVector:
      return "MapVector";
    case Op::UnmapPoint:
      return "UnmapPoint";
    case Op::UnmapVector:
      return "UnmapVector";
  }
  // Reached only by a value outside the enumerators. Leaving out a default label lets compilers
  // warn when a new Op is not handled above.
  return "?";
}

// The result replaces `v`, and an exception from the operation passes through to the caller, which
// Raised relies on.
void Apply(Op op, Vector2& v, const ViewTransform& view) {
  switch (op) {
    case Op::MapPoint:
      v.MapPoint(view);
      break;
    case Op::MapVector:
      v.MapVector(view);
      break;
    case Op::UnmapPoint:
      v.UnmapPoint(view);
      break;
    case Op::UnmapVector:
      v.UnmapVector(view);
      break;
  }
}

struct MapCase {
  const char* name;
  ViewTransform (*make)();
  Op op;
  Vector2 in;
  Vector2 expected;
};

void PrintTo(const MapCase& c, std::ostream* os) {
  *os << c.name << ": " << Name(c.op) << " (" << c.in.x << ", " << c.in.y << ")";
}

// The tables need a function pointer, and the address of a constructor cannot be taken.
ViewTransform Identity() {
  return ViewTransform();
}

// Points take the constants and vectors do not: through Sheared, (1, 2) becomes (1 + 10 + 7, 11 +
// 26 + 17) = (18, 54) as a point but (11, 37) as a vector.
const MapCase kMapCases[] = {
    {"IdentityPoint", Identity, Op::MapPoint, {3.5, -2}, {3.5, -2}},
    {"IdentityVector", Identity, Op::MapVector, {3.5, -2}, {3.5, -2}},
    {"IdentityUnmapPoint", Identity, Op::UnmapPoint, {3.5, -2}, {3.5, -2}},
    {"IdentityUnmapVector", Identity, Op::UnmapVector, {3.5, -2}, {3.5, -2}},
    {"ScreenOnlyMovesTheOrigin", ScreenOnly, Op::MapPoint, {0, 0}, {10, 20}},
    {"ScreenOnlyKeepsVectors", ScreenOnly, Op::MapVector, {3, 4}, {3, 4}},
    {"ScreenOnlyUnmapsToTheOrigin", ScreenOnly, Op::UnmapPoint, {10, 20}, {0, 0}},
    // The worked example of the 428-pixel frame, in elevenths: 311.2727... = 3424 / 11.
    {"Square428Position", Square428, Op::MapPoint, {0.5, 0.5}, {3424.0 / 11, 1284.0 / 11}},
    {"Square428Corner", Square428, Op::MapPoint, {-1, -1}, {214.0 / 11, 4494.0 / 11}},
    {"Square428Velocity", Square428, Op::MapVector, {0.1, 0.05}, {214.0 / 11, -107.0 / 11}},
    {"Square428RadiusFlipsY", Square428, Op::MapVector, {0.25, 0.25}, {535.0 / 11, -535.0 / 11}},
    {"Square428TopLeft", Square428, Op::MapPoint, {-1.1, 1.1}, {0, 0}},
    {"Square428BottomRight", Square428, Op::MapPoint, {1.1, -1.1}, {428, 428}},
    {"Square428BackToPosition", Square428, Op::UnmapPoint, {3424.0 / 11, 1284.0 / 11}, {0.5, 0.5}},
    {"Square428BackToVelocity", Square428, Op::UnmapVector, {214.0 / 11, -107.0 / 11}, {0.1, 0.05}},
    {"Wide500x300Centre", Wide500x300, Op::MapPoint, {0, 0}, {250, 150}},
    {"Wide500x300TopLeft", Wide500x300, Op::MapPoint, {-1.1, 1.1}, {100, 0}},
    {"WorldWidthZeroShiftsOnly", WorldWidthZero, Op::MapPoint, {7, 0.5}, {10, 16}},
    {"ScreenWidthZeroOntoALine", ScreenWidthZero, Op::MapPoint, {3, 4}, {0, -150}},
    // Each new component comes from the old pair, never from a component already replaced.
    {"SwapPoint", Swap, Op::MapPoint, {2, 3}, {3, 2}},
    {"SwapVector", Swap, Op::MapVector, {2, 3}, {3, 2}},
    {"SwapUnmapPoint", Swap, Op::UnmapPoint, {2, 3}, {3, 2}},
    {"SwapUnmapVector", Swap, Op::UnmapVector, {2, 3}, {3, 2}},
    {"ShearedPoint", Sheared, Op::MapPoint, {1, 2}, {18, 54}},
    {"ShearedVector", Sheared, Op::MapVector, {1, 2}, {11, 37}},
    {"ShearedUnmapPoint", Sheared, Op::UnmapPoint, {18, 54}, {1, 2}},
    {"ShearedUnmapVector", Sheared, Op::UnmapVector, {11, 37}, {1, 2}},
};

class MapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapTest, GivesTheImage) {
  const MapCase& c = GetParam();
  Vector2 v = c.in;
  Apply(c.op, v, c.make());
  ExpectVector(v, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Maps, MapTest, ::testing::ValuesIn(kMapCases), kByName);

// ---- Inverse maps undo the maps -----------------------------------------------------------

struct NamedMap {
  const char* name;
  ViewTransform (*make)();
};

void PrintTo(const NamedMap& m, std::ostream* os) {
  *os << m.name;
}

// Each map listed must have a non-zero determinant, since unmapping through a singular one raises
// an exception instead of returning.
const NamedMap kInvertibleMaps[] = {
    {"Identity", Identity},     {"Square428", Square428},         {"Wide500x300", Wide500x300},
    {"ScreenOnly", ScreenOnly}, {"WorldReversed", WorldReversed}, {"WorldTwice", WorldTwice},
    {"Sheared", Sheared},       {"ShearedScaled", ShearedScaled}, {"Swap", Swap},
};

const Vector2 kSamples[] = {{0, 0}, {0.5, 0.5}, {-1, -1}, {1.1, -1.1}, {0.1, 0.05}, {-123.25, 7e3}};

class RoundTripTest : public ::testing::TestWithParam<NamedMap> {};

TEST_P(RoundTripTest, UnmapAfterMapGivesTheStart) {
  const ViewTransform view = GetParam().make();
  for (const Vector2& start : kSamples) {
    // Points and vectors make separate trips, because the constants take part only in the point
    // pair.
    Vector2 point = start;
    point.MapPoint(view);
    point.UnmapPoint(view);
    // The bound follows the size of each starting component, so 7e3 may come back off by 7e-9,
    // while small samples must return within 1e-12.
    EXPECT_NEAR(point.x, start.x, 1e-12 * std::max(1.0, std::fabs(start.x)));
    EXPECT_NEAR(point.y, start.y, 1e-12 * std::max(1.0, std::fabs(start.y)));
    Vector2 vector = start;
    vector.MapVector(view);
    vector.UnmapVector(view);
    EXPECT_NEAR(vector.x, start.x, 1e-12 * std::max(1.0, std::fabs(start.x)));
    EXPECT_NEAR(vector.y, start.y, 1e-12 * std::max(1.0, std::fabs(start.y)));
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, RoundTripTest, ::testing::ValuesIn(kInvertibleMaps), kByName);

// ---- Arithmetic faults --------------------------------------------------------------------

// Which floating-point error a call raised, and with which message; empty when none.
std::string Raised(Op op, Vector2& v, const ViewTransform& view) {
  // Other exception types are not caught here and make GoogleTest report the test as failed. The
  // type name is put before the message so that both must match.
  try {
    Apply(op, v, view);
  } catch (const EZeroDivide& e) {
    return std::string("EZeroDivide: ") + e.Message();
  } catch (const EInvalidOp& e) {
    return std::string("EInvalidOp: ") + e.Message();
  } catch (const EOverflow& e) {
    return std::string("EOverflow: ") + e.Message();
  }
  return "";
}

// The messages say, in Japanese, floating-point division by zero, invalid floating-point operation
// and floating-point overflow. They are compared byte for byte, so Message() must use the same
// encoding as these literals.
const std::string kZeroDivide = "EZeroDivide: 0 による浮動小数点数除算";
const std::string kInvalidOp = "EInvalidOp: 不正な浮動小数点数演算命令";
const std::string kOverflow = "EOverflow: 浮動小数点数のオーバーフロー";

struct FaultCase {
  const char* name;
  ViewTransform (*make)();
  Op op;
  Vector2 in;
  const std::string* raised;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name << ": " << Name(c.op) << " (" << c.in.x << ", " << c.in.y << ")";
}

// The singular cases also fix the order of the quotients. Through ScreenHeightZero, the vector (1,
// 1) gives 0/0 for x but 50/0 for y, and the invalid operation must win, so x has to be divided
// first.
const FaultCase kFaultCases[] = {
    // With D = 0, the first quotient decides: x/0 divides by zero, 0/0 is invalid.
    {"ZeroWidthUnmapPoint", ScreenWidthZero, Op::UnmapPoint, {3, 4}, &kZeroDivide},
    {"ZeroWidthUnmapVector", ScreenWidthZero, Op::UnmapVector, {3, 4}, &kZeroDivide},
    {"ZeroWidthUnmapPointZeroOverZero", ScreenWidthZero, Op::UnmapPoint, {0, 4}, &kInvalidOp},
    {"ZeroWidthUnmapVectorZeroOverZero", ScreenWidthZero, Op::UnmapVector, {0, 4}, &kInvalidOp},
    {"ZeroHeightUnmapPoint", ScreenHeightZero, Op::UnmapPoint, {1, 1}, &kInvalidOp},
    {"ZeroHeightUnmapVector", ScreenHeightZero, Op::UnmapVector, {1, 1}, &kInvalidOp},
    {"AllZeroUnmapPoint", AllZero, Op::UnmapPoint, {5, 6}, &kInvalidOp},
    {"AllZeroUnmapVector", AllZero, Op::UnmapVector, {5, 6}, &kInvalidOp},
    // Results too large for a double, in either component.
    {"HugeMapPointX", Huge, Op::MapPoint, {1e10, 0}, &kOverflow},
    {"HugeMapPointY", Huge, Op::MapPoint, {0, 1e10}, &kOverflow},
    {"HugeMapVectorY", Huge, Op::MapVector, {0, -1e10}, &kOverflow},
    {"FarTranslatedMapPoint", FarTranslated, Op::MapPoint, {kMax, 0}, &kOverflow},
    {"TinyUnmapVector", Tiny, Op::UnmapVector, {1e200, 0}, &kOverflow},
    {"TinyUnmapPoint", Tiny, Op::UnmapPoint, {0, 1e200}, &kOverflow},
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, RaisesAndLeavesTheVector) {
  const FaultCase& c = GetParam();
  Vector2 v = c.in;
  // The map is built before Raised enters its try block, so an exception while building it fails
  // the test and is not mistaken for the expected one.
  EXPECT_EQ(Raised(c.op, v, c.make()), *c.raised);
  // An exact comparison: the operation must find the fault before it writes either component.
  EXPECT_EQ(v.x, c.in.x);
  EXPECT_EQ(v.y, c.in.y);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(kFaultCases), kByName);

// ---- Vector2 ------------------------------------------------------------------------------

TEST(Vector2, StartsAtZeroAndSetsAddsSubtractsInPlace) {
  // The values used here are exact binary fractions, so the sums carry no rounding and can be
  // compared with EXPECT_EQ. Each step starts from the result of the one before, so their order
  // matters.
  Vector2 v;
  EXPECT_EQ(v.x, 0.0);
  EXPECT_EQ(v.y, 0.0);
  v.Set(1.5, -2);
  EXPECT_EQ(v.x, 1.5);
  EXPECT_EQ(v.y, -2.0);
  v.Add(0.25, 3);
  EXPECT_EQ(v.x, 1.75);
  EXPECT_EQ(v.y, 1.0);
  v.Add(Vector2{-1, 0.5});
  EXPECT_EQ(v.x, 0.75);
  EXPECT_EQ(v.y, 1.5);
  v.Subtract(0.5, 2);
  EXPECT_EQ(v.x, 0.25);
  EXPECT_EQ(v.y, -0.5);
  v.Subtract(Vector2{0.25, -0.5});
  EXPECT_EQ(v.x, 0.0);
  EXPECT_EQ(v.y, 0.0);
}

}  // namespace
