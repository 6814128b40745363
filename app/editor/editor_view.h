#pragma once

#include <QPointF>
#include <QSize>

#include "model/geometry/wall_geometry.h"
#include "model/tables/table.h"

// The editor canvas's camera: which world point sits at the canvas's centre and how many pixels
// a world unit takes, world y pointing up. A value the canvas keeps; zooming and panning make a
// new one.
namespace editor {

struct EditorView {
  QSize size{1, 1};            // the canvas, in pixels
  Point2 centre{0.0, 0.0};     // the world point at the canvas's centre
  double pixelsPerUnit = 100;  // the scale, the same on both axes

  // The least and largest scale, so that every number of the map stays finite and a pixel
  // stays a size that snapping rounds to.
  static constexpr double kMinScale = 1e-4;
  static constexpr double kMaxScale = 1e9;

  QPointF ToScreen(Point2 p) const;
  Point2 ToWorld(QPointF pixel) const;
  double PixelSize() const { return 1.0 / pixelsPerUnit; }

  // The view that keeps the world point under `pixel` where it is while the scale changes by
  // `factor` (within the scale's bounds).
  EditorView ZoomedAt(QPointF pixel, double factor) const;
  // The view moved with the mouse by `pixels`: the world follows the mouse.
  EditorView Panned(QPointF pixels) const;
  // The view that shows the box with a margin, as the main picture shows a table (its larger
  // side 1/1.1 of the canvas's smaller side); the built-in tables' square for an empty box.
  static EditorView Fitted(QSize size, const TableBounds* bounds);
};

}  // namespace editor
