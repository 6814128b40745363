#include "app/window/window_arrangement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

std::vector<QRect> TiledFrames(const QRect& area, int count) {
  std::vector<QRect> frames;
  for (int i = 0; i < count; ++i) {
    const int left = area.left() + area.width() * i / count;
    const int right = area.left() + area.width() * (i + 1) / count;
    frames.emplace_back(left, area.top(), right - left, area.height());
  }
  return frames;
}

std::vector<QRect> CascadedFrames(const QRect& area, int count, int step) {
  std::vector<QRect> frames;
  if (count < 1) {
    return frames;
  }
  const int shift = step * (count - 1);
  const QSize size(std::max(1, area.width() - shift), std::max(1, area.height() - shift));
  for (int i = 0; i < count; ++i) {
    frames.emplace_back(area.topLeft() + QPoint(step * i, step * i), size);
  }
  return frames;
}

QRect LargestFreeBand(const QRect& area, const QRect& taken) {
  const QRect cover = taken.intersected(area);
  if (cover.isEmpty()) {
    return area;
  }
  const QRect bands[] = {
      QRect(QPoint(area.left(), area.top()), QPoint(cover.left() - 1, area.bottom())),
      QRect(QPoint(cover.right() + 1, area.top()), QPoint(area.right(), area.bottom())),
      QRect(QPoint(area.left(), area.top()), QPoint(area.right(), cover.top() - 1)),
      QRect(QPoint(area.left(), cover.bottom() + 1), QPoint(area.right(), area.bottom())),
  };
  QRect best;
  for (const QRect& band : bands) {
    const auto areaOf = [](const QRect& r) {
      return r.isEmpty() ? 0LL : static_cast<long long>(r.width()) * r.height();
    };
    if (areaOf(band) > areaOf(best)) {
      best = band;
    }
  }
  return best;
}

void PlaceFrame(QWidget& window, const QRect& frame) {
  if (window.isMaximized() || window.isFullScreen()) {
    window.showNormal();
  }
  // The frame's borders as the window system draws them now; none before it has framed it.
  const QRect outer = window.frameGeometry();
  const QRect inner = window.geometry();
  const QMargins borders(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
  window.setGeometry(frame.marginsRemoved(borders));
}

void ArrangeWindows(Arrangement arrangement, std::span<QWidget* const> windows, QSize minimum) {
  if (windows.empty()) {
    return;
  }
  QWidget& first = *windows.front();
  const QRect area = first.screen()->availableGeometry();
  const int count = static_cast<int>(windows.size());
  std::vector<QRect> frames;
  switch (arrangement) {
    case Arrangement::Tile:
      frames = TiledFrames(area, count);
      break;
    case Arrangement::Cascade: {
      // Each shifted by about a title bar, so that every title stays in sight.
      const int title = first.geometry().top() - first.frameGeometry().top();
      frames = CascadedFrames(area, count, std::max(title, 28));
      break;
    }
    case Arrangement::FreeSpace: {
      frames.push_back(first.frameGeometry());
      QRect taken = first.frameGeometry();
      for (int i = 1; i < count; ++i) {
        const QRect band = LargestFreeBand(area, taken);
        if (band.width() < minimum.width() || band.height() < minimum.height()) {
          ArrangeWindows(Arrangement::Tile, windows, minimum);
          return;
        }
        frames.push_back(band);
        taken = taken.united(band);
      }
      break;
    }
  }
  for (int i = 0; i < count; ++i) {
    PlaceFrame(*windows[static_cast<std::size_t>(i)], frames[static_cast<std::size_t>(i)]);
  }
  windows.back()->raise();
}
