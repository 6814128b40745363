#include "app/editor/editor_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/errors/guarded.h"
#include "model/geometry/wall_distance.h"
#include "model/geometry/wall_path.h"

using editor::EditorView;
using editor::EndOfWall;
using editor::ProblemKind;
using editor::ProblemPlace;
using editor::SnapKind;
using editor::Snapped;

const QColor EditorCanvas::kWallColour(0, 0, 0);
const QColor EditorCanvas::kHoleColour(220, 0, 0);
const QColor EditorCanvas::kSelectedColour(0, 90, 255);
const QColor EditorCanvas::kProblemColour(230, 0, 200);
const QColor EditorCanvas::kPendingColour(0, 150, 60);

namespace {

const QColor kGridColour(232, 232, 232);
const QColor kAxisColour(200, 200, 200);
const QColor kSideColour(150, 150, 150);

// How near a wall must be, in pixels, for a click to take it.
constexpr double kWallReach = 6.0;
// Screen coordinates beyond this are not drawn: the painter's own arithmetic would overflow.
constexpr double kDrawable = 1e7;

bool Drawable(QPointF p) {
  return std::fabs(p.x()) < kDrawable && std::fabs(p.y()) < kDrawable;
}

// The path of a wall on the screen; empty when its piece cannot be drawn there.
QPainterPath ScreenPath(const EditorView& view, const Wall& wall) {
  QPainterPath path;
  const WallPiece piece = WallPieceOf(wall);
  switch (piece.kind) {
    case WallPieceKind::Line: {
      const QPointF a = view.ToScreen(piece.start);
      const QPointF b = view.ToScreen(piece.end);
      if (Drawable(a) && Drawable(b)) {
        path.moveTo(a);
        path.lineTo(b);
      }
      break;
    }
    case WallPieceKind::Ellipse:
    case WallPieceKind::Arc: {
      if (!(piece.rx > 0.0 && piece.ry > 0.0)) {
        break;
      }
      const QPointF c = view.ToScreen(piece.centre);
      const double rx = piece.rx * view.pixelsPerUnit;
      const double ry = piece.ry * view.pixelsPerUnit;
      if (!Drawable(c) || rx > kDrawable || ry > kDrawable) {
        break;
      }
      const QRectF box(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry);
      if (piece.kind == WallPieceKind::Ellipse) {
        path.addEllipse(box);
      } else {
        // The screen's y points down, so the world's counter-clockwise is the painter's too.
        path.arcMoveTo(box, piece.startDegrees);
        path.arcTo(box, piece.startDegrees, piece.spanDegrees);
      }
      break;
    }
    case WallPieceKind::None:
      break;
  }
  return path;
}

bool Sound(const Wall& wall, int index) {
  return CheckWall(wall, index).empty();
}

void DrawCross(QPainter& painter, QPointF at, double size) {
  painter.drawLine(at + QPointF(-size, -size), at + QPointF(size, size));
  painter.drawLine(at + QPointF(-size, size), at + QPointF(size, -size));
}

}  // namespace

EditorCanvas::EditorCanvas(TableEditDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
  setObjectName("Canvas_Editor");
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 200);
  connect(&document_, &TableEditDocument::Changed, this, Guarded([this] { Redraw(); }));
  connect(&document_, &TableEditDocument::SelectionChanged, this, Guarded([this] { Redraw(); }));
}

void EditorCanvas::SetView(const EditorView& view) {
  view_ = view;
  view_.size = size();
  Redraw();
}

void EditorCanvas::FitToTable() {
  const std::optional<TableBounds> bounds = editor::BoundsOf(document_.Table());
  SetView(EditorView::Fitted(size(), bounds ? &*bounds : nullptr));
}

void EditorCanvas::ZoomBy(double factor) {
  SetView(view_.ZoomedAt(QPointF(0.5 * width(), 0.5 * height()), factor));
}

void EditorCanvas::SetTool(Tool tool) {
  CancelClicks();
  if (tool_ != tool) {
    tool_ = tool;
    emit ToolChanged(tool);
  }
  setCursor(tool == Tool::kSelect ? Qt::ArrowCursor : Qt::CrossCursor);
}

void EditorCanvas::CancelClicks() {
  clicks_.clear();
  chain_.clear();
  Redraw();
}

QPoint EditorCanvas::PixelOf(Point2 p) const {
  return view_.ToScreen(p).toPoint();
}

void EditorCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

void EditorCanvas::resizeEvent(QResizeEvent*) {
  RunGuarded([this] {
    if (!fitted_ && !size().isEmpty()) {
      fitted_ = true;
      FitToTable();
      return;
    }
    view_.size = size();
    Redraw();
  });
}

void EditorCanvas::mousePressEvent(QMouseEvent* event) {
  RunGuarded([&] { Press(*event); });
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event) {
  RunGuarded([&] { Move(*event); });
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event) {
  RunGuarded([&] { Release(*event); });
}

void EditorCanvas::wheelEvent(QWheelEvent* event) {
  RunGuarded([&] {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0.0) {
      SetView(view_.ZoomedAt(event->position(), std::pow(1.25, steps)));
    }
  });
  event->accept();
}

void EditorCanvas::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    spaceHeld_ = true;
    setCursor(Qt::OpenHandCursor);
    return;
  }
  QWidget::keyPressEvent(event);
}

void EditorCanvas::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    spaceHeld_ = false;
    setCursor(tool_ == Tool::kSelect ? Qt::ArrowCursor : Qt::CrossCursor);
    return;
  }
  QWidget::keyReleaseEvent(event);
}

Snapped EditorCanvas::SnapAt(QPointF pixel, std::span<const EndOfWall> ignored) const {
  return editor::Snap(view_.ToWorld(pixel), document_.Table(), view_.PixelSize(), snapping_,
                      ignored);
}

double EditorCanvas::LengthStep() const {
  if (snapping_.grid) {
    return editor::GridStep(view_.PixelSize());
  }
  return snapping_.round ? std::pow(10.0, std::floor(std::log10(view_.PixelSize()))) : 0.0;
}

void EditorCanvas::Press(QMouseEvent& event) {
  const QPointF pixel = event.position();
  if (event.button() == Qt::MiddleButton || (event.button() == Qt::LeftButton && spaceHeld_)) {
    drag_ = Drag{};
    drag_.kind = Drag::Kind::kPan;
    drag_.lastPixel = pixel;
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (event.button() == Qt::RightButton) {
    CancelClicks();
    return;
  }
  if (event.button() != Qt::LeftButton) {
    return;
  }
  const Point2 world = view_.ToWorld(pixel);
  pressPixel_ = pixel;
  if (tool_ == Tool::kSelect) {
    StartSelectDrag(pixel, world, event.modifiers());
    return;
  }
  ToolClick(world, SnapAt(pixel));
}

void EditorCanvas::Move(QMouseEvent& event) {
  const QPointF pixel = event.position();
  if (drag_.kind == Drag::Kind::kPan) {
    SetView(view_.Panned(pixel - drag_.lastPixel));
    drag_.lastPixel = pixel;
    return;
  }
  if (drag_.kind != Drag::Kind::kNone) {
    DragTo(pixel);
    return;
  }
  hover_ = SnapAt(pixel);
  emit PointerMoved(hover_->at, hover_->kind);
  if (tool_ != Tool::kSelect) {
    Redraw();
  }
}

void EditorCanvas::Release(QMouseEvent& event) {
  // A drag from the Bulge tool's first end lets go at its last.
  const QPointF pixel = event.position();
  const QPointF moved = pixel - pressPixel_;
  if (event.button() == Qt::LeftButton && drag_.kind == Drag::Kind::kNone &&
      tool_ == Tool::kBulgeArc && clicks_.size() == 1 &&
      std::hypot(moved.x(), moved.y()) > editor::kEndReach) {
    ToolClick(view_.ToWorld(pixel), SnapAt(pixel));
  }
  if (drag_.kind == Drag::Kind::kPan) {
    setCursor(spaceHeld_               ? Qt::OpenHandCursor
              : tool_ == Tool::kSelect ? Qt::ArrowCursor
                                       : Qt::CrossCursor);
  }
  drag_ = Drag{};
  document_.EndMerge();
}

int EditorCanvas::WallAt(Point2 world) const {
  const TableDescription& table = document_.Table();
  int hit = -1;
  double best = kWallReach * view_.PixelSize();
  for (std::size_t i = 0; i < table.walls.size(); ++i) {
    if (!Sound(table.walls[i], static_cast<int>(i))) {
      continue;
    }
    const double d = DistanceToWall(table.walls[i], world);
    if (d <= best) {
      best = d;
      hit = static_cast<int>(i);
    }
  }
  return hit;
}

void EditorCanvas::StartTurn(QPointF pixel, Point2 world, int wall) {
  std::vector<int> walls = document_.Selection();
  if (std::find(walls.begin(), walls.end(), wall) == walls.end()) {
    walls = {wall};
  }
  const std::optional<Point2> pivot = editor::CentreOf(document_.Table(), walls);
  if (!pivot) {
    return;
  }
  document_.Select(walls);
  drag_ = Drag{};
  drag_.kind = Drag::Kind::kTurn;
  drag_.walls = document_.Selection();
  drag_.anchor = *pivot;
  drag_.startDegrees = world == *pivot ? 0.0 : editor::AngleDegrees(*pivot, world);
  for (int w : drag_.walls) {
    const Wall& turning = document_.Table().walls[w];
    drag_.quartersOnly = drag_.quartersOnly || (turning.kind != Segment && !IsCircle(turning));
  }
  drag_.startTable = document_.Table();
  drag_.lastPixel = pixel;
}

double EditorCanvas::TurnDegrees(Point2 world) const {
  if (world == drag_.anchor) {
    return 0.0;
  }
  const double degrees = editor::AngleDegrees(drag_.anchor, world) - drag_.startDegrees;
  if (drag_.quartersOnly) {
    return 90.0 * std::round(degrees / 90.0);
  }
  if (!snapping_.grid && !snapping_.round) {
    return degrees;
  }
  return kTurnStep * std::round(degrees / kTurnStep);
}

void EditorCanvas::StartSelectDrag(QPointF pixel, Point2 world, Qt::KeyboardModifiers modifiers) {
  const TableDescription& table = document_.Table();
  const double pixelSize = view_.PixelSize();
  if (modifiers & Qt::ShiftModifier) {
    if (const int hit = WallAt(world); hit >= 0) {
      StartTurn(pixel, world, hit);
    }
    return;
  }
  // A vertex first: the nearest end within reach, with every end that meets it.
  const std::vector<EndOfWall> near = editor::EndsNear(table, world, editor::kEndReach * pixelSize);
  if (!near.empty()) {
    Point2 vertex{};
    double best = INFINITY;
    for (const EndOfWall& e : near) {
      const Point2 q = editor::EndPoint(table.walls[e.wall], e.end);
      const double d = std::hypot(q.x - world.x, q.y - world.y);
      if (d < best) {
        best = d;
        vertex = q;
      }
    }
    const std::optional<TableBounds> bounds = editor::BoundsOf(table);
    const double size =
        bounds ? std::max(bounds->maxX - bounds->minX, bounds->maxY - bounds->minY) : 0.0;
    drag_ = Drag{};
    drag_.kind = Drag::Kind::kVertex;
    drag_.ends = editor::EndsNear(table, vertex, kJoinFraction * size);
    drag_.anchor = vertex;
    drag_.startTable = table;
    drag_.lastPixel = pixel;
    std::vector<int> walls;
    for (const EndOfWall& e : drag_.ends) {
      walls.push_back(e.wall);
    }
    document_.Select(walls);
    return;
  }
  // Then the nearest wall within reach.
  const int hit = WallAt(world);
  if (hit < 0) {
    if (!(modifiers & Qt::ControlModifier)) {
      document_.Select({});
    }
    return;
  }
  std::vector<int> selection = document_.Selection();
  if (modifiers & Qt::ControlModifier) {
    const auto found = std::find(selection.begin(), selection.end(), hit);
    if (found != selection.end()) {
      selection.erase(found);
    } else {
      selection.push_back(hit);
    }
    document_.Select(selection);
    return;
  }
  document_.Select({hit});
  drag_ = Drag{};
  drag_.kind = Drag::Kind::kWall;
  drag_.wall = hit;
  drag_.startTable = table;
  drag_.startWorld = world;
  const Wall& w = table.walls[hit];
  drag_.anchor = {w.geometry[0], w.geometry[1]};
  drag_.lastPixel = pixel;
}

void EditorCanvas::DragTo(QPointF pixel) {
  try {
    DragStep(pixel);
  } catch (...) {
    // A move that cannot be made ends the drag, so that the next one does not fail again.
    drag_ = Drag{};
    document_.EndMerge();
    throw;
  }
}

void EditorCanvas::DragStep(QPointF pixel) {
  if (drag_.kind == Drag::Kind::kVertex) {
    const Snapped to = SnapAt(pixel, drag_.ends);
    const std::vector<EndOfWall> ends = drag_.ends;
    const TableDescription start = drag_.startTable;
    document_.Apply(
        "Move vertex",
        [&](TableDescription& t) {
          t = start;
          editor::MoveEnds(t, ends, to.at);
        },
        true);
    return;
  }
  if (drag_.kind == Drag::Kind::kTurn) {
    const double degrees = TurnDegrees(view_.ToWorld(pixel));
    const TableDescription start = drag_.startTable;
    const std::vector<int> walls = drag_.walls;
    const Point2 pivot = drag_.anchor;
    document_.Apply(
        "Rotate",
        [&](TableDescription& t) {
          t = start;
          editor::RotateWalls(t, walls, pivot, degrees);
        },
        true);
    return;
  }
  if (drag_.kind == Drag::Kind::kWall) {
    // The wall's first point (a segment's first end, a conic's centre) goes where the mouse
    // takes it, snapped; the rest of the wall keeps its place about it.
    const Point2 world = view_.ToWorld(pixel);
    const Point2 moved{drag_.anchor.x + (world.x - drag_.startWorld.x),
                       drag_.anchor.y + (world.y - drag_.startWorld.y)};
    std::vector<EndOfWall> own = {{drag_.wall, WallEndpoint::First},
                                  {drag_.wall, WallEndpoint::Second}};
    const Snapped to = editor::Snap(moved, drag_.startTable, view_.PixelSize(), snapping_, own);
    const Point2 delta{to.at.x - drag_.anchor.x, to.at.y - drag_.anchor.y};
    const TableDescription start = drag_.startTable;
    const int wall = drag_.wall;
    document_.Apply(
        "Move wall",
        [&](TableDescription& t) {
          t = start;
          editor::TranslateWall(t, wall, delta);
        },
        true);
  }
}

void EditorCanvas::AddShape(const QString& caption, std::vector<Wall> walls,
                            std::vector<int> faceAlso) {
  const int first = static_cast<int>(document_.Table().walls.size());
  for (int i = 0; i < static_cast<int>(walls.size()); ++i) {
    faceAlso.push_back(first + i);
  }
  document_.Apply(caption, [&](TableDescription& t) {
    editor::AddWalls(t, walls);
    editor::FaceTheInside(t, faceAlso);
  });
}

void EditorCanvas::AddArcShape(const std::vector<Wall>& arc, Point2 first, Point2 last) {
  const int begin = static_cast<int>(document_.Table().walls.size());
  document_.Apply("Add arc", [&](TableDescription& t) {
    editor::AddArc(t, arc, first, last);
    std::vector<int> added;
    for (int i = 0; i < static_cast<int>(arc.size()); ++i) {
      added.push_back(begin + i);
    }
    editor::FaceTheInside(t, added);
  });
}

double EditorCanvas::SnappedBulge(Point2 p) const {
  const double bulge = editor::BulgeOf(clicks_[0], clicks_[1], p);
  const double step = LengthStep();
  if (!(step > 0.0)) {
    return bulge;
  }
  const double length = editor::RoundToStep(std::fabs(bulge), step);
  return bulge < 0.0 ? -length : length;
}

void EditorCanvas::ToolClick(Point2, const Snapped& snapped) {
  const Point2 p = snapped.at;
  clicks_.push_back(p);
  switch (tool_) {
    case Tool::kSelect:
      clicks_.clear();
      break;
    case Tool::kSegment: {
      if (clicks_.size() < 2) {
        break;
      }
      const Point2 from = clicks_[clicks_.size() - 2];
      if (from == p) {
        clicks_.pop_back();
        break;
      }
      const int index = static_cast<int>(document_.Table().walls.size());
      AddShape("Add segment", {editor::SegmentWall(from, p)}, chain_);
      chain_.push_back(index);
      clicks_ = {p};
      // A click on the end of a wall that was there closes the chain.
      if (snapped.kind == SnapKind::kEnd) {
        clicks_.clear();
        chain_.clear();
      }
      break;
    }
    case Tool::kArc: {
      if (clicks_.size() < 3) {
        break;
      }
      const std::optional<std::vector<Wall>> arc =
          editor::ArcThroughPoints(clicks_[0], clicks_[1], clicks_[2]);
      const Point2 first = clicks_[0];
      const Point2 last = clicks_[2];
      clicks_.clear();
      if (!arc) {
        throw Exception("an arc needs three points that do not lie on a line");
      }
      AddArcShape(*arc, first, last);
      break;
    }
    case Tool::kBulgeArc: {
      if (clicks_.size() == 2 && clicks_[0] == clicks_[1]) {
        clicks_.pop_back();  // the last end on the first: the arc waits for another
        break;
      }
      if (clicks_.size() < 3) {
        break;
      }
      const Point2 first = clicks_[0];
      const Point2 last = clicks_[1];
      const std::optional<std::vector<Wall>> arc = editor::ArcByBulge(first, last, SnappedBulge(p));
      if (!arc) {
        clicks_.pop_back();  // no bulge yet: the arc waits for a point off its chord
        break;
      }
      clicks_.clear();
      AddArcShape(*arc, first, last);
      break;
    }
    case Tool::kCircle:
    case Tool::kEllipse: {
      if (clicks_.size() < 2) {
        break;
      }
      const Point2 centre = clicks_[0];
      clicks_.clear();
      const double step = LengthStep();
      auto length = [step](double value) {
        return step > 0.0 ? editor::RoundToStep(std::fabs(value), step) : std::fabs(value);
      };
      // An obstacle in a table, or a table by itself.
      const int side = document_.Table().walls.empty() ? 1 : -1;
      if (tool_ == Tool::kCircle) {
        const double r = length(std::hypot(p.x - centre.x, p.y - centre.y));
        if (!(r > 0.0)) {
          clicks_ = {centre};  // the rim landed on the centre: the circle waits for another
          break;
        }
        AddShape("Add circle", {editor::CircleWall(centre, r, side)});
      } else {
        const double rx = length(p.x - centre.x);
        const double ry = length(p.y - centre.y);
        if (!(rx > 0.0 && ry > 0.0)) {
          clicks_ = {centre};  // no box yet: the ellipse waits for a corner off its axes
          break;
        }
        AddShape("Add ellipse", {editor::EllipseWall(centre, rx, ry, side)});
      }
      break;
    }
  }
  Redraw();
}

void EditorCanvas::Redraw() {
  view_.size = size();
  if (picture_.size() != size()) {
    picture_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  }
  picture_.fill(Qt::white);
  {
    QPainter painter(&picture_);
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawGrid(painter);
    DrawWalls(painter);
    DrawProblems(painter);
    DrawPending(painter);
  }
  update();
}

void EditorCanvas::DrawGrid(QPainter& painter) const {
  if (!snapping_.grid) {
    return;
  }
  const double step = editor::GridStep(view_.PixelSize());
  const Point2 topLeft = view_.ToWorld(QPointF(0, 0));
  const Point2 bottomRight = view_.ToWorld(QPointF(width(), height()));
  const double firstX = std::ceil(topLeft.x / step);
  const double firstY = std::ceil(bottomRight.y / step);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (double k = firstX; k * step <= bottomRight.x; ++k) {
    // On whole pixels, where PixelOf puts the points of the line.
    const double x = std::round(view_.ToScreen({k * step, 0.0}).x());
    painter.setPen(k == 0 ? kAxisColour : kGridColour);
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
  }
  for (double k = firstY; k * step <= topLeft.y; ++k) {
    const double y = std::round(view_.ToScreen({0.0, k * step}).y());
    painter.setPen(k == 0 ? kAxisColour : kGridColour);
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
  }
  painter.restore();
}

void EditorCanvas::DrawWalls(QPainter& painter) const {
  const TableDescription& table = document_.Table();
  const std::vector<int>& selected = document_.Selection();
  for (std::size_t i = 0; i < table.walls.size(); ++i) {
    const Wall& wall = table.walls[i];
    const bool isSelected = std::binary_search(selected.begin(), selected.end(), int(i));
    const QColor colour = isSelected ? kSelectedColour : table.holes[i] ? kHoleColour : kWallColour;
    painter.setPen(QPen(colour, isSelected ? 3.0 : 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ScreenPath(view_, wall));
    if (!Sound(wall, static_cast<int>(i))) {
      continue;
    }
    // A short tick from the wall's middle towards the particle's side. A wall whose numbers
    // overflow on the way simply has none.
    try {
      const double middle = 0.5 * WallLength(wall);
      const Point2 normal = WallUnitNormalAt(wall, middle);
      const QPointF from = view_.ToScreen(WallPointAt(wall, middle));
      if (Drawable(from)) {
        painter.setPen(QPen(isSelected ? kSelectedColour : kSideColour, 1.5));
        painter.drawLine(from, from + QPointF(10.0 * normal.x, -10.0 * normal.y));
      }
    } catch (const std::exception&) {
    }
    // The vertices.
    if (wall.kind != Ellipse) {
      painter.setPen(QPen(colour, 1.0));
      painter.setBrush(Qt::white);
      for (const Point2& end : {WallStart(wall), WallEnd(wall)}) {
        const QPointF p = view_.ToScreen(end);
        if (Drawable(p)) {
          painter.drawRect(QRectF(p.x() - 3, p.y() - 3, 6, 6));
        }
      }
    }
  }
}

void EditorCanvas::DrawProblems(QPainter& painter) const {
  const TableDescription& table = document_.Table();
  painter.setBrush(Qt::NoBrush);
  for (const ProblemPlace& place : document_.Places()) {
    painter.setPen(QPen(kProblemColour, 2.5));
    switch (place.kind) {
      case ProblemKind::kGap:
        if (place.points.size() >= 2) {
          const QPointF a = view_.ToScreen(place.points[0]);
          const QPointF b = view_.ToScreen(place.points[1]);
          if (Drawable(a) && Drawable(b)) {
            painter.drawLine(a, b);
            painter.drawEllipse(a, 7.0, 7.0);
            painter.drawEllipse(b, 7.0, 7.0);
          }
        }
        break;
      case ProblemKind::kLooseEnd:
      case ProblemKind::kCrowdedJoint:
        for (const Point2& p : place.points) {
          const QPointF at = view_.ToScreen(p);
          if (Drawable(at)) {
            painter.drawEllipse(at, 7.0, 7.0);
          }
        }
        break;
      case ProblemKind::kCrossing:
        for (const Point2& p : place.points) {
          const QPointF at = view_.ToScreen(p);
          if (Drawable(at)) {
            DrawCross(painter, at, 7.0);
            painter.drawEllipse(at, 9.0, 9.0);
          }
        }
        break;
      case ProblemKind::kLoopOutside:
        // The whole loop that lies outside, not the one it lies outside of.
        painter.setPen(QPen(kProblemColour, 5.0, Qt::DashLine));
        for (int wall : editor::LoopThrough(table.walls, place.walls.front())) {
          painter.drawPath(ScreenPath(view_, table.walls[wall]));
        }
        break;
      case ProblemKind::kFacesAway:
      case ProblemKind::kWall:
        // The walls themselves, marked along their length.
        painter.setPen(QPen(kProblemColour, 5.0, Qt::DashLine));
        for (int wall : place.walls) {
          if (wall >= 0 && static_cast<std::size_t>(wall) < table.walls.size() &&
              wall == place.walls.front()) {
            painter.drawPath(ScreenPath(view_, table.walls[wall]));
          }
        }
        break;
      case ProblemKind::kTable:
        break;
    }
  }
}

void EditorCanvas::DrawPending(QPainter& painter) const {
  if (tool_ == Tool::kSelect) {
    return;
  }
  painter.setPen(QPen(kPendingColour, 1.5, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  std::vector<Point2> points = clicks_;
  if (hover_) {
    points.push_back(hover_->at);
    const QPointF at = view_.ToScreen(hover_->at);
    painter.save();
    painter.setPen(QPen(kPendingColour, 1.5));
    if (hover_->kind == SnapKind::kEnd) {
      painter.drawEllipse(at, 6.0, 6.0);
    } else {
      DrawCross(painter, at, 4.0);
    }
    painter.restore();
  }
  if (points.size() < 2) {
    return;
  }
  switch (tool_) {
    case Tool::kSegment:
      painter.drawLine(view_.ToScreen(points[points.size() - 2]), view_.ToScreen(points.back()));
      break;
    case Tool::kArc:
      if (points.size() == 3) {
        if (const auto arc = editor::ArcThroughPoints(points[0], points[1], points[2])) {
          for (const Wall& wall : *arc) {
            painter.drawPath(ScreenPath(view_, wall));
          }
        }
      } else {
        painter.drawLine(view_.ToScreen(points[0]), view_.ToScreen(points[1]));
      }
      break;
    case Tool::kBulgeArc:
      if (points.size() == 3) {
        if (const auto arc = editor::ArcByBulge(points[0], points[1], SnappedBulge(points[2]))) {
          for (const Wall& wall : *arc) {
            painter.drawPath(ScreenPath(view_, wall));
          }
        }
      } else {
        painter.drawLine(view_.ToScreen(points[0]), view_.ToScreen(points[1]));
      }
      break;
    case Tool::kCircle: {
      const double r = std::hypot(points[1].x - points[0].x, points[1].y - points[0].y);
      if (r > 0.0) {
        painter.drawPath(ScreenPath(view_, editor::CircleWall(points[0], r, 1)));
      }
      break;
    }
    case Tool::kEllipse: {
      const double rx = std::fabs(points[1].x - points[0].x);
      const double ry = std::fabs(points[1].y - points[0].y);
      if (rx > 0.0 && ry > 0.0) {
        painter.drawPath(ScreenPath(view_, editor::EllipseWall(points[0], rx, ry, 1)));
      }
      break;
    }
    case Tool::kSelect:
      break;
  }
}
