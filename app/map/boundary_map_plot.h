#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/map/boundary_dots.h"

class QFontMetrics;
class QPainter;
class QIODevice;

// The part of the map shown: u = s / L from uMin to uMax across, sin phi from sMin to sMax up.
// All of it unless zoomed.
struct MapWindow {
  double uMin = 0.0;
  double uMax = 1.0;
  double sMin = -1.0;
  double sMax = 1.0;

  friend bool operator==(const MapWindow&, const MapWindow&) = default;
  double Width() const { return uMax - uMin; }
  double Height() const { return sMax - sMin; }
  bool Contains(double u, double sinPhi) const {
    return u >= uMin && u <= uMax && sinPhi >= sMin && sinPhi <= sMax;
  }
};

// Where the map's square lies on a picture: the plot area, with room around it for the axes'
// ticks and labels, and the map between its pixels and the coordinates u = s / L (uMin at the
// left edge, uMax at the right) and sin phi (sMax at the top, sMin at the bottom).
struct MapFrame {
  QRect plot;
  MapWindow window;

  static MapFrame ForSize(QSize size, const QFontMetrics& metrics, const MapWindow& window = {});

  // The column and row of the pixel holding a point, kept within the plot (for a point the
  // window contains).
  int Column(double u) const;
  int Row(double sinPhi) const;
  // The coordinates at a position in pixels (x, y in the picture's own coordinates, a pixel's
  // centre at + 0.5), not kept within the plot.
  double UAt(double x) const;
  double SinPhiAt(double y) const;
};

// How an export draws the plot: each dot a square of dotSize pixels, and the axes, their ticks
// and the walls' marks in lines of lineWidth. The screen's are the defaults.
struct MapStyle {
  static constexpr int kMaxDotSize = 20;
  static constexpr int kMaxLineWidth = 10;
  int dotSize = 2;
  int lineWidth = 1;

  friend bool operator==(const MapStyle&, const MapStyle&) = default;
};

// The plot of the boundary map: one dot per bounce over axes with ticks and labels, the walls'
// boundaries marked along the s axis with their indices. The dots are drawn into the picture
// pixel by pixel as they come and shown a few times a second, so that adding one costs next to
// nothing; a resize draws them all again. Over the picture, never into it: a marker line at a
// point of the s axis, the selected rectangle, the hovered dot and the rectangle being dragged.
//
// The pointer is reported as signals: a move (with the pixel), a click (press and release within
// a few pixels), a rectangle dragged out (in the map's coordinates) and leaving.
class BoundaryMapPlot : public QWidget {
  Q_OBJECT
 public:
  // The colour of the dots, each 2 by 2 pixels, the pixel of its point at the top left.
  static constexpr QRgb kDotColour = 0xff1030a0;

  explicit BoundaryMapPlot(QWidget* parent = nullptr);

  // The running sum of the walls' lengths, for the marks on the s axis; redraws the picture.
  void SetIntervals(std::vector<double> intervals);
  std::span<const double> Intervals() const { return intervals_; }

  // The dots of an ensemble's orbits, under those of the orbit: each orbit in its own colour.
  struct EnsembleDot {
    float u;
    float sinPhi;
    std::uint32_t orbit;
  };
  // The colour of an ensemble's orbit, from a qualitative palette of ten that repeats.
  static QRgb OrbitColour(std::uint32_t orbit);
  static constexpr std::size_t kPaletteSize = 10;
  // The most dots of an ensemble kept; the orbits' later dots are not shown.
  static constexpr std::size_t kEnsembleCapacity = std::size_t{1} << 22;

  const BoundaryDots& Dots() const { return dots_; }
  const std::vector<EnsembleDot>& Ensemble() const { return ensemble_; }
  // An orbit's dots more, drawn at once and shown at the next repaint, as many as there is room
  // for.
  void AddEnsembleOrbit(std::uint32_t orbit, std::span<const BoundaryDots::Point> dots);
  void ClearEnsemble();
  // The ensemble's dot nearest to a pixel within `reach` pixels, where no dot of the orbit
  // covers it; the latest one on a tie.
  std::optional<std::size_t> EnsembleDotNear(QPoint pixel, int reach = 3) const;
  // A dot more, drawn at once and shown at the next repaint, at most some 30 ms later. False when
  // the map is full.
  bool AddDot(BoundaryDots::Point point, const ParticleState& after);
  // No dots, and no hovered dot or selection.
  void ClearDots();
  // Shows the dots added since the last repaint now.
  void ShowNewDots();

  MapFrame Frame() const { return frame_; }
  // What the plot shows without its overlays, at the widget's size.
  const QImage& Picture() const { return picture_; }
  // The plot drawn afresh at any size, of the part shown: the axes, the walls' marks and every
  // dot there, drawn in `style`.
  QImage Render(QSize size, const MapStyle& style = {}) const;
  // The same as an SVG drawing of that size into `device`; false when the drawing could not be
  // made.
  bool RenderSvg(QIODevice& device, QSize size, const MapStyle& style = {}) const;
  // The same drawn by `painter` on a device of any kind (a printer) in a window of `size`
  // logical pixels, each dot a square at its point's own position rather than its pixel's.
  void Paint(QPainter& painter, QSize size, const MapStyle& style) const;

  // --- Zoom and pan: the part of the map shown, within the whole map, enlarged at most
  // kMaxZoom times. Each draws the plot again.
  static constexpr double kMaxZoom = 10000.0;
  const MapWindow& Window() const { return frame_.window; }
  bool Zoomed() const { return !(frame_.window == MapWindow{}); }
  // Enlarges by `factor` keeping the point at `pixel` there, as far as the whole map allows.
  void ZoomAt(QPoint pixel, double factor);
  // Moves what is shown by `delta` pixels, as a hand moving the map.
  void PanBy(QPoint delta);
  // All of the map again.
  void Fit();

  // The dot nearest to a pixel within `reach` pixels either way, the latest one on a tie.
  std::optional<std::size_t> DotNear(QPoint pixel, int reach = 3) const;
  // Every dot within a rectangle of the map's coordinates (u across, sin phi up), oldest first.
  std::vector<std::size_t> DotsWithin(const QRectF& area) const;

  // The overlays.
  void SetMarker(std::optional<double> u);
  std::optional<double> Marker() const { return marker_; }
  void SetHovered(std::optional<std::size_t> dot);
  std::optional<std::size_t> Hovered() const { return hovered_; }
  void SetSelection(std::optional<QRectF> area);
  std::optional<QRectF> Selection() const { return selection_; }

  // While on, a drag draws a line instead of a rectangle and ends in LineChosen; it goes off then.
  void SetLineMode(bool on);
  bool LineMode() const { return lineMode_; }

  // The map's coordinates of a pixel's centre, and the rectangle of the map between two pixels.
  QPointF MapPointAt(QPoint pixel) const;
  QRectF MapAreaBetween(QPoint a, QPoint b) const;

 signals:
  void PointerMoved(QPoint pixel);
  void PointerLeft();
  void Clicked(QPoint pixel);
  void AreaChosen(QRectF area);
  // A line dragged in line mode, its ends in the map's coordinates (u, sin phi).
  void LineChosen(QPointF from, QPointF to);
  // New dots were shown; `count` dots in all.
  void DotsShown(std::size_t count);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Rebuild();
  void Show(MapWindow window);
  void Plot(std::size_t k, BoundaryDots::Point point);
  void PlotEnsemble(std::size_t k, const EnsembleDot& dot);
  // The owner of a pixel of the plot: a dot of the orbit (k >= 0), of the ensemble (-2 - k) or
  // none (-1).
  std::int32_t& OwnerAt(int x, int y);
  std::int32_t OwnerAt(int x, int y) const;
  QRect DotBox(std::size_t k) const;

  std::vector<double> intervals_{0.0, 1.0};
  BoundaryDots dots_;
  std::vector<EnsembleDot> ensemble_;
  MapFrame frame_;
  QImage picture_;
  // For each pixel of the plot, the last dot drawn there (see OwnerAt).
  std::vector<std::int32_t> owner_;
  QRect unshown_;  // pixels drawn since the last repaint
  QTimer showTimer_;

  std::optional<double> marker_;
  std::optional<std::size_t> hovered_;
  std::optional<QRectF> selection_;
  std::optional<QPoint> pressedAt_;
  std::optional<QPoint> dragTo_;
  bool lineMode_ = false;
};
