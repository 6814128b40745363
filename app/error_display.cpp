/*
 * Holds one replaceable handler for the whole program, a critical message box at first, and passes
 * error texts to it.
 */
#include "app/error_display.h"

#include <QApplication>
#include <QMessageBox>

#include "runtime/exceptions.h"

namespace error_display {

namespace {

void ShowMessageBox(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message,
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

Display& Current() {
  static Display display = ShowMessageBox;
  return display;
}

}  // namespace

Display Replace(Display display) {
  Display previous = std::move(Current());
  // An empty display brings the message box back, so ShowMessage has something to call.
  Current() = display ? std::move(display) : Display(ShowMessageBox);
  return previous;
}

void ShowMessage(const QString& message) {
  Current()(message);
}

void Show(const std::exception& error) {
  // An Exception's text is taken from Message(), other errors' from what().
  if (auto* own = dynamic_cast<const Exception*>(&error)) {
    ShowMessage(QString::fromStdString(own->Message()));
  } else {
    ShowMessage(QString::fromUtf8(error.what()));
  }
}

}  // namespace error_display
