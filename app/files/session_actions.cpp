#include "app/files/session_actions.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

#include "app/document/orbit_document.h"
#include "app/document/session_document.h"
#include "app/errors/error_context.h"
#include "app/errors/error_display.h"
#include "app/errors/guarded.h"
#include "app/errors/question_display.h"
#include "app/files/atomic_file.h"
#include "app/files/table_files.h"
#include "model/tables/table_file.h"
#include "runtime/exceptions.h"

namespace {

std::string FileName(const QString& path) {
  return QFileInfo(path).fileName().toStdString();
}

std::string ReadWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileUnreadable("Cannot open \"" + path.toStdString() +
                         "\": " + file.errorString().toStdString());
  }
  return ReadOpenedFile(file, FileName(path)).toStdString();
}

}  // namespace

SessionActions::SessionActions(OrbitDocument& document, QWidget& window)
    : QObject(&window), document_(document), window_(window) {
  startup_ = saved_ = CaptureSession(document_);
  title_ = window_.windowTitle();
  connect(&document_, &OrbitDocument::Modified, this, Guarded([this] { Refresh(); }));
}

bool SessionActions::IsModified() const {
  // The running exponent follows from the orbit: an orbit back where the file has it, by Undo,
  // is no change, even where the estimate has followed bounces ahead of it.
  Session now = CaptureSession(document_);
  now.exponent = saved_.exponent;
  return !(now == saved_);
}

void SessionActions::Refresh() {
  // Without a file the title stays the program's name alone.
  const QString title = path_.isEmpty()
                            ? QString("Tarvel")
                            : QFileInfo(path_).fileName() + (IsModified() ? "*" : "") + " — Tarvel";
  if (title != title_) {
    title_ = title;
    window_.setWindowTitle(title);
  }
}

void SessionActions::New() {
  if (!MayDiscardChanges()) {
    return;
  }
  ApplySession(document_, startup_);
  path_.clear();
  saved_ = CaptureSession(document_);
  Refresh();
}

void SessionActions::OpenFile(const QString& path) {
  const std::string text = [&] {
    const BilliardModel& model = document_.Model();
    const ErrorContext context(ErrorActivity::Opening(
        ErrorActivity::Kind::kReadingFile, QFileInfo(path).fileName(), model,
        model.table ? QString::fromStdString(model.table->Name()) : QString()));
    return ReadWholeFile(path);
  }();
  if (FileFormatOf(text) == std::string(kTableFileFormat)) {
    // The window's own reading of table files; a table replaces no session.
    OpenTableFile(document_, path);
    Refresh();
    return;
  }
  // Read whole before anything changes, and before asking about the changes it would replace.
  const Session session = [&] {
    const BilliardModel& model = document_.Model();
    const ErrorContext context(ErrorActivity::Opening(
        ErrorActivity::Kind::kSessionFile, QFileInfo(path).fileName(), model,
        model.table ? QString::fromStdString(model.table->Name()) : QString()));
    return ReadSessionFile(FileName(path), text);
  }();
  if (!MayDiscardChanges()) {
    return;
  }
  ApplySession(document_, session);
  path_ = path;
  saved_ = CaptureSession(document_);
  Refresh();
}

void SessionActions::SaveSessionTo(const QString& path) {
  const Session session = CaptureSession(document_);
  WriteFileAtomically(path, QByteArray::fromStdString(WriteSessionFile(session)));
  path_ = path;
  saved_ = session;
  Refresh();
}

bool SessionActions::Save() {
  QString path = path_;
  if (path.isEmpty()) {
    path = QFileDialog::getSaveFileName(&window_, "Save Session", QString(),
                                        "Tarvel sessions (*.tarvel)");
    if (path.isEmpty()) {
      return false;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
      path += ".tarvel";
    }
  }
  SaveSessionTo(path);
  return true;
}

bool SessionActions::MayDiscardChanges() {
  bool may = false;
  RunGuarded([&] {
    if (!IsModified()) {
      may = true;
      return;
    }
    const QString name = path_.isEmpty() ? QString("The session") : QFileInfo(path_).fileName();
    switch (question_display::AskToSave(name + " has unsaved changes. Save them?")) {
      case question_display::Answer::kSave:
        may = Save();
        break;
      case question_display::Answer::kDiscard:
        may = true;
        break;
      case question_display::Answer::kCancel:
        break;
    }
  });
  return may;
}
