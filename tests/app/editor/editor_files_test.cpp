// The table editor's files and its unsaved changes: a table file opened in place of the table
// edited (one that does not read refused, changing nothing; one whose walls form no table opened
// to be mended), a table with problems saved only when the user agrees, and closing, of the
// editor or of the main window, that asks before an edited table goes.

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/editor/table_edits.h"
#include "editor_fixture.h"
#include "model/tables/table_file.h"
#include "session_fixture.h"
#include "window_fixture.h"

namespace {

// A table file of the triangle (0, 0), (2, 0), (0, 1), with the walls' side given.
QByteArray Triangle(int side) {
  return QByteArray(
             "{\"format\": \"tarvel-table\", \"version\": 1, \"name\": \"Triangle file\", "
             "\"about\": \"for the editor\", \"walls\": [\n"
             "{\"kind\": \"segment\", \"side\": 1, \"from\": [0, 0], \"to\": [2, 0]},\n"
             "{\"kind\": \"segment\", \"side\": 1, \"from\": [2, 0], \"to\": [0, 1]},\n"
             "{\"kind\": \"segment\", \"side\": ") +
         QByteArray::number(side) + ", \"from\": [0, 1], \"to\": [0, 0], \"hole\": true}]}\n";
}

}  // namespace

class EditorFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void openReadsATableFileWithAHistoryOfItsOwn();
  void aFileWhoseWallsFormNoTableOpensToBeMended();
  void savingATableWithProblemsAsksFirst();
  void closingAsksBeforeAnEditedTableGoes();
};

void EditorFilesTest::openReadsATableFileWithAHistoryOfItsOwn() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  TableEditorWindow* editor = editor_test::OpenEditor(*form, "NewTable_Tarvel");
  QVERIFY(editor);
  editor_test::ShowAt(*editor->Canvas(), 150);
  editor_test::DrawSquare(*editor);
  QVERIFY(editor->Document().CanUndo());

  QTemporaryDir dir;
  const QString good = dir.filePath("triangle.json");
  const QString bad = dir.filePath("coloured.json");
  QVERIFY(WriteText(good, Triangle(1)));
  QByteArray coloured = Triangle(1);
  coloured.replace("\"side\": 1, \"from\": [2, 0]", "\"side\": 1, \"colour\": 3, \"from\": [2, 0]");
  QVERIFY(WriteText(bad, coloured));
  // A file that does not read as a table file: refused with the reader's lines, nothing changed.
  const TableDescription before = editor->Document().Table();
  try {
    editor->OpenFrom(bad);
    QFAIL("a file that does not read was opened");
  } catch (const TableFileError& error) {
    QCOMPARE(error.Lines().size(), std::size_t(1));
    QVERIFY2(error.Lines()[0].find("coloured.json: wall 1") == 0, error.Lines()[0].c_str());
    QVERIFY2(error.Lines()[0].find("colour") != std::string::npos, error.Lines()[0].c_str());
  }
  QVERIFY(editor::SameTable(editor->Document().Table(), before));
  QVERIFY(editor->Document().CanUndo());

  editor->OpenFrom(good);
  const TableDescription& table = editor->Document().Table();
  QCOMPARE(table.name, std::string("Triangle file"));
  QCOMPARE(table.about, std::string("for the editor"));
  QCOMPARE(table.holes, (std::vector<bool>{false, false, true}));
  QVERIFY(editor->Document().Valid());
  QVERIFY(!editor->Document().CanUndo() && !editor->Document().Modified());
  QCOMPARE(editor->NameEdit()->text(), QString("Triangle file"));
  // Fitted to the canvas: the triangle's far corner is on it.
  QVERIFY(editor->Canvas()->Picture().rect().contains(editor->Canvas()->PixelOf({2, 0})));
  QVERIFY(editor_test::ColourNear(*editor->Canvas(), {0, 0.5}, EditorCanvas::kHoleColour, 2));
  // Saved again, it reads back as the same table.
  editor->SaveTo(dir.filePath("again.json"));
  QFile again(dir.filePath("again.json"));
  QVERIFY(again.open(QIODevice::ReadOnly));
  const QByteArray text = again.readAll();
  QVERIFY(editor::SameTable(ReadTableFile("again.json", text.toStdString()), table));
  QVERIFY(errors.messages.isEmpty());
}

void EditorFilesTest::closingAsksBeforeAnEditedTableGoes() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  TableEditorWindow* editor = editor_test::OpenEditor(*form, "TableEditor_Tarvel");
  QVERIFY(editor);
  const QPointer<TableEditorWindow> alive(editor);
  // Modified as long as the table differs from the one it began with.
  editor->Document().Apply("Flip side", [](TableDescription& t) { editor::FlipSide(t, 0); });
  QVERIFY(editor->isWindowModified());
  editor->Document().Undo();
  QVERIFY(!editor->Document().Modified() && !editor->isWindowModified());
  editor->Document().Redo();
  QVERIFY(editor->Document().Modified());
  {
    // Cancel keeps the editor, and the main window with it.
    QuestionRecorder cancel({question_display::Answer::kCancel});
    QVERIFY(!form->close());
    QCOMPARE(cancel.asked.size(), 1);
    QVERIFY(cancel.asked[0].contains("Sinai"));
    QVERIFY(alive && alive->isVisible() && form->isVisible());
    QVERIFY(!editor->close());
    QCOMPARE(cancel.asked.size(), 2);
  }
  {
    QuestionRecorder discard({question_display::Answer::kDiscard});
    QVERIFY(editor->close());
    QCOMPARE(discard.asked.size(), 1);
    QTRY_VERIFY(!alive);  // a closed editor goes
  }
  QVERIFY(errors.messages.isEmpty());
}

void EditorFilesTest::aFileWhoseWallsFormNoTableOpensToBeMended() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  TableEditorWindow* editor = editor_test::OpenEditor(*form, "NewTable_Tarvel");
  QVERIFY(editor);
  QTemporaryDir dir;
  const QString path = dir.filePath("away.json");
  QVERIFY(WriteText(path, Triangle(-1)));
  // The tool's reader refuses it; the editor takes its walls as they are, with their problem.
  const std::string text = Triangle(-1).toStdString();
  QVERIFY_THROWS_EXCEPTION(TableFileError, ReadTableFile("away.json", text));
  editor->OpenFrom(path);
  TableEditDocument& document = editor->Document();
  QVERIFY(editor::SameTable(document.Table(), ParseTableFile("away.json", text)));
  QCOMPARE(document.Table().walls[2].side, -1);
  QCOMPARE(document.Table().holes, (std::vector<bool>{false, false, true}));
  QVERIFY(!document.Valid() && !document.Modified() && !document.CanUndo());
  QCOMPARE(document.FilePath(), QFileInfo(path).absoluteFilePath());
  QCOMPARE(editor->ProblemList()->count(), 1);
  QCOMPARE(editor->ProblemList()->item(0)->text(),
           QString("wall 2 has side -1, which faces away from the table's inside"));
  QVERIFY(editor_test::PixelsOf(*editor->Canvas(), EditorCanvas::kProblemColour) > 0);
  QVERIFY(!editor->Action("Action_EditorUse")->isEnabled());
  // Mended by one edit, it is a table, and one step of the history.
  editor->Action("Action_EditorFace")->trigger();
  QVERIFY(document.Valid() && document.Modified());
  QCOMPARE(editor->ProblemList()->count(), 0);
  QCOMPARE(editor_test::PixelsOf(*editor->Canvas(), EditorCanvas::kProblemColour), 0);
  QVERIFY(editor->Action("Action_EditorUse")->isEnabled());
  document.Undo();
  QVERIFY(editor::SameTable(document.Table(), ParseTableFile("away.json", text)));
  QVERIFY(errors.messages.isEmpty());
}

void EditorFilesTest::savingATableWithProblemsAsksFirst() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  TableEditorWindow* editor = editor_test::OpenEditor(*form, "NewTable_Tarvel");
  QVERIFY(editor);
  QTemporaryDir dir;
  const QString path = dir.filePath("away.json");
  QVERIFY(WriteText(path, Triangle(-1)));
  editor->OpenFrom(path);
  TableEditDocument& document = editor->Document();
  // An edit that leaves a problem: the tip moved off the grid, the side still facing away.
  document.Apply("Move vertex", [](TableDescription& t) {
    editor::MoveEnds(t, editor::EndsNear(t, {0, 1}, 1e-12), {0.1, 1.3});
  });
  QVERIFY(!document.Valid() && document.Modified());
  const TableDescription edited = document.Table();
  const QByteArray original = ReadBytes(path);
  {
    // Cancel writes nothing, and the table stays unsaved.
    QuestionRecorder cancel({question_display::Answer::kCancel});
    editor->Action("Action_EditorSave")->trigger();
    QCOMPARE(cancel.asked.size(), 1);
    QVERIFY(cancel.asked[0].contains("wall 2 has side -1, which faces away"));
    QVERIFY(cancel.asked[0].contains("tarvel-orbit refuse"));
    QCOMPARE(ReadBytes(path), original);
    QVERIFY(document.Modified());
  }
  {
    QuestionRecorder agree({question_display::Answer::kSave});
    editor->Action("Action_EditorSave")->trigger();
    QCOMPARE(agree.asked.size(), 1);
  }
  QVERIFY(!document.Modified());
  // The file holds the table as it was, to the bit; the tool's reader refuses it with the very
  // problem, and the editor opens it again as it was.
  const std::string text = ReadBytes(path).toStdString();
  QVERIFY(editor::SameTable(ParseTableFile("away.json", text), edited));
  try {
    ReadTableFile("away.json", text);
    QFAIL("a table with problems was read");
  } catch (const TableFileError& error) {
    QCOMPARE(error.Lines(),
             (std::vector<std::string>{"away.json: " + document.Problems().front().message}));
  }
  editor->OpenFrom(path);
  QVERIFY(editor::SameTable(document.Table(), edited));
  // A valid table is written without a question.
  editor->Action("Action_EditorFace")->trigger();
  QVERIFY(document.Valid());
  {
    QuestionRecorder none;
    editor->Action("Action_EditorSave")->trigger();
    QVERIFY(none.asked.isEmpty());
  }
  QVERIFY(editor::SameTable(ReadTableFile("away.json", ReadBytes(path).toStdString()),
                            document.Table()));
  QVERIFY(errors.messages.isEmpty());
}

QTEST_MAIN(EditorFilesTest)
#include "editor_files_test.moc"
