// What answers the tests' modal windows: a window it cannot answer is closed at its limit with a
// failure that names it, a file dialog is answered by typing, and the watchdog closes a window
// that nobody answers.

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include "modal_answerer.h"

class ModalAnswererTest : public QObject {
  Q_OBJECT

 private slots:
  void aWindowItCannotAnswerIsClosedAtTheLimit();
  void aFileDialogIsAnsweredByTypingThePath();
  void noWindowAtAllIsAFailure();
  void theWatchdogClosesAWindowThatNobodyAnswers();
};

namespace {

constexpr int kLimitMs = 300;
// Far beyond the limit, so that only a helper that does not give up comes near it.
constexpr int kHangMs = 4000;

}  // namespace

void ModalAnswererTest::aWindowItCannotAnswerIsClosedAtTheLimit() {
  QDialog dialog;
  dialog.setObjectName("Unanswerable");
  dialog.setWindowTitle("Nothing to press");
  int asked = 0;
  const ModalAnswerer answerer(
      "a dialog with an OK button",
      [&](QWidget&) {
        ++asked;
        return false;
      },
      kLimitMs);
  QElapsedTimer clock;
  clock.start();
  const int result = dialog.exec();
  const qint64 elapsed = clock.elapsed();
  QCOMPARE(result, int(QDialog::Rejected));
  QVERIFY2(elapsed >= kLimitMs, qPrintable(QString::number(elapsed)));
  QVERIFY2(elapsed < kHangMs, qPrintable(QString::number(elapsed)));
  // Asked again and again while the window stayed up, then given up.
  QVERIFY(asked > 1);
  QCOMPARE(answerer.Failure(),
           QString("QDialog 'Unanswerable' titled \"Nothing to press\" was still up after 300 ms: "
                   "expected a dialog with an OK button"));
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void ModalAnswererTest::aFileDialogIsAnsweredByTypingThePath() {
  QTemporaryDir dir;
  const QString path = dir.filePath("chosen.json");
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  const ModalAnswerer answerer("an open dialog", TypePathAndReturn(path));
  const QString chosen = QFileDialog::getOpenFileName(nullptr, "Open", dir.path(), "*.json",
                                                      nullptr, QFileDialog::DontUseNativeDialog);
  QVERIFY2(answerer.Failure().isEmpty(), qPrintable(answerer.Failure()));
  QCOMPARE(chosen, path);
}

void ModalAnswererTest::noWindowAtAllIsAFailure() {
  const ModalAnswerer answerer(
      "a question", [](QWidget&) { return true; }, kLimitMs);
  QTest::qWait(50);
  QCOMPARE(answerer.Failure(), QString("no modal window came up: expected a question"));
}

void ModalAnswererTest::theWatchdogClosesAWindowThatNobodyAnswers() {
  QStringList failures;
  const ModalWatchdog watchdog(kLimitMs, [&](const QString& failure) { failures << failure; });
  QMessageBox box(QMessageBox::Critical, "Tarvel", "cannot read 'x'", QMessageBox::Ok);
  QElapsedTimer clock;
  clock.start();
  box.exec();
  QVERIFY2(clock.elapsed() < kHangMs, qPrintable(QString::number(clock.elapsed())));
  QCOMPARE(failures, QStringList{"QMessageBox titled \"Tarvel\" saying \"cannot read 'x'\" stayed "
                                 "up for 300 ms with nothing to answer it"});
}

QTEST_MAIN(ModalAnswererTest)
#include "modal_answerer_test.moc"
