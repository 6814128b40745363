#include "app/picture/view_gestures.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

ViewGestures::ViewGestures(QWidget& target) : QObject(&target), target_(target) {
  target_.installEventFilter(this);
  // Space reaches the view only while it has the focus, which a click on it gives, or a turn of
  // the wheel (below).
  if (target_.focusPolicy() == Qt::NoFocus) {
    target_.setFocusPolicy(Qt::ClickFocus);
  }
}

ViewGestures::~ViewGestures() = default;

bool ViewGestures::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &target_) {
    return false;
  }
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    return KeyEvent(event);
  }
  if (event->type() == QEvent::FocusOut) {
    spaceHeld_ = false;  // its release goes elsewhere
  }
  return TargetEvent(event);
}

bool ViewGestures::KeyEvent(QEvent* event) {
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier) {
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    spaceHeld_ = true;
    return true;
  }
  if (!spaceHeld_) {
    return false;
  }
  // A pan begun with Space goes on until its button is released.
  if (!key->isAutoRepeat()) {
    spaceHeld_ = false;
  }
  return true;
}

bool ViewGestures::TargetEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      const int eighths = wheel->angleDelta().y();
      if (eighths == 0) {
        return false;
      }
      // The view zoomed is the one that Space then pans.
      if (target_.focusPolicy() & Qt::ClickFocus) {
        target_.setFocus(Qt::MouseFocusReason);
      }
      emit ZoomRequested(wheel->position().toPoint(), std::pow(kNotchFactor, eighths / 120.0));
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A drag of the widget's own under way keeps the other buttons as they were.
      const Qt::MouseButtons others = mouse->buttons() & ~mouse->button();
      const bool pans = !(others & (Qt::LeftButton | Qt::MiddleButton)) &&
                        (mouse->button() == Qt::MiddleButton ||
                         (mouse->button() == Qt::LeftButton && spaceHeld_));
      if (!pans && !panFrom_) {
        return false;
      }
      if (!panFrom_) {
        panFrom_ = mouse->position().toPoint();
        target_.setCursor(Qt::ClosedHandCursor);
      }
      return true;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      if (!panFrom_) {
        return false;
      }
      const QPoint delta = at - *panFrom_;
      panFrom_ = at;
      if (!delta.isNull()) {
        emit PanRequested(delta);
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!panFrom_) {
        return false;
      }
      // The pan ends with the last of its buttons.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (!(mouse->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
        EndPan();
      }
      return true;
    }
    default:
      return false;
  }
}

void ViewGestures::EndPan() {
  panFrom_.reset();
  target_.unsetCursor();
}
