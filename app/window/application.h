#pragma once

#include <QApplication>

// The application object. Handlers catch their own exceptions at the boundary where Qt calls
// them; this is the last resort for anything that escapes an event delivery elsewhere. No dialog
// may open inside notify(), so the message is shown once the event loop is back.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
