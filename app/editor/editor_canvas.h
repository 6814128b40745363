#pragma once

#include <QImage>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/editor/editor_view.h"
#include "app/editor/snapping.h"
#include "app/editor/table_edit_document.h"

// The table editor's drawing area: the walls of the document's table, its vertices, the sides
// they face, the problems where they lie and the selection, over a grid; the tools' clicks turn
// into edits of the document. The picture is drawn into an image that paintEvent only shows,
// and that tests read.
//
// Mouse: the wheel zooms about the pointer; a drag with the middle button, or with the left one
// while Space is held, pans. With the left button each tool does its own:
//   Select   a press on a vertex drags it (the walls that meet there follow), on a wall selects
//            it (Ctrl adds to the selection) and drags it alone; elsewhere nothing is selected.
//            With Shift, a press on a wall turns it, or the selection it belongs to, about the
//            middle of their box as the pointer goes round it: by steps of kTurnStep degrees
//            while the grid or round values snap, so that quarter turns are exact, and by
//            quarter turns only when an ellipse or an arc of one turns, whose axes stay upright.
//   Segment  click, click: a segment between the points; the next click goes on from the last
//            point, until a click lands on the end of a wall that was there before.
//   Arc      three clicks: its first end, a point it passes through, its last end.
//   Bulge    an arc by its ends and its bulge: its first end, its last end (a click, or the
//            release of a drag from the first), then the pointer pulls the arc's middle off the
//            chord, its distance snapped as a length, and a click fixes it.
//   Circle   its centre, then a point of its rim.
//   Ellipse  its centre, then a corner of the box around it.
// Points snap (see app/editor/snapping.h). A right click or Escape drops a tool's pending clicks.
class EditorCanvas : public QWidget {
  Q_OBJECT
 public:
  enum class Tool { kSelect, kSegment, kArc, kCircle, kEllipse, kBulgeArc };

  // The step of a turn by the mouse while snapping, in degrees.
  static constexpr double kTurnStep = 15.0;

  explicit EditorCanvas(TableEditDocument& document, QWidget* parent = nullptr);

  const QImage& Picture() const { return picture_; }
  const editor::EditorView& View() const { return view_; }
  void SetView(const editor::EditorView& view);
  // The view fitted to the table's walls.
  void FitToTable();
  void ZoomBy(double factor);

  Tool CurrentTool() const { return tool_; }
  void SetTool(Tool tool);
  // The tool's pending clicks dropped.
  void CancelClicks();
  const std::vector<Point2>& PendingClicks() const { return clicks_; }

  editor::SnapOptions& Snapping() { return snapping_; }
  const editor::SnapOptions& Snapping() const { return snapping_; }

  // Where a world point is drawn, to the nearest pixel.
  QPoint PixelOf(Point2 p) const;

  // Colours, for those who read the picture.
  static const QColor kWallColour;
  static const QColor kHoleColour;
  static const QColor kSelectedColour;
  static const QColor kProblemColour;
  static const QColor kPendingColour;  // a shape not finished, where the pointer would make it

 signals:
  void ToolChanged(EditorCanvas::Tool tool);
  // The world point under the pointer, snapped, for the status line.
  void PointerMoved(Point2 at, editor::SnapKind kind);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  struct Drag {
    enum class Kind { kNone, kPan, kVertex, kWall, kTurn } kind = Kind::kNone;
    QPointF lastPixel;
    Point2 startWorld{};
    TableDescription startTable;
    std::vector<editor::EndOfWall> ends;  // kVertex: the ends that move
    Point2 anchor{};                      // kVertex: the vertex; kWall: the wall's first point
    int wall = -1;                        // kWall
    std::vector<int> walls;               // kTurn: the walls that turn, about `anchor`
    double startDegrees = 0.0;            // kTurn: the pointer's angle about `anchor` at first
    bool quartersOnly = false;            // kTurn: an ellipse's axes turn only by quarters
  };

  void Press(QMouseEvent& event);
  void Move(QMouseEvent& event);
  void Release(QMouseEvent& event);
  void ToolClick(Point2 world, const editor::Snapped& snapped);
  void StartSelectDrag(QPointF pixel, Point2 world, Qt::KeyboardModifiers modifiers);
  void DragTo(QPointF pixel);
  void DragStep(QPointF pixel);
  editor::Snapped SnapAt(QPointF pixel, std::span<const editor::EndOfWall> ignored = {}) const;
  // The step that a length typed by the mouse (a radius) is rounded to.
  double LengthStep() const;
  // The bulge of the Bulge tool's arc with the pointer at `p`, snapped as a length.
  double SnappedBulge(Point2 p) const;
  // The turn of a kTurn drag with the pointer at `world`, snapped to kTurnStep.
  double TurnDegrees(Point2 world) const;
  void StartTurn(QPointF pixel, Point2 world, int wall);
  // The nearest wall within kWallReach pixels of `world` that is sound by itself, or -1.
  int WallAt(Point2 world) const;
  // Adds an arc's walls as one step, as the Arc tool made them from clicks at `first` and `last`.
  void AddArcShape(const std::vector<Wall>& arc, Point2 first, Point2 last);
  // Adds walls as one step, their sides turned towards the table's inside once they close it.
  void AddShape(const QString& caption, std::vector<Wall> walls, std::vector<int> faceAlso = {});

  void Redraw();
  void DrawGrid(QPainter& painter) const;
  void DrawWalls(QPainter& painter) const;
  void DrawProblems(QPainter& painter) const;
  void DrawPending(QPainter& painter) const;

  TableEditDocument& document_;
  editor::EditorView view_;
  QImage picture_;
  Tool tool_ = Tool::kSelect;
  editor::SnapOptions snapping_;
  std::vector<Point2> clicks_;
  std::vector<int> chain_;  // the segments of the chain the Segment tool is drawing
  std::optional<editor::Snapped> hover_;
  Drag drag_;
  bool spaceHeld_ = false;
  QPointF pressPixel_;  // where the left button went down, for the Bulge tool's drag
  bool fitted_ = false;
};
