// Velocity reversal, the check of a billiard's arithmetic: a state that an orbit prints, read
// back from its text and reversed, meets at once (t = 0) the wall that it just left, and the
// bounce after that is the orbit's previous bounce. A printed point lies on its wall only up to
// rounding, a hair on either side of it; on the far side the search must still take it as
// touching the wall, within a band of the curve's rounding (CurveBand in
// model/search/bounce.cpp), and a particle clearly off the curve must be left alone.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "model/geometry/inside.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_choice.h"
#include "runtime/exceptions.h"
#include "runtime/round_trip_text.h"
#include "test_deadline.h"

namespace {

// The table file with the kinds of wall that neither the built-in nor the shipped tables have: an
// arc of an ellipse (wall 0), an arc of a circle curving into the table (wall 1) and an obstacle
// that is no circle (wall 2).
Table CurveKindsTable() {
  return LoadTableFile(std::string(TARVEL_TEST_TABLES) + "/curve-kinds.json", "curve-kinds.json");
}

// Every table that can be chosen, and that file's; but not the tables of transport, whose
// periodic walls are crossed rather than bounced off and whose diffusive walls reflect at random,
// so that a reversed state there need not retrace.
const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = [] {
    std::vector<Table> all;
    for (std::size_t i = 0; i < TableChoiceCount(); ++i) {
      const Table& table = ChosenTable(i);
      if (!table.HasPeriodicWalls() && !table.HasDiffuseWalls()) {
        all.push_back(table);
      }
    }
    all.push_back(CurveKindsTable());
    return all;
  }();
  return tables;
}

const Table& Named(const std::string& key) {
  if (key == "curve-kinds") {
    return Tables().back();
  }
  return ChosenTable(*FindTableChoice(key));
}

// The kinds of wall a bounce can leave the particle on: each is met on a curve of its own.
enum Kind {
  kSegment,
  kCircleArc,
  kCircleObstacle,
  kInsideCircle,
  kEllipse,
  kEllipticArc,
  kCorner,  // a disc on a corner pointing into the table, met as a round obstacle
  kKinds
};
constexpr const char* kKindNames[kKinds] = {"segment",       "circle arc", "circle obstacle",
                                            "inside circle", "ellipse",    "elliptic arc",
                                            "corner"};

Kind KindOf(const Wall& w, bool corner) {
  const bool circle = w.geometry[2] == w.geometry[3];
  if (corner) {
    return kCorner;
  }
  if (w.kind == Segment) {
    return kSegment;
  }
  if (w.kind == Ellipse) {
    return !circle ? kEllipse : (w.side < 0 ? kCircleObstacle : kInsideCircle);
  }
  return circle ? kCircleArc : kEllipticArc;
}

double Size(const Table& table) {
  const TableBounds box = table.Bounds();
  return std::fmax(box.maxX - box.minX, box.maxY - box.minY);
}

// A value as the tool prints it, read back: the printed digits are the point.
double Reprinted(double value) {
  double back = 0.0;
  EXPECT_EQ(numbers::ParseRoundTripReal(numbers::FormatRoundTripReal(value), back),
            numbers::ParseStatus::kOk);
  return back;
}

ParticleState ReversedAsPrinted(const ParticleState& s) {
  return {Reprinted(s.x), Reprinted(s.y), -Reprinted(s.vx), -Reprinted(s.vy)};
}

// Met at once: within a flight of 1e-12 of the table's size. A printed point a hair on the near
// side of its wall meets it a rounding later, as it always did.
bool AtOnce(const Bounce& b, const ParticleState& from, double size) {
  return b.wall >= 0 && b.time * std::hypot(from.vx, from.vy) <= 1e-12 * size;
}

bool Identical(const Bounce& a, const Bounce& b) {
  const double x[] = {a.state.x, a.state.y, a.state.vx, a.state.vy, a.time, a.normalX, a.normalY};
  const double y[] = {b.state.x, b.state.y, b.state.vx, b.state.vy, b.time, b.normalX, b.normalY};
  return a.wall == b.wall && a.corner == b.corner && std::memcmp(x, y, sizeof x) == 0;
}

// Starts clear of every wall by the radius and a little more: a ring about the point lies
// inside the table.
std::vector<ParticleState> Starts(const Table& table, double radius, int count, unsigned seed) {
  const TableBounds box = table.Bounds();
  const auto walls = table.Walls();
  const auto wallCount = static_cast<std::int32_t>(walls.size());
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<ParticleState> starts;
  while (static_cast<int>(starts.size()) < count) {
    const double x = box.minX + (box.maxX - box.minX) * unit(random);
    const double y = box.minY + (box.maxY - box.minY) * unit(random);
    const double ring = radius + 0.02 * Size(table);
    bool clear = InsideTable(walls.data(), wallCount, x, y);
    for (int k = 0; clear && k < 24; ++k) {
      const double angle = k * (2 * std::numbers::pi / 24);
      clear = InsideTable(walls.data(), wallCount, x + ring * std::cos(angle),
                          y + ring * std::sin(angle));
    }
    if (clear) {
      const double angle = 2 * std::numbers::pi * unit(random);
      starts.push_back({x, y, std::cos(angle), std::sin(angle)});
    }
  }
  return starts;
}

// The bounces of an orbit, up to a floating-point fault (a disc's tangential contact).
std::vector<Bounce> Orbit(const Table& table, double radius, ParticleState s, int bounces) {
  std::vector<Bounce> orbit;
  for (int n = 0; n < bounces; ++n) {
    try {
      orbit.push_back(NextBounce(table, radius, s));
    } catch (const EMathError&) {
      break;
    }
    s = orbit.back().state;
  }
  return orbit;
}

// The failures of one case, told for the first few.
struct Failures {
  int count = 0;
  std::string first;

  void Add(const std::string& what, const ParticleState& s) {
    if (++count <= 4) {
      char state[200];
      std::snprintf(state, sizeof state, " from (%a, %a, %a, %a)\n", s.x, s.y, s.vx, s.vy);
      first += "  " + what + state;
    }
  }
};

constexpr double kRadii[] = {0.0, 0.05};

TEST(BounceReversal, EveryPrintedStateReversedRetracesItsOrbit) {
  // Every table, a point and a disc: 40 orbits of 251 bounces, 10^4 states, each reversed. The
  // bounce off the wall it left comes at once, the same from the search of bare walls (which
  // works out the table's bounds for the band itself), and the next is the orbit's bounce before
  // to within 1e-9 of the table's size. A random orbit comes within the band of a joint with a
  // chance of about 10^-9 a bounce, so that none of these states is at a joint, where the other
  // wall may come first (see the test below). Holes are searched as the walls they are.
  test_deadline::Set(std::chrono::seconds(20), "reversing the printed states of every table");
  int byKind[2][kKinds] = {};
  for (const Table& table : Tables()) {
    const auto walls = table.Walls();
    const double size = Size(table);
    for (int r = 0; r < 2; ++r) {
      const double radius = kRadii[r];
      SCOPED_TRACE(table.Name() + (radius == 0.0 ? ", a point" : ", a disc"));
      Failures failures;
      int reversed = 0;
      for (const ParticleState& start : Starts(table, radius, 40, 17)) {
        const std::vector<Bounce> orbit = Orbit(table, radius, start, 251);
        for (std::size_t n = 1; n < orbit.size(); ++n) {
          const Bounce& before = orbit[n - 1];
          const Bounce& now = orbit[n];
          ASSERT_GE(now.wall, 0) << "an orbit left the table";
          ++reversed;
          ++byKind[r][KindOf(walls[now.wall], now.corner)];
          const ParticleState s = ReversedAsPrinted(now.state);
          const Bounce back = NextBounce(table, radius, s);
          if (!Identical(back, NextBounce(walls.data(), static_cast<std::int32_t>(walls.size()),
                                          radius, s))) {
            failures.Add("the search of bare walls differs", s);
          }
          if (!AtOnce(back, s, size) || back.wall != now.wall || back.corner != now.corner) {
            failures.Add("off " + std::string(kKindNames[KindOf(walls[now.wall], now.corner)]) +
                             " " + std::to_string(now.wall) + ", met wall " +
                             std::to_string(back.wall) + " after " + std::to_string(back.time),
                         s);
            continue;
          }
          const Bounce again = NextBounce(table, radius, back.state);
          const double miss =
              std::hypot(again.state.x - before.state.x, again.state.y - before.state.y);
          if (again.wall != before.wall || !(miss <= 1e-9 * size)) {
            failures.Add("retraced to wall " + std::to_string(again.wall) + ", not " +
                             std::to_string(before.wall) + ", missing by " + std::to_string(miss),
                         s);
          }
        }
      }
      EXPECT_GE(reversed, 9500);
      EXPECT_EQ(failures.count, 0) << "of " << reversed << " states:\n" << failures.first;
    }
  }
  // Every kind of wall, for a point and for a disc (a point meets no corners).
  for (int r = 0; r < 2; ++r) {
    for (int kind = 0; kind < kKinds; ++kind) {
      if (kind == kCorner && r == 0) {
        continue;
      }
      EXPECT_GE(byKind[r][kind], 200) << kKindNames[kind] << " at radius " << kRadii[r];
    }
  }
}

// A table's joints as the walls give them, each with the walls that meet there.
struct JointAt {
  double x, y;
  std::int32_t first, second;
};

std::vector<JointAt> JointsOf(const Table& table) {
  std::vector<JointAt> joints;
  for (const TableJoint& j : table.Joints()) {
    joints.push_back({j.at.x, j.at.y, j.first, j.second});
  }
  return joints;
}

TEST(BounceReversal, StatesPrintedAtAJointTurnBackThere) {
  // Paths from inside straight at every joint of every table, for a point and for a disc (whose
  // centre then meets the walls where their shifted curves meet, or a corner's circle). The state
  // printed there lies on both walls up to rounding, and reversed it need not retrace the orbit:
  // - At a corner pointing out of the table a path into it bounces off the wall it meets first
  //   and then the other at once; a reversed state past both meets the wall listed first (the
  //   search's rule for equal times), whose reflection need not undo the last one. In a wedge of
  //   w degrees a path turns back after at most 180 / w reflections: four at the apex of
  //   "Triangle" (52 degrees), so up to eight bounces at once are taken.
  // - At a corner pointing into the table a point that hit the joint itself lies on both walls,
  //   and reversed may move on into the table on both sides of the joint: it flies on without a
  //   bounce.
  // What is asked is that the bounces at once are off the joint's walls, and that the flight
  // after them crosses the table (its middle lies inside): it never passes through the joint.
  test_deadline::Set(std::chrono::seconds(20), "reversing states printed at joints");
  int atJoints = 0;
  for (const Table& table : Tables()) {
    const double size = Size(table);
    for (const double radius : kRadii) {
      SCOPED_TRACE(table.Name() + (radius == 0.0 ? ", a point" : ", a disc"));
      Failures failures;
      const std::vector<ParticleState> starts = Starts(table, radius, 12, 29);
      for (const JointAt& joint : JointsOf(table)) {
        for (const ParticleState& start : starts) {
          const ParticleState aimed{start.x, start.y, joint.x - start.x, joint.y - start.y};
          const std::vector<Bounce> orbit = Orbit(table, radius, aimed, 3);
          for (const Bounce& printed : orbit) {
            // Only the states printed at the joint (the paths that hit it, and what bounces
            // there at once after them).
            if (printed.wall < 0 ||
                std::hypot(printed.state.x - joint.x, printed.state.y - joint.y) >
                    radius * 1.5 + 1e-9 * size) {
              continue;
            }
            ++atJoints;
            ParticleState s = ReversedAsPrinted(printed.state);
            Bounce b{};
            int atOnce = 0;
            bool ok = true;
            try {
              for (b = NextBounce(table, radius, s); AtOnce(b, s, size) && atOnce <= 8;
                   b = NextBounce(table, radius, s)) {
                const bool ofTheJoint =
                    b.wall == printed.wall || b.wall == joint.first || b.wall == joint.second;
                ok = ok && ofTheJoint;
                ++atOnce;
                s = b.state;
              }
            } catch (const EMathError&) {
              continue;  // a disc's tangential contact
            }
            // The flight after them crosses the table: its middle lies inside.
            const auto walls = table.Walls();
            const bool across =
                b.wall >= 0 && InsideTable(walls.data(), static_cast<std::int32_t>(walls.size()),
                                           0.5 * (s.x + b.state.x), 0.5 * (s.y + b.state.y));
            if (!ok || atOnce > 8 || !across) {
              failures.Add("at the joint of walls " + std::to_string(joint.first) + " and " +
                               std::to_string(joint.second) + " after wall " +
                               std::to_string(printed.wall) + ": " + std::to_string(atOnce) +
                               " bounces at once, then wall " + std::to_string(b.wall),
                           ReversedAsPrinted(printed.state));
            }
          }
        }
      }
      EXPECT_EQ(failures.count, 0) << failures.first;
    }
  }
  EXPECT_GE(atJoints, 1000);
}

// A point on a wall's curve (for a disc, the curve that its centre meets), the unit normal there
// towards the wall's far side, and a direction into the far side at 30 degrees from it.
struct OnTheWall {
  const char* table;
  double radius;
  std::int32_t wall;
  double degrees;  // where on the curve, for a conic; a corner's circle is round the corner
  bool corner;
};

// Where the centre touches: on the circle of radius reduced by side * radius, on an ellipse's
// offset curve at the radius from it, or at the radius from a corner (the joint at the wall's
// end) along the direction `degrees`.
void TouchingPoint(const Table& table, const OnTheWall& c, double& x, double& y, double& nx,
                   double& ny) {
  const Wall& w = table.Walls()[c.wall];
  const double* g = w.geometry;
  const double angle = c.degrees * (std::numbers::pi / 180);
  if (c.corner) {
    const Corner* found = nullptr;
    for (const Corner& k : table.Corners()) {
      found = k.wall == c.wall ? &k : found;
    }
    ASSERT_NE(found, nullptr);
    x = found->x + c.radius * std::cos(angle);
    y = found->y + c.radius * std::sin(angle);
    nx = -std::cos(angle);  // into the corner's circle
    ny = -std::sin(angle);
    return;
  }
  if (g[2] != g[3] && c.radius != 0.0) {
    // An ellipse that is no circle: the disc's centre is at the radius from its point at
    // `degrees`, along the normal there, on its offset curve.
    double ux = std::cos(angle) / g[2];
    double uy = std::sin(angle) / g[3];
    const double length = std::hypot(ux, uy);
    ux /= length;
    uy /= length;
    x = g[0] + g[2] * std::cos(angle) - w.side * c.radius * ux;
    y = g[1] + g[3] * std::sin(angle) - w.side * c.radius * uy;
    nx = w.side * ux;
    ny = w.side * uy;
    return;
  }
  const double a = g[2] - w.side * c.radius;
  const double b = g[3] - w.side * c.radius;
  x = g[0] + a * std::cos(angle);
  y = g[1] + b * std::sin(angle);
  // The outward normal of the ellipse, (cos / a, sin / b), turned to the far side.
  nx = w.side * std::cos(angle) / a;
  ny = w.side * std::sin(angle) / b;
  const double length = std::hypot(nx, ny);
  nx /= length;
  ny /= length;
}

constexpr OnTheWall kOnTheWalls[] = {
    {"Sinai", 0.0, 4, 72.0, false},          // a circle obstacle
    {"Sinai", 0.05, 4, 200.0, false},        // the same, met by a disc's centre
    {"Annular", 0.0, 1, 300.0, false},       // an obstacle off the centre
    {"Annular", 0.0, 0, 135.0, false},       // an inside circle
    {"circle", 0.05, 0, 20.0, false},        // an inside circle, by a disc
    {"Stadium", 0.0, 0, 200.0, false},       // a circle arc
    {"Petaloid", 0.05, 1, 100.0, false},     // a circle arc, by a disc
    {"ellipse", 0.0, 0, 50.0, false},        // an ellipse
    {"ellipse", 0.05, 0, 250.0, false},      // the same, met on its offset curve
    {"curve-kinds", 0.0, 0, 60.0, false},    // an elliptic arc
    {"curve-kinds", 0.05, 0, 130.0, false},  // the same, by a disc
    {"curve-kinds", 0.0, 1, 95.0, false},    // an arc curving into the table
    {"curve-kinds", 0.0, 2, 30.0, false},    // an elliptic obstacle
    {"curve-kinds", 0.05, 2, 250.0, false},  // the same, by a disc
    {"NoHoles", 0.05, 1, 315.0, true},       // a corner pointing into the table
    {"NoHoles", 1e-5, 1, 315.0, true},       // the same for a disc far smaller than the table
};

TEST(BounceReversal, OnlyAParticleOnTheCurveUpToRoundingIsMetAtOnce) {
  // Placed past the curve by 1e-13 of the table's size (rounding, within the band: 4e-11 for
  // "Sinai"'s disc, 2e-12 for a corner's circle of radius 1e-5) and moving on towards the far side,
  // the particle meets the wall at once; by 1e-8 (clearly off) or moving back towards its own
  // side, it does not.
  for (const OnTheWall& c : kOnTheWalls) {
    const Table& table = Named(c.table);
    SCOPED_TRACE(std::string(c.table) + " wall " + std::to_string(c.wall) + " at " +
                 std::to_string(c.degrees) + " degrees, radius " + std::to_string(c.radius));
    double x = 0.0, y = 0.0, nx = 0.0, ny = 0.0;
    TouchingPoint(table, c, x, y, nx, ny);
    // At 30 degrees from the normal: on to the far side, or back.
    const double turn = std::numbers::pi / 6;
    const double on[2] = {nx * std::cos(turn) - ny * std::sin(turn),
                          nx * std::sin(turn) + ny * std::cos(turn)};
    const double size = Size(table);
    const auto bounce = [&](double past, double sign) {
      return NextBounce(table, c.radius,
                        {x + past * size * nx, y + past * size * ny, sign * on[0], sign * on[1]});
    };
    const Bounce touching = bounce(1e-13, 1.0);
    EXPECT_EQ(touching.wall, c.wall);
    EXPECT_EQ(touching.corner, c.corner);
    EXPECT_EQ(touching.time, 0.0);
    // The reflection turns it back to its own side.
    EXPECT_LT(touching.state.vx * nx + touching.state.vy * ny, 0.0);
    const Bounce off = bounce(1e-8, 1.0);
    EXPECT_FALSE(off.wall == c.wall && off.time == 0.0) << "met at once 1e-8 past the curve";
    const Bounce leaving = bounce(1e-13, -1.0);
    EXPECT_FALSE(leaving.wall == c.wall && leaving.corner == c.corner && leaving.time == 0.0)
        << "met at once moving away from the far side";
  }
}

TEST(BounceReversal, PastAnArcsEndAtACornerPointingIntoTheTableTheTableGoesOn) {
  // "NoHoles": the right side (wall 0) ends at (0.8, 0.6), where the arc about (0.8, 0.8) (wall
  // 1) starts at 270 degrees, the boundary turning into the table. A point that bounced off the
  // side 3e-13 below the joint lies outside the arc's circle by as much, moving further out;
  // but past the arc's end that is the table, and it flies on across it.
  const Table& table = BuiltinTable(6);
  const ParticleState s{0x1.999999999999ap-1, 0x1.3333333332984p-1, -0x1.9b55e3707657p-2,
                        -0x1.08485e6ce15f8p-3};
  const Bounce next = NextBounce(table, 0.0, s);
  EXPECT_EQ(next.wall, 6);  // the left side
  EXPECT_GT(next.time, 3.0);
}

TEST(BounceReversal, BareWallsWithoutBoundsGiveNoBand) {
  // An arc of bare walls turning round 1e300 degrees has no bounds that could be worked out (a
  // Table would go round it for ever), so the search has no band for it and returns at once: a
  // particle past it by rounding, moving on out, is not met at once, and finds no wall, as
  // before there was a band.
  test_deadline::Set(std::chrono::seconds(5), "a search of an arc that turns too far round");
  const Wall arc{ArcCCW, +1, {0, 0, 1, 1}, 0, 1e300};
  const Bounce b = NextBounce(&arc, 1, 0.0, {1 + 0x1p-45, 0x1p-10, 1.0, 0.5});
  EXPECT_EQ(b.wall, -1);
  EXPECT_EQ(b.time, 1.0);
}

}  // namespace
