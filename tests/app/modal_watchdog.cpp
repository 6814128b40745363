// Every window test runs with a watchdog over modal windows, longer than any answerer's limit, so
// that a window nobody answers fails the test in progress instead of holding it until the time-out.

#include <QCoreApplication>
#include <QTest>
#include <cstdio>

#include "modal_answerer.h"

namespace {

constexpr int kUnansweredLimitMs = 10000;

void InstallModalWatchdog() {
  // Owned by the application, and gone with it.
  new ModalWatchdog(
      kUnansweredLimitMs,
      [](const QString& failure) {
        const QByteArray text = failure.toUtf8();
        std::fprintf(stderr, "modal watchdog: %s\n", text.constData());
        QTest::qFail(text.constData(), __FILE__, __LINE__);
      },
      qApp);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallModalWatchdog)
