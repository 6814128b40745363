#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "model/geometry/wall_geometry.h"
#include "model/tables/wall_partners.h"

class OrbitDocument;
class QAction;

// The orbit of a table with periodic walls unfolded across its lattice: each chord where the
// particle truly went, crossing from cell to cell, over the copies of the table it visited.
// Follows the document (a look every kRefreshMs); the wheel zooms about the pointer, a double
// click fits the whole path again.
class UnfoldedPicture : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRefreshMs = 100;
  // The chords drawn: the last ones of the orbit, so that a refresh stays quick.
  static constexpr std::size_t kMostChords = 20000;

  explicit UnfoldedPicture(const OrbitDocument& document, QWidget* parent = nullptr);

  // The path anew from the document's history, and the picture drawn again.
  void Refresh();
  // Zoom by `factor` (above 1: closer) about the widget's point `at`.
  void Zoom(double factor, QPointF at);
  const QImage& Picture() const { return picture_; }
  // The unfolded points of the path, from the orbit's start (or its first chord kept) to now.
  const std::vector<Point2>& Path() const { return path_; }
  // Pixels per unit of length.
  double Scale() const { return scale_; }
  // Where a world point lands on the widget.
  QPointF ScreenOf(Point2 p) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Fit();
  void Draw();

  const OrbitDocument& document_;
  std::vector<Point2> path_;
  std::vector<LatticeCell> cells_;  // visited, each once
  QImage picture_;
  Point2 centre_{0, 0};
  double scale_ = 1.0;
  bool fitted_ = false;
  QTimer refresh_;
};

// Window > Unfolded Orbit...: a window of the unfolded orbit, for a table with periodic walls.
void ConnectUnfoldedWindow(QAction& entry, const OrbitDocument& document, QWidget& window);
