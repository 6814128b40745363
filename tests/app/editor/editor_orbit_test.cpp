// A table drawn in the editor and used in the main window: it joins the table choice under its
// name and is chosen, and the orbit that the window runs on it is the one that tarvel-orbit
// computes from the editor's saved file, to the bit.

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "app/editor/table_edits.h"
#include "editor_fixture.h"
#include "model/tables/table_choice.h"
#include "window_fixture.h"

namespace {

// The rows x, y, vx, vy of the tool's output, read back with every digit.
std::vector<ParticleState> ToolStates(const QByteArray& csv) {
  std::vector<ParticleState> states;
  const QList<QByteArray> lines = csv.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> f = lines[i].split(',');
    if (f.size() != 8) {
      continue;
    }
    ParticleState s{};
    double* fields[] = {&s.x, &s.y, &s.vx, &s.vy};
    for (int k = 0; k < 4; ++k) {
      const QByteArray& text = f[4 + k];
      std::from_chars(text.constData(), text.constData() + text.size(), *fields[k]);
    }
    states.push_back(s);
  }
  return states;
}

// The walls that the tool's rows name.
QSet<int> ToolWalls(const QByteArray& csv) {
  QSet<int> walls;
  const QList<QByteArray> lines = csv.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> f = lines[i].split(',');
    if (f.size() == 8) {
      walls.insert(f[2].toInt());
    }
  }
  return walls;
}

std::string RoundTrip(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void Type(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class EditorOrbitTest : public QObject {
  Q_OBJECT
 private slots:
  void usedTableRunsTheOrbitOfItsSavedFile();
  void aTableWithProblemsIsNotUsedNorSaved();
};

void EditorOrbitTest::usedTableRunsTheOrbitOfItsSavedFile() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  TableEditorWindow* editor = editor_test::OpenEditor(*form, "NewTable_Tarvel");
  QVERIFY(editor);
  editor_test::ShowAt(*editor->Canvas(), 120);
  // A stadium with a round obstacle off its centre: a chaotic table, where any difference
  // between two runs would show within a few bounces.
  editor_test::DrawStadium(*editor);
  editor->Action("Action_EditorCircle")->trigger();
  editor_test::ClickAt(*editor->Canvas(), {0.4, 0.2});
  editor_test::ClickAt(*editor->Canvas(), {0.6, 0.2});
  QVERIFY(editor->Document().Valid());
  QCOMPARE(editor->Document().Table().walls.back().side, -1);  // an obstacle
  // Typed, and used before the edit took it: the table goes under the name typed.
  editor->NameEdit()->setText("Drawn stadium");

  const int items = form->ComboBox_SBMKind->count();
  editor->Action("Action_EditorUse")->trigger();
  QCOMPARE(form->ComboBox_SBMKind->count(), items + 1);
  QCOMPARE(form->ComboBox_SBMKind->currentIndex(), items);
  QCOMPARE(form->ComboBox_SBMKind->currentText(), QString("Drawn stadium"));
  QCOMPARE(form->model.table->Name(), std::string("Drawn stadium"));
  QVERIFY(editor::SameTable(DescriptionOf(*form->model.table), editor->Document().Table()));

  QTemporaryDir dir;
  const QString path = dir.filePath("drawn.json");
  editor->SaveTo(path);

  // The orbit in the window, from a state typed as a user types it.
  Type(form->Edit_SBMRadius, Shown(0.0));
  Type(form->Edit_SBMPosx, Shown(-0.3));
  Type(form->Edit_SBMPosy, Shown(0.1));
  Type(form->Edit_SBMVelx, Shown(0.7));
  Type(form->Edit_SBMVely, Shown(0.45));
  QCOMPARE(form->model.current, (ParticleState{-0.3, 0.1, 0.7, 0.45}));
  constexpr int kBounces = 200;
  std::vector<ParticleState> window;
  for (int i = 0; i < kBounces; ++i) {
    QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);
    window.push_back(form->model.current);
  }
  QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join("\n")));

  QProcess tool;
  tool.start(TARVEL_ORBIT, {"--table-file", path, "--radius", "0", "--state",
                            QString::fromStdString(RoundTrip(-0.3) + "," + RoundTrip(0.1) + "," +
                                                   RoundTrip(0.7) + "," + RoundTrip(0.45)),
                            "--bounces", QString::number(kBounces)});
  QVERIFY(tool.waitForFinished(20000));
  QCOMPARE(tool.exitCode(), 0);
  const QByteArray csv = tool.readAllStandardOutput();
  // The orbit meets the obstacle (wall 4) and the caps (2 and 3), not only the flat sides.
  const QSet<int> walls = ToolWalls(csv);
  QVERIFY(walls.contains(2) && walls.contains(3) && walls.contains(4));
  const std::vector<ParticleState> batch = ToolStates(csv);
  QCOMPARE(batch.size(), window.size());
  for (int i = 0; i < kBounces; ++i) {
    QCOMPARE(window[i], batch[i]);
  }

  // Used again after an edit, the table replaces its own item and is chosen again.
  editor->Document().Apply("Rename", [](TableDescription& t) { t.name = "Drawn stadium 2"; });
  editor->Action("Action_EditorUse")->trigger();
  QCOMPARE(form->ComboBox_SBMKind->count(), items + 1);
  QCOMPARE(form->ComboBox_SBMKind->currentText(), QString("Drawn stadium 2"));
  QCOMPARE(form->model.table->Name(), std::string("Drawn stadium 2"));
  QVERIFY(errors.messages.isEmpty());
}

void EditorOrbitTest::aTableWithProblemsIsNotUsedNorSaved() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  TableEditorWindow* editor = editor_test::OpenEditor(*form, "NewTable_Tarvel");
  QVERIFY(editor);
  editor_test::ShowAt(*editor->Canvas(), 150);
  editor->Action("Action_EditorSegment")->trigger();
  editor_test::ClickAt(*editor->Canvas(), {0, 0});
  editor_test::ClickAt(*editor->Canvas(), {1, 0});
  QVERIFY(!editor->Document().Valid());
  QVERIFY(!editor->Action("Action_EditorUse")->isEnabled());
  const int items = form->ComboBox_SBMKind->count();
  const Table* inUse = form->model.table;
  QVERIFY_THROWS_EXCEPTION(Exception, editor->UseTable());
  QCOMPARE(form->ComboBox_SBMKind->count(), items);
  QCOMPARE(form->model.table, inUse);
  QTemporaryDir dir;
  const QString path = dir.filePath("broken.json");
  QVERIFY_THROWS_EXCEPTION(Exception, editor->SaveTo(path));
  QVERIFY(!QFile::exists(path));
  QVERIFY(errors.messages.isEmpty());
}

QTEST_MAIN(EditorOrbitTest)
#include "editor_orbit_test.moc"
