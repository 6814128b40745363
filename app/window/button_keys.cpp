#include "app/window/button_keys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>

namespace {

class ReturnClicks : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain) {
        if (!key->isAutoRepeat()) {
          static_cast<QAbstractButton*>(watched)->click();
        }
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void ClickOnReturn(QAbstractButton* button) {
  button->installEventFilter(new ReturnClicks(button));
}
