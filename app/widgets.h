#pragma once

#include <QFrame>
#include <QImage>
#include <QWidget>

class QPainter;

// What is shown over the picture without being drawn into it; painted last, in logical pixels,
// clipped to the area being repainted.
class TImageOverlay {
 public:
  virtual ~TImageOverlay() = default;
  virtual void Paint(QPainter& painter) const = 0;
};

// The picture of the table: owns the image that frames are drawn into and shows it, with an
// overlay on top if one is set. Mouse presses, moves and releases are passed on as signals in
// logical pixel coordinates.
class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);

  // The image drawn on, in logical pixels; at a device pixel ratio above 1 it holds more pixels.
  QImage& Picture() { return picture_; }
  const QImage& Picture() const { return picture_; }
  // Takes a copy of the given image as the new picture, dropping the previous contents.
  void AssignPicture(const QImage& image);
  // Shows `overlay` (not owned; null for none) over the picture from the next repaint on.
  void SetOverlay(const TImageOverlay* overlay) { overlay_ = overlay; }

 signals:
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
  const TImageOverlay* overlay_ = nullptr;
};

// A plain panel that reports its resizes; its one child, if any, fills it.
class TPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TPanel(QWidget* parent = nullptr);

 signals:
  void Resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
