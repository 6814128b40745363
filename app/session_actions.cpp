#include "app/session_actions.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

#include "app/error_display.h"
#include "app/guarded.h"
#include "app/question_display.h"
#include "app/session_document.h"
#include "app/tarvel_form.h"
#include "app/widgets.h"
#include "model/tables/table_file.h"
#include "runtime/exceptions.h"

namespace {

std::string FileName(const QString& path) {
  return QFileInfo(path).fileName().toStdString();
}

std::string ReadWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Exception("Cannot open \"" + path.toStdString() +
                    "\": " + file.errorString().toStdString());
  }
  return file.readAll().toStdString();
}

}  // namespace

void WriteFileAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  QString why;
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
    why = file.errorString();
  } else if (file.size() != bytes.size()) {
    // A write cut short by a full disk is not always reported, and a commit would then put the
    // part written in the earlier file's place: what is on the disk must be all of it.
    why = QString("only %1 of %2 bytes could be written").arg(file.size()).arg(bytes.size());
  } else if (!file.commit()) {
    why = file.errorString();
  }
  if (!why.isEmpty()) {
    file.cancelWriting();
    throw Exception("Cannot save \"" + path.toStdString() + "\": " + why.toStdString() +
                    ". Any earlier file of that name is unchanged.");
  }
}

SessionActions::SessionActions(TForm_Tarvel& form) : QObject(&form), form_(form) {
  startup_ = saved_ = CaptureSession(form_);
  title_ = form_.windowTitle();

  // Each of the window's handlers runs before these, which are connected after them.
  auto refresh = Guarded([this] { Refresh(); });
  connect(form_.Timer_SBM, &QTimer::timeout, this, refresh);
  for (QPushButton* button : {form_.Button_SBMAnim, form_.Button_SBMReset, form_.Button_SBMStep}) {
    connect(button, &QPushButton::clicked, this, refresh);
  }
  connect(form_.ComboBox_SBMKind, &QComboBox::currentIndexChanged, this, refresh);
  for (QLineEdit* edit : {form_.Edit_SBMRadius, form_.Edit_SBMPosx, form_.Edit_SBMPosy,
                          form_.Edit_SBMVelx, form_.Edit_SBMVely, form_.Edit_SBMWait}) {
    connect(edit, &QLineEdit::returnPressed, this, refresh);
  }
  connect(form_.Image_SBM, &TImage::MouseMove, this, refresh);
  connect(form_.Image_SBM, &TImage::MouseUp, this, refresh);
}

bool SessionActions::IsModified() const {
  return !(CaptureSession(form_) == saved_);
}

void SessionActions::Refresh() {
  // Without a file the title stays the program's name alone.
  const QString title = path_.isEmpty()
                            ? QString("Tarvel")
                            : QFileInfo(path_).fileName() + (IsModified() ? "*" : "") + " — Tarvel";
  if (title != title_) {
    title_ = title;
    form_.setWindowTitle(title);
  }
  emit Changed();
}

void SessionActions::New() {
  if (!MayDiscardChanges()) {
    return;
  }
  ApplySession(form_, startup_);
  path_.clear();
  saved_ = CaptureSession(form_);
  Refresh();
}

void SessionActions::OpenFile(const QString& path) {
  const std::string text = ReadWholeFile(path);
  if (FileFormatOf(text) == std::string(kTableFileFormat)) {
    // The window's own reading of table files; a table replaces no session.
    form_.OpenTableFile(path);
    Refresh();
    return;
  }
  // Read whole before anything changes, and before asking about the changes it would replace.
  const Session session = ReadSessionFile(FileName(path), text);
  if (!MayDiscardChanges()) {
    return;
  }
  ApplySession(form_, session);
  path_ = path;
  saved_ = CaptureSession(form_);
  Refresh();
}

void SessionActions::SaveSessionTo(const QString& path) {
  const Session session = CaptureSession(form_);
  WriteFileAtomically(path, QByteArray::fromStdString(WriteSessionFile(session)));
  path_ = path;
  saved_ = session;
  Refresh();
}

bool SessionActions::Save() {
  QString path = path_;
  if (path.isEmpty()) {
    path = QFileDialog::getSaveFileName(&form_, "Save Session", QString(),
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
