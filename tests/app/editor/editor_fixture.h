#pragma once

// What the table editor's window tests share: an editor opened from the main window's menu, the
// mouse on its canvas at world points, and the picture read back.

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "app/editor/editor_canvas.h"
#include "app/editor/table_editor_window.h"
#include "app/window/tarvel_form.h"

namespace editor_test {

// The editor that the main window's menu entry (File > New Table, Window > Table Editor...)
// opens, shown at a known size; null when none came up.
inline TableEditorWindow* OpenEditor(TForm_Tarvel& form, const char* entry) {
  form.findChild<QAction*>(entry)->trigger();
  const QList<TableEditorWindow*> editors = form.findChildren<TableEditorWindow*>();
  if (editors.isEmpty()) {
    return nullptr;
  }
  TableEditorWindow* editor = editors.back();
  editor->resize(960, 640);
  if (!QTest::qWaitForWindowExposed(editor)) {
    return nullptr;
  }
  return editor;
}

// The canvas showing the world about `centre` at `scale` pixels a unit.
inline void ShowAt(EditorCanvas& canvas, double scale, Point2 centre = {0, 0}) {
  editor::EditorView view = canvas.View();
  view.pixelsPerUnit = scale;
  view.centre = centre;
  canvas.SetView(view);
}

// A left click at the world point, `off` pixels beside where it is drawn.
inline void ClickAt(EditorCanvas& canvas, Point2 p, QPoint off = {}) {
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.PixelOf(p) + off);
}

// A drag with `button` from one world point to another, through a point on the way.
inline void DragFromTo(EditorCanvas& canvas, Point2 from, Point2 to,
                       Qt::MouseButton button = Qt::LeftButton) {
  const QPoint a = canvas.PixelOf(from);
  const QPoint b = canvas.PixelOf(to);
  QTest::mousePress(&canvas, button, {}, a);
  QTest::mouseMove(&canvas, (a + b) / 2);
  QTest::mouseMove(&canvas, b);
  QTest::mouseRelease(&canvas, button, {}, b);
}

// The pointer moved to the pixel with no button down, as mouse tracking sees it.
inline void HoverAt(QWidget& widget, QPoint at) {
  QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

// A turn of the mouse wheel by `clicks` notches at the pixel.
inline void Wheel(QWidget& widget, QPoint at, int clicks) {
  QWheelEvent event(QPointF(at), QPointF(widget.mapToGlobal(at)), QPoint(), QPoint(0, 120 * clicks),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&widget, &event);
}

// Whether a pixel within `radius` pixels of the world point has the colour, within a little for
// the smoothing of the edges.
inline bool ColourNear(const EditorCanvas& canvas, Point2 p, const QColor& colour, int radius) {
  const QImage& picture = canvas.Picture();
  const QPoint centre = canvas.PixelOf(p);
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const QPoint q = centre + QPoint(dx, dy);
      if (!picture.rect().contains(q)) {
        continue;
      }
      const QColor c = picture.pixelColor(q);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          40) {
        return true;
      }
    }
  }
  return false;
}

// How many pixels of the picture have the colour exactly.
inline int PixelsOf(const EditorCanvas& canvas, const QColor& colour) {
  const QImage& picture = canvas.Picture();
  int count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      count += picture.pixelColor(x, y) == colour;
    }
  }
  return count;
}

// The square from (-1, -1) to (1, 1), drawn counter-clockwise with the Segment tool by clicks a
// few pixels off its corners, on a canvas where the grid takes them there.
inline void DrawSquare(TableEditorWindow& editor) {
  EditorCanvas& canvas = *editor.Canvas();
  editor.Action("Action_EditorSegment")->trigger();
  for (Point2 p : {Point2{-1, -1}, Point2{1, -1}, Point2{1, 1}, Point2{-1, 1}, Point2{-1, -1}}) {
    ClickAt(canvas, p, QPoint(2, -3));
  }
  editor.Action("Action_EditorSelect")->trigger();
}

// The stadium of two segments from x = -1 to 1 at y = -1 and 1 and two half circles of radius 1
// about (+-1, 0): the segments by two clicks each, the caps by three.
inline void DrawStadium(TableEditorWindow& editor) {
  EditorCanvas& canvas = *editor.Canvas();
  editor.Action("Action_EditorSegment")->trigger();
  ClickAt(canvas, {-1, -1}, {2, 2});
  ClickAt(canvas, {1, -1}, {-3, 1});
  editor.Action("Action_EditorCancel")->trigger();  // Escape: the chain ends there
  ClickAt(canvas, {1, 1}, {1, -2});
  ClickAt(canvas, {-1, 1}, {2, 3});
  QTest::mouseClick(&canvas, Qt::RightButton, {}, canvas.PixelOf({0, 0}));  // so does this
  editor.Action("Action_EditorArc")->trigger();
  for (Point2 p :
       {Point2{1, -1}, Point2{2, 0}, Point2{1, 1}, Point2{-1, 1}, Point2{-2, 0}, Point2{-1, -1}}) {
    ClickAt(canvas, p, {3, -3});
  }
  editor.Action("Action_EditorSelect")->trigger();
}

}  // namespace editor_test
