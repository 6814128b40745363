/*
 * Turns the recorded bounces of an orbit into one continuous path over copies of the table, kept
 * as an image. Refresh rebuilds the path and the visited cells from the document, Fit chooses the
 * view from that path, and Draw renders both into the image that paintEvent copies, so the order
 * is path, view, image. Until a view has been chosen, by fitting or zooming, refreshes and resizes
 * keep trying to fit; afterwards they leave centre and scale alone.
 */
#include "app/transport/unfolded_window.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/document/orbit_document.h"
#include "app/errors/guarded.h"
#include "model/dynamics/transport.h"
#include "model/geometry/wall_path.h"

namespace {

// The cells' copies of the table, faint under the path.
const QColor kCellColour(190, 190, 190);

}  // namespace

UnfoldedPicture::UnfoldedPicture(const OrbitDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
  setObjectName("UnfoldedPicture");
  setMinimumSize(200, 200);
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, Guarded([this] { Refresh(); }));
  refresh_.start();
}

void UnfoldedPicture::Refresh() {
  path_.clear();
  cells_.clear();
  const Simulation& simulation = document_.Orbit();
  const BilliardModel& model = document_.Model();
  const Table* table = model.table;
  // Path and cells are already empty here, so a table without periodic walls, or a simulation out
  // of step with the model, shows plain white.
  if (table == nullptr || !table->HasPeriodicWalls() || !simulation.MatchesModel()) {
    Draw();
    return;
  }
  const PeriodicLattice& lattice = table->Lattice();
  const std::size_t taken = static_cast<std::size_t>(simulation.BackSteps());
  // With 25000 chords taken and an orbit begun at 0, this gives 5000. Comparing before subtracting
  // keeps the unsigned difference from wrapping when fewer were taken.
  const std::size_t begin =
      std::max(simulation.OrbitBegin(), taken > kMostChords ? taken - kMostChords : 0);
  // The cell at the first chord kept: the present cell less every crossing after it.
  LatticeCell cell = simulation.Cell();
  // In cell (2, 0) after two crossings of step (1, 0), this walks back to (0, 0); the second loop
  // then returns to (2, 0).
  for (std::size_t k = begin; k < taken; ++k) {
    const HistoryBounce step = simulation.HistoryAt(k);
    if (table->IsPeriodic(step.wall)) {
      const LatticeCell s = lattice.step[static_cast<std::size_t>(step.wall)];
      cell.x -= s.x;
      cell.y -= s.y;
    }
  }
  const auto visit = [this](LatticeCell c) {
    if (std::find(cells_.begin(), cells_.end(), c) == cells_.end()) {
      cells_.push_back(c);
    }
  };
  // With no chords the path is the particle's present position alone, so Fit and Draw still have a
  // point.
  const ParticleState first = begin < taken ? simulation.HistoryAt(begin).before : model.current;
  path_.push_back(Unfolded(lattice, cell, {first.x, first.y}));
  visit(cell);
  for (std::size_t k = begin; k < taken; ++k) {
    const HistoryBounce step = simulation.HistoryAt(k);
    const ParticleState end = ChordEnd(table, step.wall, step.after);
    // The end belongs to the cell the chord ran through, so it is placed before the cell moves on;
    // the other order would shift it by one lattice step.
    path_.push_back(Unfolded(lattice, cell, {end.x, end.y}));
    if (table->IsPeriodic(step.wall)) {
      const LatticeCell s = lattice.step[static_cast<std::size_t>(step.wall)];
      cell.x += s.x;
      cell.y += s.y;
      visit(cell);
    }
  }
  if (!fitted_) {
    Fit();
  }
  Draw();
}

void UnfoldedPicture::Fit() {
  const Table* table = document_.Model().table;
  if (table == nullptr || path_.empty() || width() <= 0 || height() <= 0) {
    return;
  }
  // The path's box, at least the table's own.
  const TableBounds& b = table->Bounds();
  double minX = b.minX, minY = b.minY, maxX = b.maxX, maxY = b.maxY;
  for (const Point2& p : path_) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  centre_ = {(minX + maxX) / 2, (minY + maxY) / 2};
  // A box 4 wide and 2 high in a 480 by 480 widget gives 0.9 * min(120, 240) = 108 pixels per
  // unit, leaving a tenth of the width as margin.
  scale_ = 0.9 * std::min(width() / (maxX - minX), height() / (maxY - minY));
  fitted_ = true;
}

QPointF UnfoldedPicture::ScreenOf(Point2 p) const {
  return {width() / 2.0 + (p.x - centre_.x) * scale_, height() / 2.0 - (p.y - centre_.y) * scale_};
}

void UnfoldedPicture::Zoom(double factor, QPointF at) {
  // The world point under `at` stays there.
  const Point2 under{centre_.x + (at.x() - width() / 2.0) / scale_,
                     centre_.y - (at.y() - height() / 2.0) / scale_};
  // Across a width of 480 with centre 0 and scale 100, the pointer at x = 360 is over 1.2. A
  // factor of 1.25 makes the scale 125 and the centre 1.2 - 120 / 125 = 0.24, which puts 1.2 at
  // 360 again.
  scale_ *= factor;
  centre_ = {under.x - (at.x() - width() / 2.0) / scale_,
             under.y + (at.y() - height() / 2.0) / scale_};
  fitted_ = true;
  Draw();
}

void UnfoldedPicture::Draw() {
  picture_ = QImage(size(), QImage::Format_RGB32);
  picture_.fill(Qt::white);
  const Table* table = document_.Model().table;
  if (table != nullptr && !path_.empty()) {
    QPainter painter(&picture_);
    const PeriodicLattice& lattice = table->Lattice();
    painter.setPen(kCellColour);
    // The index of a piece is used below as the index of its wall, so the pieces must come one per
    // wall and in wall order.
    const std::vector<TablePiece> pieces = TablePath(table->Walls());
    for (const LatticeCell& c : cells_) {
      const Point2 offset = Unfolded(lattice, c, {0, 0});
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (table->IsPeriodic(static_cast<std::int32_t>(i))) {
          continue;  // the cells' borders are where the path crosses, not walls
        }
        const WallPiece& w = pieces[i].piece;
        QPainterPath path;
        const QPointF centre = ScreenOf({w.centre.x + offset.x, w.centre.y + offset.y});
        const QRectF box(centre.x() - w.rx * scale_, centre.y() - w.ry * scale_, 2 * w.rx * scale_,
                         2 * w.ry * scale_);
        switch (w.kind) {
          case WallPieceKind::Line:
            path.moveTo(ScreenOf({w.start.x + offset.x, w.start.y + offset.y}));
            path.lineTo(ScreenOf({w.end.x + offset.x, w.end.y + offset.y}));
            break;
          case WallPieceKind::Ellipse:
            path.addEllipse(box);
            break;
          case WallPieceKind::Arc:
            // Moves to the arc's start without drawing; arcTo alone would first join it by a line
            // from the path's origin.
            path.arcMoveTo(box, w.startDegrees);
            path.arcTo(box, w.startDegrees, w.spanDegrees);
            break;
          case WallPieceKind::None:
            break;
        }
        painter.drawPath(path);
      }
    }
    painter.setPen(Qt::black);
    std::vector<QPointF> points;
    points.reserve(path_.size());
    for (const Point2& p : path_) {
      points.push_back(ScreenOf(p));
    }
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
  }
  update();
}

void UnfoldedPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

void UnfoldedPicture::resizeEvent(QResizeEvent*) {
  if (!fitted_) {
    Fit();
  }
  Draw();
}

void UnfoldedPicture::wheelEvent(QWheelEvent* event) {
  // One notch is 120 units: forward by one gives a factor of 1.25, back by one 0.8.
  const double notches = event->angleDelta().y() / 120.0;
  Zoom(std::pow(1.25, notches), event->position());
  event->accept();
}

void UnfoldedPicture::mouseDoubleClickEvent(QMouseEvent*) {
  // Cleared first, so that if Fit finds no path yet, a later refresh can still fit.
  fitted_ = false;
  Fit();
  Draw();
}

// Each trigger makes another window, owned by the main window and deleted on closing. The pictures
// keep reading the document on their own timers, so it must outlive them.
void ConnectUnfoldedWindow(QAction& entry, const OrbitDocument& document, QWidget& window) {
  const OrbitDocument* d = &document;
  QWidget* main = &window;
  QObject::connect(&entry, &QAction::triggered, main, Guarded([d, main] {
    auto* shown = new QWidget(main, Qt::Window);
    shown->setObjectName("UnfoldedWindow");
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setWindowTitle("Unfolded Orbit");
    auto* layout = new QVBoxLayout(shown);
    auto* picture = new UnfoldedPicture(*d, shown);
    layout->addWidget(picture);
    shown->resize(480, 480);
    shown->show();
    // Comes after show, which lays the picture out, so that the first fit uses its real size; the
    // timer alone would leave it white at first.
    picture->Refresh();
  }));
  entry.setEnabled(true);
}
