// The table editor's files and its unsaved changes: a table file opened in place of the table
// edited (a file with problems refused, changing nothing), and closing, of the editor or of the
// main window, that asks before an edited table goes.

#include <QFile>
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
  const QString bad = dir.filePath("away.json");
  QVERIFY(WriteText(good, Triangle(1)));
  QVERIFY(WriteText(bad, Triangle(-1)));
  // A file whose walls do not form a table: refused with the reader's lines, nothing changed.
  const TableDescription before = editor->Document().Table();
  try {
    editor->OpenFrom(bad);
    QFAIL("a file with problems was opened");
  } catch (const TableFileError& error) {
    QCOMPARE(error.Lines().size(), std::size_t(1));
    QVERIFY(error.Lines()[0].find("away.json: wall 2 has side -1") == 0);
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

QTEST_MAIN(EditorFilesTest)
#include "editor_files_test.moc"
