#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "model/bounce.h"
#include "model/table_catalogue.h"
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
      const double shrunk = w->radius - w->side * r;
      const double least = 0x1p-20 * scale;  // (no std::fmax: it is a call)
      band += scale * scale / (shrunk > least ? shrunk : least);
    }
  }
  return 0x1p-40 * band;
}

// Where the path p + v t passes within `band` of (jx, jy), by the area |(j - p) x v|, the
// distance times the speed, against band (|vx| + |vy|), which bounds band |v|.
inline bool PassesNear(double jx, double jy, const ParticleState& s, double band, double speed) {
  return std::fabs((jx - s.x) * s.vy - (jy - s.y) * s.vx) <= band * speed;
}

struct JointGuard;

// The corner points of one guard for one radius, (x, y) + r (mx, my), kept per thread for the
// radius last asked about (an orbit keeps its radius), so that they are not worked out on every
// bounce. Changes no result.
struct JointCorners {
  using Pair = double __attribute__((vector_size(16)));
  const JointGuard* guard = nullptr;
  double r = 0.0;
  std::array<Pair, 8> x{}, y{};
};
inline thread_local JointCorners jointCorners{};

// What the search checks for one catalogue table: the joints, and those at which its answer
// may be wrong even when it found a wall. Fixed arrays, sized for the catalogue.
struct JointGuard {
  static constexpr int kJoints = 16;

  // Two joint points to check against at once, (x, y) + r (mx, my) for radius r; a block is
  // filled up with a point far from everything.
  using Pair = double __attribute__((vector_size(16)));
  struct Block {
    Pair x, y, mx, my;
  };
  static constexpr double kFar = 0x1p200;

  std::int32_t count = 0;
  std::array<Joint, kJoints> joints{};
  double extent = 0.0;  // the largest coordinate of any wall, in magnitude

  // For a point, by the quadrant of the velocity, (vx < 0) + 2 (vy < 0): the joints where a path
  // refused by both walls may find a wall beyond, through the wedge behind them (corners
  // pointing into the table, and any joint off the convex hull), each listed in the quadrants
  // of the directions that leave the table there; the path is checked against them. Elsewhere
  // (a joint on the hull) a path refused by both walls finds no wall at all.
  std::array<std::array<Block, kJoints / 2>, 4> point{};
  std::array<std::int8_t, 4> pointBlocks{};
  double pointBand = 0.0;

  // For a disc: the corners pointing out of the table, where the shifted walls run on past each
  // other, so that a particle just past one (where the last bounce left it) may find the far
  // part of another; the particle's position is checked against them. Corners pointing into
  // the table are met as round obstacles.
  std::array<Block, kJoints / 2> corner{};
  std::int8_t cornerBlocks = 0;
  double cornerBand = 0.0;
  double cornerRadius = 0.0;  // the smallest R of the arcs at those corners, or 0 without arcs

  // The corner points for radius r, kept per thread (see JointCorners).
  void CornersFor(double r) const;

  // Whether the search's answer for `state` must be resolved at the joints even when it found a
  // wall. The state alone decides, so that it is worked out alongside the search; inline
  // throughout and two joints at a time, since every instruction here is paid on every bounce.
  // The bands are JointBand's for the largest curvature of the joints listed (for a disc, an
  // arc's reduced radius taken as at least half its own; beyond that, every bounce is resolved)
  // and for the largest position that the resolver considers.
  [[gnu::always_inline]] bool MayMatter(double r, const ParticleState& state) const {
    const Pair sx = {state.x, state.x};
    const Pair sy = {state.y, state.y};
    // The least of (distance^2 - band^2) over the points, lane by lane: near when <= 0. Squares
    // cannot overflow within the bounds of a tame search.
    Pair least = {kFar, kFar};
    if (r == 0.0) {
      const int q = (state.vx < 0.0) + 2 * (state.vy < 0.0);
      const double area = pointBand * (std::fabs(state.vx) + std::fabs(state.vy));
      const Pair vx = {state.vx, state.vx};
      const Pair vy = {state.vy, state.vy};
      const Pair areas = {area * area, area * area};
      for (int k = 0; k < pointBlocks[q]; ++k) {
        const Block& p = point[q][k];
        const Pair c = (p.x - sx) * vy - (p.y - sy) * vx;
        const Pair excess = c * c - areas;
        least = excess < least ? excess : least;
      }
      return (least[0] < least[1] ? least[0] : least[1]) <= 0.0;
    }
    if (!(r > 0.0)) {
      return false;  // walls shifted outward overlap at every joint and are not resolved
    }
    if (2.0 * r > cornerRadius && cornerRadius > 0.0) {
      return true;
    }
    const JointCorners& c = jointCorners;
    if (c.guard != this || c.r != r) [[unlikely]] {
      CornersFor(r);
    }
    const Pair bands = {cornerBand * cornerBand, cornerBand * cornerBand};
    for (int k = 0; k < cornerBlocks; ++k) {
      const Pair dx = c.x[k] - sx;
      const Pair dy = c.y[k] - sy;
      const Pair ax = dx * dx;
      const Pair ay = dy * dy;
      const Pair excess = (ax > ay ? ax : ay) - bands;
      least = excess < least ? excess : least;
    }
    return (least[0] < least[1] ? least[0] : least[1]) <= 0.0;
  }
};

// The guards of the catalogue's entries, in its order, derived at first use.
const std::array<JointGuard, kTableCount>& DeriveCatalogueJoints();

// The catalogue's entries by their walls' address: each in the slot (address * multiplier) >>
// 58, with what its guard checks for a point and for a disc. Filled before main (zero until
// then, when no walls are found: the search then only resolves answers without a wall).
struct JointIndex {
  struct Slot {
    const Wall* walls = nullptr;
    std::int32_t count = 0;
    bool point = false;  // guard->MayMatter may be true for a point
    bool disc = false;   // or for a disc
    const JointGuard* guard = nullptr;
  };
  std::uint64_t multiplier = 0;
  std::array<Slot, 64> slots{};
};
extern const JointIndex CatalogueJointIndex;

// The guard of a catalogue entry; nullptr for any other walls. One product and one load.
inline const JointIndex::Slot* FindCatalogueSlot(const Wall* walls, std::int32_t count) {
  const auto key = reinterpret_cast<std::uintptr_t>(walls);
  const JointIndex::Slot& slot =
      CatalogueJointIndex.slots[(key * CatalogueJointIndex.multiplier) >> 58];
  return slot.walls == walls && slot.count == count && slot.walls ? &slot : nullptr;
}

inline const JointGuard* FindCatalogueJoints(const Wall* walls, std::int32_t count) {
  const JointIndex::Slot* slot = FindCatalogueSlot(walls, count);
  return slot ? slot->guard : nullptr;
}

// Derives the guard of any walls (at most JointGuard::kWalls walls and kJoints joints; false
// when there are more).
bool DeriveJointGuard(const Wall* walls, std::int32_t count, JointGuard& guard);

// The search's answer decided anew at the joints that the path passes within rounding of; the
// answer itself when none of them changes it. Allocates nothing and raises nothing: where its
// own arithmetic would fail it keeps the search's answer.
Bounce ResolveAtJoints(const Wall* walls, std::int32_t count, double radius,
                       const ParticleState& state, const Bounce& searched);

// Whether the search's answer must be resolved at the joints even when it found a wall: for a
// catalogue entry (`catalogue`: the caller knows the walls to be one), when its guard says so.
// The state alone decides, so the search may ask before it looks at the walls. A few products
// per joint listed, a lookup for tables with none.
[[gnu::always_inline]] inline bool JointsMayMatter(const Wall* walls, std::int32_t count,
                                                   double radius, const ParticleState& state,
                                                   bool catalogue) {
  if (!catalogue) {
    return false;
  }
  const JointIndex::Slot* slot = FindCatalogueSlot(walls, count);
  return slot && (radius == 0.0 ? slot->point : slot->disc) &&
         slot->guard->MayMatter(radius, state);
}
