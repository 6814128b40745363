/*
 * Drives the simulation window through its own buttons and edits and checks what each action does
 * to the model, the timer, the edit texts and the picture. A test builds a shown form with an
 * error recorder, brings it into a state by clicks, and then either compares a snapshot taken
 * before the action with one taken after it, or checks the fields one by one. Expected bounces
 * come from the fixture's BounceFrom or from literal values worked out by hand. Where ticks would
 * disturb a comparison, the timer gets the interval kNoTicks before it is started.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cmath>

#include "runtime/exceptions.h"
#include "window_fixture.h"

namespace {

// Builds the expected message from the same pattern that the program formats, so the tests check
// which message appears and for what text, not its wording.
QString NotAReal(const QString& text) {
  return QString::fromStdString(FormatMessage(messages::kNotAReal, text.toStdString()));
}

// The counterpart for the wait edit, whose whole-number rules differ from those of the real-number
// edits.
QString NotAnInteger(const QString& text) {
  return QString::fromStdString(FormatMessage(messages::kNotAnInteger, text.toStdString()));
}

// Returns a reference, so one call can both read and overwrite a component of a copied state. The
// order x, y, vx, vy has to match the order of the state edits, which stand at 1 + index in the
// list of edits. The index must lie in 0 to 3.
double& Component(ParticleState& state, int index) {
  double* components[] = {&state.x, &state.y, &state.vx, &state.vy};
  return *components[index];
}

// Finds the edit by its object name, which lets data rows name an edit as a string. The result is
// null when no child has that name.
QLineEdit* Edit(TForm_Tarvel& form, const QString& name) {
  return form.findChild<QLineEdit*>(name);
}

// Whether some pixel next to the screen point turned from white to black.
bool TurnedBlackNear(const QImage& before, const QImage& after, double x, double y) {
  // Searches a block of 3 by 3 pixels, because truncating the coordinates to int and rasterising a
  // line may each shift the drawn pixel by one from the computed point.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = static_cast<int>(x) + dx;
      const int py = static_cast<int>(y) + dy;
      // Requires white before as well as black after, so that something already drawn there, such
      // as a wall, does not count as a new chord.
      if (!IsBlack(before, px, py) && IsBlack(after, px, py)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name without that ending, which then runs once per row. The slots share no
// fields: each builds its own form, so their order does not matter.
class RunControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void runStateTable_data();
  void runStateTable();
  void stopFromTheWindowsOwnCodeDrawsNothing();
  void ticksAdvanceOneBounceEachAndStopShowsWhereTheyEnded();
  void stepFollowsKnownSinaiBounces_data();
  void stepFollowsKnownSinaiBounces();
  void returnInAStateEdit_data();
  void returnInAStateEdit();
  void radiusTakesEffectInTheRedraw_data();
  void radiusTakesEffectInTheRedraw();
  void typingWithoutReturnChangesNothing_data();
  void typingWithoutReturnChangesNothing();
  void rejectedRealChangesNothing_data();
  void rejectedRealChangesNothing();
  void waitAccepted_data();
  void waitAccepted();
  void waitRejected_data();
  void waitRejected();
  void newWaitOfARunningTimerTakesEffect();
  void waitTakenWhileStoppedIsUsedAtTheNextStart();
  void waitOfZeroRunsTicksAndTheWindowStaysResponsive();
};

// Covers Anim and Step from a stopped and from a running timer, including states reached through
// earlier steps. For example "ASA" starts the timer, steps (which stops it) and starts it again,
// so the Anim click under test is a stop and the caption must return to "Active".
void RunControlsTest::runStateTable_data() {
  // `setup` is a sequence of clicks (A: Anim, S: Step) that reaches the state; `click` is the
  // click under test.
  QTest::addColumn<QString>("setup");
  QTest::addColumn<char>("click");
  QTest::addColumn<bool>("runningAfter");
  QTest::addColumn<QString>("captionAfter");
  QTest::newRow("anim from stopped") << "" << 'A' << true << "Disable";
  QTest::newRow("anim from running") << "A" << 'A' << false << "Active";
  QTest::newRow("step from stopped") << "" << 'S' << false << "Active";
  QTest::newRow("second step") << "S" << 'S' << false << "Active";
  // Step ends with the timer stopped, and the caption names what the next click does.
  QTest::newRow("step from running") << "A" << 'S' << false << "Active";
  QTest::newRow("anim after a step from running") << "AS" << 'A' << true << "Disable";
  QTest::newRow("anim stop after steps") << "SSA" << 'A' << false << "Active";
  QTest::newRow("anim stop after a step from running") << "ASA" << 'A' << false << "Active";
}

void RunControlsTest::runStateTable() {
  QFETCH(QString, setup);
  QFETCH(char, click);
  QFETCH(bool, runningAfter);
  QFETCH(QString, captionAfter);
  // Declared before the form and therefore destroyed after it, so the recorder is in place for the
  // form's whole life.
  ErrorRecorder errors;
  auto form = ShownForm();
  // QVERIFY leaves the test function on failure, so the lines below may dereference the form.
  QVERIFY(form);
  // Set before the setup clicks, because these may start the timer and a tick would move the
  // particle between the snapshot and the comparison.
  form->Timer_SBM->setInterval(kNoTicks);
  for (QChar c : setup) {
    Click(c == 'A' ? form->Button_SBMAnim : form->Button_SBMStep);
  }
  const WindowSnapshot before = SnapshotOf(*form);
  // Copied before the click, since a step moves the screen position and the old one is needed as
  // the start of the chord.
  const Vector2 startOnScreen = form->model.screenPosition;

  Click(click == 'A' ? form->Button_SBMAnim : form->Button_SBMStep);

  QCOMPARE(form->Timer_SBM->isActive(), runningAfter);
  QCOMPARE(form->Button_SBMAnim->text(), captionAfter);
  QVERIFY(errors.messages.isEmpty());
  QCOMPARE(form->model.initial, before.initial);
  QCOMPARE(form->model.radius, before.radius);
  QCOMPARE(form->Timer_SBM->interval(), kNoTicks);
  const QImage& picture = form->Image_SBM->Picture();
  // Three outcomes are told apart: a step, a start and a stop. Step comes first because it ends
  // with the timer stopped and would otherwise fall into the branch for an Anim stop.
  if (click == 'S') {
    // One bounce from where the particle was, its chord drawn; the edits keep what they showed.
    const ParticleState expected = BounceFrom(*form, before.current);
    QCOMPARE(form->model.current, expected);
    QCOMPARE(form->model.next, expected);
    QCOMPARE(EditTexts(*form), before.edits);
    const Vector2 end = form->model.screenPosition;
    // Looks at the middle of the chord, halfway between the old and the new screen position.
    // Drawing the particle at its new place alone would not blacken that point.
    QVERIFY(TurnedBlackNear(before.picture, picture, (startOnScreen.x + end.x) / 2,
                            (startOnScreen.y + end.y) / 2));
    // A step adds to the picture. If it cleared earlier chords first, the number of black pixels
    // need not grow.
    QVERIFY(CountBlack(picture) > CountBlack(before.picture));
  } else if (runningAfter) {
    // Starting draws nothing at once and moves nothing.
    QCOMPARE(form->model.current, before.current);
    QCOMPARE(EditTexts(*form), before.edits);
    QVERIFY(picture == before.picture);
  } else {
    // Stopping shows where the particle stands and starts the picture afresh.
    QCOMPARE(form->model.current, before.current);
    const ParticleState& c = form->model.current;
    // Only the four state edits are rewritten, in the order x, y, vx, vy. The entries before and
    // after them must keep their text.
    QCOMPARE(EditTexts(*form), (QStringList{before.edits[0], Shown(c.x), Shown(c.y), Shown(c.vx),
                                            Shown(c.vy), before.edits[5]}));
    // With the cursor at 0 an edit shows the beginning of a long number, including its sign.
    for (QLineEdit* edit : Edits(*form).mid(1, 4)) {
      QCOMPARE(edit->cursorPosition(), 0);
    }
    // Only a setup with a step has left a chord to clear. After "A" alone the picture holds none,
    // so the count of black pixels would not have to fall.
    if (setup.contains('S')) {
      QVERIFY(CountBlack(picture) < CountBlack(before.picture));
    }
    QVERIFY(IsFreshRedraw(*form));
  }
}

// Calls the click handler directly with a null sender, once to start and once to stop. The stop
// must still refresh the edits and the caption, but the redraw that follows a real click on the
// button must not happen.
void RunControlsTest::stopFromTheWindowsOwnCodeDrawsNothing() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  // Leaves a chord in the picture, without which a redraw could go unnoticed.
  Click(form->Button_SBMStep);
  RunGuarded([&] { form->Button_SBMAnimClick(nullptr); });
  QVERIFY(form->Timer_SBM->isActive());
  // Taken as a separate copy, so that later drawing cannot change the image compared against.
  const QImage before = form->Image_SBM->Picture().copy();
  RunGuarded([&] { form->Button_SBMAnimClick(nullptr); });
  // Stopped, the edits show the state, and with no sender the picture keeps its chord.
  QVERIFY(!form->Timer_SBM->isActive());
  QCOMPARE(form->Button_SBMAnim->text(), QString("Active"));
  QCOMPARE(form->Edit_SBMPosx->text(), Shown(form->model.current.x));
  QCOMPARE(form->Edit_SBMVely->text(), Shown(form->model.current.vy));
  QVERIFY(form->Image_SBM->Picture() == before);
  QVERIFY(errors.messages.isEmpty());
}

// Lets the real timer run and then replays the same number of bounces from the start state. The
// two must agree exactly, which fails if a tick makes no bounce or more than one.
void RunControlsTest::ticksAdvanceOneBounceEachAndStopShowsWhereTheyEnded() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  Enter(form->Edit_SBMWait, "1");
  int ticks = 0;
  // The form is the context object, so the connection ends with it. The counter runs beside the
  // form's own handling of the same signal.
  connect(form->Timer_SBM, &QTimer::timeout, form.get(), [&] { ++ticks; });
  const ParticleState start = form->model.current;
  Click(form->Button_SBMAnim);
  // Runs the event loop until the condition holds. The 20 seconds are only an upper limit for a
  // slow machine, not a time that is always spent.
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 20000);
  // The edits are not refreshed by ticks.
  QCOMPARE(form->Edit_SBMPosx->text(), Shown(start.x));
  Click(form->Button_SBMAnim);
  QVERIFY(!form->Timer_SBM->isActive());
  QVERIFY(errors.messages.isEmpty());

  ParticleState expected = start;
  // Uses the count read after the stop, because more than three ticks may have arrived by then.
  for (int i = 0; i < ticks; ++i) {
    expected = BounceFrom(*form, expected);
  }
  QCOMPARE(form->model.current, expected);
  const ParticleState& c = form->model.current;
  QCOMPARE(form->Edit_SBMPosx->text(), Shown(c.x));
  QCOMPARE(form->Edit_SBMPosy->text(), Shown(c.y));
  QCOMPARE(form->Edit_SBMVelx->text(), Shown(c.vx));
  QCOMPARE(form->Edit_SBMVely->text(), Shown(c.vy));
  QVERIFY(IsFreshRedraw(*form));
}

// The expected values follow from straight flight and reflection. For the right wall, x goes from
// 0.5 to 1 at speed 0.1, which takes 5 time units; y rises by 5 * 0.05 to 0.75, and vx changes
// sign. With radius 0.1 the centre stops at 0.9 after 4 units, so y is 0.7. Head-on, the obstacle
// is met at x = 0.25, or at 0.35 with that radius.
void RunControlsTest::stepFollowsKnownSinaiBounces_data() {
  QTest::addColumn<QString>("radius");
  QTest::addColumn<QStringList>("state");  // as typed into the four state edits
  QTest::addColumn<ParticleState>("expected");
  QTest::newRow("right wall") << "0" << QStringList{"0.5", "0.5", "0.1", "0.05"}
                              << ParticleState{1, 0.75, -0.1, 0.05};
  QTest::newRow("top wall") << "0" << QStringList{"0", "0.5", "0", "1"}
                            << ParticleState{0, 1, 0, -1};
  QTest::newRow("obstacle head-on")
      << "0" << QStringList{"0.5", "0", "-1", "0"} << ParticleState{0.25, 0, 1, 0};
  QTest::newRow("disc on the obstacle")
      << "0.1" << QStringList{"0.5", "0", "-1", "0"} << ParticleState{0.35, 0, 1, 0};
  QTest::newRow("disc on the right wall")
      << "0.1" << QStringList{"0.5", "0.5", "0.1", "0.05"} << ParticleState{0.9, 0.7, -0.1, 0.05};
}

void RunControlsTest::stepFollowsKnownSinaiBounces() {
  QFETCH(QString, radius);
  QFETCH(QStringList, state);
  QFETCH(ParticleState, expected);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  Enter(form->Edit_SBMRadius, radius);
  const QList<QLineEdit*> edits = Edits(*form);
  // The four state edits follow the radius edit in the list, hence the offset of 1. The timer is
  // stopped here, so each value entered becomes part of the start state.
  for (int i = 0; i < 4; ++i) {
    Enter(edits[1 + i], state[i]);
  }
  Click(form->Button_SBMStep);
  QVERIFY(errors.messages.isEmpty());
  const ParticleState& c = form->model.current;
  // Typed decimals such as 0.1 have no exact binary form, so the results are compared within a
  // tolerance instead of bit for bit.
  constexpr double kClose = 1e-12;
  QVERIFY2(std::abs(c.x - expected.x) < kClose && std::abs(c.y - expected.y) < kClose &&
               std::abs(c.vx - expected.vx) < kClose && std::abs(c.vy - expected.vy) < kClose,
           qPrintable(QString::asprintf("(%.17g, %.17g, %.17g, %.17g)", c.x, c.y, c.vx, c.vy)));
}

// Each component gets a differently written number: plain, with spaces around it, with a small
// exponent and with a capital E. The four rows are repeated with the timer stopped and running,
// which gives eight.
void RunControlsTest::returnInAStateEdit_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<int>("component");
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("value");
  QTest::addColumn<bool>("running");
  struct Row {
    const char* edit;
    int component;
    const char* text;
    double value;
  };
  const Row rows[] = {
      {"Edit_SBMPosx", 0, "0.3", 0.3},
      {"Edit_SBMPosy", 1, " -0.25 ", -0.25},
      {"Edit_SBMVelx", 2, "1.5e-3", 0.0015},
      {"Edit_SBMVely", 3, "-2E1", -20.0},
  };
  for (bool running : {false, true}) {
    for (const Row& r : rows) {
      QTest::addRow("%s %s", r.edit, running ? "running" : "stopped")
          << r.edit << r.component << r.text << r.value << running;
    }
  }
}

void RunControlsTest::returnInAStateEdit() {
  QFETCH(QString, edit);
  QFETCH(int, component);
  QFETCH(QString, text);
  QFETCH(double, value);
  QFETCH(bool, running);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  if (running) {
    Click(form->Button_SBMAnim);
  }
  const WindowSnapshot before = SnapshotOf(*form);
  QLineEdit* target = Edit(*form, edit);
  QVERIFY(target);

  Enter(target, text);

  QVERIFY(errors.messages.isEmpty());
  ParticleState expectedCurrent = before.current;
  Component(expectedCurrent, component) = value;
  QCOMPARE(form->model.current, expectedCurrent);
  ParticleState expectedInitial = before.initial;
  // A value entered while stopped also becomes the one that Reset returns to. While running it
  // changes only the current state: 0.3 typed into position x then sets current.x and leaves
  // initial.x alone.
  if (!running) {
    Component(expectedInitial, component) = value;
  }
  QCOMPARE(form->model.initial, expectedInitial);
  QCOMPARE(form->model.radius, before.radius);
  QCOMPARE(form->Timer_SBM->isActive(), running);
  QCOMPARE(form->Button_SBMAnim->text(), before.caption);
  // What was typed stays as typed; the other edits are untouched.
  QStringList expectedEdits = before.edits;
  // The typed text is kept literally, spaces included, so " -0.25 " is not replaced by the
  // formatted number.
  expectedEdits[1 + component] = text;
  QCOMPARE(EditTexts(*form), expectedEdits);
  // The picture is redrawn at once with the new value.
  QVERIFY(form->Image_SBM->Picture() != before.picture);
  QVERIFY(IsFreshRedraw(*form));

  // Reset returns to initial: the typed value while stopped, the old one while running.
  Click(form->Button_SBMReset);
  QCOMPARE(form->model.current, expectedInitial);
  QCOMPARE(form->model.initial, expectedInitial);
  // Reset writes the edit itself, so the formatted value now replaces the text as typed.
  QCOMPARE(target->text(), Shown(Component(expectedInitial, component)));
}

void RunControlsTest::radiusTakesEffectInTheRedraw_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("value");
  QTest::addColumn<bool>("running");
  QTest::newRow("0.1 stopped") << "0.1" << 0.1 << false;
  QTest::newRow("0.1 running") << "0.1" << 0.1 << true;
  QTest::newRow("negative, as typed") << "-0.1" << -0.1 << false;
  QTest::newRow("spaces and exponent") << " 1e-1 " << 0.1 << false;
  QTest::newRow("zero is a point") << "0" << 0.0 << false;
}

void RunControlsTest::radiusTakesEffectInTheRedraw() {
  QFETCH(QString, text);
  QFETCH(double, value);
  QFETCH(bool, running);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  // The chord gives the later check for a fresh redraw something to detect.
  Click(form->Button_SBMStep);  // a chord, which the redraw must clear
  if (running) {
    Click(form->Button_SBMAnim);
  }
  const WindowSnapshot before = SnapshotOf(*form);
  Enter(form->Edit_SBMRadius, text);

  QVERIFY(errors.messages.isEmpty());
  QCOMPARE(form->model.radius, value);
  QCOMPARE(form->model.current, before.current);
  QCOMPARE(form->model.initial, before.initial);
  QCOMPARE(form->Timer_SBM->isActive(), running);
  QCOMPARE(form->Edit_SBMRadius->text(), text);
  QVERIFY(IsFreshRedraw(*form));
  // A disc of 0.1 world units (19.5 pixels) covers the points 12 pixels diagonally above its
  // centre, away from the handle and the walls; a point particle does not.
  const QImage& picture = form->Image_SBM->Picture();
  const int px = static_cast<int>(form->model.screenPosition.x);
  const int py = static_cast<int>(form->model.screenPosition.y);
  // Only zero counts as a point. The row with -0.1 expects the same filled disc as 0.1, while the
  // model keeps the negative value as typed.
  const bool disc = value != 0.0;
  // The two points lie about 17 pixels from the centre (the root of 12² + 12²), inside a disc of
  // 19.5 pixels but well outside a single point.
  QCOMPARE(IsBlack(picture, px + 12, py - 12), disc);
  QCOMPARE(IsBlack(picture, px - 12, py - 12), disc);
  QVERIFY(IsBlack(picture, px, py));

  // Later bounces use the new radius.
  form->Timer_SBM->stop();
  Click(form->Button_SBMStep);
  // The state in the snapshot is still the right start, because entering the radius left the
  // particle where it was.
  QCOMPARE(form->model.current, BounceFrom(*form, before.current));
}

// Covers all six edits with the timer stopped, and one of them with it running.
void RunControlsTest::typingWithoutReturnChangesNothing_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<bool>("running");
  for (const char* name : {"Edit_SBMRadius", "Edit_SBMPosx", "Edit_SBMPosy", "Edit_SBMVelx",
                           "Edit_SBMVely", "Edit_SBMWait"}) {
    QTest::addRow("%s", name) << name << false;
  }
  QTest::newRow("Edit_SBMPosx running") << "Edit_SBMPosx" << true;
}

void RunControlsTest::typingWithoutReturnChangesNothing() {
  QFETCH(QString, edit);
  QFETCH(bool, running);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  if (running) {
    Click(form->Button_SBMAnim);
  }
  // Taken before the typing and then changed in one entry, so an effect of the typing itself would
  // show up as a difference.
  WindowSnapshot expected = SnapshotOf(*form);
  QLineEdit* target = Edit(*form, edit);
  // "25" would be accepted as a real number and as a wait alike, so only the missing Return can
  // explain why it is not taken.
  TypeInto(target, "25");
  // Leaving the edit does not take the text either.
  form->Button_SBMAnim->setFocus();
  target->clearFocus();
  expected.edits[Edits(*form).indexOf(target)] = "25";
  // Comparing the description of the first difference with an empty string makes a failing run
  // print which part of the window changed.
  QCOMPARE(FirstDifference(SnapshotOf(*form), expected), QString());
  QVERIFY(errors.messages.isEmpty());
}

void RunControlsTest::rejectedRealChangesNothing_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("running");
  struct Reject {
    const char* text;
    bool overflow;
  };
  // Text that is not a number and a number that is too large get different messages: 1e400 is well
  // formed, but a double ends near 1.8e308. A decimal comma and hexadecimal digits are not
  // accepted as reals.
  const Reject rejects[] = {
      {"abc", false}, {"", false},     {"-", false},    {"1.5x", false},  {"   ", false},
      {"1,5", false}, {"0x10", false}, {"1e400", true}, {"-1e400", true},
  };
  // Two timer states, five edits and nine texts give 90 rows.
  for (bool running : {false, true}) {
    for (const char* name :
         {"Edit_SBMRadius", "Edit_SBMPosx", "Edit_SBMPosy", "Edit_SBMVelx", "Edit_SBMVely"}) {
      for (const Reject& r : rejects) {
        const QString message = r.overflow ? QString(messages::kOverflow) : NotAReal(r.text);
        QTest::addRow("%s '%s' %s", name, r.text, running ? "running" : "stopped")
            << name << r.text << message << running;
      }
    }
  }
}

void RunControlsTest::rejectedRealChangesNothing() {
  QFETCH(QString, edit);
  QFETCH(QString, text);
  QFETCH(QString, message);
  QFETCH(bool, running);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  Click(form->Button_SBMStep);  // a chord, which a redraw would clear
  if (running) {
    Click(form->Button_SBMAnim);
  }
  QLineEdit* target = Edit(*form, edit);
  TypeInto(target, text);
  // Taken after the typing, so the rejected text belongs to the state that must survive the
  // Return.
  const WindowSnapshot before = SnapshotOf(*form);

  QTest::keyClick(target, Qt::Key_Return);

  QCOMPARE(errors.messages, QStringList{message});
  QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());
  QCOMPARE(target->text(), text);
}

void RunControlsTest::waitAccepted_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("interval");
  QTest::addColumn<bool>("running");
  struct Row {
    const char* text;
    int interval;
  };
  // A leading "$", "0x" or "x" in either case marks hexadecimal: "$14" is 1 * 16 + 4 = 20 and
  // "$ff" is 15 * 16 + 15 = 255. Leading spaces, a plus sign and leading zeros are allowed, and a
  // leading zero does not mean octal. The last row is the largest 32-bit int.
  const Row rows[] = {{"20", 20},   {" 20", 20},  {"$14", 20},  {"0x14", 20},
                      {"0X14", 20}, {"x14", 20},  {"X14", 20},  {"+20", 20},
                      {"0", 0},     {"$ff", 255}, {"  007", 7}, {"2147483647", 2147483647}};
  for (bool running : {false, true}) {
    for (const Row& r : rows) {
      QTest::addRow("'%s' %s", r.text, running ? "running" : "stopped")
          << r.text << r.interval << running;
    }
  }
}

void RunControlsTest::waitAccepted() {
  QFETCH(QString, text);
  QFETCH(int, interval);
  QFETCH(bool, running);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  Click(form->Button_SBMStep);  // a chord, which a redraw would clear
  if (running) {
    Click(form->Button_SBMAnim);
  }
  TypeInto(form->Edit_SBMWait, text);
  // Contains the typed text already, so the interval is the one field that still has to be
  // adjusted.
  WindowSnapshot expected = SnapshotOf(*form);

  QTest::keyClick(form->Edit_SBMWait, Qt::Key_Return);

  QVERIFY(errors.messages.isEmpty());
  // Only the interval changes: no redraw, no start or stop, the text stays as typed.
  expected.interval = interval;
  QCOMPARE(FirstDifference(SnapshotOf(*form), expected), QString());
  // Checked directly as well, so the result does not rest on what the snapshot compares.
  QCOMPARE(form->Timer_SBM->interval(), interval);
  QCOMPARE(form->Edit_SBMWait->text(), text);
}

void RunControlsTest::waitRejected_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("negative");
  QTest::addColumn<bool>("running");
  struct Row {
    const char* text;
    bool negative;
  };
  // A space is refused after the number although it is accepted before it. The limits are those of
  // a 32-bit int: 2147483648 and -2147483649 are just outside and count as no integer, whereas
  // -2147483648 still fits and is refused for being negative. "-$14" is read as -20 and belongs to
  // that second group.
  const Row rows[] = {
      {"20 ", false},        {"1.5", false},         {"abc", false},        {"", false},
      {"-", false},          {"$", false},           {"0x", false},         {"1e3", false},
      {"2147483648", false}, {"-2147483649", false}, {"0x1g", false},       {"-5", true},
      {"-1", true},          {"-$14", true},         {"-2147483648", true},
  };
  for (bool running : {false, true}) {
    for (const Row& r : rows) {
      QTest::addRow("'%s' %s", r.text, running ? "running" : "stopped")
          << r.text << r.negative << running;
    }
  }
}

void RunControlsTest::waitRejected() {
  QFETCH(QString, text);
  QFETCH(bool, negative);
  QFETCH(bool, running);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  Click(form->Button_SBMStep);
  if (running) {
    Click(form->Button_SBMAnim);
  }
  TypeInto(form->Edit_SBMWait, text);
  const WindowSnapshot before = SnapshotOf(*form);

  QTest::keyClick(form->Edit_SBMWait, Qt::Key_Return);

  // One message per Return: a second one would mean that the same text was reported twice.
  QCOMPARE(errors.messages.size(), 1);
  if (negative) {
    // Its own message, naming what was typed.
    QVERIFY2(errors.messages[0].contains("'" + text + "'"), qPrintable(errors.messages[0]));
    // A negative number is an integer, so the message for a non-integer would mislead the user.
    QVERIFY(errors.messages[0] != NotAnInteger(text));
  } else {
    QCOMPARE(errors.messages[0], NotAnInteger(text));
  }
  QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());
}

// Changes the interval while the timer is active, which must neither stop it nor leave the old
// wait in force.
void RunControlsTest::newWaitOfARunningTimerTakesEffect() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QCOMPARE(form->Timer_SBM->interval(), 10);
  Click(form->Button_SBMAnim);
  const QImage before = form->Image_SBM->Picture().copy();
  Enter(form->Edit_SBMWait, "100000");
  QVERIFY(form->Timer_SBM->isActive());
  QCOMPARE(form->Timer_SBM->interval(), 100000);
  // The timer runs with the new interval: its next tick is far away, not within 10 ms.
  QVERIFY(form->Timer_SBM->remainingTime() > 50000);
  QVERIFY(form->Image_SBM->Picture() == before);
  QVERIFY(errors.messages.isEmpty());
}

void RunControlsTest::waitTakenWhileStoppedIsUsedAtTheNextStart() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  // Hexadecimal 30D40 is 3 * 65536 + 13 * 256 + 64 = 200000.
  Enter(form->Edit_SBMWait, "$30D40");  // 200000
  QVERIFY(!form->Timer_SBM->isActive());
  Click(form->Button_SBMAnim);
  QVERIFY(form->Timer_SBM->isActive());
  QCOMPARE(form->Timer_SBM->interval(), 200000);
  // Half the interval is left as slack for a slow machine, and the default wait of 10 ms would
  // still fail the check.
  QVERIFY(form->Timer_SBM->remainingTime() > 100000);
  QVERIFY(errors.messages.isEmpty());
}

void RunControlsTest::waitOfZeroRunsTicksAndTheWindowStaysResponsive() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  int ticks = 0;
  // Connected before the start so that the first tick is counted too.
  connect(form->Timer_SBM, &QTimer::timeout, form.get(), [&] { ++ticks; });
  Enter(form->Edit_SBMWait, "0");
  QCOMPARE(form->Timer_SBM->interval(), 0);
  const ParticleState initial = form->model.initial;
  Click(form->Button_SBMAnim);
  // A timer with interval 0 fires whenever the event loop has nothing else to do, so twenty ticks
  // come quickly.
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 20, 20000);

  // Typing and a click still come through the event loop between ticks.
  bool handled = false;
  double typedX = 0.0;
  int ticksAtTyping = 0;
  // Runs from the event loop while the ticks go on, as a user's input would. The position is read
  // straight after the Return, before another tick can move the particle away from 0.125.
  QTimer::singleShot(20, form.get(), [&] {
    Enter(form->Edit_SBMPosx, "0.125");
    typedX = form->model.current.x;
    ticksAtTyping = ticks;
    Click(form->Button_SBMAnim);
    handled = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(handled, 20000);
  // Shows that ticks kept coming between the twentieth and the typing, so the input really arrived
  // during the animation.
  QVERIFY(ticksAtTyping > 20);
  QCOMPARE(typedX, 0.125);
  QVERIFY(!form->Timer_SBM->isActive());
  QCOMPARE(form->Button_SBMAnim->text(), QString("Active"));
  // The value was typed while running, so it must not become the state that Reset returns to.
  QCOMPARE(form->model.initial, initial);
  // Stopped, no more ticks arrive.
  const int ticksAtStop = ticks;
  // Runs the event loop, in which a timer of interval 0 that was still active would raise the
  // count at once.
  QTest::qWait(20);
  QCOMPARE(ticks, ticksAtStop);
  QVERIFY(errors.messages.isEmpty());
}

// Supplies main with an application object and runs the slots. The .moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(RunControlsTest)
#include "run_controls_test.moc"
