#pragma once

#include <span>
#include <vector>

#include "model/geometry/wall_curve.h"

namespace wall_curve {

// A point that two walls share: where they cross or touch (meet without crossing, as a tangent
// does, as far as the arithmetic can tell), or the middle of a stretch along which both run.
struct Meeting {
  enum How { kCross, kTouch, kAlong };
  Point at;
  How how;
};

// Where curves a and b meet, their ends included, each point once or twice. `tolerance` (a
// length) lets an end that stops short of the other curve by that much still count as touching
// it. Segments with segments and conics are solved exactly, circles with circles too; two
// conics of which one is no circle are sampled (512 steps a turn) and refined by bisection, so
// two crossings closer than a step apart may go unseen, as may a touching without crossing that
// rounding moves apart.
std::vector<Meeting> Meetings(const Curve& a, const Curve& b, double tolerance);

// A joint of two curves: the end of each that the loops join there (false for its start).
struct SharedJoint {
  bool endOfA;
  bool endOfB;
};

// Where curves a and b, joined at one or two joints, meet besides there: by the loops they meet
// at each joint, so the question is whether they meet anywhere else, and near a joint it is
// decided exactly. The joint is taken as a root of the two curves' equations, and the other
// meetings follow from it: a segment's line meets a conic once more, at the product of the two
// roots; two circles meet once more, at the joint's mirror image in the line of centres; along
// an ellipse that is no circle the joint's root is divided out of the other's equation before
// it is sampled as in Meetings. A meeting within the rounding of that arithmetic of the joint is
// the joint itself (the walls touch there, as a smooth joint does); beyond it, which side of the
// joint a meeting lies on decides whether it is on the wall. Two segments meet elsewhere only
// when they run along one line. Away from the joints `tolerance` applies as in Meetings, and a
// meeting that Meetings finds too is placed where it finds it: there the walls' own numbers,
// whose ends may stop short of each other at a joint, decide the digits.
std::vector<Meeting> MeetingsBesideJoints(const Curve& a, const Curve& b,
                                          std::span<const SharedJoint> joints, double tolerance);

}  // namespace wall_curve
