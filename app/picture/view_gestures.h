#pragma once

#include <QObject>
#include <QPoint>
#include <optional>

class QWidget;

// The zoom and pan gestures of a view, taken before the widget sees them: the wheel zooms at the
// pointer, a drag with the middle button or with Space held pans. Everything else, a plain left
// drag included, goes on to the widget as before, and so do the other buttons while a left drag
// of the widget's own is under way. Space counts only when the widget has the keyboard focus
// (a click or a turn of the wheel on it gives it), so that elsewhere it still presses the button
// that has it.
class ViewGestures : public QObject {
  Q_OBJECT
 public:
  // One wheel notch (120 eighths of a degree) zooms by this factor.
  static constexpr double kNotchFactor = 1.4142135623730951;

  explicit ViewGestures(QWidget& target);
  ~ViewGestures() override;
  ViewGestures(const ViewGestures&) = delete;
  ViewGestures& operator=(const ViewGestures&) = delete;

  bool Panning() const { return panFrom_.has_value(); }
  bool SpaceHeld() const { return spaceHeld_; }

 signals:
  // Zoom by `factor` (above 1 in) keeping the point at `pixel` where it is.
  void ZoomRequested(QPoint pixel, double factor);
  // What lay under the pointer moves by `delta` pixels with it.
  void PanRequested(QPoint delta);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool TargetEvent(QEvent* event);
  bool KeyEvent(QEvent* event);
  void EndPan();

  QWidget& target_;
  bool spaceHeld_ = false;
  std::optional<QPoint> panFrom_;
};
