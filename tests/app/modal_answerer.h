#pragma once

// Answers the modal windows that code under test opens, as a user would, and never lets one of
// them hold a test forever: whatever is still up when the deadline passes is closed, and the
// failure names the window and what was expected of it.

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

// A modal window as a failure message names it: its class, object name and title.
inline QString DescribeWindow(const QWidget& window) {
  QString text = QString::fromLatin1(window.metaObject()->className());
  if (!window.objectName().isEmpty()) {
    text += " '" + window.objectName() + "'";
  }
  if (!window.windowTitle().isEmpty()) {
    text += " titled \"" + window.windowTitle() + "\"";
  }
  if (const auto* box = qobject_cast<const QMessageBox*>(&window)) {
    text += " saying \"" + box->text() + "\"";
  }
  return text;
}

// Closes every modal window and popup that is up, innermost first: each one is rejected, which
// returns from its exec() as Cancel or Escape would.
inline void CloseModalWindows() {
  for (int guard = 0; guard < 16; ++guard) {
    QWidget* window = QApplication::activePopupWidget();
    if (!window) {
      window = QApplication::activeModalWidget();
    }
    if (!window) {
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
      dialog->done(QDialog::Rejected);
    } else {
      window->close();
    }
  }
}

// Answers the modal window that comes up while it lives. `answer` is given the window each time
// the poll finds one up and returns whether it has answered; it is asked again while the window
// stays up, since a busy machine may not yet have filled the window when the first answer came.
// Past the limit the window is closed and Failure() says why.
class ModalAnswerer {
 public:
  using Answer = std::function<bool(QWidget& window)>;

  ModalAnswerer(QString expected, Answer answer, int limitMs = 5000)
      : expected_(std::move(expected)), answer_(std::move(answer)), limitMs_(limitMs) {
    clock_.start();
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
  }
  ModalAnswerer(const ModalAnswerer&) = delete;
  ModalAnswerer& operator=(const ModalAnswerer&) = delete;

  // Empty when a window came up and was answered in time.
  QString Failure() const {
    if (!failure_.isEmpty()) {
      return failure_;
    }
    return answered_ ? QString() : "no modal window came up: expected " + expected_;
  }

 private:
  void Poll() {
    QWidget* window = QApplication::activeModalWidget();
    if (clock_.elapsed() > limitMs_) {
      poll_.stop();
      if (window) {
        failure_ = QString("%1 was still up after %2 ms: expected %3")
                       .arg(DescribeWindow(*window))
                       .arg(limitMs_)
                       .arg(expected_);
        CloseModalWindows();
      }
      return;
    }
    // An answer given is left a while to take effect before the window is answered again:
    // a loaded machine may take that long to close it.
    if (window && (window != lastAnswered_ || sinceAnswer_.elapsed() > kRetryMs) &&
        answer_(*window)) {
      answered_ = true;
      lastAnswered_ = window;
      sinceAnswer_.start();
    }
  }

  static constexpr int kRetryMs = 500;

  QString expected_;
  Answer answer_;
  int limitMs_;
  QElapsedTimer clock_;
  QTimer poll_;
  bool answered_ = false;
  QPointer<QWidget> lastAnswered_;
  QElapsedTimer sinceAnswer_;
  QString failure_;
};

// An answer for a file dialog as a user gives it: the path typed into its file-name edit, then
// Return. Keys go to the edit itself, whichever widget has the focus.
inline ModalAnswerer::Answer TypePathAndReturn(const QString& path) {
  return [path](QWidget& window) {
    auto* dialog = qobject_cast<QFileDialog*>(&window);
    QLineEdit* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!name || !name->isVisible()) {
      return false;
    }
    name->clear();
    QTest::keyClicks(name, path);
    // While the completer's list is up, the edit leaves Return to the list; a user who has
    // typed the whole path closes the list first.
    if (QCompleter* completer = name->completer(); completer && completer->popup()) {
      completer->popup()->hide();
    }
    // Typing selects in the dialog's views what each prefix named ("/", "/tmp", ...), and the
    // dialog would go into the first of those instead of taking the path: a user who typed the
    // whole path has only it chosen.
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
      if (view->selectionModel() != nullptr) {
        view->selectionModel()->clearSelection();
      }
    }
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    return true;
  };
}

// The last resort of every window test: a modal window that stays up past the limit, with no
// answerer to close it first, is closed, and the test in progress fails with its name. Installed
// when the application starts (modal_watchdog.cpp); tests make their own with a short limit.
class ModalWatchdog : public QObject {
 public:
  using Report = std::function<void(const QString& failure)>;

  ModalWatchdog(int limitMs, Report report, QObject* parent = nullptr)
      : QObject(parent), limitMs_(limitMs), report_(std::move(report)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(50);
  }
  ModalWatchdog(const ModalWatchdog&) = delete;
  ModalWatchdog& operator=(const ModalWatchdog&) = delete;

 private:
  void Poll() {
    QWidget* window = QApplication::activeModalWidget();
    if (window != watched_) {
      watched_ = window;
      since_.start();
      return;
    }
    if (watched_ && since_.elapsed() > limitMs_) {
      const QString failure = QString("%1 stayed up for %2 ms with nothing to answer it")
                                  .arg(DescribeWindow(*watched_))
                                  .arg(limitMs_);
      watched_ = nullptr;
      CloseModalWindows();
      report_(failure);
    }
  }

  int limitMs_;
  Report report_;
  QTimer poll_;
  QPointer<QWidget> watched_;
  QElapsedTimer since_;
};
