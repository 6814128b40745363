#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "model/bounce.h"
#include "model/wall.h"

// The joints of a table, where the end of one wall meets the end of another, and what a path
// does there. The bounce search decides for each wall on its own, with no tolerance, whether the
// path meets it within its ends; at a joint, rounding can make both walls say no, or credit a
// wall with a point just beyond its end, and the particle leaves the table. The search's answer
// is therefore checked (CheckedAtJoints) whenever the path passes within rounding of a joint
// where that can happen, and then decided anew at the joint itself; see joints.cpp.

// How the boundary turns at a joint, seen from the particle's side.
enum class JointKind : std::int32_t {
  Smooth,   // one tangent on both sides: a segment running on into an arc
  Outward,  // a corner pointing out of the table: the particle's side is the wedge between them
  Inward,   // a corner pointing into the table: the particle's side is all but the wedge behind
};

// One of the two walls at a joint, as seen from the joint.
struct JointWall {
  std::int32_t wall;
  bool atEnd;     // the joint is where the wall ends (not where it starts)
  double nx, ny;  // unit normal there, towards the particle's side
  double tx, ty;  // unit tangent from the joint into the wall
  double radius;  // an arc's smaller semi-axis; 0 for a segment
  double side;    // the wall's side as a real
  double reach;   // how far from the joint a crossing of the wall still counts as there
};

struct Joint {
  double x, y;  // where the walls meet: a segment's end point where there is one
  // Where the curves that a disc's centre meets join, for radius r: (x, y) + r (mx, my), exact
  // (up to rounding) for smooth joints and for corners of two segments (`linear`), a first
  // approximation otherwise. Unused at corners pointing into the table, which a disc meets as
  // round obstacles (model/corners.h).
  double mx, my;
  JointKind kind;
  bool linear;
  bool onHull;  // on the boundary of the convex hull of all the walls
  JointWall a;  // the wall listed first
  JointWall b;
};

// Derives the joints of walls[0..count-1] (ends that agree to about 40 bits) and calls
// visit(context, joint) for each, in the order of the walls. Stores nothing and allocates
// nothing; onHull is left false (it takes a pass over all the walls per joint).
using JointVisitor = void (*)(void* context, const Joint& joint);
void VisitJoints(const Wall* walls, std::int32_t count, JointVisitor visit, void* context);

// The band about a joint within which the search's decisions at its walls may be wrong,
// generously: 2^-40 (s + s^2 / R), with s = 1 + |x| + |y| + the table's extent and R the
// smaller radius of its arcs as a disc of radius r meets them (see joints.cpp for the bound it
// covers). A distance in world units.
inline double JointBand(const Joint& j, double scale, double r) {
  double band = scale;
  for (const JointWall* w : {&j.a, &j.b}) {
    if (w->radius > 0.0) {
      const double shrunk = std::fmax(w->radius - w->side * r, 0x1p-20 * scale);
      band += scale * scale / shrunk;
    }
  }
  return 0x1p-40 * band;
}

// Where the path p + v t passes within `band` of (jx, jy), by the area |(j - p) x v|, the
// distance times the speed, against band (|vx| + |vy|), which bounds band |v|.
inline bool PassesNear(double jx, double jy, const ParticleState& s, double band, double speed) {
  return std::fabs((jx - s.x) * s.vy - (jy - s.y) * s.vx) <= band * speed;
}

// What the search checks for one catalogue table: the joints, and those at which its answer
// may be wrong even when it found a wall. Fixed arrays, sized for the catalogue.
struct JointGuard {
  static constexpr int kJoints = 16;
  static constexpr int kWalls = 12;

  std::int32_t count = 0;
  std::array<Joint, kJoints> joints{};
  double extent = 0.0;  // the largest coordinate of any wall, in magnitude

  // For a point, by the quadrant of the velocity, (vx < 0) + 2 (vy < 0): the joints where a path
  // that finds a wall beyond may have passed through (corners pointing into the table, and any
  // joint off the convex hull), each listed in the quadrants of the directions that leave the
  // table there.
  std::array<std::array<std::int8_t, kJoints>, 4> point{};
  std::array<std::int8_t, 4> pointCount{};
  // For a point, by wall: the corners pointing out of the table at its ends, where the point
  // found on it may lie beyond its end.
  std::array<std::array<std::int8_t, 2>, kWalls> cornersOf{};
  std::array<std::int8_t, kWalls> cornersOfCount{};
  // For a disc: the corners pointing out of the table, where the shifted walls run on past each
  // other, and the smooth joints that a path leaving there could find those parts from.
  std::array<std::int8_t, kJoints> disc{};
  std::int8_t discCount = 0;

  // Whether the search's answer for `state` (`wall` hit, or -1) must be checked at the joints.
  bool MayMatter(double r, const ParticleState& state, std::int32_t wall) const {
    if (!(r >= 0.0)) {
      return false;  // walls shifted outward overlap at every joint and are not resolved
    }
    const double scale = 1.0 + std::fabs(state.x) + std::fabs(state.y) + extent;
    const double speed = std::fabs(state.vx) + std::fabs(state.vy);
    if (r == 0.0) {
      const int q = (state.vx < 0.0) + 2 * (state.vy < 0.0);
      for (int k = 0; k < pointCount[q]; ++k) {
        const Joint& j = joints[point[q][k]];
        if (PassesNear(j.x, j.y, state, JointBand(j, scale, 0.0), speed)) {
          return true;
        }
      }
      if (wall >= 0 && wall < kWalls) {
        for (int k = 0; k < cornersOfCount[wall]; ++k) {
          const Joint& j = joints[cornersOf[wall][k]];
          if (PassesNear(j.x, j.y, state, JointBand(j, scale, 0.0), speed)) {
            return true;
          }
        }
      }
      return false;
    }
    for (int k = 0; k < discCount; ++k) {
      const Joint& j = joints[disc[k]];
      if (PassesNear(j.x + r * j.mx, j.y + r * j.my, state, JointBand(j, scale, r), speed)) {
        return true;
      }
    }
    return false;
  }
};

// The guard of a catalogue entry, derived once at first use; nullptr for any other walls.
const JointGuard* FindCatalogueJoints(const Wall* walls, std::int32_t count);

// Derives the guard of any walls (at most JointGuard::kWalls walls and kJoints joints; false
// when there are more).
bool DeriveJointGuard(const Wall* walls, std::int32_t count, JointGuard& guard);

// The search's answer decided anew at the joints that the path passes within rounding of; the
// answer itself when none of them changes it. Allocates nothing and raises nothing: where its
// own arithmetic would fail it keeps the search's answer.
Bounce ResolveAtJoints(const Wall* walls, std::int32_t count, double radius,
                       const ParticleState& state, const Bounce& searched);

// The search's last step: its answer, or that answer resolved at the joints when no wall was
// found or the catalogue table's guard says a joint may matter. Costs a lookup and, for tables
// with such joints, a few products per bounce.
inline Bounce CheckedAtJoints(const Wall* walls, std::int32_t count, double radius,
                              const ParticleState& state, const Bounce& searched) {
  const JointGuard* guard = FindCatalogueJoints(walls, count);
  if (searched.wall < 0 || (guard && guard->MayMatter(radius, state, searched.wall))) [[unlikely]] {
    return ResolveAtJoints(walls, count, radius, state, searched);
  }
  return searched;
}
