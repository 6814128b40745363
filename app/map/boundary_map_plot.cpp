/*
 * Draws bounces as dots over s / L and sin phi, finds the dot near a pixel, and handles zooming,
 * panning and dragged shapes. Dots are painted once into picture_, while owner_ notes which dot
 * holds each plot pixel; both fit only the present frame_, so a new size, window or set of
 * intervals goes through Rebuild. New dots enter both at once, and showTimer_ gathers their
 * repaints. paintEvent copies picture_ and draws marker, selection, drag and hover ring over it,
 * so these change without a rebuild. Render and Paint draw afresh at a given size.
 */
#include "app/map/boundary_map_plot.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/picture/axis_ticks.h"

namespace {

const QColor kWallMarkColour(150, 150, 150);
const QColor kMarkerColour(255, 120, 0);
const QColor kHoverColour(220, 30, 30);
const QColor kSelectionColour(0, 140, 60);
// Between the dots' repaints; the dots come at the animation's pace, up to thousands a second.
constexpr int kShowIntervalMs = 30;
// A press moved further than this, in pixels, drags out a rectangle; less is a click.
constexpr int kClickSlack = 3;

// u as a pixel position along the plot, and sin phi down it, not rounded.
double XOf(const MapFrame& f, double u) {
  return f.plot.left() + (u - f.window.uMin) / f.window.Width() * f.plot.width();
}
double YOf(const MapFrame& f, double sinPhi) {
  // Measured from sMax, because pixel rows grow downwards while sin phi grows upwards.
  return f.plot.top() + (f.window.sMax - sinPhi) / f.window.Height() * f.plot.height();
}

QString TickText(double value) {
  return QString::number(value, 'g', 3).replace('-', QChar(0x2212));
}

// The axes, the walls' marks and their indices, on white.
void DrawAxes(QPainter& painter, const MapFrame& f, std::span<const double> intervals, QSize size,
              int lineWidth = 1) {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const QRect& r = f.plot;
  const QFontMetrics metrics = painter.fontMetrics();
  // The intervals are running positions along the boundary, so the last one is the whole length
  // and dividing by it gives u.
  const double length = intervals.empty() ? 0.0 : intervals.back();

  const MapWindow& shown = f.window;
  // The walls' boundaries across the plot, and each wall's index above its interval where the
  // part shown of the interval is wide enough for it.
  painter.setPen(QPen(kWallMarkColour, lineWidth, Qt::DashLine));
  // Only the inner boundaries get a line; the first and last entries are the ends of the map.
  // Entries {0, 2, 5} give one line, at u = 0.4.
  for (std::size_t i = 1; i + 1 < intervals.size(); ++i) {
    const double u = intervals[i] / length;
    if (u < shown.uMin || u > shown.uMax) {
      continue;
    }
    const int x = static_cast<int>(std::floor(XOf(f, u)));
    painter.drawLine(x, r.top(), x, r.bottom());
  }
  painter.setPen(Qt::darkGray);
  const double plotRight = r.left() + r.width();
  // The length test keeps the division below from a zero total. A wall partly outside the window
  // is cut to the plot first, so its index is centred over the part that shows.
  for (std::size_t i = 0; i + 1 < intervals.size() && length > 0.0; ++i) {
    const double from = std::max<double>(r.left(), XOf(f, intervals[i] / length));
    const double to = std::min(plotRight, XOf(f, intervals[i + 1] / length));
    const QString index = QString::number(i);
    if (to - from >= metrics.horizontalAdvance(index) + 2) {
      const QRectF box(from, 0, to - from, r.top() - 2);
      painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, index);
    }
  }

  // sin phi = 0, head-on bounces.
  if (shown.sMin <= 0.0 && shown.sMax >= 0.0) {
    painter.setPen(QPen(QColor(215, 215, 215), lineWidth));
    const int zero = static_cast<int>(std::floor(YOf(f, 0.0)));
    painter.drawLine(r.left(), zero, r.right(), zero);
  }

  // The frame just outside the plot's pixels, ticks outward from it.
  painter.setPen(QPen(Qt::black, lineWidth));
  // A one-pixel pen draws the right and bottom sides at left + width and top + height, so growing
  // the rectangle by one to the left and top alone puts all four sides just outside the plot.
  painter.drawRect(r.adjusted(-1, -1, 0, 0));
  constexpr int kTick = 4;
  for (const AxisTick& tick : AxisTicks(shown.uMin, shown.uMax, 10)) {
    const double u = tick.value;
    // A tick at uMax falls one pixel past the plot, as XOf yields left + width there; it is pulled
    // back onto the last column.
    const int x = std::min(static_cast<int>(std::floor(XOf(f, u))), r.right());
    const bool labelled = tick.labelled;
    painter.drawLine(x, r.bottom() + 1, x, r.bottom() + (labelled ? kTick + 2 : kTick));
    if (labelled) {
      const QString text = TickLabel(u);
      const int w = metrics.horizontalAdvance(text);
      painter.drawText(x - w / 2, r.bottom() + kTick + 3 + metrics.ascent(), text);
    }
  }
  for (const AxisTick& tick : AxisTicks(shown.sMin, shown.sMax, 8)) {
    const double sinPhi = tick.value;
    const int y = std::min(static_cast<int>(std::floor(YOf(f, sinPhi))), r.bottom());
    const bool labelled = tick.labelled;
    painter.drawLine(r.left() - 2, y, r.left() - (labelled ? kTick + 3 : kTick + 1), y);
    if (labelled) {
      const QString text = TickLabel(sinPhi);
      const int w = metrics.horizontalAdvance(text);
      painter.drawText(r.left() - kTick - 6 - w, y + metrics.ascent() / 2 - 1, text);
    }
  }

  // The axes' names.
  const QString across = "s / L";
  painter.drawText(r.left() + (r.width() - metrics.horizontalAdvance(across)) / 2,
                   r.bottom() + kTick + 6 + metrics.height() + metrics.ascent(), across);
  painter.save();
  // Moves the origin to the middle of the left edge and turns it, so that the name is centred
  // around 0 and reads upwards.
  painter.translate(metrics.ascent() + 2, r.top() + r.height() / 2);
  painter.rotate(-90);
  const QString up = QString("sin ") + QChar(0x03C6);
  painter.drawText(-metrics.horizontalAdvance(up) / 2, 0, up);
  painter.restore();
}

// A dot is the `size` by `size` pixels from (column, row) to the right and down, kept within
// `within`; visit(x, y) for each.
template <class Visit>
inline void ForDotPixels(int column, int row, const QRect& within, Visit&& visit, int size = 2) {
  // A dot in the last column is cut to one pixel's width instead of running over the frame. The
  // max keeps the starting column itself even if it lies beyond `within`, so callers must pass one
  // inside the image.
  const int right = std::min(column + size - 1, std::max(column, within.right()));
  const int bottom = std::min(row + size - 1, std::max(row, within.bottom()));
  for (int y = row; y <= bottom; ++y) {
    for (int x = column; x <= right; ++x) {
      visit(x, y);
    }
  }
}

// One dot's pixels, written directly.
inline void PutDot(QImage& image, int column, int row, const QRect& within, QRgb colour, int size) {
  ForDotPixels(
      column, row, within,
      [&image, colour](int x, int y) { reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour; },
      size);
}

// Tableau's ten, dark enough to read on white; none is the orbit's own blue.
constexpr QRgb kPalette[BoundaryMapPlot::kPaletteSize] = {
    0xff4e79a7, 0xfff28e2b, 0xffe15759, 0xff76b7b2, 0xff59a14f,
    0xffedc948, 0xffb07aa1, 0xffff9da7, 0xff9c755f, 0xffbab0ac};

}  // namespace

// The margins come from the font: the left one holds the turned axis name and a label as wide as a
// typical negative one, the bottom one two lines of text. The plot is kept at least one pixel wide
// and high, since the conversions below divide by its size.
MapFrame MapFrame::ForSize(QSize size, const QFontMetrics& metrics, const MapWindow& window) {
  const int text = metrics.height();
  const int left = text + metrics.horizontalAdvance(TickText(-0.5)) + 16;
  const int right = 14;
  const int top = text + 6;
  const int bottom = 2 * text + 14;
  return {QRect(left, top, std::max(1, size.width() - left - right),
                std::max(1, size.height() - top - bottom)),
          window};
}

int MapFrame::Column(double u) const {
  // Clamped while still a double, so that a u far outside the window cannot overflow the int. The
  // upper edge belongs to the last column: in a window 0..1 over 200 pixels, u = 1 gives 200 and
  // becomes 199.
  const double x = std::floor((u - window.uMin) / window.Width() * plot.width());
  return plot.left() + static_cast<int>(std::clamp(x, 0.0, plot.width() - 1.0));
}

int MapFrame::Row(double sinPhi) const {
  const double y = std::floor((window.sMax - sinPhi) / window.Height() * plot.height());
  return plot.top() + static_cast<int>(std::clamp(y, 0.0, plot.height() - 1.0));
}

// The inverse of XOf, with neither rounding nor clamping: a position outside the plot gives a u
// outside the window. SinPhiAt does the same for YOf.
double MapFrame::UAt(double x) const {
  return window.uMin + (x - plot.left()) / plot.width() * window.Width();
}

double MapFrame::SinPhiAt(double y) const {
  return window.sMax - window.Height() * (y - plot.top()) / plot.height();
}

QRgb BoundaryMapPlot::OrbitColour(std::uint32_t orbit) {
  // The colours repeat after kPaletteSize orbits, so two orbits may share one.
  return kPalette[orbit % kPaletteSize];
}

BoundaryMapPlot::BoundaryMapPlot(QWidget* parent) : QWidget(parent) {
  // paintEvent covers the whole dirty area from picture_, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves would arrive only while a button is held, and PointerMoved would not
  // follow a hovering pointer.
  setMouseTracking(true);
  setMinimumSize(160, 120);
  showTimer_.setSingleShot(true);
  showTimer_.setInterval(kShowIntervalMs);
  connect(&showTimer_, &QTimer::timeout, this, &BoundaryMapPlot::ShowNewDots);
  // Gives picture_, owner_ and frame_ matching sizes before a dot can be plotted.
  Rebuild();
}

void BoundaryMapPlot::SetIntervals(std::vector<double> intervals) {
  intervals_ = std::move(intervals);
  Rebuild();
}

bool BoundaryMapPlot::AddDot(BoundaryDots::Point point, const ParticleState& after) {
  if (!dots_.Add(point, after)) {
    return false;
  }
  // The dot's index is its place in dots_, so it must be added before it is plotted.
  Plot(dots_.Size() - 1, point);
  // A running timer is left alone: restarting it for each dot would put the repaint off for as
  // long as dots keep coming.
  if (!showTimer_.isActive()) {
    showTimer_.start();
  }
  return true;
}

// Takes as many of the orbit's dots as there is room for, from the front, and drops the rest
// without a report.
void BoundaryMapPlot::AddEnsembleOrbit(std::uint32_t orbit,
                                       std::span<const BoundaryDots::Point> dots) {
  // Cannot wrap below zero, because no call adds more than the room left.
  const std::size_t room = kEnsembleCapacity - ensemble_.size();
  const std::size_t taken = std::min(room, dots.size());
  for (const BoundaryDots::Point& p : dots.first(taken)) {
    ensemble_.push_back({p.u, p.sinPhi, orbit});
    PlotEnsemble(ensemble_.size() - 1, ensemble_.back());
  }
  if (!showTimer_.isActive()) {
    showTimer_.start();
  }
}

void BoundaryMapPlot::ClearEnsemble() {
  ensemble_.clear();
  // clear() alone would keep the memory of a large ensemble allocated.
  ensemble_.shrink_to_fit();
  Rebuild();
}

void BoundaryMapPlot::ClearDots() {
  dots_.Clear();
  // The hovered dot is an index into the list just emptied. The ensemble is kept, and Rebuild
  // draws it again without the orbit over it.
  hovered_.reset();
  selection_.reset();
  Rebuild();
  emit DotsShown(0);
}

void BoundaryMapPlot::ShowNewDots() {
  // Matters when this is called ahead of the timer, which would otherwise fire once more for
  // nothing.
  showTimer_.stop();
  if (!unshown_.isEmpty()) {
    update(unshown_);
    unshown_ = QRect();
  }
  // Sent even when no new dot fell inside the window, since the count covers dots outside it too.
  emit DotsShown(dots_.Size());
}

// Draws into a new image with a frame of its own, so the size may differ from the widget's while
// the window of the map stays the same. The orbit's dots are written after the ensemble's and so
// cover them. The marker, selection and hover ring are left out.
QImage BoundaryMapPlot::Render(QSize size, const MapStyle& style) const {
  const int dotSize = style.dotSize;
  QImage image(size, QImage::Format_RGB32);
  const MapFrame frame = MapFrame::ForSize(size, fontMetrics(), frame_.window);
  {
    // In a block of its own so that the painter has finished with the image before PutDot writes
    // to its pixels directly.
    QPainter painter(&image);
    painter.setFont(font());
    DrawAxes(painter, frame, intervals_, size, style.lineWidth);
  }
  for (const EnsembleDot& d : ensemble_) {
    if (frame.window.Contains(d.u, d.sinPhi)) {
      PutDot(image, frame.Column(d.u), frame.Row(d.sinPhi), frame.plot, OrbitColour(d.orbit),
             dotSize);
    }
  }
  dots_.ForEachPoint([&](std::size_t, BoundaryDots::Point p) {
    if (frame.window.Contains(p.u, p.sinPhi)) {
      PutDot(image, frame.Column(p.u), frame.Row(p.sinPhi), frame.plot, kDotColour, dotSize);
    }
  });
  return image;
}

// Returns false when the generator cannot start on the device, and otherwise what ending the
// painter reports.
bool BoundaryMapPlot::RenderSvg(QIODevice& device, QSize size, const MapStyle& style) const {
  QSvgGenerator svg;
  svg.setOutputDevice(&device);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle("Boundary map");
  QPainter painter;
  if (!painter.begin(&svg)) {
    return false;
  }
  Paint(painter, size, style);
  return painter.end();
}

void BoundaryMapPlot::Paint(QPainter& painter, QSize size, const MapStyle& style) const {
  const MapFrame frame = MapFrame::ForSize(size, fontMetrics(), frame_.window);
  // The screen's text in the window's pixels, whatever the device's resolution.
  QFont text = font();
  // A font set in points would scale with the device's resolution, while the frame was measured
  // with the widget's metrics; a size in pixels keeps labels and margins in step.
  text.setPixelSize(QFontInfo(font()).pixelSize());
  painter.setFont(text);
  painter.save();
  DrawAxes(painter, frame, intervals_, size, style.lineWidth);
  painter.restore();
  // One path a colour, the ensemble's first and the orbit's over it.
  const double dotSize = style.dotSize;
  std::map<QRgb, QPainterPath> paths;
  const auto add = [&](QRgb colour, double u, double sinPhi) {
    if (!frame.window.Contains(u, sinPhi)) {
      return;
    }
    // Placed at unrounded positions, unlike the dots on screen, so a vector picture keeps the
    // finer differences between neighbours.
    paths[colour].addRect(QRectF(XOf(frame, u), YOf(frame, sinPhi), dotSize, dotSize));
  };
  for (const EnsembleDot& d : ensemble_) {
    add(OrbitColour(d.orbit), d.u, d.sinPhi);
  }
  painter.save();
  // An unrounded dot near the right or bottom edge reaches past the plot; the clip cuts it there.
  painter.setClipRect(frame.plot);
  painter.setPen(Qt::NoPen);
  for (const auto& [colour, path] : paths) {
    painter.fillPath(path, QColor::fromRgb(colour));
  }
  QPainterPath orbit;
  dots_.ForEachPoint([&](std::size_t, BoundaryDots::Point p) {
    if (!frame.window.Contains(p.u, p.sinPhi)) {
      return;
    }
    orbit.addRect(QRectF(XOf(frame, p.u), YOf(frame, p.sinPhi), dotSize, dotSize));
  });
  painter.fillPath(orbit, QColor::fromRgb(kDotColour));
  painter.restore();
}

// Draws everything again for the present size, window and intervals. The order matters: the frame
// sets the sizes of picture_ and owner_, both must exist before a dot is plotted, and the axes
// come first because they fill the background. The cost grows with the number of dots held.
void BoundaryMapPlot::Rebuild() {
  // A widget without area would give a null image, on which no painter can begin.
  const QSize size = this->size().expandedTo(QSize(1, 1));
  frame_ = MapFrame::ForSize(size, fontMetrics(), frame_.window);
  picture_ = QImage(size, QImage::Format_RGB32);
  {
    QPainter painter(&picture_);
    painter.setFont(font());
    DrawAxes(painter, frame_, intervals_, size);
  }
  // One entry for each plot pixel, row by row: -1 for no dot, k >= 0 for the orbit's dot k, and -2
  // - k for the ensemble's dot k.
  owner_.assign(static_cast<std::size_t>(frame_.plot.width()) *
                    static_cast<std::size_t>(frame_.plot.height()),
                -1);
  for (std::size_t k = 0; k < ensemble_.size(); ++k) {
    PlotEnsemble(k, ensemble_[k]);
  }
  dots_.ForEachPoint([this](std::size_t k, BoundaryDots::Point p) { Plot(k, p); });
  // The update of the whole widget covers whatever the dots just plotted have added here.
  unshown_ = QRect();
  update();
}

// Writes the dot to picture_ and its index to owner_ together, so that what is seen and what
// DotNear finds agree. A later dot takes the pixels of an earlier one. Dots outside the window are
// skipped here but stay in dots_ for the next Rebuild.
void BoundaryMapPlot::Plot(std::size_t k, BoundaryDots::Point point) {
  if (!frame_.window.Contains(point.u, point.sinPhi)) {
    return;
  }
  const int column = frame_.Column(point.u);
  const int row = frame_.Row(point.sinPhi);
  const QRect& r = frame_.plot;
  uchar* const bits = picture_.bits();
  const qsizetype stride = picture_.bytesPerLine();
  ForDotPixels(column, row, r, [&](int x, int y) {
    reinterpret_cast<QRgb*>(bits + y * stride)[x] = kDotColour;
    // Indices stay below kCapacity, 2^22, and so fit the 32-bit entry.
    OwnerAt(x, y) = static_cast<std::int32_t>(k);
  });
  // Only collected here; ShowNewDots passes the joined rectangle to update() in one go.
  unshown_ |= QRect(column, row, 2, 2);
}

void BoundaryMapPlot::PlotEnsemble(std::size_t k, const EnsembleDot& dot) {
  if (!frame_.window.Contains(dot.u, dot.sinPhi)) {
    return;
  }
  const int column = frame_.Column(dot.u);
  const int row = frame_.Row(dot.sinPhi);
  const QRgb colour = OrbitColour(dot.orbit);
  uchar* const bits = picture_.bits();
  const qsizetype stride = picture_.bytesPerLine();
  ForDotPixels(column, row, frame_.plot, [&](int x, int y) {
    // The orbit's own dots stay on top.
    std::int32_t& owner = OwnerAt(x, y);
    // Negative also covers pixels held by other ensemble dots, so among those the later one wins;
    // pixels of the orbit, 0 or more, are left as they are.
    if (owner < 0) {
      reinterpret_cast<QRgb*>(bits + y * stride)[x] = colour;
      // Index 0 is stored as -2 and index 5 as -7, which keeps -1 free for empty pixels.
      owner = -2 - static_cast<std::int32_t>(k);
    }
  });
  unshown_ |= QRect(column, row, 2, 2);
}

// Takes widget pixels, which must lie inside the plot, as nothing is checked. In a plot 200 wide,
// the pixel 3 right of and 2 below the corner is entry 2 * 200 + 3 = 403.
std::int32_t& BoundaryMapPlot::OwnerAt(int x, int y) {
  const QRect& r = frame_.plot;
  return owner_[static_cast<std::size_t>(y - r.top()) * static_cast<std::size_t>(r.width()) +
                static_cast<std::size_t>(x - r.left())];
}

std::int32_t BoundaryMapPlot::OwnerAt(int x, int y) const {
  // Shares the index arithmetic of the other overload; the entry is returned by value, so nothing
  // is changed through the cast.
  return const_cast<BoundaryMapPlot*>(this)->OwnerAt(x, y);
}

// Searches the square of pixels up to `reach` away, cut to the plot, for the nearest one held by
// an ensemble dot, and returns that dot's index in ensemble_. A dot whose pixels have all been
// taken by others is not found. Between equal distances the later dot wins.
std::optional<std::size_t> BoundaryMapPlot::EnsembleDotNear(QPoint pixel, int reach) const {
  std::optional<std::size_t> best;
  int bestDistance = 0;
  const QRect& r = frame_.plot;
  for (int y = std::max(r.top(), pixel.y() - reach); y <= std::min(r.bottom(), pixel.y() + reach);
       ++y) {
    for (int x = std::max(r.left(), pixel.x() - reach); x <= std::min(r.right(), pixel.x() + reach);
         ++x) {
      const std::int32_t owner = OwnerAt(x, y);
      if (owner > -2) {
        continue;
      }
      // Undoes the coding of PlotEnsemble: -7 gives 5.
      const auto index = static_cast<std::size_t>(-2 - owner);
      const int d = (x - pixel.x()) * (x - pixel.x()) + (y - pixel.y()) * (y - pixel.y());
      if (!best || d < bestDistance || (d == bestDistance && index > *best)) {
        best = index;
        bestDistance = d;
      }
    }
  }
  return best;
}

// The top left pixel of the dot, not its full 2 by 2 extent. k must be below dots_.Size(); for a
// dot outside the window the position is clamped to the plot's edge, so paintEvent checks the
// window before using it.
QRect BoundaryMapPlot::DotBox(std::size_t k) const {
  const BoundaryDots::Point p = dots_.PointAt(k);
  return QRect(frame_.Column(p.u), frame_.Row(p.sinPhi), 1, 1);
}

// The same search as EnsembleDotNear, for the orbit's own dots. It reads owner_ instead of the dot
// list, so its cost depends on `reach` and not on the number of dots.
std::optional<std::size_t> BoundaryMapPlot::DotNear(QPoint pixel, int reach) const {
  std::optional<std::size_t> best;
  int bestDistance = 0;
  const QRect& r = frame_.plot;
  for (int y = std::max(r.top(), pixel.y() - reach); y <= std::min(r.bottom(), pixel.y() + reach);
       ++y) {
    for (int x = std::max(r.left(), pixel.x() - reach); x <= std::min(r.right(), pixel.x() + reach);
         ++x) {
      const std::int32_t k = OwnerAt(x, y);
      if (k < 0) {
        continue;
      }
      const int d = (x - pixel.x()) * (x - pixel.x()) + (y - pixel.y()) * (y - pixel.y());
      const auto index = static_cast<std::size_t>(k);
      // Squared distances are enough for comparing. One dot holds several pixels, so it may be met
      // more than once; its nearest pixel counts.
      if (!best || d < bestDistance || (d == bestDistance && index > *best)) {
        best = index;
        bestDistance = d;
      }
    }
  }
  return best;
}

// Compares the dots' own values, edges included, so dots covered by others or outside the window
// are found too. The area is in map units with top() as its smaller sin phi, as MapAreaBetween
// builds it. The indices come out in ascending order.
std::vector<std::size_t> BoundaryMapPlot::DotsWithin(const QRectF& area) const {
  std::vector<std::size_t> found;
  const double u0 = area.left(), u1 = area.right();
  const double s0 = area.top(), s1 = area.bottom();
  dots_.ForEachPoint([&](std::size_t k, BoundaryDots::Point p) {
    if (p.u >= u0 && p.u <= u1 && p.sinPhi >= s0 && p.sinPhi <= s1) {
      found.push_back(k);
    }
  });
  return found;
}

void BoundaryMapPlot::SetMarker(std::optional<double> u) {
  if (u != marker_) {
    marker_ = u;
    // The marker is not part of picture_, so a repaint is enough.
    update();
  }
}

void BoundaryMapPlot::SetHovered(std::optional<std::size_t> dot) {
  if (dot != hovered_) {
    hovered_ = dot;
    update();
  }
}

void BoundaryMapPlot::SetSelection(std::optional<QRectF> area) {
  selection_ = area;
  update();
}

void BoundaryMapPlot::SetLineMode(bool on) {
  lineMode_ = on;
  if (on) {
    setCursor(Qt::CrossCursor);
  } else {
    unsetCursor();
  }
}

QPointF BoundaryMapPlot::MapPointAt(QPoint pixel) const {
  // Half a pixel is added to give the map point at the pixel's centre, not at its corner.
  return {frame_.UAt(pixel.x() + 0.5), frame_.SinPhiAt(pixel.y() + 0.5)};
}

// Accepts the corners in either order and cuts them to the plot. The far edges get one more pixel
// so that both end pixels are wholly inside: columns 10 to 19 span the edges 10 and 20, and a drag
// along a single column still has a width.
QRectF BoundaryMapPlot::MapAreaBetween(QPoint a, QPoint b) const {
  const QRect& r = frame_.plot;
  const int x0 = std::clamp(std::min(a.x(), b.x()), r.left(), r.right());
  const int x1 = std::clamp(std::max(a.x(), b.x()), r.left(), r.right()) + 1;
  const int y0 = std::clamp(std::min(a.y(), b.y()), r.top(), r.bottom());
  const int y1 = std::clamp(std::max(a.y(), b.y()), r.top(), r.bottom()) + 1;
  const double u0 = frame_.UAt(x0), u1 = frame_.UAt(x1);
  const double top = frame_.SinPhiAt(y0), bottom = frame_.SinPhiAt(y1);
  // The smaller sin phi goes in as the rectangle's top, which keeps the height positive although
  // the map's axis points up.
  return QRectF(u0, bottom, u1 - u0, top - bottom);
}

void BoundaryMapPlot::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  painter.drawImage(dirty, picture_, dirty);
  const QRect& r = frame_.plot;
  painter.setClipRect(r.adjusted(-1, -1, 1, 1));
  painter.setClipping(false);
  if (marker_ && *marker_ >= frame_.window.uMin && *marker_ <= frame_.window.uMax) {
    // A line across the plot, with a pointer onto the s axis below it.
    const int x = frame_.Column(*marker_);
    painter.setPen(QPen(kMarkerColour, 2));
    painter.drawLine(x, r.top(), x, r.bottom());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMarkerColour);
    const QPointF tip(x + 0.5, r.bottom() + 2);
    const QPointF pointer[] = {tip, tip + QPointF(-5, 7), tip + QPointF(5, 7)};
    painter.drawPolygon(pointer, 3);
    painter.setRenderHint(QPainter::Antialiasing, false);
  }
  painter.setClipRect(r.adjusted(-1, -1, 1, 1));
  if (selection_) {
    // Top and bottom change places: bottom() holds the larger sin phi, which is higher on the
    // screen and so has the smaller y.
    const QRectF box(QPointF(XOf(frame_, selection_->left()), YOf(frame_, selection_->bottom())),
                     QPointF(XOf(frame_, selection_->right()), YOf(frame_, selection_->top())));
    QColor fill = kSelectionColour;
    fill.setAlpha(40);
    painter.setPen(QPen(kSelectionColour, 1, Qt::DashLine));
    painter.setBrush(fill);
    painter.drawRect(box);
  }
  // dragTo_ is set only once the pointer has left the click's slack, so a plain click draws no
  // shape.
  if (pressedAt_ && dragTo_) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    if (lineMode_) {
      painter.drawLine(*pressedAt_, *dragTo_);
    } else {
      painter.drawRect(QRect(*pressedAt_, *dragTo_).normalized());
    }
  }
  // The size is tested first, since PointAt does not check its index. A hovered dot outside the
  // window gets no ring.
  if (hovered_ && *hovered_ < dots_.Size() &&
      frame_.window.Contains(dots_.PointAt(*hovered_).u, dots_.PointAt(*hovered_).sinPhi)) {
    const QPoint corner = DotBox(*hovered_).topLeft();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kHoverColour, 2));
    painter.setBrush(Qt::NoBrush);
    // One pixel right of and below the corner is the middle of a 2 by 2 dot.
    painter.drawEllipse(QPointF(corner) + QPointF(1, 1), 5, 5);
  }
}

void BoundaryMapPlot::Show(MapWindow window) {
  // Kept within the whole map, its size first, then its place.
  const MapWindow whole;
  // The size is limited first because the place depends on it: with the width at most the whole
  // map's, the upper bound for uMin cannot fall below the lower one. On a map spanning 0..1, a
  // request for 0.9..1.1 keeps its width of 0.2 and becomes 0.8..1.
  const double width = std::clamp(window.Width(), whole.Width() / kMaxZoom, whole.Width());
  const double height = std::clamp(window.Height(), whole.Height() / kMaxZoom, whole.Height());
  const double uMin = std::clamp(window.uMin, whole.uMin, whole.uMax - width);
  const double sMin = std::clamp(window.sMin, whole.sMin, whole.sMax - height);
  window = {uMin, uMin + width, sMin, sMin + height};
  // The edges of the whole map exactly, where the window reaches them.
  if (width == whole.Width()) {
    window.uMin = whole.uMin;
    window.uMax = whole.uMax;
  }
  if (height == whole.Height()) {
    window.sMin = whole.sMin;
    window.sMax = whole.sMax;
  }
  // A zoom or pan that the limits cancel out ends here and costs no rebuild.
  if (window == frame_.window) {
    return;
  }
  frame_.window = window;
  // The dots move under a pointer that stands still, so the old hover no longer applies.
  hovered_.reset();
  Rebuild();
}

// Scales the window's edges towards the pointer, whose map point keeps its place unless Show has
// to shift the window. A factor above 1 zooms in and must not be 0. With u = 0.25 in a window
// 0..1, a factor of 2 gives 0.125..0.625, where 0.25 is still a quarter of the way across.
void BoundaryMapPlot::ZoomAt(QPoint pixel, double factor) {
  const MapWindow& w = frame_.window;
  const double u = frame_.UAt(pixel.x());
  const double s = frame_.SinPhiAt(pixel.y());
  Show({u + (w.uMin - u) / factor, u + (w.uMax - u) / factor, s + (w.sMin - s) / factor,
        s + (w.sMax - s) / factor});
}

// Moves the window against the pointer so that the picture follows it: in a window 0..0.5 over 200
// pixels, 20 pixels to the right move uMin and uMax by -0.05. For sin phi the sign is the other
// way round, as its axis points up. The window's size stays, so Show stops it at the map's edge.
void BoundaryMapPlot::PanBy(QPoint delta) {
  const MapWindow& w = frame_.window;
  const double du = -delta.x() * w.Width() / frame_.plot.width();
  const double ds = delta.y() * w.Height() / frame_.plot.height();
  Show({w.uMin + du, w.uMax + du, w.sMin + ds, w.sMax + ds});
}

void BoundaryMapPlot::Fit() {
  Show(MapWindow{});
}

void BoundaryMapPlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The frame, the image and owner_ all depend on the widget's size.
  Rebuild();
}

void BoundaryMapPlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressedAt_ = event->position().toPoint();
    // Nothing counts as a drag until mouseMoveEvent says so.
    dragTo_.reset();
  }
}

void BoundaryMapPlot::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (pressedAt_ && (event->buttons() & Qt::LeftButton)) {
    // The distance is the sum of both directions, so 2 across and 2 down make 4 and start a drag.
    // Once begun it stays a drag, even if the pointer returns to where it was pressed.
    if (dragTo_ || (at - *pressedAt_).manhattanLength() > kClickSlack) {
      dragTo_ = at;
      update();
    }
  }
  emit PointerMoved(at);
}

void BoundaryMapPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressedAt_) {
    return;
  }
  // Copied and cleared before a signal goes out, so that a slot which repaints or handles further
  // events finds no drag under way.
  const QPoint from = *pressedAt_;
  const std::optional<QPoint> to = dragTo_;
  pressedAt_.reset();
  dragTo_.reset();
  if (to && lineMode_) {
    // Line mode lasts for one line; a click without a drag leaves it on.
    lineMode_ = false;
    unsetCursor();
    update();
    emit LineChosen(MapPointAt(from), MapPointAt(*to));
  } else if (to) {
    update();
    emit AreaChosen(MapAreaBetween(from, *to));
  } else {
    // Reports where the button was pressed, not the slightly different point where it may have
    // been released.
    emit Clicked(from);
  }
}

void BoundaryMapPlot::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit PointerLeft();
}
