#pragma once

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

}  // namespace wall_curve
