#include "app/window/edit_marks.h"

#include <QColor>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPalette>
#include <QVariant>

namespace {

// The text in use, as the program wrote it or as it was last applied.
constexpr const char* kInUse = "textInUse";

QColor Tint() {
  return {255, 236, 179};
}

}  // namespace

void EditMarks::Watch(QLineEdit* edit) {
  edit->setProperty(kInUse, edit->text());
  edit->installEventFilter(this);
  // A user's change comes as textEdited, then textChanged; the program's as textChanged alone.
  connect(edit, &QLineEdit::textEdited, this, [this, edit] { typing_ = edit; });
  connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString& text) {
    if (typing_ == edit) {
      typing_ = nullptr;
    } else {
      edit->setProperty(kInUse, text);
      if (!edit->hasFocus()) {
        edit->setCursorPosition(0);
      }
    }
    Show(edit);
  });
  Show(edit);
}

void EditMarks::Applied(QLineEdit* edit) {
  edit->setProperty(kInUse, edit->text());
  Show(edit);
}

bool EditMarks::IsUnapplied(const QLineEdit* edit) {
  return edit->property(kUnapplied).toBool();
}

void EditMarks::Show(QLineEdit* edit) {
  const QString inUse = edit->property(kInUse).toString();
  const bool unapplied = edit->text() != inUse;
  if (unapplied != IsUnapplied(edit) || !edit->property(kUnapplied).isValid()) {
    edit->setProperty(kUnapplied, unapplied);
    QPalette palette;  // the edit's own, as inherited
    if (unapplied) {
      palette.setColor(QPalette::Base, Tint());
    }
    edit->setPalette(palette);
  }
  QString tip = "<p style='white-space:pre'>" + edit->text().toHtmlEscaped() + "</p>";
  if (unapplied) {
    tip += "<p>Not applied: press Return to use it. In use: " + inUse.toHtmlEscaped() + "</p>";
  }
  edit->setToolTip(tip);
}

bool EditMarks::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Not when a menu or another window takes the focus for a while: the edit gets it back.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
      static_cast<QLineEdit*>(watched)->setCursorPosition(0);
    }
  }
  return QObject::eventFilter(watched, event);
}
