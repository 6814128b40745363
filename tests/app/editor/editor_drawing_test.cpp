// The table editor driven as a user drives it: tables drawn by clicks on the canvas, snapped to
// the grid and to the ends of walls, the validator's problems shown where they are and listed in
// its words, each mended by one move, the history over many edits, zoom and pan, and numbers
// typed into the wall's panel.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/editor/table_edits.h"
#include "app/editor/wall_panel.h"
#include "editor_fixture.h"
#include "model/geometry/table_validation.h"
#include "model/tables/table_choice.h"
#include "model/tables/table_file.h"
#include "window_fixture.h"

using editor_test::ClickAt;
using editor_test::DragFromTo;
using editor_test::DrawSquare;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a pixel within 4 of the world point is the colour laid over white at 40 % or more,
// as a thin smoothed line leaves it.
bool TintNear(const EditorCanvas& canvas, Point2 p, const QColor& colour) {
  const QImage& picture = canvas.Picture();
  const QPoint centre = canvas.PixelOf(p);
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      const QPoint q = centre + QPoint(dx, dy);
      if (!picture.rect().contains(q)) {
        continue;
      }
      const QColor c = picture.pixelColor(q);
      bool near = true;
      for (auto [mine, theirs] : {std::pair{c.red(), colour.red()},
                                  {c.green(), colour.green()},
                                  {c.blue(), colour.blue()}}) {
        // over white at a: 255 - a (255 - theirs); from 0.4 up to 1, within a little
        const double a = (255.0 - mine) / std::max(1, 255 - theirs);
        near = near && (theirs == 255 ? mine > 200 : a >= 0.4 && a <= 1.1);
      }
      if (near) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

class EditorDrawingTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    errors_.messages.clear();
    form_ = ShownForm();
  }
  void cleanup() { form_.reset(); }

  void pentagonDrawnByClicksIsTheFileWrittenByHand();
  void stadiumsArcsMeetItsSegmentsExactly();
  void eachProblemIsShownAndMendedByOneMove_data();
  void eachProblemIsShownAndMendedByOneMove();
  void undoAndRedoOverManyEditsGiveBackEachTable();
  void wheelZoomsAboutThePointerAndTheMiddleButtonPans();
  void panelTakesNumbersTypedExactly();
  void aDragThatCannotBeMadeIsRefusedOnce();
  void editorOpensOnACopyOfTheTableInUse();
  void shiftDragTurnsTheSelectionAndTheKeysTurnItBack();
  void arcByEndsDraggedAndABulgeClosesAHalfDisc();

 private:
  TableEditorWindow* NewTable() {
    TableEditorWindow* editor = editor_test::OpenEditor(*form_, "NewTable_Tarvel");
    if (editor) {
      editor_test::ShowAt(*editor->Canvas(), 150);
    }
    return editor;
  }

  std::unique_ptr<TForm_Tarvel> form_;
  ErrorRecorder errors_;
};

void EditorDrawingTest::pentagonDrawnByClicksIsTheFileWrittenByHand() {
  QVERIFY(form_);
  TableEditorWindow* editor = NewTable();
  QVERIFY(editor);
  EditorCanvas& canvas = *editor->Canvas();
  // At 150 pixels a unit the grid is 0.2 apart; rounded to it, clicks a few pixels off land on
  // the vertices.
  QCOMPARE(editor::GridStep(canvas.View().PixelSize()), 0.2);
  const Point2 vertices[] = {{0, 1}, {-1, 0.2}, {-0.6, -0.8}, {0.6, -0.8}, {1, 0.2}};
  const QPoint offs[] = {{3, -2}, {-4, 4}, {2, 5}, {-5, -1}, {4, 3}};
  editor->Action("Action_EditorSegment")->trigger();
  for (int i = 0; i < 5; ++i) {
    ClickAt(canvas, vertices[i], offs[i]);
  }
  QVERIFY(!editor->Document().Valid());
  QCOMPARE(editor->Document().Places().front().kind, editor::ProblemKind::kGap);
  // Back onto the first vertex: the click snaps to its end and closes the loop.
  ClickAt(canvas, vertices[0], QPoint(-5, 4));
  QVERIFY(canvas.PendingClicks().empty());
  QVERIFY2(editor->Document().Valid(), editor->Document().Problems().empty()
                                           ? ""
                                           : editor->Document().Problems()[0].message.c_str());
  QCOMPARE(editor->ProblemList()->count(), 0);

  QLineEdit* name = editor->NameEdit();
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "Pentagon");
  QTest::keyClick(name, Qt::Key_Return);
  QCOMPARE(editor->Document().Table().name, std::string("Pentagon"));

  QTemporaryDir dir;
  const QString path = dir.filePath("pentagon.json");
  editor->SaveTo(path);
  QVERIFY(!editor->Document().Modified());
  const QByteArray byHand =
      "{\n"
      "  \"format\": \"tarvel-table\",\n"
      "  \"version\": 1,\n"
      "  \"name\": \"Pentagon\",\n"
      "  \"walls\": [\n"
      "    {\"kind\": \"segment\", \"side\": 1, \"from\": [0, 1], \"to\": [-1, 0.2]},\n"
      "    {\"kind\": \"segment\", \"side\": 1, \"from\": [-1, 0.2], \"to\": [-0.6, -0.8]},\n"
      "    {\"kind\": \"segment\", \"side\": 1, \"from\": [-0.6, -0.8], \"to\": [0.6, -0.8]},\n"
      "    {\"kind\": \"segment\", \"side\": 1, \"from\": [0.6, -0.8], \"to\": [1, 0.2]},\n"
      "    {\"kind\": \"segment\", \"side\": 1, \"from\": [1, 0.2], \"to\": [0, 1]}\n"
      "  ]\n"
      "}\n";
  QCOMPARE(ReadAll(path), byHand);
  QVERIFY(errors_.messages.isEmpty());
}

void EditorDrawingTest::stadiumsArcsMeetItsSegmentsExactly() {
  QVERIFY(form_);
  TableEditorWindow* editor = NewTable();
  QVERIFY(editor);
  editor_test::DrawStadium(*editor);
  const TableDescription& table = editor->Document().Table();
  QCOMPARE(table.walls.size(), std::size_t(4));
  QVERIFY(editor->Document().Valid());
  const Wall& bottom = table.walls[0];
  const Wall& top = table.walls[1];
  const Wall& right = table.walls[2];
  const Wall& left = table.walls[3];
  QCOMPARE(right.kind, int(ArcCCW));
  QCOMPARE(left.kind, int(ArcCCW));
  QVERIFY(IsCircle(right) && IsCircle(left));
  // Each joint to the bit.
  QVERIFY(WallEnd(bottom) == WallStart(right));
  QVERIFY(WallEnd(right) == WallStart(top));
  QVERIFY(WallEnd(top) == WallStart(left));
  QVERIFY(WallEnd(left) == WallStart(bottom));
  // And smooth: the caps' tangents at the joints run along the segments.
  const WallEndFrame joint = EndFrameOf(right, WallEndpoint::First);
  QCOMPARE(joint.travel.y, 0.0);
  QVERIFY(joint.travel.x > 0.0 && bottom.geometry[2] > bottom.geometry[0]);
  QVERIFY(errors_.messages.isEmpty());
}

void EditorDrawingTest::eachProblemIsShownAndMendedByOneMove_data() {
  QTest::addColumn<int>("kind");
  QTest::newRow("gap") << int(editor::ProblemKind::kGap);
  QTest::newRow("crossing") << int(editor::ProblemKind::kCrossing);
  QTest::newRow("faces away") << int(editor::ProblemKind::kFacesAway);
  QTest::newRow("loop outside") << int(editor::ProblemKind::kLoopOutside);
}

void EditorDrawingTest::eachProblemIsShownAndMendedByOneMove() {
  QFETCH(int, kind);
  QVERIFY(form_);
  TableEditorWindow* editor = NewTable();
  QVERIFY(editor);
  EditorCanvas& canvas = *editor->Canvas();
  DrawSquare(*editor);
  QVERIFY(editor->Document().Valid());
  const QColor problem = EditorCanvas::kProblemColour;
  QCOMPARE(editor_test::PixelsOf(canvas, problem), 0);
  WallPanel& panel = *editor->Panel();

  // The problem made, and where it is drawn.
  Point2 shownAt{};
  switch (static_cast<editor::ProblemKind>(kind)) {
    case editor::ProblemKind::kGap: {
      // Wall 1's end typed lower: it misses wall 2's start.
      ClickAt(canvas, {1, 0});
      QCOMPARE(editor->Document().Selection(), std::vector<int>{1});
      panel.Field(3)->setText("0.6");
      QTest::keyClick(panel.Field(3), Qt::Key_Return);
      shownAt = {1, 0.8};  // between the ends
      break;
    }
    case editor::ProblemKind::kCrossing:
      DragFromTo(canvas, {1, 1}, {-1.6, 0.4});
      shownAt = {-1, 1.0 / 13.0};  // where wall 1 now crosses wall 3
      break;
    case editor::ProblemKind::kFacesAway:
      ClickAt(canvas, {0, 1});
      editor->Action("Action_EditorFlip")->trigger();
      shownAt = {0.5, 1};
      break;
    default:
      editor->Action("Action_EditorCircle")->trigger();
      ClickAt(canvas, {1.6, 0});
      ClickAt(canvas, {1.8, 0});
      editor->Action("Action_EditorSelect")->trigger();
      shownAt = {1.8, 0};
      break;
  }
  TableEditDocument& document = editor->Document();
  QCOMPARE(document.Problems().size(), std::size_t(1));
  QCOMPARE(int(document.Places().front().kind), kind);
  QVERIFY(editor_test::ColourNear(canvas, shownAt, problem, 4));
  // Only what is wrong is marked: the square's left side is sound in every case.
  QVERIFY(!editor_test::ColourNear(canvas, {-1, 0.5}, problem, 3));
  // Listed in the validator's words; choosing the line selects the walls it names.
  QCOMPARE(editor->ProblemList()->count(), 1);
  QCOMPARE(editor->ProblemList()->item(0)->text(),
           QString::fromStdString(ValidateTable(document.Table().walls).front().message));
  document.Select({});
  editor->ProblemList()->setCurrentRow(0);
  std::vector<int> named = document.Places().front().walls;
  std::sort(named.begin(), named.end());
  QCOMPARE(document.Selection(), named);

  // One move mends it.
  switch (static_cast<editor::ProblemKind>(kind)) {
    case editor::ProblemKind::kGap:
      DragFromTo(canvas, {1, 0.6}, {1.02, 0.97});  // onto wall 2's start, by snapping
      break;
    case editor::ProblemKind::kCrossing:
      DragFromTo(canvas, {-1.6, 0.4}, {0.98, 1.03});
      break;
    case editor::ProblemKind::kFacesAway:
      editor->Action("Action_EditorFlip")->trigger();
      break;
    default:
      DragFromTo(canvas, {1.8, 0}, {0.2, 0});  // the circle by its rim, to the middle
      break;
  }
  QVERIFY2(document.Valid(),
           document.Problems().empty() ? "" : document.Problems().front().message.c_str());
  QCOMPARE(editor->ProblemList()->count(), 0);
  QCOMPARE(editor_test::PixelsOf(canvas, problem), 0);
  QVERIFY(errors_.messages.isEmpty());
}

void EditorDrawingTest::undoAndRedoOverManyEditsGiveBackEachTable() {
  QVERIFY(form_);
  TableEditorWindow* editor = NewTable();
  QVERIFY(editor);
  EditorCanvas& canvas = *editor->Canvas();
  TableEditDocument& document = editor->Document();
  std::vector<TableDescription> seen = {document.Table()};
  auto record = [&] {
    if (!editor::SameTable(document.Table(), seen.back())) {
      seen.push_back(document.Table());
    }
  };
  DrawSquare(*editor);  // four steps
  for (int i = 0; i < 4; ++i) {
    document.Undo();
  }
  for (int i = 0; i < 4; ++i) {
    document.Redo();
    record();
  }
  QCOMPARE(seen.size(), std::size_t(5));
  // Drags of the square's corner about, circles and flips, with snapping off for some so that
  // the numbers are not round.
  QAction* grid = editor->Action("Action_EditorSnapGrid");
  Point2 corner{1, 1};
  for (int i = 0; i < 36; ++i) {
    grid->setChecked(i % 3 != 0);
    const Point2 to{1 + 0.05 * (i % 5), 1 - 0.04 * (i % 7)};
    switch (i % 3) {
      case 0:
      case 1: {
        DragFromTo(canvas, corner, to);
        corner = editor::EndPoint(document.Table().walls[2], WallEndpoint::First);
        break;
      }
      default:
        editor->Action("Action_EditorCircle")->trigger();
        ClickAt(canvas, {-0.5 + 0.04 * i, 0});
        ClickAt(canvas, {-0.5 + 0.04 * i, 0.3 + 0.001 * i});
        record();
        editor->Action("Action_EditorSelect")->trigger();
        ClickAt(canvas, {0, -1});
        editor->Action("Action_EditorFlip")->trigger();
        record();
        break;
    }
    record();
  }
  const std::size_t steps = seen.size() - 1;
  QVERIFY2(steps >= 36, qPrintable(QString::number(steps)));
  QAction* undo = editor->Action("Action_EditorUndo");
  QAction* redo = editor->Action("Action_EditorRedo");
  for (std::size_t i = steps; i > 0; --i) {
    QVERIFY(editor::SameTable(document.Table(), seen[i]));
    QVERIFY(undo->isEnabled());
    undo->trigger();
  }
  QVERIFY(editor::SameTable(document.Table(), seen[0]));
  QVERIFY(!undo->isEnabled());
  for (std::size_t i = 1; i <= steps; ++i) {
    redo->trigger();
    QVERIFY(editor::SameTable(document.Table(), seen[i]));
  }
  QVERIFY(!redo->isEnabled());
  QVERIFY2(errors_.messages.isEmpty(), qPrintable(errors_.messages.join("\n")));
}

void EditorDrawingTest::wheelZoomsAboutThePointerAndTheMiddleButtonPans() {
  QVERIFY(form_);
  TableEditorWindow* editor = NewTable();
  QVERIFY(editor);
  EditorCanvas& canvas = *editor->Canvas();
  const QPoint at(130, 170);
  const Point2 under = canvas.View().ToWorld(at);
  const double scale = canvas.View().pixelsPerUnit;
  editor_test::Wheel(canvas, at, 2);
  QCOMPARE(canvas.View().pixelsPerUnit, scale * 1.5625);
  const Point2 still = canvas.View().ToWorld(at);
  QVERIFY(std::fabs(still.x - under.x) < 1e-12 && std::fabs(still.y - under.y) < 1e-12);
  editor_test::Wheel(canvas, at, -2);
  QVERIFY(std::fabs(canvas.View().pixelsPerUnit - scale) < 1e-9 * scale);

  // A middle-button drag moves the world with the pointer; the table is untouched.
  const Point2 origin = canvas.View().ToWorld(QPoint(100, 100));
  QTest::mousePress(&canvas, Qt::MiddleButton, {}, QPoint(100, 100));
  QTest::mouseMove(&canvas, QPoint(130, 120));
  QTest::mouseMove(&canvas, QPoint(160, 60));
  QTest::mouseRelease(&canvas, Qt::MiddleButton, {}, QPoint(160, 60));
  const Point2 moved = canvas.View().ToWorld(QPoint(160, 60));
  QVERIFY(std::fabs(moved.x - origin.x) < 1e-12 && std::fabs(moved.y - origin.y) < 1e-12);
  QVERIFY(editor->Document().Table().walls.empty());
  QVERIFY(!editor->Document().CanUndo());
  // The picture follows: the grid's axis through x = 0 moved with the world.
  // (Read between two of the grid's rows, which cross it.)
  const QPoint onAxis = canvas.PixelOf({0, 0.1});
  QVERIFY(canvas.Picture().rect().contains(onAxis));
  QCOMPARE(canvas.Picture().pixelColor(onAxis), QColor(200, 200, 200));
}

void EditorDrawingTest::panelTakesNumbersTypedExactly() {
  QVERIFY(form_);
  TableEditorWindow* editor = NewTable();
  QVERIFY(editor);
  EditorCanvas& canvas = *editor->Canvas();
  DrawSquare(*editor);
  ClickAt(canvas, {0, -1});
  WallPanel& panel = *editor->Panel();
  QCOMPARE(panel.KindLabel()->text(), QString("0: segment"));
  QCOMPARE(panel.Field(0)->text(), Shown(-1.0));
  // Every digit of the typed number is taken.
  const QString separator = QString::fromStdString(numbers::DecimalSeparator());
  panel.Field(0)->setText("-1" + separator + "000000000000001");
  QTest::keyClick(panel.Field(0), Qt::Key_Return);
  const TableDescription& table = editor->Document().Table();
  QCOMPARE(table.walls[0].geometry[0], -1.000000000000001);
  // Ends 1e-15 apart meet: within kJoinFraction of the table's size.
  QVERIFY(editor->Document().Valid());
  // Text that is no number goes to the error display and changes nothing.
  const TableDescription before = table;
  panel.Field(1)->setText("one");
  QTest::keyClick(panel.Field(1), Qt::Key_Return);
  QCOMPARE(errors_.messages.size(), 1);
  QVERIFY(editor::SameTable(editor->Document().Table(), before));
  // The hole box makes the wall a hole, drawn in the holes' red.
  panel.HoleBox()->click();
  QVERIFY(editor->Document().Table().holes[0]);
  editor->Document().Select({});
  QVERIFY(editor_test::ColourNear(canvas, {0.5, -1}, EditorCanvas::kHoleColour, 1));
  // An arc's panel has its angles.
  editor->Document().Select({});
  editor->Action("Action_EditorArc")->trigger();
  ClickAt(canvas, {1, -1});
  ClickAt(canvas, {1.4, 0});
  ClickAt(canvas, {1, 1});
  editor->Document().Select({4});
  QCOMPARE(panel.Caption(4)->text(), QString("start (°)"));
  QVERIFY(panel.Field(5)->isVisible());
  panel.Field(4)->setText("300");
  QTest::keyClick(panel.Field(4), Qt::Key_Return);
  QCOMPARE(editor->Document().Table().walls[4].startAngle, 300.0);
}

void EditorDrawingTest::aDragThatCannotBeMadeIsRefusedOnce() {
  QVERIFY(form_);
  TableEditorWindow* editor = NewTable();
  QVERIFY(editor);
  // An arc of an ellipse: the mouse cannot move its ends (its numbers are typed instead).
  editor->Document().Apply("Add arc", [](TableDescription& t) {
    const Wall arc{ArcCCW, 1, {0, 0, 1, 0.5}, 0, 90};
    editor::AddWalls(t, {&arc, 1});
  });
  const TableDescription before = editor->Document().Table();
  EditorCanvas& canvas = *editor->Canvas();
  const QPoint end = canvas.PixelOf({1, 0});
  QTest::mousePress(&canvas, Qt::LeftButton, {}, end);
  for (int i = 1; i <= 5; ++i) {
    QTest::mouseMove(&canvas, end + QPoint(10 * i, 5 * i));
  }
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, end + QPoint(50, 25));
  QCOMPARE(errors_.messages.size(), 1);
  QVERIFY(errors_.messages[0].contains("arc of an ellipse"));
  QVERIFY(editor::SameTable(editor->Document().Table(), before));
  QCOMPARE(editor->Document().UndoCaption(), QString("Add arc"));
}

void EditorDrawingTest::editorOpensOnACopyOfTheTableInUse() {
  QVERIFY(form_);
  // A shipped table with an "about".
  const int mushroom = form_->ComboBox_SBMKind->findText("Mushroom", Qt::MatchStartsWith);
  QVERIFY(mushroom >= 0);
  form_->ComboBox_SBMKind->setCurrentIndex(mushroom);
  const TableDescription inUse = DescriptionOf(*form_->model.table);
  QVERIFY(!inUse.about.empty());
  TableEditorWindow* editor = editor_test::OpenEditor(*form_, "TableEditor_Tarvel");
  QVERIFY(editor);
  QVERIFY(editor::SameTable(editor->Document().Table(), inUse));
  QVERIFY(editor->Document().Valid());
  QVERIFY(!editor->Document().Modified());
  // Its walls are on the canvas, fitted to it.
  QVERIFY(editor_test::PixelsOf(*editor->Canvas(), EditorCanvas::kWallColour) > 100);
  // Saved unchanged, it is the file of the table as the window writes it, "about" and all.
  QTemporaryDir dir;
  editor->SaveTo(dir.filePath("copy.json"));
  QCOMPARE(ReadAll(dir.filePath("copy.json")), QByteArray::fromStdString(WriteTableFile(inUse)));
  // Editing the copy leaves the table in use alone.
  editor->Document().Apply("Flip side", [](TableDescription& t) { editor::FlipSide(t, 0); });
  QVERIFY(editor::SameTable(DescriptionOf(*form_->model.table), inUse));
}

void EditorDrawingTest::shiftDragTurnsTheSelectionAndTheKeysTurnItBack() {
  QVERIFY(form_);
  TableEditorWindow* editor = NewTable();
  QVERIFY(editor);
  EditorCanvas& canvas = *editor->Canvas();
  TableEditDocument& document = editor->Document();
  editor_test::DrawStadium(*editor);
  editor_test::ShowAt(canvas, 100);
  const TableDescription lying = document.Table();
  QVERIFY(document.Valid());
  TableDescription standing = lying;
  editor::RotateWalls(standing, std::vector<int>{0, 1, 2, 3}, {0, 0}, 90);

  // The whole table, by Shift and the mouse from its bottom round to its right: -270 degrees,
  // snapped to the step, which is a quarter turn counter-clockwise.
  editor->Action("Action_EditorSelectAll")->trigger();
  const QPoint from = canvas.PixelOf({0, -1});
  QTest::mousePress(&canvas, Qt::LeftButton, Qt::ShiftModifier, from);
  for (Point2 p : {Point2{-0.7, -0.7}, Point2{-1, 0}, Point2{0, 1}, Point2{1.02, 0.03}}) {
    QTest::mouseMove(&canvas, canvas.PixelOf(p));
  }
  QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::ShiftModifier, canvas.PixelOf({1.02, 0.03}));
  QVERIFY(editor::SameTable(document.Table(), standing));
  QVERIFY(document.Valid());
  QVERIFY(WallStart(document.Table().walls[0]) == (Point2{1, -1}));
  // Drawn standing, in the selection's colour.
  QVERIFY(editor_test::ColourNear(canvas, {0, 2}, EditorCanvas::kSelectedColour, 2));
  QVERIFY(!editor_test::ColourNear(canvas, {2, 0}, EditorCanvas::kSelectedColour, 2));

  // The drag is one step.
  document.Undo();
  QVERIFY(editor::SameTable(document.Table(), lying));
  document.Redo();
  QVERIFY(editor::SameTable(document.Table(), standing));
  // The keys' quarter turns, about the same middle: back to the bit, and again.
  editor->Action("Action_EditorRotateRight")->trigger();
  QVERIFY(editor::SameTable(document.Table(), lying));
  editor->Action("Action_EditorRotateLeft")->trigger();
  QVERIFY(editor::SameTable(document.Table(), standing));

  // One wall alone, by a Shift press on it outside the selection: it turns about its own middle,
  // and the table is broken until it is turned back in the same drag.
  document.Select({});
  QTest::mousePress(&canvas, Qt::LeftButton, Qt::ShiftModifier, canvas.PixelOf({1, 0.5}));
  QTest::mouseMove(&canvas, canvas.PixelOf({1.5, 0.02}));
  QTest::mouseMove(&canvas, canvas.PixelOf({2, 0.01}));
  QCOMPARE(document.Selection(), std::vector<int>{0});
  QVERIFY(!document.Valid());
  // A quarter turn clockwise about (1, 0): the right side lies across the table.
  QVERIFY(WallStart(document.Table().walls[0]) == (Point2{0, 0}));
  QVERIFY(WallEnd(document.Table().walls[0]) == (Point2{2, 0}));
  QTest::mouseMove(&canvas, canvas.PixelOf({1, 0.52}));
  QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::ShiftModifier, canvas.PixelOf({1, 0.52}));
  QVERIFY(editor::SameTable(document.Table(), standing));

  // With an ellipse among them the walls turn by quarter turns only: 30 degrees round to none,
  // 80 to a quarter, and no turn is refused on the way.
  editor_test::ShowAt(canvas, 150);  // the grid 0.2 apart
  editor->Action("Action_EditorEllipse")->trigger();
  ClickAt(canvas, {0, 0});
  ClickAt(canvas, {0.4, 0.2});
  editor->Action("Action_EditorSelect")->trigger();
  QCOMPARE(document.Table().walls.size(), std::size_t(5));
  TableDescription turned = document.Table();
  editor::RotateWalls(turned, std::vector<int>{0, 1, 2, 3, 4}, {0, 0}, 90);
  const TableDescription upright = document.Table();
  editor->Action("Action_EditorSelectAll")->trigger();
  QTest::mousePress(&canvas, Qt::LeftButton, Qt::ShiftModifier, canvas.PixelOf({1, 0.5}));
  QTest::mouseMove(&canvas, canvas.PixelOf({0.615, 0.933}));  // 30 degrees on
  QVERIFY(editor::SameTable(document.Table(), upright));
  QTest::mouseMove(&canvas, canvas.PixelOf({-0.32, 1.07}));  // 80
  QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::ShiftModifier, canvas.PixelOf({-0.32, 1.07}));
  QVERIFY(editor::SameTable(document.Table(), turned));
  QCOMPARE(document.Table().walls[4].geometry[2], 0.2);
  QVERIFY2(errors_.messages.isEmpty(), qPrintable(errors_.messages.join("\n")));
}

void EditorDrawingTest::arcByEndsDraggedAndABulgeClosesAHalfDisc() {
  QVERIFY(form_);
  TableEditorWindow* editor = NewTable();
  QVERIFY(editor);
  EditorCanvas& canvas = *editor->Canvas();
  TableEditDocument& document = editor->Document();
  editor->Action("Action_EditorBulgeArc")->trigger();
  // The chord by a drag from its first end to its last, a few pixels off the grid points.
  const QPoint a = canvas.PixelOf({0, -1}) + QPoint(3, 2);
  const QPoint b = canvas.PixelOf({0, 1}) + QPoint(-2, 4);
  QTest::mousePress(&canvas, Qt::LeftButton, {}, a);
  QTest::mouseMove(&canvas, (a + b) / 2);
  QTest::mouseMove(&canvas, b);
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, b);
  QCOMPARE(canvas.PendingClicks(), (std::vector<Point2>{{0, -1}, {0, 1}}));
  QVERIFY(document.Table().walls.empty());
  // The pointer pulls the middle off the chord, to the right: the bulge snaps to 1, half the
  // chord, and the click fixes it.
  const QPoint bulge = canvas.PixelOf({1.03, 0.05});
  editor_test::HoverAt(canvas, bulge);
  // The arc that the click would make follows the pointer, through the half circle's points: its
  // thin dashed line, smoothed, is a tint of the colour.
  const double r = std::sqrt(0.5);
  QVERIFY(TintNear(canvas, {r, r}, EditorCanvas::kPendingColour));
  QVERIFY(TintNear(canvas, {r, -r}, EditorCanvas::kPendingColour));
  QVERIFY(!TintNear(canvas, {-r, r}, EditorCanvas::kPendingColour));
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, bulge);
  QVERIFY(canvas.PendingClicks().empty());
  QCOMPARE(document.Table().walls.size(), std::size_t(1));
  const Wall arc = document.Table().walls[0];
  QCOMPARE(arc.kind, ArcCCW);
  QCOMPARE(arc.geometry[0], 0.0);
  QCOMPARE(arc.geometry[1], 0.0);
  QCOMPARE(arc.geometry[2], 1.0);
  QCOMPARE(arc.geometry[3], 1.0);
  QCOMPARE(arc.startAngle, 270.0);
  QCOMPARE(arc.endAngle, 90.0);
  QVERIFY(editor_test::ColourNear(canvas, {1, 0}, EditorCanvas::kWallColour, 2));
  QVERIFY(!editor_test::ColourNear(canvas, {-1, 0}, EditorCanvas::kWallColour, 2));
  const TableDescription arcOnly = document.Table();

  // The diameter closes it: a half disc, its joints exact.
  editor->Action("Action_EditorSegment")->trigger();
  ClickAt(canvas, {0, 1}, {4, -3});
  ClickAt(canvas, {0, -1}, {-3, 2});
  const TableDescription& half = document.Table();
  QVERIFY2(document.Valid(),
           document.Problems().empty() ? "" : document.Problems().front().message.c_str());
  QCOMPARE(half.walls.size(), std::size_t(2));
  QVERIFY(WallEnd(half.walls[0]) == WallStart(half.walls[1]));
  QVERIFY(WallEnd(half.walls[1]) == WallStart(half.walls[0]));
  const TableDescription closed = half;
  document.Undo();
  QVERIFY(editor::SameTable(document.Table(), arcOnly));
  document.Undo();
  QVERIFY(document.Table().walls.empty());
  document.Redo();
  document.Redo();
  QVERIFY(editor::SameTable(document.Table(), closed));
  QVERIFY2(errors_.messages.isEmpty(), qPrintable(errors_.messages.join("\n")));
}

QTEST_MAIN(EditorDrawingTest)
#include "editor_drawing_test.moc"
