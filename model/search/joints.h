#pragma once

#include <cstdint>

#include "model/geometry/wall.h"
#include "model/search/bounce_outcome.h"

// The joints of a table, where the end of one wall meets the end of another, and the answer for
// a particle that the search found no wall ahead of, which a closed table cannot give for a
// particle inside: its path grazes a wall or a joint, and is decided again with care. See
// joints.cpp for what happens and why.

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
  // up to rounding for smooth joints and for corners of two segments (`linear`), a first
  // approximation otherwise. Unused at corners pointing into the table, which a disc meets as
  // round obstacles (model/geometry/corners.h).
  double mx, my;
  JointKind kind;
  bool linear;
  JointWall a;  // the wall listed first
  JointWall b;
};

// Derives the joints of walls[0..count-1] (ends that agree to about 40 bits) and calls
// visit(context, joint) for each, in the order of the walls. Stores nothing and allocates
// nothing.
using JointVisitor = void (*)(void* context, const Joint& joint);
void VisitJoints(const Wall* walls, std::int32_t count, JointVisitor visit, void* context);

// The search's answer when it found no wall (`searched`, moving on by one unit of time), decided
// anew: the earliest of the walls met when the search is done again in double-double, of the
// joints that the path passes within rounding of, and of the walls that the particle lies just
// past, by rounding; or `searched` itself when there is none (a particle outside the table, a
// table that does not close). An answer with a wall is returned as it is. Allocates nothing and
// raises nothing: where its own arithmetic would fail it keeps the search's answer.
Bounce ResolveAtJoints(const Wall* walls, std::int32_t count, double radius,
                       const ParticleState& state, const Bounce& searched);
