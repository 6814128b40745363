#pragma once

#include <QRect>
#include <span>
#include <vector>

class QWidget;

// Places the program's windows on the screen, as Window > Tile, Cascade and Arrange All do.
// Frames are outer rectangles, title bar and borders included.

// `count` frames side by side filling `area`, the first on the left; widths differ by at most a
// pixel.
std::vector<QRect> TiledFrames(const QRect& area, int count);

// `count` frames of one size, each `step` pixels below and to the right of the one before, the
// first at the area's top left, the last reaching its bottom right.
std::vector<QRect> CascadedFrames(const QRect& area, int count, int step);

// The largest of the four bands of `area` beside `taken` (to its left, right, above and below);
// empty when `taken` covers the area.
QRect LargestFreeBand(const QRect& area, const QRect& taken);

// Moves and resizes a top-level window so that its frame fills `frame`, first bringing a
// maximised or full-screen window back to normal.
void PlaceFrame(QWidget& window, const QRect& frame);

enum class Arrangement {
  Tile,       // side by side
  Cascade,    // overlapping, the last in front
  FreeSpace,  // the first stays; each other fills the largest free band of the screen left
};

// Arranges the windows on the available area of the first one's screen, the first at the left or
// at the back; with FreeSpace a band smaller than `minimum` is no room, and the windows are tiled
// instead.
void ArrangeWindows(Arrangement arrangement, std::span<QWidget* const> windows,
                    QSize minimum = QSize(240, 180));
