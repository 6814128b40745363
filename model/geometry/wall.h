#pragma once

#include <cstdint>

// What a wall is. Any other code is skipped by the bounce search and by the drawing.
enum WallKind : std::int32_t {
  Segment = 1,  // from (x1, y1) to (x2, y2)
  Ellipse = 2,  // a whole axis-aligned ellipse, centre (cx, cy), semi-axes rx, ry
  ArcCCW = 3,   // the part running counter-clockwise from startAngle to endAngle
  ArcCW = 4,    // the part running clockwise from startAngle to endAngle
};

// One piece of a table's boundary.
//   side: for a segment, side*(-(y2-y1), x2-x1) is the normal pointing to the particle's side
//         (+1: the particle moves on the left of the directed segment); for an ellipse or arc,
//         +1 means the particle moves inside, -1 outside (the rim of an obstacle).
//   geometry: x1, y1, x2, y2 for a segment; cx, cy, rx, ry otherwise.
//   Angles in degrees, counter-clockwise from +x; angle t names (cx + rx cos t, cy + ry sin t).
struct Wall {
  std::int32_t kind;
  std::int32_t side;
  double geometry[4];
  double startAngle;
  double endAngle;
};

// What a left-button drag on the picture moves.
enum DragTarget : std::int32_t {
  DragNothing = -1,
  DragPosition = 1,
  DragVelocity = 2,
};

// Position of the disc's centre and its velocity, in world units.
struct ParticleState {
  double x;
  double y;
  double vx;
  double vy;

  friend bool operator==(const ParticleState&, const ParticleState&) = default;
};
