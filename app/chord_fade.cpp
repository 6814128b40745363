#include "app/chord_fade.h"

#include <algorithm>
#include <cstdint>

void ChordFade::Restart(const QRect& inked) {
  inked_ = inked;
  nextRow_ = 0;
}

QRect ChordFade::Step(QImage& picture) {
  const QRect inked =
      inked_.intersected(QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize()));
  if (inked.isEmpty()) {
    return {};
  }
  const int rows = (inked.height() + kTicksPerPass - 1) / kTicksPerPass;
  if (nextRow_ >= inked.height()) {
    nextRow_ = 0;
  }
  const QRect band = QRect(inked.left(), inked.top() + nextRow_, inked.width(), rows) & inked;
  nextRow_ += rows;
  FadeTowardWhite(picture, band, kStrength);
  return band;
}

void FadeTowardWhite(QImage& picture, const QRect& area, int strength) {
  // In the picture's own pixels, which at a device pixel ratio above 1 are more than logical.
  const qreal ratio = picture.devicePixelRatio();
  const QRect pixels = QRect(int(area.left() * ratio), int(area.top() * ratio),
                             int(area.width() * ratio), int(area.height() * ratio)) &
                       picture.rect();
  if (pixels.isEmpty() || picture.depth() != 32) {
    return;
  }
  const int bytes = pixels.width() * 4;
  const auto step = static_cast<std::uint16_t>(strength);
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    std::uint8_t* p = picture.scanLine(y) + pixels.left() * 4;
    // Byte by byte, so that the loop vectorises; the alpha byte of an opaque pixel is 255, whose
    // distance from white is 0, and stays.
    for (int i = 0; i < bytes; ++i) {
      const std::uint16_t dark = 255 - p[i];
      p[i] = static_cast<std::uint8_t>(p[i] + ((dark * step + 255) >> 8));
    }
  }
}
