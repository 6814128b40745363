// The window's tables beyond the built-in ones: the shipped tables in the combo box, table files
// opened into it, the view fitted to the table in use, and the particle leaving through a hole.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>

#include "app/files/session_actions.h"
#include "app/window/hole_readout.h"
#include "app/window/live_readout.h"
#include "modal_answerer.h"
#include "model/files/session_file.h"
#include "model/tables/shipped_tables.h"
#include "model/tables/table_catalogue.h"
#include "model/tables/table_choice.h"
#include "runtime/file_text.h"
#include "window_fixture.h"

namespace {

constexpr int kSquareHole = 12;  // its wall 2, the middle of the right side, is a hole
constexpr int kSinaiHole = 13;   // its wall 3, the middle of the top side, is a hole
constexpr int kRoundRect = 2;

// Walls with five problems, one to a wall.
constexpr const char* kFiveProblems = R"([
    {"kind": "segment", "side": 2, "from": [-1, -1], "to": [1, -1]},
    {"kind": "segment", "side": 1, "from": [1, -1], "to": [1, 1], "colour": "red"},
    {"kind": "segment", "side": 1, "from": [1, 1], "to": [1, 1]},
    {"kind": "arc-ccw", "side": 1, "centre": [0, 0], "radii": [1.5, 1.5], "start": 90, "end": 90},
    {"kind": "ellipse", "side": -1, "centre": [0, 0], "radii": [0.25, -0.25]}])";

// Their lines, each led by `place`.
QString FiveProblems(const QString& place) {
  const QStringList lines = {
      "wall 0: \"side\" must be 1 or -1", "wall 1: unknown field \"colour\" for kind \"segment\"",
      "wall 2 has no length: its \"from\" and \"to\" are the same point (1, 1)",
      "wall 3 has no length: from \"start\" 90 to \"end\" 90 it turns through 0 degrees",
      "wall 4 has radii (0.25, -0.25), but radii must be positive"};
  return place + lines.join("\n" + place);
}

// A session file on Annular, with `table` in place of the table's name, and, when
// `bounces` is given, that in place of its count.
QByteArray SessionText(const QByteArray& table, const QByteArray& bounces = "12") {
  QByteArray text = QByteArray::fromStdString(WriteSessionFile(Session{{"Annular", std::nullopt},
                                                                       0.0,
                                                                       {0, 0.6, 0.3, 0.2},
                                                                       {0, 0.6, 0.3, 0.2},
                                                                       12,
                                                                       4.5,
                                                                       {},
                                                                       {},
                                                                       {}}));
  return text.replace("\"Annular\"", table).replace("\"bounces\": 12", "\"bounces\": " + bounces);
}

// A table file of the rectangle from (0, 0) to (10, 4), named `name`.
QByteArray Rectangle(const char* name) {
  return QByteArray(R"({"format": "tarvel-table", "version": 1, "name": ")") + name + R"(",
  "walls": [
    {"kind": "segment", "side": 1, "from": [0, 0], "to": [10, 0]},
    {"kind": "segment", "side": 1, "from": [10, 0], "to": [10, 4]},
    {"kind": "segment", "side": 1, "from": [10, 4], "to": [0, 4]},
    {"kind": "segment", "side": 1, "from": [0, 4], "to": [0, 0]}
  ]})";
}

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
    return {};
  }
  return path;
}

// The pixel of world point (x, y) under the form's view.
QPointF PixelOf(const TForm_Tarvel& form, double x, double y) {
  const ViewTransform& v = form.view;
  return {v.xx * x + v.xy * y + v.xt, v.yx * x + v.yy * y + v.yt};
}

// Enters the state into the four state edits, which while stopped sets the initial state too.
void EnterState(TForm_Tarvel& form, const ParticleState& s) {
  Enter(form.Edit_SBMPosx, Shown(s.x));
  Enter(form.Edit_SBMPosy, Shown(s.y));
  Enter(form.Edit_SBMVelx, Shown(s.vx));
  Enter(form.Edit_SBMVely, Shown(s.vy));
}

void Steps(TForm_Tarvel& form, int count) {
  for (int k = 1; k <= count; ++k) {
    Click(form.Button_SBMStep);
  }
}

// A shown window, what it reports from the start, and a folder for the files it opens.
struct WindowWithFiles {
  ErrorRecorder errors;
  QTemporaryDir dir;
  std::unique_ptr<TForm_Tarvel> form = ShownForm();
};

// What keeps item `index` of the table choice from being the chosen one, named `name` and with
// its table in the model: empty when nothing does.
QString NotChosen(const TForm_Tarvel& form, int index, const QString& name) {
  const QComboBox& choice = *form.ComboBox_SBMKind;
  if (choice.currentIndex() != index) {
    return QString("item %1 is chosen").arg(choice.currentIndex());
  }
  if (choice.itemText(index) != name) {
    return "the item reads " + choice.itemText(index);
  }
  if (choice.currentText() != name) {
    return "the choice shows " + choice.currentText();
  }
  if (form.model.table != &form.Document().Tables().At(index)) {
    return "the model's table is not the item's";
  }
  if (form.model.table->Name() != name.toStdString()) {
    return "the model's table is " + QString::fromStdString(form.model.table->Name());
  }
  return {};
}

// From here the particle leaves the square with a hole through it at bounce 16, at time 25 (see
// tests/model/holes_test.cpp).
constexpr ParticleState kAimedAtTheHole{0, 0.9, 1, -0.275};

// A shown window on the square with a hole, its particle aimed at the hole.
std::unique_ptr<TForm_Tarvel> AimedAtTheHole() {
  auto form = ShownForm();
  if (form) {
    form->ComboBox_SBMKind->setCurrentIndex(kSquareHole);
    EnterState(*form, kAimedAtTheHole);
  }
  return form;
}

}  // namespace

class TableFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void anUnreadableFileIsExplained();
  void aFileBeyondTheLimitIsRefusedAtOnceAndChangesNothing();
  void theListDropsDownAsWideAsItsLongestName();
  void shippedTablesFollowTheBuiltinOnesAndAreChosenWithTheirWalls();
  void theViewFitsTheTableAndTheBuiltinTablesKeepTheirWindow();
  void openingATableFileAddsItAndChoosesIt();
  void openingAFileAgainReplacesItsTable();
  void aRejectedFileShowsItsLinesAndChangesNothing_data();
  void aRejectedFileShowsItsLinesAndChangesNothing();
  void aRejectedFileIsExplained_data();
  void aRejectedFileIsExplained();
  void fileOpenAsksForTheFileAndOpensIt();
  void theParticleLeavingThroughAHoleStopsTheAnimation();
  void activeAfterTheExitSaysWhyNothingMoves();
  void theEditsAndTheReadoutShowTheVelocityTheParticleLeftWith_data();
  void theEditsAndTheReadoutShowTheVelocityTheParticleLeftWith();
  void stepsEndAtTheHoleAndResetStartsAgain();
  void undoReturnsIntoTheTableAndRepeatAndGoToStopAtTheHole();
  void theReadoutIsInTheFreeAreaBelowTheWaitEdit();
  void holesAreDrawnInRedOverTheirWalls();
};

void TableFilesTest::shippedTablesFollowTheBuiltinOnesAndAreChosenWithTheirWalls() {
  auto form = ShownForm();
  QVERIFY(form);
  const int items = static_cast<int>(TableChoiceCount());
  QCOMPARE(form->ComboBox_SBMKind->count(), items);
  for (int i = kTableCount; i < items; ++i) {
    form->ComboBox_SBMKind->setCurrentIndex(i);
    const Table& table = ChosenTable(i);
    QCOMPARE(form->model.table, &table);
    QCOMPARE(form->model.walls, table.Walls().data());
    QCOMPARE(form->model.wallCount, int(table.Walls().size()));
    QCOMPARE(form->ComboBox_SBMKind->currentText(), QString::fromStdString(table.Name()));
    // A long name shows its start.
    QCOMPARE(form->ComboBox_SBMKind->lineEdit()->cursorPosition(), 0);
  }
  // The built-in tables keep their indices and their catalogue walls.
  form->ComboBox_SBMKind->setCurrentIndex(6);
  QCOMPARE(form->model.walls, TableCatalogue[6].walls);
  QCOMPARE(form->model.table, &BuiltinTable(6));
}

void TableFilesTest::theViewFitsTheTableAndTheBuiltinTablesKeepTheirWindow() {
  WindowWithFiles window;
  auto& [errors, dir, form] = window;
  QVERIFY(form);
  const QString path = Write(dir, "rectangle.json", Rectangle("Rectangle"));
  QVERIFY(!path.isEmpty());
  auto fresh = ShownForm();
  QVERIFY(fresh);
  fresh->ComboBox_SBMKind->setCurrentIndex(3);
  const QImage annular = fresh->Image_SBM->Picture().copy();

  RunGuarded([&] { form->OpenTableFile(path); });
  QCOMPARE(errors.messages, QStringList());
  // The square about the rectangle's centre (5, 2), 1.1 times its length of 10 wide.
  QCOMPARE(form->view.worldRect[0].x, -0.5);
  QCOMPARE(form->view.worldRect[0].y, 7.5);
  QCOMPARE(form->view.worldRect[1].x, 10.5);
  QCOMPARE(form->view.worldRect[1].y, -3.5);
  // The rectangle's walls are drawn where its corners map: the black pixels lie within a pixel
  // of them (the particle at (0.5, 0.5) is inside).
  const QRect box = BlackBox(form->Image_SBM->Picture(), form->Image_SBM->rect());
  const QPointF topLeft = PixelOf(*form, 0, 4);
  const QPointF bottomRight = PixelOf(*form, 10, 0);
  QVERIFY2(std::abs(box.left() - topLeft.x()) <= 1.0, qPrintable(QString::number(box.left())));
  QVERIFY2(std::abs(box.top() - topLeft.y()) <= 1.0, qPrintable(QString::number(box.top())));
  QVERIFY(std::abs(box.right() - bottomRight.x()) <= 1.0);
  QVERIFY(std::abs(box.bottom() - bottomRight.y()) <= 1.0);
  QVERIFY(box.width() > 380);  // the table fills the picture's width

  // Back on a built-in table, the picture is the very one of a window that never left it.
  form->ComboBox_SBMKind->setCurrentIndex(3);
  QCOMPARE(form->view.worldRect[0].x, -1.1);
  QCOMPARE(form->view.worldRect[1].y, -1.1);
  QVERIFY(form->Image_SBM->Picture() == annular);
}

void TableFilesTest::openingATableFileAddsItAndChoosesIt() {
  WindowWithFiles window;
  auto& [errors, dir, form] = window;
  QVERIFY(form);
  const QString path = Write(dir, "rectangle.json", Rectangle("Long box"));
  const int before = form->ComboBox_SBMKind->count();
  form->model.radius = 0.05;
  form->model.current = {3, 2, 0.5, 0.25};
  RunGuarded([&] { form->OpenTableFile(path); });
  QCOMPARE(errors.messages, QStringList());
  QCOMPARE(form->ComboBox_SBMKind->count(), before + 1);
  QCOMPARE(NotChosen(*form, before, "Long box"), QString());
  QCOMPARE(form->model.wallCount, 4);
  QCOMPARE(form->model.walls, form->model.table->Walls().data());
  // Only the table changes, as with any choice of table.
  QCOMPARE(form->model.radius, 0.05);
  QVERIFY(form->model.current == (ParticleState{3, 2, 0.5, 0.25}));
  // The particle moves in the new table: from (3, 2) at (0.5, 0.25) the disc reaches the top
  // side shifted to y = 3.95 at t = 7.8, before the right side.
  Click(form->Button_SBMStep);
  QVERIFY(std::abs(form->model.current.x - 6.9) < 1e-12);
  QVERIFY(std::abs(form->model.current.y - 3.95) < 1e-12);
  QCOMPARE(form->model.current.vy, -0.25);
  QCOMPARE(errors.messages, QStringList());
}

void TableFilesTest::openingAFileAgainReplacesItsTable() {
  WindowWithFiles window;
  auto& [errors, dir, form] = window;
  QVERIFY(form);
  const QString path = Write(dir, "box.json", Rectangle("First box"));
  const QString other = Write(dir, "other.json", Rectangle("Other box"));
  const int first = form->ComboBox_SBMKind->count();
  RunGuarded([&] { form->OpenTableFile(path); });
  RunGuarded([&] { form->OpenTableFile(other); });
  QCOMPARE(form->ComboBox_SBMKind->count(), first + 2);
  form->ComboBox_SBMKind->setCurrentIndex(0);

  // The file changed: opened again, its item takes the new table and is chosen.
  QVERIFY(!Write(dir, "box.json", Rectangle("Second box")).isEmpty());
  RunGuarded([&] { form->OpenTableFile(dir.path() + "/./box.json"); });
  QCOMPARE(errors.messages, QStringList());
  QCOMPARE(form->ComboBox_SBMKind->count(), first + 2);
  QCOMPARE(NotChosen(*form, first, "Second box"), QString());
  QCOMPARE(form->ComboBox_SBMKind->itemText(first + 1), QString("Other box"));
  // Opened again while chosen, it is read anew all the same.
  QVERIFY(!Write(dir, "box.json", Rectangle("Third box")).isEmpty());
  RunGuarded([&] { form->OpenTableFile(path); });
  QCOMPARE(NotChosen(*form, first, "Third box"), QString());
}

void TableFilesTest::aRejectedFileShowsItsLinesAndChangesNothing_data() {
  QTest::addColumn<QByteArray>("text");  // empty: no file at all
  QTest::addColumn<QString>("message");
  QTest::newRow("problems") << QByteArray(R"({
  "format": "tarvel-table", "version": 1, "name": "Circle", "colour": "green",
  "walls": [{"kind": "ellipse", "side": 1, "center": [0, 0], "radii": [1, 1]}]})")
                            << QString(
                                   "bad.json: unknown field \"colour\"\n"
                                   "bad.json: wall 0: unknown field \"center\" for kind "
                                   "\"ellipse\"\n"
                                   "bad.json: wall 0: \"centre\" is missing");
  QTest::newRow("crossing") << QByteArray(R"({"format": "tarvel-table", "version": 1,
  "name": "Bow", "walls": [
    {"kind": "segment", "side": 1, "from": [0, 0], "to": [1, 1]},
    {"kind": "segment", "side": 1, "from": [1, 1], "to": [1, 0]},
    {"kind": "segment", "side": 1, "from": [1, 0], "to": [0, 1]},
    {"kind": "segment", "side": 1, "from": [0, 1], "to": [0, 0]}]})")
                            << QString("bad.json: wall 0 crosses wall 2 at (0.5, 0.5)");
  QTest::newRow("no file") << QByteArray()
                           << QString("bad.json: cannot be read: No such file or directory");
}

void TableFilesTest::aRejectedFileShowsItsLinesAndChangesNothing() {
  QFETCH(QByteArray, text);
  QFETCH(QString, message);
  WindowWithFiles window;
  auto& [errors, dir, form] = window;
  QVERIFY(form);
  const QString path = text.isEmpty() ? dir.filePath("bad.json") : Write(dir, "bad.json", text);
  form->ComboBox_SBMKind->setCurrentIndex(kSquareHole);
  Enter(form->Edit_SBMWait, QString::number(kNoTicks));
  Click(form->Button_SBMAnim);
  const WindowSnapshot before = SnapshotOf(*form);
  const Table* table = form->model.table;
  const int count = form->ComboBox_SBMKind->count();
  RunGuarded([&] { form->OpenTableFile(path); });
  QCOMPARE(errors.messages, QStringList{message});
  QCOMPARE(FirstDifference(before, SnapshotOf(*form)), QString());
  QCOMPARE(form->model.table, table);
  QCOMPARE(form->ComboBox_SBMKind->count(), count);
  QCOMPARE(form->ComboBox_SBMKind->currentIndex(), kSquareHole);
  QVERIFY(form->Timer_SBM->isActive());
}

void TableFilesTest::theListDropsDownAsWideAsItsLongestName() {
  WindowWithFiles window;
  auto& [errors, dir, form] = window;
  QVERIFY(form);
  QComboBox& choice = *form->ComboBox_SBMKind;
  const auto fitsEveryName = [&] {
    const QFontMetrics metrics(choice.view()->font());
    for (int i = 0; i < choice.count(); ++i) {
      if (choice.view()->minimumWidth() < metrics.horizontalAdvance(choice.itemText(i))) {
        return false;
      }
    }
    return true;
  };
  QVERIFY(fitsEveryName());
  // A longer name opened from a file widens it again; the box keeps its place and size.
  const QString path =
      Write(dir, "long.json", Rectangle("A rectangle with a name far longer than any other"));
  RunGuarded([&] { form->OpenTableFile(path); });
  QCOMPARE(errors.messages, QStringList());
  QVERIFY(fitsEveryName());
  QCOMPARE(choice.geometry(), QRect(80, 80, 101, 20));
  choice.showPopup();
  QTRY_VERIFY(choice.view()->isVisible());
  QVERIFY(
      choice.view()->width() >=
      QFontMetrics(choice.view()->font()).horizontalAdvance(choice.itemText(choice.count() - 1)));
  choice.hidePopup();
}

void TableFilesTest::aRejectedFileIsExplained_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<bool>("asTableFile");  // else as File > Open opens any file
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("explanation");
  const QByteArray tableFile =
      QByteArray(R"({"format": "tarvel-table", "version": 1, "name": "Five", "walls": )") +
      kFiveProblems + "}";
  const QString tableWhy =
      "Why: The file does not hold a table that the program can use: each line above is one "
      "thing wrong with it, and a wall is named by its place in the file's \"walls\", counting "
      "from 0.\n\n"
      "What to do: Correct the file and open it again; until then the window keeps the table "
      "\"RoundRect\".";
  QTest::newRow("a table file") << "five.json" << tableFile << true << FiveProblems("five.json: ")
                                << "While opening the table file \"five.json\".\n\n" + tableWhy;
  QTest::newRow("a table file through File > Open")
      << "five.json" << tableFile << false << FiveProblems("five.json: ")
      << "While opening the table file \"five.json\".\n\n" + tableWhy;
  const QString sessionRemedy =
      "What to do: Correct the file and open it again; until then the window keeps the session "
      "it has.";
  QTest::newRow("a session whose table is rejected")
      << "run.tarvel"
      << SessionText(QByteArray(R"({"format": "tarvel-table", "version": 1, "name": "Five",
                                    "walls": )") +
                     kFiveProblems + "}")
      << false << FiveProblems("run.tarvel: \"table\": ")
      << "While opening the session file \"run.tarvel\".\n\n"
         "Why: The file does not hold a session that the program can open: each line above is "
         "one thing wrong with it. The lines about \"table\" are the problems of the table that "
         "the session holds, checked as a table file is: a wall is named by its place in the "
         "table's \"walls\", counting from 0.\n\n" +
             sessionRemedy;
  QTest::newRow("a session whose table's text is rejected")
      << "run.tarvel" << SessionText(R"({"name": "a", "name": "b"})") << false
      << "run.tarvel: in \"table\": \"name\" appears twice"
      << "While opening the session file \"run.tarvel\".\n\n"
         "Why: The file does not hold a session that the program can open: each line above is "
         "one thing wrong with it. The lines about \"table\" are the problems of the table that "
         "the session holds, checked as a table file is: a wall is named by its place in the "
         "table's \"walls\", counting from 0.\n\n" +
             sessionRemedy;
  // Text that nlohmann alone would have read up to the NUL, or as bytes of no meaning.
  const auto nulLine = [](const QString& file, const QByteArray& text) {
    const qsizetype lineStart = text.lastIndexOf('\n') + 1;
    return QString(
               "%1: not JSON: line %2, column %3: a NUL byte (byte %4 from 0), which JSON "
               "text never holds")
        .arg(file)
        .arg(text.count('\n') + 1)
        .arg(text.size() - lineStart + 1)
        .arg(text.size());
  };
  const QByteArray session = SessionText("\"Annular\"");
  QTest::newRow("a session with bytes after a NUL")
      << "run.tarvel" << session + QByteArray("\0{}", 3) << false << nulLine("run.tarvel", session)
      << "While opening the session file \"run.tarvel\".\n\n"
         "Why: The file does not hold a session that the program can open: each line above is "
         "one thing wrong with it.\n\n" +
             sessionRemedy;
  const QByteArray table = Rectangle("Box");
  QTest::newRow("a table file with bytes after a NUL")
      << "box.json" << table + QByteArray("\0garbage", 8) << true << nulLine("box.json", table)
      << "While opening the table file \"box.json\".\n\n" + tableWhy;
  QByteArray utf16("\xff\xfe", 2);
  for (const char c : table) {
    utf16 += c;
    utf16 += '\0';
  }
  QTest::newRow("a table file in UTF-16")
      << "box.json" << utf16 << true
      << "box.json: not JSON: the file is UTF-16 text (UTF-16LE), which the program does not "
         "read: save it as UTF-8"
      << "While opening the table file \"box.json\".\n\n" + tableWhy;
  // The field itself wrong, which the table's reading never saw.
  QTest::newRow("a session with a table of no name")
      << "run.tarvel" << SessionText("\"Billiard\"") << false
      << QString::fromStdString(
             "run.tarvel: \"table\" is \"Billiard\", not a table of this program (" +
             KnownTableNames() + ")")
      << "While opening the session file \"run.tarvel\".\n\n"
         "Why: The file does not hold a session that the program can open: each line above is "
         "one thing wrong with it.\n\n" +
             sessionRemedy;
  QTest::newRow("a session with a wrong count")
      << "run.tarvel" << SessionText("\"Annular\"", "-1") << false
      << "run.tarvel: \"bounces\" must be a whole number from 0 to 9223372036854775807"
      << "While opening the session file \"run.tarvel\".\n\n"
         "Why: The file does not hold a session that the program can open: each line above is "
         "one thing wrong with it.\n\n" +
             sessionRemedy;
}

// The report of a file that is not taken: its lines, and below them what was being done, how the
// lines name the walls, and that the window keeps what it had.
void TableFilesTest::aRejectedFileIsExplained() {
  QFETCH(QString, file);
  QFETCH(QByteArray, text);
  QFETCH(bool, asTableFile);
  QFETCH(QString, message);
  QFETCH(QString, explanation);
  WindowWithFiles window;
  auto& [errors, dir, form] = window;
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(kRoundRect);
  const QString path = Write(dir, file, text);
  QVERIFY(!path.isEmpty());
  RunGuarded([&] {
    if (asTableFile) {
      form->OpenTableFile(path);
    } else {
      form->Session().OpenFile(path);
    }
  });
  QCOMPARE(errors.reports, (QList<error_display::Report>{{message, explanation}}));
  QCOMPARE(form->ComboBox_SBMKind->currentIndex(), kRoundRect);
  // A later error elsewhere is not explained by this one.
  RunGuarded([] { throw Exception("later"); });
  QCOMPARE(errors.reports.size(), 2);
  QCOMPARE(errors.reports[1].explanation, QString());
}

void TableFilesTest::anUnreadableFileIsExplained() {
  WindowWithFiles window;
  auto& [errors, dir, form] = window;
  QVERIFY(form);
  const int kRoundRectItem = 2;
  form->ComboBox_SBMKind->setCurrentIndex(kRoundRectItem);
  // A table file opened as such, and a file of either kind opened through the session.
  RunGuarded([&] { form->OpenTableFile(dir.filePath("missing.json")); });
  RunGuarded([&] { form->Session().OpenFile(dir.filePath("gone.tarvel")); });
  QCOMPARE(errors.reports.size(), 2);
  QCOMPARE(errors.reports[0].text,
           QString("missing.json: cannot be read: No such file or directory"));
  QCOMPARE(errors.reports[0].explanation,
           QString("While opening the table file \"missing.json\".\n\nWhy: The file could not be "
                   "read at all: the line above says why (it may be missing, a folder, or not "
                   "open to you).\n\nWhat to do: Check the file's name and that you may read it, "
                   "then open it again; until then the window keeps the table \"RoundRect\"."));
  QVERIFY(errors.reports[1].text.startsWith("Cannot open \"" + dir.filePath("gone.tarvel")));
  QVERIFY2(errors.reports[1].explanation.startsWith(
               "While reading the file \"gone.tarvel\".\n\nWhy: The file could not be read at all"),
           qPrintable(errors.reports[1].explanation));
  QCOMPARE(form->ComboBox_SBMKind->currentIndex(), kRoundRectItem);
}

// A file of more than kMaxFileTextBytes, or a device without end, named by mistake: refused once
// past the limit, never read into the memory, whichever way it is opened.
void TableFilesTest::aFileBeyondTheLimitIsRefusedAtOnceAndChangesNothing() {
  WindowWithFiles window;
  auto& [errors, dir, form] = window;
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(kRoundRect);
  QFile huge(dir.filePath("huge.json"));
  QVERIFY(huge.open(QIODevice::WriteOnly));
  QVERIFY(huge.resize(qint64(kMaxFileTextBytes) + 1));  // sparse: no room taken on the disk
  huge.close();
  const WindowSnapshot before = SnapshotOf(*form);
  const int count = form->ComboBox_SBMKind->count();
  const QString why =
      "Why: The file is larger than the 64 MiB that the program reads of a table or session "
      "file: it is no file that the program wrote, and may be no file at all but a device.\n\n"
      "What to do: Choose the table or session file itself; until then the window keeps ";
  const struct {
    QString path;
    bool asTableFile;
    QString explanation;
  } cases[] = {
      {huge.fileName(), true,
       "While opening the table file \"huge.json\".\n\n" + why + "the table \"RoundRect\"."},
      {huge.fileName(), false, "While reading the file \"huge.json\".\n\n" + why + "what it has."},
      {"/dev/zero", true,
       "While opening the table file \"zero\".\n\n" + why + "the table \"RoundRect\"."},
      {"/dev/zero", false, "While reading the file \"zero\".\n\n" + why + "what it has."},
  };
  for (const auto& c : cases) {
    errors.reports.clear();
    RunGuarded([&] {
      if (c.asTableFile) {
        form->OpenTableFile(c.path);
      } else {
        form->Session().OpenFile(c.path);
      }
    });
    const std::string name = QFileInfo(c.path).fileName().toStdString();
    QCOMPARE(errors.reports,
             (QList<error_display::Report>{
                 {QString::fromStdString(FileTooLargeMessage(name)), c.explanation}}));
    QCOMPARE(FirstDifference(before, SnapshotOf(*form)), QString());
    QCOMPARE(form->ComboBox_SBMKind->count(), count);
  }
}

void TableFilesTest::fileOpenAsksForTheFileAndOpensIt() {
  WindowWithFiles window;
  auto& [errors, dir, form] = window;
  QVERIFY(form);
  const QString path = Write(dir, "rectangle.json", Rectangle("From the dialog"));
  QAction* open = form->findChild<QAction*>("Open_Tarvel");
  QVERIFY(open && open->isEnabled());
  // The real file dialog, answered as a user answers it: the path typed, then Return.
  const ModalAnswerer answerer("the file dialog of File > Open", TypePathAndReturn(path));
  open->trigger();
  QVERIFY2(answerer.Failure().isEmpty(), qPrintable(answerer.Failure()));
  QCOMPARE(errors.messages, QStringList());
  QCOMPARE(form->ComboBox_SBMKind->currentText(), QString("From the dialog"));
  QCOMPARE(form->model.table->Name(), std::string("From the dialog"));
}

void TableFilesTest::theParticleLeavingThroughAHoleStopsTheAnimation() {
  ErrorRecorder errors;
  auto form = AimedAtTheHole();
  QVERIFY(form);
  Enter(form->Edit_SBMWait, "0");
  Click(form->Button_SBMAnim);
  QCOMPARE(form->Button_SBMAnim->text(), QString("Disable"));
  QTRY_VERIFY_WITH_TIMEOUT(!form->Timer_SBM->isActive(), 20000);
  QCOMPARE(errors.messages, QStringList());
  QCOMPARE(form->Document().Orbit().Count(), 16);
  const std::optional<HoleExit> exit = form->Document().Orbit().Exit();
  QVERIFY(exit);
  QCOMPARE(exit->wall, 2);
  // Stopped as Disable stops: the caption for the next start, the edits at the particle.
  QCOMPARE(form->Button_SBMAnim->text(), QString("Active"));
  QCOMPARE(form->Edit_SBMPosx->text(), Shown(form->model.current.x));
  QCOMPARE(form->Edit_SBMPosy->text(), Shown(form->model.current.y));
  QCOMPARE(form->Edit_SBMVelx->text(), Shown(form->model.current.vx));
  QCOMPARE(form->Edit_SBMVely->text(), Shown(form->model.current.vy));
  QCOMPARE(form->model.current.x, 1.0);
  // Out as it came (see stepsEndAtTheHoleAndResetStartsAgain), in the edits and the readout.
  QCOMPARE(form->Edit_SBMVelx->text(), QString("1"));
  QCOMPARE(form->Edit_SBMVely->text(), Shown(0.275));
  QCOMPARE(form->Readout_SBM->Values().mid(4, 2),
           QStringList({LiveReadout::FullText(form->model.current.vx),
                        LiveReadout::FullText(form->model.current.vy)}));
  QCOMPARE(form->Label_SBMHole->text(),
           QString("left through wall 2\nafter 16 bounces at time 25"));
  QCOMPARE(form->Label_SBMHole->text(), HoleReadout::TextOf(*exit));
  // The last chord ends at the hole.
  const QPointF hole = PixelOf(*form, form->model.current.x, form->model.current.y);
  QVERIFY(IsBlack(form->Image_SBM->Picture(), int(hole.x()) - 1, int(hole.y())));

  // Active again: the particle is still gone, so nothing starts and nothing moves, and the
  // hole's readout says why and what starts again.
  const WindowSnapshot gone = SnapshotOf(*form);
  Click(form->Button_SBMAnim);
  QVERIFY(!form->Timer_SBM->isActive());
  QCOMPARE(FirstDifference(gone, SnapshotOf(*form)), QString());
  QCOMPARE(form->Document().Orbit().Count(), 16);
  QCOMPARE(form->Label_SBMHole->text(),
           QString("it has left, through wall 2 after 16 bounces:\nReset starts again"));
  QCOMPARE(errors.messages, QStringList());
}

// Active after the exit says why nothing moves; the word stays while the exit does, goes with
// it, and Reset starts the orbit again.
void TableFilesTest::activeAfterTheExitSaysWhyNothingMoves() {
  ErrorRecorder errors;
  auto form = AimedAtTheHole();
  QVERIFY(form);
  Steps(*form, 16);
  const QString plain = form->Label_SBMHole->text();
  QCOMPARE(plain, QString("left through wall 2\nafter 16 bounces at time 25"));
  const QString told = "it has left, through wall 2 after 16 bounces:\nReset starts again";
  // By the mouse and by the keyboard alike.
  Click(form->Button_SBMAnim);
  QCOMPARE(form->Label_SBMHole->text(), told);
  QVERIFY(!form->Timer_SBM->isActive());
  QCOMPARE(form->Button_SBMAnim->text(), QString("Active"));
  form->Label_SBMHole->clear();
  QTest::keyClick(form->Button_SBMAnim, Qt::Key_Space);
  QCOMPARE(form->Label_SBMHole->text(), told);
  QVERIFY(!form->Timer_SBM->isActive());
  // The three lines fit the readout's box.
  const QLabel& label = *form->Label_SBMHole;
  QVERIFY2(label.heightForWidth(label.width()) <= label.height(),
           qPrintable(
               QString("%1 for %2").arg(label.heightForWidth(label.width())).arg(label.height())));
  // A frame that shows the exit again keeps the word: Step, which finds the particle gone.
  Click(form->Button_SBMStep);
  QCOMPARE(form->Label_SBMHole->text(), told);
  // Back into the table the word goes; out again, the exit is told as ever.
  form->Document().Undo();
  QCOMPARE(form->Label_SBMHole->text(), QString());
  form->Document().Repeat();
  QCOMPARE(form->Label_SBMHole->text(), plain);
  Click(form->Button_SBMAnim);
  QCOMPARE(form->Label_SBMHole->text(), told);
  // Reset starts again: the readout empties, and Active runs the orbit out to the hole again.
  Click(form->Button_SBMReset);
  QCOMPARE(form->Label_SBMHole->text(), QString());
  QCOMPARE(form->model.current, kAimedAtTheHole);
  Enter(form->Edit_SBMWait, "0");
  Click(form->Button_SBMAnim);
  QVERIFY(form->Timer_SBM->isActive());
  QCOMPARE(form->Button_SBMAnim->text(), QString("Disable"));
  QTRY_VERIFY_WITH_TIMEOUT(!form->Timer_SBM->isActive(), 20000);
  QCOMPARE(form->Document().Orbit().Count(), 16);
  QCOMPARE(form->Label_SBMHole->text(), plain);
  QCOMPARE(errors.messages, QStringList());
}

// The particle leaves with the velocity it came with: the edits, the live readout and the
// model all show the state before the bounce on the hole turned on nothing, on both shipped
// tables with a hole; the one in the top side of the Sinai table is left going up.
void TableFilesTest::theEditsAndTheReadoutShowTheVelocityTheParticleLeftWith_data() {
  QTest::addColumn<int>("table");
  QTest::addColumn<ParticleState>("start");
  QTest::addColumn<int>("wall");
  QTest::addColumn<int>("bounces");
  QTest::addColumn<QPointF>("outward");  // the hole's outward normal
  QTest::newRow("square, right side") << kSquareHole << kAimedAtTheHole << 2 << 16 << QPointF(1, 0);
  QTest::newRow("Sinai, top side")
      << kSinaiHole << ParticleState{0.5, 0.5, 0.1, 0.05} << 3 << 11 << QPointF(0, 1);
}

void TableFilesTest::theEditsAndTheReadoutShowTheVelocityTheParticleLeftWith() {
  QFETCH(int, table);
  QFETCH(ParticleState, start);
  QFETCH(int, wall);
  QFETCH(int, bounces);
  QFETCH(QPointF, outward);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(table);
  EnterState(*form, start);
  Enter(form->Edit_SBMWait, "0");
  Click(form->Button_SBMAnim);
  QTRY_VERIFY_WITH_TIMEOUT(!form->Timer_SBM->isActive(), 20000);
  QCOMPARE(errors.messages, QStringList());
  const Simulation& orbit = form->Document().Orbit();
  const std::optional<HoleExit> exit = orbit.Exit();
  QVERIFY(exit);
  QCOMPARE(exit->wall, wall);
  QCOMPARE(exit->bounces, std::int64_t{bounces});
  // The state the particle came to the hole with, bounce 16 or 11 of the orbit left as it was.
  const HistoryBounce last = orbit.HistoryAt(orbit.HistorySize() - 1);
  QCOMPARE(last.wall, wall);
  const ParticleState& c = form->model.current;
  QCOMPARE(c.vx, last.before.vx);
  QCOMPARE(c.vy, last.before.vy);
  QVERIFY(c.vx * outward.x() + c.vy * outward.y() > 0);
  // On the wall: the side x = 1 or y = 1.
  QCOMPARE(c.x * outward.x() + c.y * outward.y(), 1.0);
  QCOMPARE(form->Edit_SBMVelx->text(), Shown(last.before.vx));
  QCOMPARE(form->Edit_SBMVely->text(), Shown(last.before.vy));
  QCOMPARE(
      form->Readout_SBM->Values().mid(4, 2),
      QStringList({LiveReadout::FullText(last.before.vx), LiveReadout::FullText(last.before.vy)}));
  // The marker points on out, along the velocity.
  const QPointF direction = form->Marker().Direction();
  QVERIFY(direction.x() * outward.x() - direction.y() * outward.y() > 0.1);
}

void TableFilesTest::undoReturnsIntoTheTableAndRepeatAndGoToStopAtTheHole() {
  ErrorRecorder errors;
  auto form = AimedAtTheHole();
  QVERIFY(form);
  Steps(*form, 16);
  const QString readout = form->Label_SBMHole->text();
  QVERIFY(!readout.isEmpty());
  const QImage out = form->Image_SBM->Picture().copy();

  // Undo steps back off the hole into the table; Repeat leaves again, hole drawn as before.
  form->Document().Undo();
  QCOMPARE(form->Document().Orbit().Count(), 15);
  QCOMPARE(form->Label_SBMHole->text(), QString());
  form->Document().Repeat();
  QCOMPARE(form->Label_SBMHole->text(), readout);
  QVERIFY(form->Image_SBM->Picture() == out);

  // Go To back and then beyond the exit: it goes as far as the hole and says why it stops.
  form->Document().GoTo(3);
  QCOMPARE(form->Label_SBMHole->text(), QString());
  QString message;
  try {
    form->Document().GoTo(40);
  } catch (const Exception& error) {
    message = QString::fromStdString(error.Message());
  }
  QCOMPARE(message,
           QString("Go To bounce 40: the particle left the table through a hole at bounce 16."));
  QCOMPARE(form->Document().Orbit().Count(), 16);
  QCOMPARE(form->Label_SBMHole->text(), readout);
  QVERIFY(form->Image_SBM->Picture() == out);
  QCOMPARE(errors.messages, QStringList());
}

void TableFilesTest::stepsEndAtTheHoleAndResetStartsAgain() {
  ErrorRecorder errors;
  auto form = AimedAtTheHole();
  QVERIFY(form);
  for (int k = 1; k <= 16; ++k) {
    QCOMPARE(form->Label_SBMHole->text(), QString());
    Click(form->Button_SBMStep);
  }
  const QString readout = form->Label_SBMHole->text();
  QVERIFY(readout.startsWith("left through wall 2\nafter 16 bounces at time "));
  // The arrow points on out through the hole in the right side, as the particle came.
  QVERIFY(form->Marker().Direction().x() > 0.9);
  // The velocity as the particle left, not as the wall would have sent it back: after 12
  // bounces on the sides x = +-1 and 3 on y = +-1, (1, -0.275) is (1, 0.275).
  QCOMPARE(form->model.current.vx, 1.0);
  QCOMPARE(form->model.current.vy, 0.275);
  // The live readout leaves its exponent's row to the hole's readout, which may wrap over it,
  // and still tells the exponent in its tooltip.
  const QImage rows = form->Readout_SBM->grab().toImage();
  const int exponentRow = 6 * LiveReadout::kRowPitch + LiveReadout::kRowPitch / 2;
  const int vyRow = 5 * LiveReadout::kRowPitch + LiveReadout::kRowPitch / 2;
  auto inked = [&rows](int y) {
    int dark = 0;
    for (int x = 0; x < rows.width(); ++x) {
      dark += qGray(rows.pixel(x, y)) < 128 ? 1 : 0;
    }
    return dark;
  };
  QCOMPARE(inked(exponentRow), 0);
  QVERIFY(inked(vyRow) > 10);
  QVERIFY(form->Readout_SBM->ToolTipText().contains(QString::fromUtf8("λ_b")));
  // No bounce after the hole: a step changes nothing.
  const WindowSnapshot gone = SnapshotOf(*form);
  Click(form->Button_SBMStep);
  QCOMPARE(FirstDifference(gone, SnapshotOf(*form)), QString());
  QCOMPARE(form->Label_SBMHole->text(), readout);

  // Reset starts again from the initial state, and the orbit leaves in the same way.
  Click(form->Button_SBMReset);
  QCOMPARE(form->Label_SBMHole->text(), QString());
  QVERIFY(form->model.current == kAimedAtTheHole);
  QCOMPARE(form->Document().Orbit().Count(), 0);
  Steps(*form, 16);
  QCOMPARE(form->Label_SBMHole->text(), readout);
  // A table chosen anew begins a new orbit where the particle is.
  form->ComboBox_SBMKind->setCurrentIndex(0);
  QCOMPARE(form->Label_SBMHole->text(), QString());
  QCOMPARE(errors.messages, QStringList());
}

void TableFilesTest::theReadoutIsInTheFreeAreaBelowTheWaitEdit() {
  TForm_Tarvel form;
  QLabel* readout = form.findChild<QLabel*>("Label_SBMHole");
  QVERIFY(readout);
  QCOMPARE(readout, form.Label_SBMHole);
  QCOMPARE(readout->parentWidget(), form.Panel_SBMControl);
  QCOMPARE(readout->text(), QString());
  const QRect area = readout->geometry();
  QVERIFY(area.top() > form.Edit_SBMWait->geometry().bottom() + 4);
  QVERIFY(area.top() > 320);
  QVERIFY(form.Panel_SBMControl->rect().contains(area));
  // A long readout fits whole, wrapped, and so does what Active after the exit says.
  const HoleExit longest{9999, 123456789, -1.23456789012345e-300};
  for (const QString& text : {HoleReadout::TextOf(longest), HoleReadout::GoneTextOf(longest)}) {
    readout->setText(text);
    QVERIFY2(readout->heightForWidth(area.width()) <= area.height(),
             qPrintable(QString("%1 for %2: %3")
                            .arg(readout->heightForWidth(area.width()))
                            .arg(area.height())
                            .arg(text)));
  }
}

void TableFilesTest::holesAreDrawnInRedOverTheirWalls() {
  auto form = ShownForm();
  QVERIFY(form);
  const auto redBox = [&] {
    const QImage& picture = form->Image_SBM->Picture();
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (picture.pixel(x, y) == qRgb(255, 0, 0)) {
          box = box.united(QRect(x, y, 1, 1));
        }
      }
    }
    return box;
  };
  QVERIFY(redBox().isNull());
  form->ComboBox_SBMKind->setCurrentIndex(kSquareHole);
  // The hole, from (1, -0.2) to (1, 0.2), and nothing else.
  const QRect box = redBox();
  const QPointF top = PixelOf(*form, 1, 0.2);
  const QPointF bottom = PixelOf(*form, 1, -0.2);
  QVERIFY(!box.isNull());
  QVERIFY(std::abs(box.left() - top.x()) <= 1 && box.width() <= 2);
  QVERIFY(std::abs(box.top() - top.y()) <= 1);
  QVERIFY(std::abs(box.bottom() - bottom.y()) <= 1);
  // The walls on either side stay black.
  const QPointF above = PixelOf(*form, 1, 0.6);
  QVERIFY(IsBlack(form->Image_SBM->Picture(), box.left(), int(above.y())));
  // A tick draws the hole again as it was.
  Click(form->Button_SBMStep);
  QCOMPARE(redBox(), box);
  form->ComboBox_SBMKind->setCurrentIndex(11);  // the mushroom has no hole
  QVERIFY(redBox().isNull());
}

QTEST_MAIN(TableFilesTest)
#include "table_files_test.moc"
