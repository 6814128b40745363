#pragma once

#include "app/picture/widgets.h"

class TableView;

// Over a zoomed picture, never into it: the world's x along the foot of the picture and y along
// its left side, ticks with labels, so that what is enlarged can be read off. Nothing while the
// picture shows the table's own window.
class ZoomAxes : private TImage::Overlay {
 public:
  ZoomAxes(TImage& picture, const TableView& view);
  ~ZoomAxes();
  ZoomAxes(const ZoomAxes&) = delete;
  ZoomAxes& operator=(const ZoomAxes&) = delete;

  static constexpr QRgb kColour = 0xff505050;

 private:
  void PaintOver(QPainter& painter, const QRect& dirty) const override;

  TImage& picture_;
  const TableView& view_;
};
