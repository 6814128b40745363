#pragma once

#include "model/wall.h"

// The ends of walls as the joints and the inside test see them: points, and unit normals and
// tangents there. Plain arithmetic that raises nothing; callers check what they keep.

// cos and sin of an angle in degrees, exact at the multiples of 90 degrees, where the
// catalogue's arcs end: the quadrant is split off exactly.
void CosSinDegrees(double degrees, double& cosine, double& sine);

// One end of a wall.
struct WallEnd {
  double x, y;    // the end point: a segment's own, an arc's (cx + rx cos t, cy + ry sin t)
  double nx, ny;  // unit normal there, towards the particle's side
  double tx, ty;  // unit tangent from the end into the wall
  bool segment;
};

// The end of `wall` where it ends (a segment's second point, an arc's endAngle) or, with
// atEnd false, where it starts. False for a whole ellipse, a wall of unknown kind and a
// degenerate one (a segment of no length, an arc whose semi-axes are not both positive).
bool EndOfWall(const Wall& wall, bool atEnd, WallEnd& end);
