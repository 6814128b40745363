#pragma once

#include "model/geometry/vector2.h"
#include "model/geometry/view_transform.h"
#include "model/geometry/wall.h"
#include "model/geometry/wall_path.h"

class Canvas;

// How the walls of a table appear on the screen under a frame's view.

// The integers of an arc as handed to the canvas: the box at (x, y) of extent w by h (negative
// h under the frame's map: the box runs up from its lower edge), start and span in sixteenths of
// a degree; a clockwise arc has a negative span.
struct ArcParameters {
  int x, y, w, h, start, span;
  friend bool operator==(const ArcParameters&, const ArcParameters&) = default;
};

// The image of (x, y) under the view, as a point (with translation) or as a displacement.
Vector2 MappedPoint(double x, double y, const ViewTransform& view);
Vector2 MappedVector(double x, double y, const ViewTransform& view);

// An arc's piece (model/geometry/wall_path.h) on the screen; the wall's form draws its piece.
ArcParameters ArcOf(const WallPiece& piece, const ViewTransform& view);
ArcParameters ArcOf(const Wall& wall, const ViewTransform& view);

// Draws one wall with the canvas's current pen; a wall of an unknown kind draws nothing.
void DrawWall(Canvas& canvas, const ViewTransform& view, const Wall& wall);
