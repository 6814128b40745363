/*
 * Maps world points, y up, to pixels, y down, and back, with the view's centre in the middle of
 * its size. Zooming and panning go through the same scale and return a changed copy, leaving the
 * original as it was.
 */
#include "app/editor/editor_view.h"

#include <algorithm>
#include <cmath>

namespace editor {

QPointF EditorView::ToScreen(Point2 p) const {
  return {0.5 * size.width() + (p.x - centre.x) * pixelsPerUnit,
          0.5 * size.height() - (p.y - centre.y) * pixelsPerUnit};
}

Point2 EditorView::ToWorld(QPointF pixel) const {
  return {centre.x + (pixel.x() - 0.5 * size.width()) / pixelsPerUnit,
          centre.y - (pixel.y() - 0.5 * size.height()) / pixelsPerUnit};
}

EditorView EditorView::ZoomedAt(QPointF pixel, double factor) const {
  const Point2 held = ToWorld(pixel);
  EditorView zoomed = *this;
  zoomed.pixelsPerUnit = std::clamp(pixelsPerUnit * factor, kMinScale, kMaxScale);
  // Measured with the clamped scale and the old centre, so the shift below holds the pointer's
  // point even at a scale limit.
  const Point2 now = zoomed.ToWorld(pixel);
  zoomed.centre = {centre.x + (held.x - now.x), centre.y + (held.y - now.y)};
  return zoomed;
}

EditorView EditorView::Panned(QPointF pixels) const {
  EditorView panned = *this;
  panned.centre = {centre.x - pixels.x() / pixelsPerUnit, centre.y + pixels.y() / pixelsPerUnit};
  return panned;
}

EditorView EditorView::Fitted(QSize size, const TableBounds* bounds) {
  EditorView view;
  // An empty size would give a zero scale, by which ToWorld divides.
  view.size = size.isEmpty() ? QSize(1, 1) : size;
  const double side = std::max(1, std::min(view.size.width(), view.size.height()));
  if (!bounds) {
    view.centre = {0.0, 0.0};
    view.pixelsPerUnit = side / 2.2;
    return view;
  }
  view.centre = {0.5 * (bounds->minX + bounds->maxX), 0.5 * (bounds->minY + bounds->maxY)};
  const double extent = std::max(bounds->maxX - bounds->minX, bounds->maxY - bounds->minY);
  // 600 pixels and an extent of 10 give 600 / 11, about 54.5, before clamping; a zero extent can't
  // be divided by.
  view.pixelsPerUnit =
      extent > 0.0 ? std::clamp(side / (1.1 * extent), kMinScale, kMaxScale) : side / 2.2;
  return view;
}

}  // namespace editor
