// Sessions in the window: saved mid-orbit and opened again (in another window, where a table of
// a file is not offered) they go on with the very orbit; a file that is not taken shows its
// lines and changes nothing; a save that fails keeps the earlier file; the title names the file
// and shows unsaved changes; New, Open and closing ask before unsaved changes go.

#include <sys/resource.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include <bit>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "app/document/session_document.h"
#include "app/map/boundary_map_plot.h"
#include "app/map/boundary_map_window.h"
#include "app/window/file_menu.h"
#include "app/window/live_readout.h"
#include "model/files/session_file.h"
#include "model/tables/shipped_tables.h"
#include "model/tables/table_catalogue.h"
#include "model/tables/table_choice.h"
#include "model/tables/table_file.h"
#include "session_fixture.h"

using question_display::Answer;

namespace {

// A table file of the lemon under a name of its own, so that it is a table of a file.
QByteArray LemonFile() {
  TableDescription lemon = ShippedTable(3);
  lemon.name = "Lemon from a file";
  return QByteArray::fromStdString(WriteTableFile(lemon));
}

// What running on shows: the state and the orbit's time after each bounce.
struct Run {
  std::vector<ParticleState> states;
  std::vector<double> elapsed;
  std::int64_t count = 0;
};

Run RunOn(TForm_Tarvel& form, int bounces) {
  Run run;
  for (int i = 0; i < bounces; ++i) {
    form.Button_SBMStepClick(form.Button_SBMStep);
    run.states.push_back(form.model.current);
    run.elapsed.push_back(form.Document().Orbit().Elapsed());
  }
  run.count = form.Document().Orbit().Count();
  return run;
}

}  // namespace

class SessionTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(scratch_.isValid()); }

  void aSessionSavedMidOrbitGoesOnBitForBit_data();
  void aSessionSavedMidOrbitGoesOnBitForBit();
  void theRunningExponentGoesOnAfterReopening_data();
  void theRunningExponentGoesOnAfterReopening();
  void aRefusedFileShowsItsLinesAndChangesNothing_data();
  void aRefusedFileShowsItsLinesAndChangesNothing();
  void aFailedSaveKeepsTheEarlierFileAndSaysSo();
  void theTitleNamesTheFileAndMarksUnsavedChanges();
  void theFadeChoiceAndAMapClickMarkUnsavedChanges();
  void reopeningASessionOfAnOfferedTableKeepsItsDescription();
  void newOpenAndCloseAskBeforeUnsavedChangesGo();
  void newIsTheWindowAsAfterLaunch();
  void aTableFileIsOfferedAndChosen();

 private:
  QString Path(const QString& name) const { return scratch_.filePath(name); }
  QTemporaryDir scratch_;
};

void SessionTest::aSessionSavedMidOrbitGoesOnBitForBit_data() {
  QTest::addColumn<QString>("table");  // a name of the program's, or "file"
  QTest::addColumn<QString>("radius");
  QTest::newRow("Sinai, a point") << "Sinai"
                                  << "0";
  QTest::newRow("Stadium, a disc") << "Stadium"
                                   << "0.05";
  QTest::newRow("a shipped table")
      << QString::fromStdString(ChosenTable(kTableCount + 4).Name()) << "0.02";
  QTest::newRow("a table of a file") << "file"
                                     << "0";
}

void SessionTest::aSessionSavedMidOrbitGoesOnBitForBit() {
  QFETCH(QString, table);
  QFETCH(QString, radius);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  if (table == "file") {
    QVERIFY(WriteText(Path("lemon.json"), LemonFile()));
    form->Session().OpenFile(Path("lemon.json"));
  } else {
    ChooseTableNamed(form->Document(), table.toStdString());
  }
  Enter(form->Edit_SBMRadius, radius);
  Enter(form->Edit_SBMPosx, "0.0625");
  Enter(form->Edit_SBMPosy, "0.5");
  Enter(form->Edit_SBMVelx, "0.3");
  Enter(form->Edit_SBMVely, "0.17");
  StepTimes(*form, 137);
  form->CheckBox_SBMFade->setChecked(true);
  const QString path = Path("mid.tarvel");
  form->Session().SaveSessionTo(path);
  // The edits show the state typed until the orbit stops; the session's window shows where it is.
  QStringList edits = EditTexts(*form);
  edits[1] = Shown(form->model.current.x);
  edits[2] = Shown(form->model.current.y);
  edits[3] = Shown(form->model.current.vx);
  edits[4] = Shown(form->model.current.vy);
  const QString tableShown = form->ComboBox_SBMKind->currentText();

  // Another window, which has never offered the file's table, opens the session.
  auto other = ShownForm();
  QVERIFY(other);
  other->Session().OpenFile(path);
  QCOMPARE(errors.messages, QStringList());
  QCOMPARE(EditTexts(*other), edits);
  QCOMPARE(other->ComboBox_SBMKind->currentText(), tableShown);
  QCOMPARE(other->model.wallCount, form->model.wallCount);
  QVERIFY(std::memcmp(other->model.walls, form->model.walls,
                      sizeof(Wall) * std::size_t(form->model.wallCount)) == 0);
  QVERIFY(SameBits(other->model.initial, form->model.initial));
  QCOMPARE(other->Document().Orbit().Count(), 137);
  QVERIFY(other->CheckBox_SBMFade->isChecked());
  QCOMPARE(other->windowTitle(), QString("mid.tarvel — Tarvel"));
  QVERIFY(!other->Session().IsModified());

  const Run saved = RunOn(*form, 400);
  const Run opened = RunOn(*other, 400);
  QCOMPARE(opened.count, saved.count);
  for (std::size_t i = 0; i < saved.states.size(); ++i) {
    QVERIFY2(SameBits(opened.states[i], saved.states[i]), qPrintable(QString::number(i)));
    QVERIFY2(SameBits(opened.elapsed[i], saved.elapsed[i]), qPrintable(QString::number(i)));
  }
  QCOMPARE(errors.messages, QStringList());
}

void SessionTest::theRunningExponentGoesOnAfterReopening_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("radius");
  QTest::newRow("Sinai, a point") << "Sinai"
                                  << "0";
  QTest::newRow("Stadium, a disc") << "Stadium"
                                   << "0.05";
}

// The readout's exponent after 500 bounces, saved and opened in another window, is the same
// there, to the bit, and after 100 more bounces in both windows they still agree: the estimate
// went on, it did not begin again at bounce 500.
void SessionTest::theRunningExponentGoesOnAfterReopening() {
  QFETCH(QString, table);
  QFETCH(QString, radius);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  ChooseTableNamed(form->Document(), table.toStdString());
  Enter(form->Edit_SBMRadius, radius);
  Enter(form->Edit_SBMPosx, "0.5");
  Enter(form->Edit_SBMPosy, "0.5");
  Enter(form->Edit_SBMVelx, "0.1");
  Enter(form->Edit_SBMVely, "0.05");
  StepTimes(*form, 500);
  const std::optional<OrbitExponent::Reading> before = form->Document().Exponent().Read();
  QVERIFY(before && before->perLengthError);
  QCOMPARE(before->bounces, std::int64_t{500});
  const QString path = Path("exponent.tarvel");
  form->Session().SaveSessionTo(path);
  QVERIFY(ReadBytes(path).contains("\"exponent\": {"));

  auto other = ShownForm();
  QVERIFY(other);
  other->Session().OpenFile(path);
  QCOMPARE(errors.messages, QStringList());
  QVERIFY(!other->Session().IsModified());
  const auto exponentShown = [](const TForm_Tarvel& f) {
    return QStringList{f.Readout_SBM->Values().last(), f.Readout_SBM->ToolTipText()};
  };
  QCOMPARE(exponentShown(*other), exponentShown(*form));
  const auto bits = [](const std::optional<OrbitExponent::Reading>& r) {
    const auto of = [](const std::optional<double>& v) {
      return v ? QString::number(std::bit_cast<std::uint64_t>(*v), 16) : QString("none");
    };
    return r ? QStringList{QString::number(r->firstBounce),
                           QString::number(r->bounces),
                           of(r->perLength),
                           of(r->perLengthError),
                           of(r->perBounce),
                           of(r->perBounceError),
                           r->ended ? "ended" : "going"}
             : QStringList{"none"};
  };
  QCOMPARE(bits(other->Document().Exponent().Read()), bits(before));

  for (int i = 0; i < 100; ++i) {
    StepTimes(*form, 1);
    StepTimes(*other, 1);
    QCOMPARE(bits(other->Document().Exponent().Read()), bits(form->Document().Exponent().Read()));
  }
  QCOMPARE(other->Document().Exponent().Read()->bounces, std::int64_t{600});
  QCOMPARE(exponentShown(*other), exponentShown(*form));

  // Reset: no estimate shown, none written.
  Click(other->Button_SBMReset);
  other->Session().SaveSessionTo(path);
  QVERIFY(!ReadBytes(path).contains("exponent"));
  QCOMPARE(errors.messages, QStringList());
}

void SessionTest::aRefusedFileShowsItsLinesAndChangesNothing_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("message");
  Session session;
  session.table = {"Annular", std::nullopt};
  session.initial = session.current = {0.1, 0.2, 0.3, 0.4};
  session.bounces = 5;
  session.elapsed = 1.5;
  const QByteArray valid = QByteArray::fromStdString(WriteSessionFile(session));
  auto replaced = [&valid](const char* from, const char* to) {
    QByteArray text = valid;
    return text.replace(from, to);
  };
  QTest::newRow("not JSON") << QByteArray("{\"format\": tarvel}")
                            << "bad.tarvel: not JSON: line 1, column 12: syntax error while "
                               "parsing value - invalid literal; last read: '\"format\": t'";
  QTest::newRow("a wrong format")
      << replaced("tarvel-session", "tarvel-beam")
      << "bad.tarvel: not a session file: \"format\" is \"tarvel-beam\", not \"tarvel-session\"";
  QTest::newRow("a later version")
      << replaced("\"version\": 1", "\"version\": 2")
      << "bad.tarvel: version 2 is not supported; this program reads version 1";
  QTest::newRow("a field missing")
      << replaced("\"bounces\": 5,", "") << "bad.tarvel: \"bounces\" is missing";
  QTest::newRow("an unknown field") << replaced("\"wait\"", "\"trail\": true,\n  \"wait\"")
                                    << "bad.tarvel: unknown field \"trail\"";
  QTest::newRow("out of range")
      << replaced("\"wait\": 10", "\"wait\": -10")
      << "bad.tarvel: \"wait\" must be a whole number of milliseconds from 0 to 2147483647";
  QTest::newRow("two things wrong")
      << replaced("\"radius\": 0.0", "\"radius\": \"0\"")
             .replace("\"elapsed\": 1.5", "\"elapsed\": -1")
      << "bad.tarvel: \"radius\" must be a number\nbad.tarvel: \"elapsed\" must be a number of 0 "
         "or more";
  QTest::newRow("an unknown table")
      << replaced("\"Annular\"", "\"Annulus\"")
      << QString::fromStdString(
             "bad.tarvel: \"table\" is \"Annulus\", not a table of this "
             "program (" +
             KnownTableNames() + ")");
  QTest::newRow("a table that is not one")
      << replaced("\"Annular\"",
                  R"({"format": "tarvel-table", "version": 1, "name": "open", "walls": [
                       {"kind": "segment", "side": 1, "from": [-1, -1], "to": [1, -1]},
                       {"kind": "segment", "side": 1, "from": [1, -1], "to": [-1, -1]}]})")
      << "bad.tarvel: \"table\": wall 0 runs along wall 1 at (0, -1)";
  QTest::newRow("a table file that is not one")
      << QByteArray(R"({"format": "tarvel-table", "version": 1, "name": "x", "walls": [],
                        "colour": "red"})")
      << "bad.tarvel: unknown field \"colour\"\nbad.tarvel: the table has no walls";
}

void SessionTest::aRefusedFileShowsItsLinesAndChangesNothing() {
  QFETCH(QByteArray, text);
  QFETCH(QString, message);
  ErrorRecorder errors;
  QuestionRecorder questions({Answer::kDiscard});
  auto form = ShownForm();
  QVERIFY(form);
  // A window with a file, a table of its own choice, an orbit and unsaved changes.
  form->ComboBox_SBMKind->setCurrentIndex(2);
  StepTimes(*form, 20);
  form->Session().SaveSessionTo(Path("before.tarvel"));
  StepTimes(*form, 5);
  const SessionView before = SessionViewOf(*form);

  QVERIFY(WriteText(Path("bad.tarvel"), text));
  RunGuarded([&] { form->Session().OpenFile(Path("bad.tarvel")); });
  if (message.contains("not JSON")) {
    // The reader's own words after "column": only their start is checked.
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages[0].startsWith("bad.tarvel: not JSON: line 1, column "),
             qPrintable(errors.messages[0]));
  } else {
    QCOMPARE(errors.messages, QStringList{message});
  }
  QCOMPARE(FirstDifference(SessionViewOf(*form), before), QString());
  // A file is checked whole before the question about the changes it would replace.
  QCOMPARE(questions.asked, QStringList());
}

void SessionTest::aFailedSaveKeepsTheEarlierFileAndSaysSo() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  const QString path = Path("kept.tarvel");
  StepTimes(*form, 3);
  form->Session().SaveSessionTo(path);
  const QByteArray earlier = ReadBytes(path);
  QVERIFY(earlier.contains("\"bounces\": 3"));
  for (int i = 0; i < 4; ++i) {
    QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);
  }

  // A disk that is full after a few bytes: writes beyond the limit fail (and raise no signal).
  rlimit old{};
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 16;
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
  RunGuarded([&] { form->Session().SaveSessionTo(path); });
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  QCOMPARE(errors.messages.size(), 1);
  QVERIFY2(errors.messages[0].startsWith("Cannot save \"" + path + "\": "),
           qPrintable(errors.messages[0]));
  QVERIFY(errors.messages[0].endsWith("Any earlier file of that name is unchanged."));
  QCOMPARE(ReadBytes(path), earlier);
  // No part written is left beside it.
  QCOMPARE(QDir(scratch_.path()).entryList({"kept*"}, QDir::Files | QDir::Hidden),
           QStringList{"kept.tarvel"});
  // Still unsaved, still that file.
  QCOMPARE(form->windowTitle(), QString("kept.tarvel* — Tarvel"));

  // A folder that is not there: nothing is written, the session's file stays.
  errors.messages.clear();
  RunGuarded([&] { form->Session().SaveSessionTo(Path("no/such/folder/x.tarvel")); });
  QCOMPARE(errors.messages.size(), 1);
  QVERIFY(errors.messages[0].startsWith("Cannot save"));
  QCOMPARE(form->Session().FilePath(), path);
}

void SessionTest::theTitleNamesTheFileAndMarksUnsavedChanges() {
  ErrorRecorder errors;
  QuestionRecorder questions;
  auto form = ShownForm();
  QVERIFY(form);
  QCOMPARE(form->windowTitle(), QString("Tarvel"));
  // Without a file the title stays the program's name, changes or not.
  QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);
  QCOMPARE(form->windowTitle(), QString("Tarvel"));
  QVERIFY(form->Session().IsModified());

  form->Session().SaveSessionTo(Path("run.tarvel"));
  QCOMPARE(form->windowTitle(), QString("run.tarvel — Tarvel"));
  // Each kind of change, by the user's own input.
  QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);
  QCOMPARE(form->windowTitle(), QString("run.tarvel* — Tarvel"));
  // Back where the file is: nothing unsaved.
  MenuEntry(*form, "Undo_Tarvel")->trigger();
  QCOMPARE(form->windowTitle(), QString("run.tarvel — Tarvel"));
  Enter(form->Edit_SBMWait, "25");
  QCOMPARE(form->windowTitle(), QString("run.tarvel* — Tarvel"));
  MenuEntry(*form, "Save_Tarvel")->trigger();
  QCOMPARE(form->windowTitle(), QString("run.tarvel — Tarvel"));
  QVERIFY(ReadBytes(Path("run.tarvel")).contains("\"wait\": 25"));
  Enter(form->Edit_SBMPosx, "0.25");
  QCOMPARE(form->windowTitle(), QString("run.tarvel* — Tarvel"));
  MenuEntry(*form, "Undo_Tarvel")->trigger();
  QCOMPARE(form->windowTitle(), QString("run.tarvel — Tarvel"));
  // Another table begins a new orbit, even the same one chosen again: its count is 0.
  form->ComboBox_SBMKind->setCurrentIndex(4);
  QCOMPARE(form->windowTitle(), QString("run.tarvel* — Tarvel"));
  form->ComboBox_SBMKind->setCurrentIndex(0);
  QCOMPARE(form->windowTitle(), QString("run.tarvel* — Tarvel"));
  QCOMPARE(errors.messages, QStringList());
  QCOMPARE(questions.asked, QStringList());
}

void SessionTest::theFadeChoiceAndAMapClickMarkUnsavedChanges() {
  ErrorRecorder errors;
  QuestionRecorder questions;
  auto form = ShownForm();
  QVERIFY(form);
  form->Session().SaveSessionTo(Path("fade.tarvel"));
  QCOMPARE(form->windowTitle(), QString("fade.tarvel — Tarvel"));
  form->CheckBox_SBMFade->click();
  QCOMPARE(form->windowTitle(), QString("fade.tarvel* — Tarvel"));
  form->CheckBox_SBMFade->click();
  QCOMPARE(form->windowTitle(), QString("fade.tarvel — Tarvel"));

  MenuEntry(*form, "Show_Tarvel")->trigger();
  BoundaryMapWindow* map = form->BoundaryMap();
  QVERIFY(map && QTest::qWaitForWindowExposed(map));
  const QRect plotArea = map->Plot()->Frame().plot;
  QTest::mouseClick(map->Plot(), Qt::LeftButton, {}, plotArea.center());
  QCOMPARE(form->windowTitle(), QString("fade.tarvel* — Tarvel"));
  // Taken back, the session is its file again.
  MenuEntry(*form, "Undo_Tarvel")->trigger();
  QCOMPARE(form->windowTitle(), QString("fade.tarvel — Tarvel"));
  QCOMPARE(errors.messages, QStringList());
}

void SessionTest::reopeningASessionOfAnOfferedTableKeepsItsDescription() {
  ErrorRecorder errors;
  QuestionRecorder questions;
  auto form = ShownForm();
  QVERIFY(form);
  QVERIFY(WriteText(Path("lemon.json"), LemonFile()));
  form->Session().OpenFile(Path("lemon.json"));
  const int entries = form->ComboBox_SBMKind->count();
  StepTimes(*form, 3);
  form->Session().SaveSessionTo(Path("lemon.tarvel"));
  const QByteArray saved = ReadBytes(Path("lemon.tarvel"));
  const std::string about = ShippedTable(3).about;
  QVERIFY(!about.empty());
  QVERIFY(saved.contains(QByteArray::fromStdString(about)));

  // Opened again while its table is still offered: the same entry, with its description.
  form->Session().OpenFile(Path("lemon.tarvel"));
  QCOMPARE(form->ComboBox_SBMKind->count(), entries);
  QCOMPARE(form->ComboBox_SBMKind->currentIndex(), entries - 1);
  QCOMPARE(TableDescriptionInUse(form->Document()).about, about);
  form->Session().SaveSessionTo(Path("again.tarvel"));
  QCOMPARE(ReadBytes(Path("again.tarvel")), saved);
  QCOMPARE(errors.messages, QStringList());
  QCOMPARE(questions.asked, QStringList());
}

void SessionTest::newOpenAndCloseAskBeforeUnsavedChangesGo() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Session().SaveSessionTo(Path("other.tarvel"));
  StepTimes(*form, 9);
  const SessionView changed = SessionViewOf(*form);
  {
    // Cancelled, they change nothing.
    QuestionRecorder questions({Answer::kCancel, Answer::kCancel, Answer::kCancel});
    MenuEntry(*form, "New_Tarvel")->trigger();
    form->Session().OpenFile(Path("other.tarvel"));
    QVERIFY(!form->close());
    QCOMPARE(questions.asked, QStringList(3, "other.tarvel has unsaved changes. Save them?"));
    QCOMPARE(FirstDifference(SessionViewOf(*form), changed), QString());
    QVERIFY(form->isVisible());
  }
  {
    // Saved first, then closed.
    QuestionRecorder questions({Answer::kSave});
    QVERIFY(form->close());
    QCOMPARE(questions.asked.size(), 1);
    QVERIFY(ReadBytes(Path("other.tarvel")).contains("\"bounces\": 9"));
  }
  {
    // Let go: the file's session replaces the window's unsaved one.
    form->show();
    StepTimes(*form, 2);
    QuestionRecorder questions({Answer::kDiscard});
    form->Session().OpenFile(Path("other.tarvel"));
    QCOMPARE(questions.asked.size(), 1);
    QCOMPARE(form->Document().Orbit().Count(), 9);
  }
  {
    // Nothing unsaved: no question.
    QuestionRecorder questions;
    QVERIFY(form->close());
    QCOMPARE(questions.asked, QStringList());
  }
  QCOMPARE(errors.messages, QStringList());
}

void SessionTest::newIsTheWindowAsAfterLaunch() {
  ErrorRecorder errors;
  QuestionRecorder questions({Answer::kDiscard});
  auto fresh = ShownForm();
  auto form = ShownForm();
  QVERIFY(fresh && form);
  QVERIFY(WriteText(Path("lemon.json"), LemonFile()));
  form->Session().OpenFile(Path("lemon.json"));
  Enter(form->Edit_SBMRadius, "0.01");
  Enter(form->Edit_SBMWait, "3");
  form->CheckBox_SBMFade->setChecked(true);
  StepTimes(*form, 30);
  form->Session().SaveSessionTo(Path("a.tarvel"));
  StepTimes(*form, 1);
  form->Timer_SBM->setInterval(kNoTicks);
  QTest::mouseClick(form->Button_SBMAnim, Qt::LeftButton);

  MenuEntry(*form, "New_Tarvel")->trigger();
  QCOMPARE(questions.asked.size(), 1);
  // As after launch, with the picture of the start drawn.
  fresh->Timer_SBMTimer(fresh->Panel_SBMAnim);
  SessionView expected = SessionViewOf(*fresh);
  SessionView now = SessionViewOf(*form);
  QCOMPARE(now.entries, int(TableChoiceCount()) + 1);  // the file's table stays offered
  now.entries = expected.entries;
  // The state after the next bounce is the search's scratch, never shown.
  now.snapshot.next = expected.snapshot.next;
  QCOMPARE(FirstDifference(now, expected), QString());
  QCOMPARE(form->Timer_SBM->interval(), 10);
  QVERIFY(!form->CheckBox_SBMFade->isChecked());
  QVERIFY(!form->Session().IsModified());
  QCOMPARE(errors.messages, QStringList());
}

void SessionTest::aTableFileIsOfferedAndChosen() {
  ErrorRecorder errors;
  QuestionRecorder questions;
  auto form = ShownForm();
  QVERIFY(form);
  StepTimes(*form, 4);
  QVERIFY(WriteText(Path("lemon.json"), LemonFile()));
  form->Session().OpenFile(Path("lemon.json"));
  QCOMPARE(form->ComboBox_SBMKind->count(), int(TableChoiceCount()) + 1);
  QCOMPARE(form->ComboBox_SBMKind->currentText(), QString("Lemon from a file"));
  const TableDescription lemon = ShippedTable(3);
  QCOMPARE(form->model.wallCount, std::int32_t(lemon.walls.size()));
  QVERIFY(std::memcmp(form->model.walls, lemon.walls.data(), sizeof(Wall) * lemon.walls.size()) ==
          0);
  // A table replaces no session: nothing asked, the orbit begins anew on the table, drawn.
  QCOMPARE(questions.asked, QStringList());
  QCOMPARE(form->Document().Orbit().Count(), 0);
  QVERIFY(IsFreshRedraw(*form));
  // Opened again it is the same entry; another table is chosen and back.
  form->ComboBox_SBMKind->setCurrentIndex(1);
  form->Session().OpenFile(Path("lemon.json"));
  QCOMPARE(form->ComboBox_SBMKind->count(), int(TableChoiceCount()) + 1);
  QCOMPARE(form->ComboBox_SBMKind->currentIndex(), int(TableChoiceCount()));
  // The table in use goes out as a table file, which reads back as the same walls.
  SaveTableTo(form->Document(), Path("again.json"));
  const TableDescription back =
      ReadTableFile("again.json", ReadBytes(Path("again.json")).toStdString());
  QCOMPARE(back.name, std::string("Lemon from a file"));
  QVERIFY(!lemon.about.empty());
  QCOMPARE(back.about, lemon.about);
  QVERIFY(std::memcmp(back.walls.data(), lemon.walls.data(), sizeof(Wall) * lemon.walls.size()) ==
          0);
  // And a built-in table too.
  form->ComboBox_SBMKind->setCurrentIndex(5);
  SaveTableTo(form->Document(), Path("petaloid.json"));
  const TableDescription petaloid =
      ReadTableFile("petaloid.json", ReadBytes(Path("petaloid.json")).toStdString());
  QCOMPARE(petaloid.name, std::string("Petaloid"));
  QVERIFY(std::memcmp(petaloid.walls.data(), TableCatalogue[5].walls,
                      sizeof(Wall) * petaloid.walls.size()) == 0);
  QCOMPARE(errors.messages, QStringList());
}

QTEST_MAIN(SessionTest)
#include "session_test.moc"
