#pragma once

#include "app/editor/table_edits.h"

// Where a point placed with the mouse lands: on the end of a wall near it, else on the grid, else
// on the roundest value within the pixel it was placed in. The editor's view says how large a
// pixel is in world units.
namespace editor {

struct SnapOptions {
  bool ends = true;   // to the ends of walls within kEndReach pixels
  bool grid = true;   // to the grid's points
  bool round = true;  // to a round value within the pixel
};

// How near an end must be, in pixels, to take the point.
inline constexpr double kEndReach = 8.0;

enum class SnapKind { kFree, kEnd, kGrid, kRound };

struct Snapped {
  Point2 at;
  SnapKind kind;
};

// The spacing of the grid for pixels of that size: 1, 2 or 5 times a power of ten, the least
// one that keeps grid lines at least kGridPixels apart.
inline constexpr double kGridPixels = 24.0;
double GridStep(double pixelSize);

// `value` rounded to a multiple of `step`, which is 1, 2 or 5 times a power of ten: the double
// nearest to that decimal (0.3, not 3 * 0.1).
double RoundToStep(double value, double step);

// The point for the mouse at `p` (in world units), pixels being `pixelSize` world units. Ends of
// the walls in `ignored` (those being moved) take nothing.
Snapped Snap(Point2 p, const TableDescription& table, double pixelSize, const SnapOptions& options,
             std::span<const EndOfWall> ignored = {});

}  // namespace editor
