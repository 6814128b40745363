#include "app/files/export.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QSvgGenerator>
#include <cmath>
#include <vector>

#include "app/document/orbit_document.h"
#include "app/document/session_document.h"
#include "app/files/atomic_file.h"
#include "app/picture/frame.h"
#include "app/picture/table_view.h"
#include "app/picture/widgets.h"
#include "model/geometry/wall_path.h"
#include "runtime/exceptions.h"

namespace {

void CheckSize(QSize size) {
  if (size.width() < 1 || size.height() < 1 || size.width() > kMaxExportSide ||
      size.height() > kMaxExportSide) {
    throw Exception("A picture of " + std::to_string(size.width()) + " x " +
                    std::to_string(size.height()) + " pixels cannot be made: each side must be " +
                    "from 1 to " + std::to_string(kMaxExportSide) + " pixels.");
  }
}

// A view fitted to a picture of `size`, as the window's is to its own.
struct FittedView {
  explicit FittedView(QSize size) {
    image.resize(size);
    view.image = &image;
    tableView.FitView();
  }
  TImage image;
  ViewTransform view;
  TableView tableView{view};
};

QPointF Mapped(double x, double y, const ViewTransform& view) {
  const Vector2 p = MappedPoint(x, y, view);
  return {p.x, p.y};
}

// A wall's piece (model/geometry/wall_path.h) as a vector path, on the geometry that DrawWall
// draws with pixels.
QPainterPath PainterPathOf(const WallPiece& piece, const ViewTransform& view) {
  QPainterPath path;
  const Vector2 c = MappedPoint(piece.centre.x, piece.centre.y, view);
  const Vector2 r = MappedVector(piece.rx, piece.ry, view);
  const QRectF box(c.x - std::abs(r.x), c.y - std::abs(r.y), 2 * std::abs(r.x), 2 * std::abs(r.y));
  switch (piece.kind) {
    case WallPieceKind::Line:
      path.moveTo(Mapped(piece.start.x, piece.start.y, view));
      path.lineTo(Mapped(piece.end.x, piece.end.y, view));
      break;
    case WallPieceKind::Ellipse:
      path.addEllipse(box);
      break;
    case WallPieceKind::Arc:
      path.arcMoveTo(box, piece.startDegrees);
      path.arcTo(box, piece.startDegrees, piece.spanDegrees);
      break;
    case WallPieceKind::None:
      break;
  }
  return path;
}

}  // namespace

QImage RenderPicture(const OrbitDocument& document, QSize size) {
  CheckSize(size);
  FittedView fitted(size);
  QImage picture(size, QImage::Format_RGB32);
  if (picture.isNull()) {
    throw Exception("There is no memory for a picture of " + std::to_string(size.width()) + " x " +
                    std::to_string(size.height()) + " pixels.");
  }
  picture.fill(Qt::white);
  fitted.image.AssignPicture(picture);
  // The screen points a drawing leaves are the copy's, not the window's.
  BilliardModel model = document.Model();
  fitted.tableView.RedrawOrbit(model, document.Orbit());
  return fitted.image.Picture();
}

void ExportPng(const OrbitDocument& document, const TImage& picture, const QString& path,
               std::optional<QSize> size) {
  const QImage image = size ? RenderPicture(document, *size) : picture.Picture();
  if (image.isNull()) {
    throw Exception("There is no picture to save yet.");
  }
  WritePngAtomically(path, image);
}

void WriteSvg(const OrbitDocument& document, const TImage& picture, QIODevice& device) {
  const QSize size = picture.size();
  CheckSize(size);
  FittedView fitted(size);
  const ViewTransform& view = fitted.view;
  QSvgGenerator svg;
  svg.setOutputDevice(&device);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setResolution(96);  // a logical pixel is a CSS pixel
  svg.setTitle("Tarvel: " + QString::fromStdString(TableNameInUse(document)));
  QPainter painter;
  if (!painter.begin(&svg)) {
    throw Exception("The SVG drawing could not be started.");
  }
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  for (const TablePiece& piece : TablePath(WallsOf(document.Model()))) {
    painter.drawPath(PainterPathOf(piece.piece, view));
  }

  const Simulation& simulation = document.Orbit();
  const bool orbit = simulation.MatchesModel();
  BilliardModel model = document.Model();
  fitted.tableView.PlaceParticle(model, orbit ? simulation.OrbitStart() : model.current);
  const QPointF at(model.screenPosition.x, model.screenPosition.y);
  // As DrawParticle: only the x radius, on both axes; a point is a dot.
  const double r = model.radius != 0.0 ? MappedVector(model.radius, model.radius, view).x : 2.0;
  painter.setBrush(Qt::black);
  painter.drawEllipse(at, std::abs(r), std::abs(r));
  QPainterPath handle;
  handle.moveTo(at);
  handle.lineTo(model.screenHandle.x, model.screenHandle.y);
  painter.drawPath(handle);
  painter.setBrush(Qt::NoBrush);

  if (orbit) {
    const auto taken = static_cast<std::size_t>(simulation.BackSteps());
    std::vector<QPointF> points{at};
    points.reserve(kChordsPerPolyline + 1);
    for (std::size_t k = simulation.OrbitBegin(); k < taken; ++k) {
      const ParticleState after = simulation.HistoryAt(k).after;
      points.push_back(Mapped(after.x, after.y, view));
      if (points.size() == kChordsPerPolyline + 1 || k + 1 == taken) {
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        points.erase(points.begin(), points.end() - 1);
      }
    }
  }
  painter.end();
}

void ExportSvg(const OrbitDocument& document, const TImage& picture, const QString& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  WriteSvg(document, picture, buffer);
  WriteFileAtomically(path, bytes);
}

void PrintPicture(const OrbitDocument& document, const TImage& picture, QPrinter& printer) {
  const QSize shown = picture.size();
  if (shown.isEmpty()) {
    throw Exception("There is no picture to print yet.");
  }
  QPainter painter;
  if (!painter.begin(&printer)) {
    throw Exception("The printer did not start.");
  }
  const QRect page = painter.viewport();
  const QSize size =
      shown
          .scaled(page.size().boundedTo(QSize(kMaxExportSide, kMaxExportSide)), Qt::KeepAspectRatio)
          .expandedTo(QSize(1, 1));
  const QImage image = RenderPicture(document, size);
  // Centred across the page, at its top.
  painter.drawImage(QPoint(page.left() + (page.width() - size.width()) / 2, page.top()), image);
  painter.end();
}
