#pragma once

#include <cstdint>
#include <span>

#include "model/geometry/wall.h"
#include "model/geometry/wall_geometry.h"

// How far a point is from the walls as they are drawn: what decides whether a disc centred there
// fits. A segment, a circle or a circular arc exactly, within rounding; an ellipse or an elliptic
// arc by a search over its angle, to about 1e-12 of its size. An arc's nearest point may be one
// of its ends. Raises nothing; walls of unknown kind are infinitely far.
double DistanceToWall(const Wall& wall, Point2 point);
double DistanceToWalls(std::span<const Wall> walls, Point2 point);

// Whether a disc of `radius` centred at `point` is clear of every wall, allowing the rounding of
// a contact that the search found (a disc that touches a wall after a bounce is clear).
bool DiscClearOfWalls(std::span<const Wall> walls, Point2 point, double radius);
