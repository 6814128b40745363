#pragma once

#include <span>

#include "model/geometry/wall.h"
#include "model/search/bounce_lanes.h"

// The tangent dynamics of orbits side by side in vector lanes (tools/orbit/tangent_lanes-inl.h):
// what CarryTangent and LyapunovEstimator::Add do with a bounce, lane by lane in their order of
// operations, wherever they take their plain path and the bounce ends no batch. Every other
// bounce is handed back to LyapunovEstimator::Add itself.
namespace orbit {

// The curvature of each curved wall of a table as CarryTangent meets it with one radius, worked
// out as far as it depends on the wall alone (model/dynamics/tangent.cpp, ContactCurvature).
struct LaneCurves {
  struct Curved {
    double wall;  // its index, as a real
    bool circle;
    // A wall on which the curvature's arithmetic may fail for every bounce (a semi-axis of 0, a
    // quotient that is not a number): its bounces are left to the scalar code.
    bool apart;
    double curvature;  // a circle's: -side / |a|
    // An ellipse's centre, k = a / b, |a b| and -side, for the curvature at the point met.
    double centreX, centreY, k, ab, minusSide;
  };

  LaneCurves(std::span<const Wall> walls, double radius);

  Curved curved[bounce_lanes::LaneTable::kMaxWalls];
  int count = 0;
  double corner = 0.0;       // 1 / radius, for a corner met as a disc of that radius
  bool cornerApart = false;  // where that quotient is no number
};

}  // namespace orbit
