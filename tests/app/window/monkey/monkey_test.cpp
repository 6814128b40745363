// A monkey test of the window: a long, reproducible sequence of random user actions with the
// window checked against an oracle and its invariants after every one of them; and the trace
// format that replays the actions of a failing run.
//
// For investigating, the random run reads these environment variables:
//   TARVEL_MONKEY_SEED=N      another seed
//   TARVEL_MONKEY_ACTIONS=N   another number of actions
//   TARVEL_MONKEY_TRACE=path  the actions of a trace file instead of random ones
//   TARVEL_MONKEY_LOG=path    every action's line written there before it is applied, for runs
//                             that crash or hang
//   TARVEL_MONKEY_SLOW=ms     every action that takes at least this long printed
// A failing run writes its actions to a trace file in the temporary folder and names it.

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <variant>

#include "monkey_action.h"
#include "monkey_generator.h"
#include "monkey_oracle.h"
#include "monkey_runner.h"
#include "runtime/exceptions.h"
#include "window_fixture.h"

Q_DECLARE_METATYPE(monkey::Action)

namespace {

constexpr std::uint32_t kSeed = 20250808u;
constexpr int kActions = 20000;

std::uint32_t Seed() {
  bool given = false;
  const uint seed = qEnvironmentVariable("TARVEL_MONKEY_SEED").toUInt(&given);
  return given ? seed : kSeed;
}

int ActionCount() {
  return qEnvironmentVariableIsSet("TARVEL_MONKEY_ACTIONS")
             ? qEnvironmentVariableIntValue("TARVEL_MONKEY_ACTIONS")
             : kActions;
}

// Writes the trace where a failure report can name it; an empty text when that failed.
QString SaveTrace(const QString& trace, const QString& name) {
  const QString path = QDir::temp().filePath(name);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    return {};
  }
  file.write(trace.toUtf8());
  return file.commit() ? path : QString();
}

// The runner's failure with the actions that led there: the last ones go to the log line by
// line, since a failure message is cut short, and all of them to a trace file.
QString Report(const monkey::Runner& runner, const QString& origin, const QString& traceName) {
  qWarning("last actions before the failure:");
  for (const QString& line : runner.LastLines()) {
    qWarning("  %s", qPrintable(line));
  }
  QString report = QString("after action %1 of %2: %3")
                       .arg(runner.Applied() - 1)
                       .arg(origin, runner.Violations());
  const QString comment = QString("// The actions of %1 up to a failure: %2\n")
                              .arg(origin, runner.Violations().replace(QChar('\n'), QChar(' ')));
  if (const QString path = SaveTrace(comment + runner.Trace(), traceName); !path.isEmpty()) {
    report += QString("; the actions so far are in %1, replay them with TARVEL_MONKEY_TRACE=%1")
                  .arg(path);
  }
  return report;
}

}  // namespace

class MonkeyTest : public QObject {
  Q_OBJECT

 private slots:
  void traceLinesReadBackAsTheirActions_data();
  void traceLinesReadBackAsTheirActions();
  void everyGeneratedActionSurvivesItsLine();
  void malformedTraceLinesAreRejected_data();
  void malformedTraceLinesAreRejected();
  void aVeryLongHandleIsDrawnAtOnce();
  void sampleTraceReplaysAndTheOracleAgrees();
  void runnerNoticesAWindowThatDisagreesWithTheOracle_data();
  void runnerNoticesAWindowThatDisagreesWithTheOracle();
  void randomActionsKeepEveryInvariant();
};

void MonkeyTest::traceLinesReadBackAsTheirActions_data() {
  using namespace monkey;
  QTest::addColumn<QString>("line");
  QTest::addColumn<Action>("action");
  QTest::addColumn<QString>("printed");
  auto row = [](const char* name, const char* line, Action action, const char* printed) {
    QTest::newRow(name) << QString(line) << action << QString(printed);
  };
  row("anim", "anim mouse", ClickAnim{Press::Mouse}, "anim mouse");
  row("step", "step space", ClickStep{Press::Space}, "step space");
  row("reset", "reset mouse", ClickReset{Press::Mouse}, "reset mouse");
  row("type and return", R"(type Edit_SBMPosx select-all "0.25" return)",
      TypeText{1, Clearing::SelectAll, "0.25", true},
      R"(type Edit_SBMPosx select-all "0.25" return)");
  row("type, spaces and quotes", R"(type Edit_SBMWait keep " 1\"2\\3 ")",
      TypeText{5, Clearing::Keep, R"( 1"2\3 )", false}, R"(type Edit_SBMWait keep " 1\"2\\3 ")");
  row("type nothing", R"(type Edit_SBMRadius backspaces "" return)",
      TypeText{0, Clearing::Backspaces, "", true}, R"(type Edit_SBMRadius backspaces "" return)");
  row("table key", "table key page-down", TableKey{Qt::Key_PageDown}, "table key page-down");
  row("empty choice", "table choose -1", TableChoice{-1}, "table choose -1");
  row("plain drag", "drag press left 1,2 release 3,4",
      Drag{std::nullopt, Qt::LeftButton, false, {1, 2}, {}, {3, 4}},
      "drag press left 1,2 release 3,4");
  row("drag with every step",
      "drag hover -5,7 double middle 10,20 move -1000000000,999999999 other back anim wait "
      "release 0,0",
      Drag{QPoint(-5, 7),
           Qt::MiddleButton,
           true,
           {10, 20},
           {{DragStep::Kind::Move, {-1000000000, 999999999}},
            {DragStep::Kind::OtherButton, {}, Qt::BackButton},
            {DragStep::Kind::Anim, {}},
            {DragStep::Kind::Wait, {}}},
           {0, 0}},
      "drag hover -5,7 double middle 10,20 move -1000000000,999999999 other back anim wait "
      "release 0,0");
  row("window", "window 640x480", ResizeWindow{{640, 480}}, "window 640x480");
  row("panel", "panel 0x300", ResizePanel{{0, 300}}, "panel 0x300");
  row("events", "events 3", ProcessEvents{3}, "events 3");
  // What a log adds around the action is left out.
  row("label and comment", R"(  #17   type Edit_SBMVely keep "//" return  // shows "0.05//")",
      TypeText{4, Clearing::Keep, "//", true}, R"(type Edit_SBMVely keep "//" return)");
}

void MonkeyTest::traceLinesReadBackAsTheirActions() {
  QFETCH(QString, line);
  QFETCH(monkey::Action, action);
  QFETCH(QString, printed);
  const monkey::TraceLine read = monkey::FromLine(line);
  QCOMPARE(read.error, QString());
  QVERIFY(read.action);
  QVERIFY(*read.action == action);
  QCOMPARE(monkey::ToLine(action), printed);
}

// The lines of a random run read back as the same actions, whatever their parameters.
void MonkeyTest::everyGeneratedActionSurvivesItsLine() {
  monkey::Generator generator(kSeed);
  for (int i = 0; i < 5000; ++i) {
    // Scenes of every kind: empty pictures, large ones, points far out of the picture.
    const int k = i % 7;
    const monkey::Scene scene{k == 0, QPointF(k * 1e8 - 3e8, 100.5), QPointF(-2.5, k * 1e12),
                              QSize(k * 300, 428), QSize(428, k * 200)};
    const monkey::Action action = generator.Next(scene);
    const QString line = monkey::ToLine(action);
    const monkey::TraceLine read = monkey::FromLine(line);
    QVERIFY2(read.error.isEmpty(), qPrintable(line + ": " + read.error));
    QVERIFY2(read.action && *read.action == action, qPrintable(line));
  }
  QVERIFY(generator.Degenerate() > 0);
}

void MonkeyTest::malformedTraceLinesAreRejected_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("error");
  QTest::newRow("unknown") << "jump 3"
                           << "\"jump\" is not an action";
  QTest::newRow("press missing") << "anim"
                                 << "the press expected";
  QTest::newRow("bad press") << "step left"
                             << "the press is \"left\", not one of mouse, space";
  QTest::newRow("unknown edit") << R"(type Edit_SBMMass keep "1")"
                                << "\"Edit_SBMMass\" is not the name of an edit";
  QTest::newRow("text not quoted") << "type Edit_SBMPosx keep 1"
                                   << "the text expected as a quoted text";
  QTest::newRow("quote not closed") << R"(type Edit_SBMPosx keep "1)"
                                    << "a quoted text is not closed";
  QTest::newRow("bad key") << "table key left"
                           << "the key is \"left\"";
  QTest::newRow("bad index") << "table choose two"
                             << "the index is \"two\", not a whole number";
  QTest::newRow("no release") << "drag press left 1,2 move 3,4"
                              << "a step (move, other, anim, wait) or the release expected";
  QTest::newRow("bad point") << "drag press left 1;2 release 3,4"
                             << "the press point is \"1;2\", not two whole numbers joined by ','";
  QTest::newRow("bad size") << "window 640"
                            << "the size is \"640\"";
  QTest::newRow("negative wait") << "events -1"
                                 << "the milliseconds are negative";
  QTest::newRow("trailing words") << "reset mouse twice"
                                  << "the line goes on after the action";
}

void MonkeyTest::malformedTraceLinesAreRejected() {
  QFETCH(QString, line);
  QFETCH(QString, error);
  const monkey::TraceLine read = monkey::FromLine(line);
  QVERIFY(!read.action);
  QVERIFY2(read.error.startsWith(error), qPrintable(read.error));
  // In a trace, the error names its line and no action of the trace is kept.
  const monkey::Trace trace =
      monkey::ReadTrace("// a comment\nanim mouse\n\n" + line + "\nstep mouse");
  QVERIFY(trace.actions.empty());
  QCOMPARE(trace.error, "line 4: " + read.error);
}

// Found by the monkey: a velocity so large that the handle lies millions of pixels away made the
// redraw build its repaint band piece by piece along the whole line, which took minutes.
void MonkeyTest::aVeryLongHandleIsDrawnAtOnce() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  // A shallow diagonal handle: the band along it is a staircase of boxes that do not merge.
  Enter(form->Edit_SBMVelx, "23215307.8509544");
  Enter(form->Edit_SBMVely, "4573607.67302147");
  QCOMPARE(form->model.current.vx, 23215307.8509544);
  QCOMPARE(form->model.current.vy, 4573607.67302147);
  QVERIFY(errors.messages.isEmpty());
  QVERIFY(std::isfinite(form->model.screenHandle.x));
}

void MonkeyTest::sampleTraceReplaysAndTheOracleAgrees() {
  const monkey::Trace trace = monkey::ReadTraceFile(TARVEL_MONKEY_SAMPLE_TRACE);
  QCOMPARE(trace.error, QString());
  // The sample holds every kind of action.
  std::set<std::size_t> kinds;
  for (const monkey::Action& action : trace.actions) {
    kinds.insert(action.index());
  }
  QCOMPARE(kinds.size(), std::variant_size_v<monkey::Action>);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  monkey::Runner runner(*form, errors);
  for (const monkey::Action& action : trace.actions) {
    QVERIFY2(runner.Apply(action),
             qPrintable(runner.LastLines().join('\n') + '\n' + runner.Failure()));
  }
  QCOMPARE(runner.Applied(), int(trace.actions.size()));
  // The oracle followed the trace to where the sample leads, and the window is there too.
  const monkey::Predicted& due = runner.GetOracle().State();
  QCOMPARE(due.radius, 0.05);
  QCOMPARE(form->model.radius, 0.05);
  QCOMPARE(due.interval, 31);
  QCOMPARE(form->Timer_SBM->interval(), 31);
  QVERIFY(!due.running);
  QVERIFY(!form->Timer_SBM->isActive());
  QCOMPARE(due.caption, QString("Active"));
  QCOMPARE(form->ComboBox_SBMKind->currentIndex(), 0);
  // Its rejected entries raised their messages, and nothing else was raised.
  auto message = [](const char* format, const char* text) {
    return QString::fromStdString(FormatMessage(format, text));
  };
  QCOMPARE(
      errors.messages,
      (QStringList{message(messages::kNotAReal, "0.05x"), QString(messages::kOverflow),
                   message(messages::kNotAWait, "-5"), message(messages::kNotAnInteger, "$1Fz")}));
  QCOMPARE(runner.Messages(), 4);
}

namespace {

// Changes to the window behind the oracle's back, each of which the runner is due to notice.
struct Tamper {
  const char* name;
  bool running;  // whether the animation runs when the change comes
  std::function<void(TForm_Tarvel&)> change;
  const char* failure;
};

const Tamper kTampers[] = {
    {"timer stopped", true, [](TForm_Tarvel& f) { f.Timer_SBM->stop(); },
     "the timer is stopped where it should be running"},
    {"timer started", false, [](TForm_Tarvel& f) { f.Timer_SBM->start(1); },
     "a timer tick arrived while the animation should be stopped"},
    {"caption", true, [](TForm_Tarvel& f) { f.Button_SBMAnim->setText("Active"); },
     "the Anim caption is \"Active\" where it should be \"Disable\""},
    {"radius", false, [](TForm_Tarvel& f) { f.model.radius = 0.5; },
     "the radius is 0.5 where it should be 0.125"},
    {"interval", false, [](TForm_Tarvel& f) { f.Timer_SBM->setInterval(77); },
     "the interval is 77 where it should be"},
    {"not finite", false, [](TForm_Tarvel& f) { f.model.next.vx = INFINITY; }, "next.vx is inf"},
};

}  // namespace

void MonkeyTest::runnerNoticesAWindowThatDisagreesWithTheOracle_data() {
  QTest::addColumn<int>("tamper");
  for (int i = 0; i < int(std::size(kTampers)); ++i) {
    QTest::newRow(kTampers[i].name) << i;
  }
}

void MonkeyTest::runnerNoticesAWindowThatDisagreesWithTheOracle() {
  QFETCH(int, tamper);
  const Tamper& t = kTampers[tamper];
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  monkey::Runner runner(*form, errors);
  const monkey::Trace before =
      monkey::ReadTrace(QString("type Edit_SBMRadius select-all \"0.125\" return\n"
                                "type Edit_SBMWait select-all \"%1\" return\n%2")
                            .arg(kNoTicks)
                            .arg(t.running ? "anim mouse" : ""));
  QCOMPARE(before.error, QString());
  for (const monkey::Action& action : before.actions) {
    QVERIFY2(runner.Apply(action), qPrintable(runner.Failure()));
  }
  t.change(*form);
  QVERIFY(!runner.Apply(monkey::ProcessEvents{20}));
  QVERIFY2(runner.Failure().contains(t.failure), qPrintable(runner.Failure()));
  QVERIFY(runner.Failure().startsWith(QString("after action %1: ").arg(before.actions.size())));
  // Nothing more is applied after a failure.
  QVERIFY(!runner.Apply(monkey::ClickStep{monkey::Press::Mouse}));
  QCOMPARE(runner.Applied(), int(before.actions.size()) + 1);
}

void MonkeyTest::randomActionsKeepEveryInvariant() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QVERIFY(!form->Timer_SBM->isActive());
  QCOMPARE(form->Button_SBMAnim->text(), QString("Active"));

  // The actions come from the seeded generator or, for investigating, from a trace file.
  std::optional<monkey::Trace> trace;
  const std::uint32_t seed = Seed();
  QString origin = QString("seed %1").arg(seed);
  if (const QString path = qEnvironmentVariable("TARVEL_MONKEY_TRACE"); !path.isEmpty()) {
    trace = monkey::ReadTraceFile(path);
    QVERIFY2(trace->error.isEmpty(), qPrintable(trace->error));
    origin = "the trace " + path;
  }
  const int actions = trace ? int(trace->actions.size()) : ActionCount();
  QFile log(qEnvironmentVariable("TARVEL_MONKEY_LOG"));
  if (!log.fileName().isEmpty()) {
    QVERIFY2(log.open(QIODevice::WriteOnly | QIODevice::Text), qPrintable(log.errorString()));
  }
  const int slow = qEnvironmentVariableIsSet("TARVEL_MONKEY_SLOW")
                       ? qEnvironmentVariableIntValue("TARVEL_MONKEY_SLOW")
                       : -1;

  QElapsedTimer total;
  total.start();
  monkey::Generator generator(seed);
  monkey::Runner runner(*form, errors);
  QElapsedTimer clock;
  for (int i = 0; i < actions; ++i) {
    const monkey::Action action =
        trace ? trace->actions[i] : generator.Next(monkey::SceneOf(*form));
    if (log.isOpen()) {
      log.write((monkey::ToLine(action) + '\n').toUtf8());
      log.flush();
    }
    clock.start();
    const bool held = runner.Apply(action);
    if (slow >= 0 && clock.elapsed() >= slow) {
      qInfo("%lld ms: %s", clock.elapsed(), qPrintable(runner.LastLines().constLast()));
    }
    if (!held) {
      break;
    }
  }
  qInfo("%d actions in %lld ms: %d timer ticks, %d messages, %d actions on an empty picture",
        runner.Applied(), total.elapsed(), runner.Ticks(), runner.Messages(),
        generator.Degenerate());
  if (!runner.Failure().isEmpty()) {
    QFAIL(qPrintable(Report(
        runner, origin,
        QString("tarvel-monkey-%1.trace").arg(trace ? QString("replay") : QString::number(seed)))));
  }
}

QTEST_MAIN(MonkeyTest)
#include "monkey_test.moc"
