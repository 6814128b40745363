#include "app/picture/zoom_axes.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "app/picture/axis_ticks.h"
#include "app/picture/table_view.h"
#include "model/geometry/view_transform.h"

namespace {

constexpr int kTick = 5;
constexpr int kTicksAcross = 8;
// Behind the labels, so that they stay readable over chords.
const QColor kBacking(255, 255, 255, 200);

}  // namespace

ZoomAxes::ZoomAxes(TImage& picture, const TableView& view) : picture_(picture), view_(view) {
  picture_.AddOverlay(this);
}

ZoomAxes::~ZoomAxes() {
  picture_.RemoveOverlay(this);
}

void ZoomAxes::PaintOver(QPainter& painter, const QRect&) const {
  if (!view_.Zoomed()) {
    return;
  }
  const ViewTransform& v = view_.View();
  if (v.xx == 0.0 || v.yy == 0.0) {
    return;
  }
  const int width = picture_.width();
  const int height = picture_.height();
  // The view has no rotation: x depends on world x alone, y on world y alone.
  const auto worldX = [&v](double px) { return (px - v.xt) / v.xx; };
  const auto worldY = [&v](double py) { return (py - v.yt) / v.yy; };
  const QFontMetrics metrics = painter.fontMetrics();
  const QColor ink = QColor::fromRgb(kColour);

  for (const AxisTick& t : AxisTicks(worldX(0), worldX(width), kTicksAcross)) {
    const double x = std::floor(v.xx * t.value + v.xt);
    if (x < 0 || x >= width) {
      continue;
    }
    const int px = static_cast<int>(x);
    painter.setPen(ink);
    painter.drawLine(px, height - 1, px, height - (t.labelled ? kTick + 2 : kTick));
    if (t.labelled) {
      const QString text = TickLabel(t.value);
      const QRect box(px - metrics.horizontalAdvance(text) / 2 - 1,
                      height - kTick - 3 - metrics.height(), metrics.horizontalAdvance(text) + 2,
                      metrics.height());
      painter.fillRect(box, kBacking);
      painter.drawText(box, Qt::AlignCenter, text);
    }
  }
  for (const AxisTick& t : AxisTicks(worldY(height), worldY(0), kTicksAcross)) {
    const double y = std::floor(v.yy * t.value + v.yt);
    if (y < 0 || y >= height) {
      continue;
    }
    const int py = static_cast<int>(y);
    painter.setPen(ink);
    painter.drawLine(0, py, t.labelled ? kTick + 2 : kTick, py);
    if (t.labelled) {
      const QString text = TickLabel(t.value);
      const QRect box(kTick + 4, py - metrics.height() / 2, metrics.horizontalAdvance(text) + 2,
                      metrics.height());
      painter.fillRect(box, kBacking);
      painter.drawText(box, Qt::AlignCenter, text);
    }
  }
}
