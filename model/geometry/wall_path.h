#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/geometry/wall.h"
#include "model/geometry/wall_geometry.h"

// What drawing a wall takes, in world units: the one place where a wall's kind decides how it
// is drawn, so that the picture on the screen and the exported ones draw the same shape. Each
// drawing maps the piece with its own view and rounds it in its own units.

enum class WallPieceKind : std::int32_t {
  None,     // a wall of an unknown kind, which draws nothing
  Line,     // from start to end
  Ellipse,  // the whole ellipse about centre with semi-axes rx, ry
  Arc,      // the part of that ellipse from startDegrees sweeping spanDegrees
};

struct WallPiece {
  WallPieceKind kind = WallPieceKind::None;
  // The wall's first and second end (for a whole ellipse, both its point at angle 0). A line's
  // are its record's numbers as they are.
  Point2 start{};
  Point2 end{};
  // An ellipse's or an arc's centre and semi-axes; zeros for a line.
  Point2 centre{};
  double rx = 0.0;
  double ry = 0.0;
  // The angle of `start` (see model/geometry/wall.h), and the signed sweep from it: positive
  // counter-clockwise, negative clockwise. An arc's turn is reduced modulo a whole turn with its
  // sign, as a drawing takes it: angles a whole turn apart sweep nothing. A whole ellipse runs
  // from 0 through 360.
  double startDegrees = 0.0;
  double spanDegrees = 0.0;
};

WallPiece WallPieceOf(const Wall& wall);

// One piece of a table's drawing: a wall's, and whether that wall is a hole.
struct TablePiece {
  WallPiece piece;
  bool hole = false;
};

// The pieces of walls[i] at index i, walls of unknown kinds included (as None), so that a
// drawing can pick out walls by index. `holes` holds one flag a wall as a table file gives them,
// or nothing for a table without holes; a wall without a flag is no hole.
std::vector<TablePiece> TablePath(std::span<const Wall> walls, const std::vector<bool>& holes = {});
