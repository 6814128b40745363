#pragma once

#include <QObject>
#include <QString>

#include "model/files/session_file.h"

class OrbitDocument;
class QWidget;

// The document's session and its file: File > New, Open and Save of sessions, the title of the
// window that names the file and shows unsaved changes, and the question before they are lost.
// The functions that take a path do their work without a dialog; the menu's entries ask for the
// path first (see ConnectFileMenu). The title follows the document's Modified().
class SessionActions : public QObject {
  Q_OBJECT
 public:
  SessionActions(OrbitDocument& document, QWidget& window);

  // The session's file: empty until a session is saved or opened, and after New.
  const QString& FilePath() const { return path_; }
  // Whether the session differs from its file (or, without one, from the window after launch).
  bool IsModified() const;

  // The window as after launch, with no file, once unsaved changes may go.
  void New();
  // A session file, or a table file, told apart by their "format". A session replaces the
  // window's, once unsaved changes may go; a table is offered in the table choice and chosen. A
  // file that is not taken throws its lines (SessionFileError, TableFileError) and changes
  // nothing.
  void OpenFile(const QString& path);
  // Writes the session to `path`, which becomes its file, atomically: a file that cannot be
  // written throws Exception and leaves any earlier file of that name as it was.
  void SaveSessionTo(const QString& path);
  // File > Save: to the session's file, or to one that the user chooses. False when nothing was
  // saved (cancelled); throws as SaveSessionTo does.
  bool Save();
  // Whether unsaved changes may go: there are none, or the user saved them or let them go. Asks
  // with question_display; never throws (a failed save is shown, and answers false).
  bool MayDiscardChanges();

  // Brings the title up to date.
  void Refresh();

 private:
  OrbitDocument& document_;
  QWidget& window_;
  QString path_;
  Session saved_;    // as the file holds it, or as after launch
  Session startup_;  // as after launch
  QString title_;
};
