/*
 * Builds the table editor's window around one TableEditDocument: a canvas, a side column with the
 * names and the problems, and menus whose handlers change the table through the document. The
 * document's Changed signal leads back to ShowDocument, which refills the title, fields, verdict
 * and problem list, so an edit needs no refresh of its own. Files pass through SaveTo and
 * OpenFrom, after MayDiscard or MayWriteAsItIs has put any question to the user. UseTable hands a
 * valid table to the OrbitDocument, and ConnectTableEditor opens editors from two actions.
 */
#include "app/editor/table_editor_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

#include "app/document/orbit_document.h"
#include "app/document/session_document.h"
#include "app/editor/wall_panel.h"
#include "app/errors/error_context.h"
#include "app/errors/guarded.h"
#include "app/errors/question_display.h"
#include "app/files/atomic_file.h"
#include "model/tables/table_choice.h"
#include "model/tables/table_file.h"
#include "runtime/exceptions.h"
#include "runtime/numbers.h"

namespace {

constexpr char kNewTableName[] = "New table";

// The problems' lines, one a line, for a message.
std::string ProblemLines(const std::vector<TableProblem>& problems) {
  std::string lines;
  for (const TableProblem& p : problems) {
    lines += "\n" + p.message;
  }
  return lines;
}

// Each editor's item in the table choice is known by a key that no file's absolute path can be.
std::string NextChoiceKey() {
  // One count for the whole process, so two editors get "table editor 1" and "table editor 2", and
  // a closed editor's key is not given out again.
  static int made = 0;
  return "table editor " + std::to_string(++made);
}

QString SnapText(editor::SnapKind kind) {
  switch (kind) {
    case editor::SnapKind::kEnd:
      return "on an end";
    case editor::SnapKind::kGrid:
      return "on the grid";
    case editor::SnapKind::kRound:
      return "rounded";
    case editor::SnapKind::kFree:
      // A free point has no word, so the pointer's label shows its coordinates alone.
      break;
  }
  return QString();
}

}  // namespace

TableEditorWindow::TableEditorWindow(OrbitDocument& orbit, TableDescription table, QWidget* parent)
    : QMainWindow(parent), orbit_(orbit), document_(std::move(table)) {
  setObjectName("TableEditor");
  setWindowFlag(Qt::Window);
  // The window deletes itself once a close is accepted, so it must be made with new, and a pointer
  // kept to it would dangle after that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(960, 640);
  // The widgets come first: CreateMenus reads the canvas's snap options, and ShowDocument fills
  // the widgets and looks up a menu action.
  CreateWidgets();
  CreateMenus();
  connect(&document_, &TableEditDocument::Changed, this, Guarded([this] { ShowDocument(); }));
  // The document made its first check in its own constructor, before anything was connected, so
  // the first showing is called by hand.
  ShowDocument();
}

void TableEditorWindow::CreateWidgets() {
  auto* splitter = new QSplitter(this);
  setCentralWidget(splitter);
  canvas_ = new EditorCanvas(document_, splitter);
  splitter->addWidget(canvas_);

  auto* side = new QWidget(splitter);
  side->setObjectName("Panel_EditorSide");
  auto* column = new QVBoxLayout(side);
  auto* names = new QFormLayout;
  name_ = new QLineEdit(side);
  name_->setObjectName("Edit_EditorName");
  about_ = new QLineEdit(side);
  about_->setObjectName("Edit_EditorAbout");
  names->addRow("&name", name_);
  names->addRow("a&bout", about_);
  column->addLayout(names);
  panel_ = new WallPanel(document_, side);
  column->addWidget(panel_);
  verdict_ = new QLabel(side);
  verdict_->setObjectName("Label_EditorVerdict");
  verdict_->setWordWrap(true);
  column->addWidget(verdict_);
  problems_ = new QListWidget(side);
  problems_->setObjectName("List_EditorProblems");
  problems_->setWordWrap(true);
  problems_->setSelectionMode(QAbstractItemView::SingleSelection);
  column->addWidget(problems_, 1);
  splitter->addWidget(side);
  // Index 0 is the canvas: it takes the width gained when the window grows, while the side column
  // keeps about its 320 of the first 960 pixels.
  splitter->setStretchFactor(0, 1);
  splitter->setSizes({640, 320});

  status_ = new QLabel(this);
  status_->setObjectName("Label_EditorStatus");
  statusBar()->addWidget(status_, 1);
  pointer_ = new QLabel(this);
  pointer_->setObjectName("Label_EditorPointer");
  statusBar()->addPermanentWidget(pointer_);

  // Qt emits editingFinished on Return and also when the field loses focus, so this often runs
  // with the name unchanged; Apply then records no step.
  connect(name_, &QLineEdit::editingFinished, this, Guarded([this] {
            const std::string name = name_->text().toStdString();
            // The old name is put back here because the throw skips Apply, so no Changed signal
            // would come to refill the field.
            if (name.empty()) {
              name_->setText(QString::fromStdString(document_.Table().name));
              throw Exception("a table needs a name");
            }
            document_.Apply("Rename", [&](TableDescription& t) { t.name = name; });
          }));
  connect(about_, &QLineEdit::editingFinished, this, Guarded([this] {
            const std::string about = about_->text().toStdString();
            document_.Apply("Describe", [&](TableDescription& t) { t.about = about; });
          }));
  connect(problems_, &QListWidget::itemSelectionChanged, this,
          Guarded([this] { SelectProblem(); }));
  connect(canvas_, &EditorCanvas::PointerMoved, this,
          GuardedSlot([this](Point2 at, editor::SnapKind kind) {
            pointer_->setText(QString("(%1, %2) %3")
                                  .arg(QString::fromStdString(numbers::FormatEditReal(at.x)),
                                       QString::fromStdString(numbers::FormatEditReal(at.y)),
                                       SnapText(kind)));
          }));
}

// Finds an action by the object name CreateMenus gave it, searching through the menus as well,
// since findChild is recursive. The result is null when no action has that name.
QAction* TableEditorWindow::Action(const char* name) const {
  return findChild<QAction*>(name);
}

void TableEditorWindow::CreateMenus() {
  // The action belongs to its menu. Its object name is the handle for Action, so renaming one here
  // means renaming it at the lookup too.
  auto add = [this](QMenu* menu, const char* name, const QString& caption, QKeySequence keys,
                    std::function<void()> function) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, Guarded(std::move(function)));
    return action;
  };
  QMenu* file = menuBar()->addMenu("&File");
  add(file, "Action_EditorOpen", "&Open...", QKeySequence::Open, [this] { Open(); });
  add(file, "Action_EditorSave", "&Save", QKeySequence::Save, [this] { Save(); });
  add(file, "Action_EditorSaveAs", "Save &As...", QKeySequence("Ctrl+Shift+S"),
      [this] { SaveAs(); });
  file->addSeparator();
  add(file, "Action_EditorUse", "&Use This Table", QKeySequence("Ctrl+Return"),
      [this] { UseTable(); });
  file->addSeparator();
  add(file, "Action_EditorClose", "&Close", QKeySequence("Ctrl+W"), [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  QAction* undo =
      add(edit, "Action_EditorUndo", "&Undo", QKeySequence::Undo, [this] { document_.Undo(); });
  QAction* redo = add(edit, "Action_EditorRedo", "&Redo", QKeySequence("Ctrl+Shift+Z"),
                      [this] { document_.Redo(); });
  // setShortcuts replaces the whole list, so the first shortcut is given again beside the second.
  redo->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
  edit->addSeparator();
  add(edit, "Action_EditorDelete", "&Delete", QKeySequence::Delete, [this] {
    const std::vector<int> walls = document_.Selection();
    if (!walls.empty()) {
      // The selection is emptied before the walls go, and walls is a copy for that reason. Take
      // drops only indices out of range: with walls 0 to 4 and wall 1 deleted, index 1 would still
      // be in range and stay selected.
      document_.Select({});
      document_.Apply("Delete", [&](TableDescription& t) { editor::DeleteWalls(t, walls); });
    }
  });
  add(edit, "Action_EditorFlip", "&Flip Side", QKeySequence("F"), [this] {
    const std::vector<int> walls = document_.Selection();
    // With nothing selected the loop does not run, the table stays the same and Apply records no
    // step.
    document_.Apply("Flip side", [&](TableDescription& t) {
      for (int wall : walls) {
        editor::FlipSide(t, wall);
      }
    });
  });
  // A quarter turn of the walls selected about the middle of their box, exact.
  auto rotate = [this](double degrees) {
    const std::vector<int> walls = document_.Selection();
    // The pivot is taken once from the table before the edit, so the walls turn together about one
    // fixed point.
    if (const std::optional<Point2> pivot = editor::CentreOf(document_.Table(), walls)) {
      document_.Apply("Rotate",
                      [&](TableDescription& t) { editor::RotateWalls(t, walls, *pivot, degrees); });
    }
  };
  add(edit, "Action_EditorRotateLeft", "Rotate Lef&t", QKeySequence("["),
      [rotate] { rotate(90.0); });
  add(edit, "Action_EditorRotateRight", "Rotate Ri&ght", QKeySequence("]"),
      [rotate] { rotate(-90.0); });
  add(edit, "Action_EditorHole", "Make &Hole", QKeySequence("H"), [this] {
    const std::vector<int> walls = document_.Selection();
    const TableDescription& table = document_.Table();
    // All holes when any selected wall is none; otherwise all walls again.
    bool any = false;
    // With one hole and one plain wall selected, any becomes true and both become holes; a second
    // press finds only holes and makes both walls again. Indexing holes is in range because the
    // document keeps one flag for each wall.
    for (int wall : walls) {
      any = any || !table.holes[wall];
    }
    document_.Apply(any ? "Make hole" : "Make wall", [&](TableDescription& t) {
      for (int wall : walls) {
        editor::SetHole(t, wall, any);
      }
    });
  });
  add(edit, "Action_EditorFace", "Face the &Inside", QKeySequence("I"), [this] {
    // This works on the whole table, whatever is selected.
    document_.Apply("Face the inside", [](TableDescription& t) { editor::FaceTheInside(t); });
  });
  add(edit, "Action_EditorSelectAll", "Select &All", QKeySequence::SelectAll, [this] {
    std::vector<int> all(document_.Table().walls.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i] = static_cast<int>(i);
    }
    document_.Select(all);
  });
  // The two items name the step they would act on, such as "Undo Rotate", and fall back to the
  // bare word when their stack is empty.
  connect(&document_, &TableEditDocument::Changed, this, Guarded([this, undo, redo] {
    undo->setEnabled(document_.CanUndo());
    redo->setEnabled(document_.CanRedo());
    undo->setText(document_.CanUndo() ? "&Undo " + document_.UndoCaption() : "&Undo");
    redo->setText(document_.CanRedo() ? "&Redo " + document_.RedoCaption() : "&Redo");
  }));
  // A new document has no history and has not emitted Changed yet, so the first state is set by
  // hand.
  undo->setEnabled(false);
  redo->setEnabled(false);

  QMenu* toolMenu = menuBar()->addMenu("&Tools");
  QToolBar* bar = addToolBar("Tools");
  bar->setObjectName("ToolBar_Editor");
  // An action group is exclusive by default: checking one tool unchecks the one before.
  tools_ = new QActionGroup(this);
  // The order matters: the ToolChanged handler below uses a tool's enum value as the index of its
  // action, so the rows must follow the enum's values from 0 up.
  const struct {
    const char* name;
    const char* caption;
    const char* keys;
    EditorCanvas::Tool tool;
  } kTools[] = {
      {"Action_EditorSelect", "&Select", "S", EditorCanvas::Tool::kSelect},
      {"Action_EditorSegment", "Se&gment", "L", EditorCanvas::Tool::kSegment},
      {"Action_EditorArc", "&Arc", "A", EditorCanvas::Tool::kArc},
      {"Action_EditorCircle", "&Circle", "C", EditorCanvas::Tool::kCircle},
      {"Action_EditorEllipse", "&Ellipse", "E", EditorCanvas::Tool::kEllipse},
      {"Action_EditorBulgeArc", "Arc by Ends and &Bulge", "B", EditorCanvas::Tool::kBulgeArc},
  };
  for (const auto& t : kTools) {
    const EditorCanvas::Tool tool = t.tool;
    QAction* action = add(toolMenu, t.name, t.caption, QKeySequence(t.keys),
                          [this, tool] { canvas_->SetTool(tool); });
    action->setCheckable(true);
    action->setChecked(tool == EditorCanvas::Tool::kSelect);
    tools_->addAction(action);
    bar->addAction(action);
  }
  toolMenu->addSeparator();
  add(toolMenu, "Action_EditorCancel", "Drop the &Clicks", QKeySequence("Escape"),
      [this] { canvas_->CancelClicks(); });
  // Keeps the menu and tool bar in step when the canvas changes its tool by itself. setChecked
  // does not emit triggered, so SetTool is not called again from here.
  connect(canvas_, &EditorCanvas::ToolChanged, this, GuardedSlot([this](EditorCanvas::Tool tool) {
            tools_->actions().at(static_cast<int>(tool))->setChecked(true);
          }));

  QMenu* view = menuBar()->addMenu("&View");
  const struct {
    const char* name;
    const char* caption;
    const char* keys;
    bool editor::SnapOptions::*option;
  } kSnaps[] = {
      {"Action_EditorSnapEnds", "Snap to &Ends", "Shift+E", &editor::SnapOptions::ends},
      {"Action_EditorSnapGrid", "Snap to the &Grid", "G", &editor::SnapOptions::grid},
      {"Action_EditorSnapRound", "Snap to &Round Values", "R", &editor::SnapOptions::round},
  };
  for (const auto& s : kSnaps) {
    // A pointer to member lets one loop serve the three options; it is copied because the handler
    // outlives the loop.
    const auto option = s.option;
    // The function is empty because the work hangs on toggled, which carries the new state.
    QAction* action = add(view, s.name, s.caption, QKeySequence(s.keys), [] {});
    action->setCheckable(true);
    // Set before toggled is connected, so showing the present option does not run the handler.
    action->setChecked(canvas_->Snapping().*option);
    connect(action, &QAction::toggled, this, GuardedSlot([this, option](bool on) {
              canvas_->Snapping().*option = on;
              canvas_->SetView(canvas_->View());
            }));
  }
  view->addSeparator();
  add(view, "Action_EditorZoomIn", "Zoom &In", QKeySequence::ZoomIn,
      [this] { canvas_->ZoomBy(1.25); });
  // 1.25 times 0.8 is 1, so one step in and one step out give the same scale again, unless a bound
  // of the scale cut one short.
  add(view, "Action_EditorZoomOut", "Zoom &Out", QKeySequence::ZoomOut,
      [this] { canvas_->ZoomBy(0.8); });
  add(view, "Action_EditorFit", "&Fit the Table", QKeySequence("Ctrl+0"),
      [this] { canvas_->FitToTable(); });
}

void TableEditorWindow::ShowDocument() {
  const TableDescription& table = document_.Table();
  const QString name = QString::fromStdString(table.name);
  // Qt replaces [*] with its mark for unsaved changes while setWindowModified is on, and with
  // nothing while it is off.
  setWindowTitle("Table Editor - " + name + "[*]");
  setWindowModified(document_.Modified());
  // A field that has the focus may hold text still being typed, which a change from elsewhere must
  // not overwrite.
  if (!name_->hasFocus()) {
    name_->setText(name);
  }
  if (!about_->hasFocus()) {
    about_->setText(QString::fromStdString(table.about));
  }
  ShowProblems();
  if (QAction* use = Action("Action_EditorUse")) {
    use->setEnabled(document_.Valid());
  }
  // The check is timed in microseconds: 1234 of them show as 1.23 ms. Dividing by 1000.0 rather
  // than 1000 keeps the fraction.
  status_->setText(QString("%1 walls, checked in %2 ms")
                       .arg(table.walls.size())
                       .arg(document_.CheckTime().count() / 1000.0, 0, 'f', 2));
}

void TableEditorWindow::ShowProblems() {
  // Clearing the list can emit itemSelectionChanged, which would run SelectProblem and change the
  // document's selection in the middle of a refresh.
  const QSignalBlocker quiet(problems_);
  problems_->clear();
  const std::vector<TableProblem>& problems = document_.Problems();
  for (const TableProblem& p : problems) {
    problems_->addItem(QString::fromStdString(p.message));
  }
  verdict_->setText(problems.empty() ? QString("The walls form a table.")
                                     : QString("%1 %2:")
                                           .arg(problems.size())
                                           .arg(problems.size() == 1 ? "problem" : "problems"));
}

void TableEditorWindow::SelectProblem() {
  // The list is filled in the order of Problems, which Places shares, so the row finds the place.
  // The row is -1 when no item is current.
  const int row = problems_->currentRow();
  const std::vector<editor::ProblemPlace>& places = document_.Places();
  if (row < 0 || static_cast<std::size_t>(row) >= places.size()) {
    return;
  }
  std::vector<int> walls;
  // Only indices of walls in the table are passed on. A problem without such a wall gives an empty
  // list, which clears the selection.
  for (int wall : places[row].walls) {
    if (wall >= 0 && static_cast<std::size_t>(wall) < document_.Table().walls.size()) {
      walls.push_back(wall);
    }
  }
  document_.Select(walls);
}

// A menu shortcut can fire while a field still has the focus, before editingFinished, so saving
// and using the table first collect the typed text here. Both texts go in as one step, and
// unchanged texts make none. Nothing is taken while the name is empty.
void TableEditorWindow::TakeTypedNames() {
  const std::string name = name_->text().toStdString();
  const std::string about = about_->text().toStdString();
  if (!name.empty()) {
    document_.Apply("Rename", [&](TableDescription& t) {
      t.name = name;
      t.about = about;
    });
  }
}

void TableEditorWindow::UseTable() {
  TakeTypedNames();
  // Checked before TableOf, so that walls which form no table never reach the conversion; the
  // message lists each problem on its own line.
  if (!document_.Valid()) {
    throw Exception("the walls do not form a table yet:" + ProblemLines(document_.Problems()));
  }
  Table table = TableOf(document_.Table());
  // The key is made at the first use and then kept, so later uses from this window refer to the
  // same item of the table choice.
  if (choiceKey_.empty()) {
    choiceKey_ = NextChoiceKey();
  }
  const int index = orbit_.AddTable(choiceKey_, std::move(table));
  orbit_.SelectTable(index, OrbitDocument::Echo::kShowAsTyped);
}

void TableEditorWindow::SaveTo(const QString& path, IfInvalid ifInvalid) {
  TakeTypedNames();
  // With kRefuse this throws before the file is touched. Save and SaveAs have already asked the
  // user and pass kWriteAnyway.
  if (!document_.Valid() && ifInvalid == IfInvalid::kRefuse) {
    throw Exception(QFileInfo(path).fileName().toStdString() +
                    " is not written: no reader would take its walls, which do not form a table:" +
                    ProblemLines(document_.Problems()));
  }
  // The order matters: if writing throws, the path and the saved table stay as they were, and the
  // document still counts as modified.
  WriteFileAtomically(path, QByteArray::fromStdString(WriteTableFile(document_.Table())));
  document_.SetFilePath(path);
  document_.MarkSaved();
}

void TableEditorWindow::OpenFrom(const QString& path) {
  const QFileInfo info(path);
  const std::string shownName = info.fileName().toStdString();
  const BilliardModel& model = orbit_.Model();
  // A named object, so that it lives through the reading and parsing below; a temporary would be
  // gone at the end of this statement.
  const ErrorContext context(
      ErrorActivity::Opening(ErrorActivity::Kind::kTableFile, info.fileName(), model,
                             QString::fromStdString(document_.Table().name)));
  // The walls as they are, checked by the document as every table it holds.
  TableDescription table = ParseTableFile(shownName, ReadTableText(path.toStdString(), shownName));
  // Reached only when reading and parsing succeeded, so a file that fails to parse leaves the
  // edited table and its history untouched.
  document_.Replace(std::move(table));
  // The absolute path keeps a later Save on the same file even if the working directory changes.
  document_.SetFilePath(info.absoluteFilePath());
  canvas_->FitToTable();
}

bool TableEditorWindow::MayDiscard() {
  if (!document_.Modified()) {
    return true;
  }
  switch (question_display::AskToSave(QString("The table \"%1\" has changed. Save it?")
                                          .arg(QString::fromStdString(document_.Table().name)))) {
    case question_display::Answer::kSave:
      Save();
      // Save can return without writing, when the user cancels the file dialog or declines to
      // write an invalid table. The document is then still modified, and the answer is no.
      return !document_.Modified();
    case question_display::Answer::kDiscard:
      return true;
    case question_display::Answer::kCancel:
      break;
  }
  return false;
}

bool TableEditorWindow::MayWriteAsItIs() {
  if (document_.Valid()) {
    return true;
  }
  const QString question =
      QString(
          "The walls of \"%1\" do not form a table:%2\n\nSave writes the file as it is, but "
          "the main window and tarvel-orbit refuse such a file until it is mended; the table "
          "editor opens it to mend it. Cancel writes nothing.")
          .arg(QString::fromStdString(document_.Table().name),
               QString::fromStdString(ProblemLines(document_.Problems())));
  // Only kSave is consent; the other answers write nothing.
  return question_display::AskToSave(question) == question_display::Answer::kSave;
}

void TableEditorWindow::Save() {
  // SaveAs asks about an invalid table itself, so the question is put here only when a path is
  // known, and the user sees it once.
  if (document_.FilePath().isEmpty()) {
    SaveAs();
  } else if (MayWriteAsItIs()) {
    SaveTo(document_.FilePath(), IfInvalid::kWriteAnyway);
  }
}

void TableEditorWindow::SaveAs() {
  // Asked before the dialog, so that nobody picks a file name only to decline the writing.
  if (!MayWriteAsItIs()) {
    return;
  }
  QString path = QFileDialog::getSaveFileName(this, "Save Table", document_.FilePath(),
                                              "Table files (*.json)");
  // The dialog returns an empty path when it is cancelled.
  if (path.isEmpty()) {
    return;
  }
  if (QFileInfo(path).suffix().isEmpty()) {
    path += ".json";
  }
  SaveTo(path, IfInvalid::kWriteAnyway);
}

void TableEditorWindow::Open() {
  // Asked before a file is chosen, because OpenFrom replaces the table together with its history,
  // and Undo cannot bring the old one back.
  if (!MayDiscard()) {
    return;
  }
  const QString path =
      QFileDialog::getOpenFileName(this, "Open Table", QFileInfo(document_.FilePath()).path(),
                                   "Table files (*.json);;All files (*)");
  if (!path.isEmpty()) {
    OpenFrom(path);
  }
}

void TableEditorWindow::closeEvent(QCloseEvent* event) {
  bool close = true;
  RunGuarded([&] { close = MayDiscard(); });
  if (close) {
    event->accept();
  } else {
    event->ignore();
  }
}

void ConnectTableEditor(QAction& editPresent, QAction& newTable, OrbitDocument& orbit,
                        QWidget& window) {
  // The handlers outlive this call, so they hold copies of these pointers. The window is the
  // context of both connections, which end with it; the orbit document must live as long as they
  // do.
  OrbitDocument* o = &orbit;
  QWidget* main = &window;
  auto open = [o, main](TableDescription table) {
    // Each trigger makes another editor, so several can be open at once. The parent deletes those
    // still open when it goes; the others delete themselves on closing.
    auto* editor = new TableEditorWindow(*o, std::move(table), main);
    editor->show();
    editor->raise();
    editor->activateWindow();
  };
  // The table is asked for at each trigger, so the editor starts from the one in use at that
  // moment.
  QObject::connect(&editPresent, &QAction::triggered, main,
                   Guarded([o, open] { open(TableDescriptionInUse(*o)); }));
  QObject::connect(&newTable, &QAction::triggered, main,
                   Guarded([open] { open(editor::EmptyTable(kNewTableName)); }));
  // The actions are enabled only after their handlers are connected, so a click cannot go
  // unanswered.
  editPresent.setEnabled(true);
  newTable.setEnabled(true);
}
