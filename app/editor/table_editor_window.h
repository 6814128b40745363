#pragma once

#include <QMainWindow>
#include <QString>

#include "app/editor/editor_canvas.h"
#include "app/editor/table_edit_document.h"

class OrbitDocument;
class QAction;
class QActionGroup;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class WallPanel;

// A window that edits a table: the canvas (app/editor/editor_canvas.h) beside the table's name,
// the selected wall's numbers and the validator's problems, listed in its words. Its table is a
// copy of the one it was opened on; "Use This Table" hands a table that passes the validator to
// the main window's document, which adds it to its table choice under its name and chooses it.
// Save writes it as a table file (atomically, every digit, "about" kept); Open reads one.
class TableEditorWindow : public QMainWindow {
  Q_OBJECT
 public:
  TableEditorWindow(OrbitDocument& orbit, TableDescription table, QWidget* parent = nullptr);

  TableEditDocument& Document() { return document_; }
  EditorCanvas* Canvas() const { return canvas_; }
  WallPanel* Panel() const { return panel_; }
  QListWidget* ProblemList() const { return problems_; }
  QLineEdit* NameEdit() const { return name_; }
  // The status line: the check of the table (how many walls, how long it took), and where the
  // pointer is.
  QLabel* Status() const { return status_; }
  QLabel* Pointer() const { return pointer_; }

  // The table put into the main window's table choice under its name and chosen, its item
  // replaced when this window put one there before. Throws Exception, changing nothing, while
  // the table has problems.
  void UseTable();
  // Whether a table with problems is written: Save and Save As write one only when the user
  // agrees, since the file is then one that no reader but the editor's takes.
  enum class IfInvalid { kRefuse, kWriteAnyway };
  // Writes the table file to `path` atomically. Throws Exception, writing nothing, when it cannot
  // be written, or while the table has problems unless told kWriteAnyway.
  void SaveTo(const QString& path, IfInvalid ifInvalid = IfInvalid::kRefuse);
  // Reads the table file at `path` in place of the table edited, with a history of its own. A
  // file whose walls do not form a table is opened to be mended, its problems shown; one that
  // does not read as a table file at all (ParseTableFile) raises TableFileError, whose lines name
  // the file, and changes nothing.
  void OpenFrom(const QString& path);

  // The actions of the window's menus, by their object names ("Action_EditorUndo").
  QAction* Action(const char* name) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateWidgets();
  void CreateMenus();
  void ShowDocument();
  void ShowProblems();
  void SelectProblem();
  // The name and "about" as typed, when their edits still hold text not taken (a key pressed
  // before the edit lost the focus).
  void TakeTypedNames();
  // Whether unsaved changes may go: asked, and saved when the answer says so.
  bool MayDiscard();
  // Whether a table with problems may be written all the same, asked of the user; true for a
  // table without.
  bool MayWriteAsItIs();
  void Save();
  void SaveAs();
  void Open();

  OrbitDocument& orbit_;
  TableEditDocument document_;
  EditorCanvas* canvas_ = nullptr;
  WallPanel* panel_ = nullptr;
  QListWidget* problems_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* about_ = nullptr;
  QLabel* verdict_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* pointer_ = nullptr;
  QActionGroup* tools_ = nullptr;
  // The key of this window's item in the main window's table choice (see UseTable).
  std::string choiceKey_;
};

// Window > Table Editor... opens an editor on a copy of the table in use (any table: built in,
// shipped or from a file), File > New Table one on an empty table. Each opens a window of its
// own over `window`.
void ConnectTableEditor(QAction& editPresent, QAction& newTable, OrbitDocument& orbit,
                        QWidget& window);
