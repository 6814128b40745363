#include "app/picture/view_gestures.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

ViewGestures::ViewGestures(QWidget& target) : QObject(&target), target_(target) {
  target_.installEventFilter(this);
  // Space goes to whichever widget has the focus: the application's events are watched for it.
  qApp->installEventFilter(this);
}

ViewGestures::~ViewGestures() {
  qApp->removeEventFilter(this);
}

bool ViewGestures::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    return KeyEvent(watched, event);
  }
  if (watched == &target_) {
    return TargetEvent(event);
  }
  return false;
}

bool ViewGestures::KeyEvent(QObject* watched, QEvent* event) {
  const auto* key = static_cast<QKeyEvent*>(event);
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier || widget == nullptr ||
      widget->window() != target_.window()) {
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    if (!pointerInside_ && !spaceHeld_) {
      return false;
    }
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
      pointerInside_ = target_.rect().contains(at);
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
    case QEvent::Enter:
      pointerInside_ = true;
      return false;
    case QEvent::Leave:
      pointerInside_ = false;
      return false;
    default:
      return false;
  }
}

void ViewGestures::EndPan() {
  panFrom_.reset();
  target_.unsetCursor();
}
