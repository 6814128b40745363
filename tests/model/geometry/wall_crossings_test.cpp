// Crossings beside a joint: walls joined at a point meet there by construction, and whether they
// also meet next to it is decided exactly, however near, while tangent and smooth joints stay
// tables. Tried on whole tables through ValidateTable, each also run the other way round, so
// that the joint lies at the other end of each wall.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "model/geometry/table_validation.h"
#include "model/geometry/wall_crossings.h"
#include "model/geometry/wall_curve.h"
#include "model/geometry/wall_geometry.h"
#include "model/tables/table_file.h"

namespace {

std::vector<std::string> Messages(const std::vector<TableProblem>& problems) {
  std::vector<std::string> lines;
  for (const TableProblem& p : problems) {
    lines.push_back(p.message);
  }
  return lines;
}

Wall SegmentFrom(Point2 a, Point2 b, int side = 1) {
  return {Segment, side, {a.x, a.y, b.x, b.y}, 0, 0};
}

// The same walls run the other way, in the reverse order: a segment's ends swap and its side
// turns over; an arc runs the other way between the same angles, its side (inside or outside its
// ellipse) kept.
std::vector<Wall> Reversed(const std::vector<Wall>& walls) {
  std::vector<Wall> out;
  for (auto w = walls.rbegin(); w != walls.rend(); ++w) {
    Wall r = *w;
    if (r.kind == Segment) {
      r = SegmentFrom({w->geometry[2], w->geometry[3]}, {w->geometry[0], w->geometry[1]}, -w->side);
    } else if (r.kind != Ellipse) {
      r.kind = w->kind == ArcCCW ? ArcCW : ArcCCW;
      r.startAngle = w->endAngle;
      r.endAngle = w->startAngle;
    }
    out.push_back(r);
  }
  return out;
}

Point2 Rotated(Point2 d, double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {d.x * c - d.y * s, d.x * s + d.y * c};
}

Point2 Plus(Point2 a, Point2 d, double times) {
  return {a.x + times * d.x, a.y + times * d.y};
}

// A unit disc bulging out of a triangle: the arc runs counter-clockwise from 10 to 310 degrees,
// and the segment that ends at its start T arrives along the tangent there, from above (against
// the way the arc leaves T: a cusp) or from below (with it: a smooth joint), turned by `turn`
// radians counter-clockwise. From above, a positive turn dips the segment into the disc, so that
// it cuts the arc a second time, 2 sin(turn) before T; a negative one opens a corner of that
// angle. From below, either turn meets the circle again only where the arc is not.
std::vector<Wall> SegmentIntoArc(bool fromAbove, double turn) {
  const Wall arc{ArcCCW, 1, {0, 0, 1, 1}, 10, 310};
  const Point2 t = WallStart(arc);
  const Point2 along = fromAbove ? Point2{-t.y, t.x} : Point2{t.y, -t.x};
  const Point2 a = Plus(t, Rotated(along, turn), 4.0);
  const Point2 b = fromAbove ? Point2{3, -1} : Point2{1, -3};
  return {SegmentFrom(a, t), arc, SegmentFrom(WallEnd(arc), b), SegmentFrom(b, a)};
}

struct NearJoint {
  const char* name;
  bool fromAbove;
  double turn;
  bool crosses;
};

void PrintTo(const NearJoint& c, std::ostream* os) {
  *os << c.name;
}

class SegmentBesideArc : public testing::TestWithParam<NearJoint> {};

// The table is about 5.1 across: a turn of x puts the second meeting 2x / 5.1 of its size from
// the joint.
TEST_P(SegmentBesideArc, CrossesExactlyWhenItCutsTheArc) {
  const NearJoint& c = GetParam();
  const std::vector<Wall> walls = SegmentIntoArc(c.fromAbove, c.turn);
  for (const std::vector<Wall>& table : {walls, Reversed(walls)}) {
    const bool reversed = table[0].kind != Segment || table[0].side != 1;
    const std::vector<TableProblem> problems = ValidateTable(table);
    if (!c.crosses) {
      EXPECT_EQ(Messages(problems), std::vector<std::string>{}) << (reversed ? "reversed" : "");
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << (reversed ? "reversed" : "");
    // Walls 0 and 1 are the segment and the arc; reversed, the arc is wall 2, the segment 3.
    const std::string expected =
        reversed ? "wall 2 crosses wall 3 at (" : "wall 0 crosses wall 1 at (";
    EXPECT_EQ(problems[0].message.substr(0, expected.size()), expected)
        << problems[0].message << (reversed ? " reversed" : "");
  }
  // Where: the chord of the unit circle from the joint at 10 degrees to 10 + 2 turn.
  if (c.crosses) {
    const std::vector<wall_curve::Meeting> meetings = wall_curve::MeetingsBesideJoints(
        wall_curve::CurveOf(walls[0]), wall_curve::CurveOf(walls[1]),
        std::vector<wall_curve::SharedJoint>{{true, false}}, kJoinFraction * TableSize(walls));
    ASSERT_EQ(meetings.size(), 1u);
    const Point2 joint = WallStart(walls[1]);
    EXPECT_NEAR(
        std::hypot(meetings[0].at.x - joint.x, meetings[0].at.y - joint.y) / (2 * std::sin(c.turn)),
        1.0, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Turns, SegmentBesideArc,
    testing::Values(NearJoint{"CuspTangent", true, 0.0, false},
                    NearJoint{"CuspCutsAtATenthOfTheSize", true, 0.255, true},
                    NearJoint{"CuspCutsAtAThousandth", true, 2.55e-3, true},
                    NearJoint{"CuspCutsAtAMillionth", true, 2.55e-6, true},
                    NearJoint{"CuspCutsAtABillionth", true, 2.55e-9, true},
                    NearJoint{"CuspCutsAtATrillionth", true, 2.55e-12, true},
                    NearJoint{"CornerOf30Degrees", true, -std::numbers::pi / 6, false},
                    NearJoint{"CornerOfAMillionth", true, -1e-6, false},
                    NearJoint{"CornerOfATrillionth", true, -1e-12, false},
                    NearJoint{"SmoothTangent", false, 0.0, false},
                    NearJoint{"SmoothDippingIntoTheDisc", false, -1e-3, false},
                    NearJoint{"SmoothDippingByATrillionth", false, -1e-12, false},
                    NearJoint{"SmoothCornerOutward", false, 1e-3, false}),
    [](const testing::TestParamInfo<NearJoint>& param) { return std::string(param.param.name); });

// A crescent between the unit circle and a smaller conic inside it, joined at (1, 0): the unit
// circle's arc from 270 to 360 degrees arrives there going up, and the other's arc, which passes
// (1, 0) at its own angle `gamma` (radians), leaves it clockwise, down; a segment closes them.
// At gamma = 0 the two are tangent there and the crescent has a cusp. A positive gamma tilts the
// inner conic so that it leaves the joint outwards and comes back across the circle below it; a
// negative one tilts it inwards, a corner of about that angle.
std::vector<Wall> Crescent(double rx, double ry, double gamma) {
  const Wall outer{ArcCCW, 1, {0, 0, 1, 1}, 270, 360};
  const Point2 joint = WallEnd(outer);
  const double degrees = gamma * 180 / std::numbers::pi;
  Wall inner{ArcCW,
             -1,
             {joint.x - rx * std::cos(gamma), joint.y - ry * std::sin(gamma), rx, ry},
             degrees < 0 ? degrees + 360 : degrees,
             degrees < 90 ? degrees + 270 : degrees - 90};
  return {outer, inner, SegmentFrom(WallEnd(inner), WallStart(outer))};
}

// How far from (1, 0) the unit circle meets `inner` again below it, worked out apart from the
// validation: for circles, twice the joint's distance from the line of centres; for an ellipse,
// by bisection in long double on the circle's angle, where the sign of the ellipse's equation
// changes (0 when the arithmetic cannot tell, with too small a tilt).
double SecondMeetingApart(const Wall& inner, double gamma) {
  const long double cx = inner.geometry[0], cy = inner.geometry[1];
  const long double rx = inner.geometry[2], ry = inner.geometry[3];
  if (rx == ry) {
    return static_cast<double>(2 * std::fabs(cy) / std::hypot(cx, cy));
  }
  auto f = [&](long double theta) {
    const long double x = (std::cos(theta) - cx) / rx;
    const long double y = (std::sin(theta) - cy) / ry;
    return x * x + y * y - 1;
  };
  if (gamma < 1e-9) {
    return 0;
  }
  // From a quarter turn down towards the joint, until the sign changes.
  long double hi = -std::numbers::pi_v<long double> / 2;
  long double lo = hi;
  for (long double theta = hi; theta < -1e-15L; theta *= 0.99L) {
    if ((f(theta) < 0) != (f(hi) < 0)) {
      lo = theta;
      break;
    }
    hi = theta;
  }
  for (int k = 0; k < 100; ++k) {
    const long double middle = 0.5L * (lo + hi);
    ((f(middle) < 0) == (f(hi) < 0) ? hi : lo) = middle;
  }
  return static_cast<double>(2 * std::sin(-0.5L * (lo + hi) / 2));
}

struct ConicJoint {
  const char* name;
  double rx, ry;
  double gamma;
  bool crosses;
};

void PrintTo(const ConicJoint& c, std::ostream* os) {
  *os << c.name;
}

class ConicBesideConic : public testing::TestWithParam<ConicJoint> {};

TEST_P(ConicBesideConic, CrossesExactlyWhenItComesBackAcross) {
  const ConicJoint& c = GetParam();
  const std::vector<Wall> walls = Crescent(c.rx, c.ry, c.gamma);
  for (const std::vector<Wall>& table : {walls, Reversed(walls)}) {
    const bool reversed = table[0].kind == Segment;
    const std::vector<TableProblem> problems = ValidateTable(table);
    if (!c.crosses) {
      EXPECT_EQ(Messages(problems), std::vector<std::string>{}) << (reversed ? "reversed" : "");
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << (reversed ? "reversed" : "");
    const std::string expected =
        reversed ? "wall 1 crosses wall 2 at (" : "wall 0 crosses wall 1 at (";
    EXPECT_EQ(problems[0].message.substr(0, expected.size()), expected)
        << problems[0].message << (reversed ? " reversed" : "");
  }
  if (c.crosses) {
    const std::vector<wall_curve::Meeting> meetings = wall_curve::MeetingsBesideJoints(
        wall_curve::CurveOf(walls[0]), wall_curve::CurveOf(walls[1]),
        std::vector<wall_curve::SharedJoint>{{true, false}}, kJoinFraction * TableSize(walls));
    ASSERT_EQ(meetings.size(), 1u);
    const double apart = std::hypot(meetings[0].at.x - 1, meetings[0].at.y);
    // Near a tangency a meeting's place is ill-conditioned (the ellipse's equation changes by
    // little along the circle), so that doubles place it to a few digits only.
    const double expected = SecondMeetingApart(walls[1], c.gamma);
    if (expected > 0) {
      EXPECT_NEAR(apart / expected, 1.0, 1e-3) << apart;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tilts, ConicBesideConic,
    testing::Values(ConicJoint{"CirclesTangent", 0.5, 0.5, 0.0, false},
                    ConicJoint{"CirclesCrossAtATenth", 0.5, 0.5, 0.05, true},
                    ConicJoint{"CirclesCrossAtAMillionth", 0.5, 0.5, 5e-7, true},
                    ConicJoint{"CirclesCrossAtATrillionth", 0.5, 0.5, 5e-13, true},
                    ConicJoint{"CirclesCornerOfATrillionth", 0.5, 0.5, -5e-13, false},
                    ConicJoint{"CirclesCornerOfATenth", 0.5, 0.5, -0.1, false},
                    ConicJoint{"EllipseTangent", 0.5, 0.3, 0.0, false},
                    ConicJoint{"EllipseCrossesAtATenth", 0.5, 0.3, 0.05, true},
                    ConicJoint{"EllipseCrossesAtAMillionth", 0.5, 0.3, 5e-7, true},
                    ConicJoint{"EllipseCrossesAtATrillionth", 0.5, 0.3, 5e-13, true},
                    ConicJoint{"EllipseCornerOfATrillionth", 0.5, 0.3, -5e-13, false},
                    ConicJoint{"EllipseCornerOfATenth", 0.5, 0.3, -0.1, false}),
    [](const testing::TestParamInfo<ConicJoint>& param) { return std::string(param.param.name); });

// The reproduction of the fault: a table about 1 across with an arc of radius 3e-5 about the
// origin from 10 to 310 degrees. Wall 0 ends at the arc's start and, on its way there, passes
// through the arc's point at 250 degrees, 5.2e-5 (2 r sin 60 degrees) before its end: it crosses
// the arc there. Through the points at 300 and 305 degrees it crosses too: those lie within a
// quarter turn of the joint, on the side away from where the arc leaves it, and on the arc all
// the same, which comes round to them. Read from a table file, as the window, the tool and the
// session reader read one (a session's embedded table goes through ReadTableFile too).
TableDescription Notch(double throughDegrees) {
  const Wall arc{ArcCCW, -1, {0, 0, 3e-5, 3e-5}, 10, 310};
  const Point2 t = WallStart(arc);
  const Point2 through = WallPointAt(arc, (throughDegrees - 10) / 180 * std::numbers::pi * 3e-5);
  const Point2 toward{through.x - t.x, through.y - t.y};
  const Point2 a = Plus(t, toward, 1.0 / std::hypot(toward.x, toward.y));
  const Point2 b{0.5, -1};
  TableDescription notch{"notch", "", {}, {}};
  notch.walls = {SegmentFrom(a, t, -1), arc, SegmentFrom(WallEnd(arc), b, -1),
                 SegmentFrom(b, a, -1)};
  notch.holes.assign(4, false);
  return notch;
}

TEST(CrossingBesideAJoint, TheReproductionIsRefusedFromAFile) {
  const struct {
    double degrees;
    const char* x;
    const char* y;
  } cases[] = {{250, "(-1.02606", ", -2.81907"},
               {300, "(1.5", ", -2.59807"},
               {305, "(1.72072", ", -2.45745"}};
  for (const auto& c : cases) {
    try {
      ReadTableFile("notch.json", WriteTableFile(Notch(c.degrees)));
      ADD_FAILURE() << "the table crossing at " << c.degrees << " degrees was read";
    } catch (const TableFileError& e) {
      ASSERT_EQ(e.Lines().size(), 1u) << e.Message();
      const std::string& line = e.Lines()[0];
      EXPECT_EQ(line.substr(0, 37), "notch.json: wall 0 crosses wall 1 at ") << line;
      // 3e-5 (cos, sin) of the angle.
      EXPECT_NE(line.find(c.x), std::string::npos) << line;
      EXPECT_NE(line.find(c.y), std::string::npos) << line;
    }
  }

  // Arriving from outside the circle, 30 degrees below its outward normal at the joint, the
  // same wall leaves a table: a triangle with the disc bulging from its corner.
  TableDescription bulge = Notch(250);
  const Point2 t = WallStart(bulge.walls[1]);
  const Point2 outside = Plus(t, Rotated({t.x / 3e-5, t.y / 3e-5}, -std::numbers::pi / 6), 1.0);
  const Point2 b{0.5, -1};
  bulge.walls = {SegmentFrom(outside, t), bulge.walls[1], SegmentFrom(WallEnd(bulge.walls[1]), b),
                 SegmentFrom(b, outside)};
  bulge.walls[1].side = 1;
  EXPECT_EQ(ReadTableFile("bulge.json", WriteTableFile(bulge)).walls.size(), 4u);
}

}  // namespace
