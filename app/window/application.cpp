/*
 * Wraps event delivery so that an escaping exception becomes a message instead of passing through
 * Qt's event loop.
 */
#include "app/window/application.h"

#include <QTimer>
#include <exception>

#include "app/errors/error_display.h"
#include "runtime/exceptions.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName("Tarvel");
  setApplicationDisplayName("Tarvel");
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  QString message;
  try {
    return QApplication::notify(receiver, event);
  } catch (const Exception& error) {
    message = QString::fromStdString(error.Message());
  } catch (const std::exception& error) {
    message = QString::fromUtf8(error.what());
  } catch (...) {
  }
  // The lambda holds its own copy of the text, since the local is gone when it runs. An exception
  // of unknown type leaves the text empty.
  QTimer::singleShot(0, this, [message] { error_display::ShowMessage(message); });
  return false;
}
