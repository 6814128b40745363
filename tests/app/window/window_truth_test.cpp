// What the window tells the user: errors with their explanation, the Anim caption, the marks of
// unapplied text in the edits, and the keyboard.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTextLayout>
#include <QtTest>

#include "app/errors/error_context.h"
#include "app/window/edit_marks.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"
#include "window_fixture.h"

namespace {

// Positions in the combo box of tables, so they have to follow the order of its entries.
constexpr int kSinai = 0, kRoundRect = 2;

// Formats a message pattern with the text it complains about, as the expected value for a report.
QString Message(const char* pattern, const char* text) {
  return QString::fromStdString(FormatMessage(pattern, text));
}

// The glyphs that are missing when `text` is laid out in `font`, fallbacks included.
int MissingGlyphs(const QString& text, const QFont& font) {
  // Lays the text out as a widget would, so that characters taken from a fallback font appear as
  // glyph runs of that font and do not count as missing.
  QTextLayout layout(text, font);
  layout.beginLayout();
  // The body is empty because creating the lines is the whole work. It ends with the first invalid
  // line, when the text is used up; without lines there would be no glyph runs to inspect.
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  int missing = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (const quint32 glyph : run.glyphIndexes()) {
      // Glyph index 0 is the one a font uses for a character it does not have.
      missing += glyph == 0 ? 1 : 0;
    }
  }
  return missing;
}

// A user's action on the window, for the rows of a table.
struct Action {
  // A default Action therefore means a click on Step, which is how a row asks for a failing bounce
  // and not for a rejected text.
  QString edit;  // the edit typed into, with Return; empty for a Step
  QString text;
};

// Performs the action through the widgets, so an error takes the same path as with a real user.
void Apply(TForm_Tarvel& form, const Action& action) {
  if (action.edit.isEmpty()) {
    Click(form.Button_SBMStep);
  } else {
    Enter(form.findChild<QLineEdit*>(action.edit), action.text);
  }
}

}  // namespace

// Lets QTest keep an Action in a data column, which stores its values as QVariant. It has to stand
// at global scope, after the type and before the first use as a column.
Q_DECLARE_METATYPE(Action)

class WindowTruthTest : public QObject {
  Q_OBJECT

 private slots:
  void everyMessageHasItsGlyphs();
  void reportGivesTheMessageAndItsExplanation_data();
  void reportGivesTheMessageAndItsExplanation();
  void explanationOfAConversionErrorInFull();
  void aFaultDuringTheAnimationIsReportedOnce();
  void aMessageDisplayInstalledAndRemovedKeepsTheWholeReport();
  void captionFollowsTheTimer_data();
  void captionFollowsTheTimer();
  void unappliedTextIsMarkedUntilAppliedOrReplaced();
  void editOutOfFocusShowsItsBeginningAndItsTooltipTheWhole();
  void returnOrSpaceClicksTheFocusedButton_data();
  void returnOrSpaceClicksTheFocusedButton();
  void focusCycleStopsOnlyWhereItShows();
};

// Text that the fonts cannot draw would reach the user as boxes, even though every comparison of
// strings passes. So the glyphs are checked, and the result depends on the fonts installed on the
// machine.
void WindowTruthTest::everyMessageHasItsGlyphs() {
  // As the error box and the window lay them out, with the fonts the machine has.
  const QStringList messages = {
      QString::fromUtf8(messages::kZeroDivide), QString::fromUtf8(messages::kInvalidOp),
      QString::fromUtf8(messages::kOverflow),   Message(messages::kNotAReal, "abc"),
      Message(messages::kNotAnInteger, "1.5"),  Message(messages::kNotAWait, "-5"),
  };
  // Never shown; it only serves to ask which font the application gives to message boxes.
  QMessageBox box;
  const QFont boxFont = QApplication::font(&box);
  for (const QString& m : messages) {
    QCOMPARE(MissingGlyphs(m, boxFont), 0);
  }
  // A glyph that no font has is seen as missing: the check can fail.
  QVERIFY(MissingGlyphs(QString(QChar(0xE000)), boxFont) > 0);
}

// Each row names a table, a radius to enter first, the action that must fail, the message and
// parts of its explanation. The parts are fragments, so wording between them may change without
// breaking a row.
void WindowTruthTest::reportGivesTheMessageAndItsExplanation_data() {
  QTest::addColumn<int>("table");
  QTest::addColumn<QString>("radius");
  QTest::addColumn<Action>("action");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("explained");  // parts of the explanation, in their order

  // The value named as still in force is the one before the rejected text, here the initial 0.05.
  QTest::newRow("not a real") << kSinai << "0" << Action{"Edit_SBMVely", "0.05x"}
                              << Message(messages::kNotAReal, "0.05x")
                              << QStringList{
                                     "While taking the text \"0.05x\" typed into velocity y.",
                                     "Why: The edits read a number as",
                                     "What to do: Correct the text and press Return; "
                                     "until then velocity y stays 0.05."};
  // The text is a well-formed number, so it gets the overflow message: a double holds at most
  // about 1.8e308.
  QTest::newRow("overflow of a typed radius")
      << kSinai << "0" << Action{"Edit_SBMRadius", "1e400"} << QString(messages::kOverflow)
      << QStringList{"While taking the text \"1e400\" typed into radius.",
                     "Why: 1e400 is beyond the largest number that the program holds",
                     "until then radius stays 0."};
  // The radius itself is accepted. The error appears only when the Step looks for a bounce, since
  // a disc as large as the rounded corners leaves them no radius of their own: 0.3 - 0.3 = 0.
  QTest::newRow("RoundRect at the corners' radius")
      << kRoundRect << "0.3" << Action{} << QString(messages::kZeroDivide)
      << QStringList{
             "While looking for bounce 1 in the table \"RoundRect\" with radius 0.3, the "
             "particle at (0.5, 0.5) with velocity (0.1, 0.05).",
             "Why: The radius 0.3 is also the radius of the table's rounded corners, so "
             "a rounded corner has no room for the disc",
             "What to do: Make the radius smaller than 0.3 (0 for a point particle) or "
             "choose another table, then Step"};
  // "$" announces hexadecimal and 1F would be valid, but z is no such digit, so the whole text is
  // refused.
  QTest::newRow("not an integer") << kSinai << "0" << Action{"Edit_SBMWait", "$1Fz"}
                                  << Message(messages::kNotAnInteger, "$1Fz")
                                  << QStringList{"typed into wait.",
                                                 "Why: The wait is a whole number of milliseconds",
                                                 "until then the wait stays 10 ms."};
  // -5 is a whole number, so it gets the message about waits and not the one about integers.
  QTest::newRow("negative wait") << kSinai << "0" << Action{"Edit_SBMWait", "-5"}
                                 << Message(messages::kNotAWait, "-5")
                                 << QStringList{
                                        "typed into wait.",
                                        "Why: '-5' is not a wait: enter 0 or more milliseconds.",
                                        "until then the wait stays 10 ms."};
}

void WindowTruthTest::reportGivesTheMessageAndItsExplanation() {
  QFETCH(int, table);
  QFETCH(QString, radius);
  QFETCH(Action, action);
  QFETCH(QString, text);
  QFETCH(QStringList, explained);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  // The table and the radius are set before the action, because the explanation of a failing
  // bounce names both.
  form->ComboBox_SBMKind->setCurrentIndex(table);
  Enter(form->Edit_SBMRadius, radius);
  // The preparation must not report anything, or the single report counted below could come from
  // it.
  QCOMPARE(errors.messages, QStringList());

  Apply(*form, action);

  QCOMPARE(errors.reports.size(), 1);
  QCOMPARE(errors.reports[0].text, text);
  const QString& explanation = errors.reports[0].explanation;
  // Marks where the search goes on, which makes the order of the parts matter. If the first part,
  // `While taking the text "0.05x" typed into velocity y.`, is found at 0, the next search starts
  // at 52, its length.
  qsizetype at = 0;
  for (const QString& part : explained) {
    const qsizetype found = explanation.indexOf(part, at);
    QVERIFY2(found >= 0,
             qPrintable(QString("\"%1\" not after %2 in:\n%3").arg(part).arg(at).arg(explanation)));
    at = found + part.size();
  }
}

// Compares one report word for word, including the blank lines between its three paragraphs, which
// the search for fragments elsewhere does not cover.
void WindowTruthTest::explanationOfAConversionErrorInFull() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  Enter(form->Edit_SBMPosx, "abc");
  // The message is written out here and not built from the pattern, so a change of its wording
  // shows up in this test.
  const error_display::Report expected{
      "'abc' は浮動小数点数ではありません",
      "While taking the text \"abc\" typed into position x.\n\n"
      "Why: The edits read a number as an optional sign, digits with '.' as the decimal "
      "separator and an optional exponent such as E-3; spaces may come only before or after "
      "it.\n\n"
      "What to do: Correct the text and press Return; until then position x stays 0.5."};
  QCOMPARE(errors.reports, QList{expected});
  // A later error elsewhere is not explained by this one.
  RunGuarded([] { throw EOverflow(); });
  QCOMPARE(errors.reports.size(), 2);
  // This error was thrown with no typed text behind it, so the explanation of "abc" must not
  // linger and be attached to it.
  QCOMPARE(errors.reports[1].explanation, QString());
}

// A timer left running after a failing bounce would fail again at each tick and flood the user
// with the same error. One report must appear and the timer must stop.
void WindowTruthTest::aFaultDuringTheAnimationIsReportedOnce() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(kRoundRect);
  Enter(form->Edit_SBMRadius, "0.3");
  // With a wait of 0 the first failing tick comes as soon as the event loop is idle.
  Enter(form->Edit_SBMWait, "0");
  Click(form->Button_SBMAnim);
  QTRY_VERIFY(!errors.reports.isEmpty());
  // Leaves 100 ms for further ticks. At interval 0 a timer that was still active would add more
  // reports in that time.
  QTest::qWait(100);
  QCOMPARE(errors.messages, QStringList{QString(messages::kZeroDivide)});
  QVERIFY(errors.reports[0].explanation.contains("no room for the disc"));
  QVERIFY(!form->Timer_SBM->isActive());
}

// Two kinds of display exist: one that takes only the message and one that takes the whole report.
// Installing the simple one for a while must not reduce what the earlier one receives afterwards.
void WindowTruthTest::aMessageDisplayInstalledAndRemovedKeepsTheWholeReport() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QStringList seen;
  {
    // A display of the message alone, as older tests install it, and then the previous back.
    const error_display::Display previous =
        error_display::Replace([&seen](const QString& m) { seen << m; });
    // This error goes to the temporary display alone, which is why the recorder counts just one
    // report at the end.
    Enter(form->Edit_SBMPosx, "x1");
    // Puts back what Replace returned. It must happen before `seen` goes out of scope, since the
    // temporary display holds a reference to it.
    error_display::Replace(previous);
  }
  Enter(form->Edit_SBMPosy, "y1");
  QCOMPARE(seen, QStringList{Message(messages::kNotAReal, "x1")});
  QCOMPARE(errors.reports.size(), 1);
  QCOMPARE(errors.reports[0].text, Message(messages::kNotAReal, "y1"));
  QVERIFY(errors.reports[0].explanation.contains("typed into position y"));
}

// The timer can stop in ways other than a click on Anim: a tick that fails, a Step, or a Step that
// fails. The rows cover each of them, as the caption has to follow all of them.
void WindowTruthTest::captionFollowsTheTimer_data() {
  QTest::addColumn<int>("table");
  QTest::addColumn<QString>("radius");
  QTest::addColumn<QString>("vx");
  QTest::addColumn<QString>("vy");
  QTest::addColumn<bool>("byStep");  // else by a tick of the running timer
  QTest::addColumn<bool>("fails");
  QTest::newRow("failing tick: RoundRect at the corners' radius") << kRoundRect << "0.3"
                                                                  << "0.1"
                                                                  << "0.05" << false << true;
  QTest::newRow("failing tick: zero velocity in Sinai") << kSinai << "0"
                                                        << "0"
                                                        << "0" << false << true;
  QTest::newRow("Step while running") << kSinai << "0"
                                      << "0.1"
                                      << "0.05" << true << false;
  QTest::newRow("failing Step while running") << kRoundRect << "0.3"
                                              << "0.1"
                                              << "0.05" << true << true;
}

void WindowTruthTest::captionFollowsTheTimer() {
  QFETCH(int, table);
  QFETCH(QString, radius);
  QFETCH(QString, vx);
  QFETCH(QString, vy);
  QFETCH(bool, byStep);
  QFETCH(bool, fails);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(table);
  Enter(form->Edit_SBMRadius, radius);
  Enter(form->Edit_SBMVelx, vx);
  Enter(form->Edit_SBMVely, vy);
  QCOMPARE(errors.messages, QStringList());
  // With a failing tick wanted, 1 ms brings it quickly. For a Step, ticks are held off, so that
  // the click alone accounts for what is reported.
  form->Timer_SBM->setInterval(byStep ? kNoTicks : 1);
  Click(form->Button_SBMAnim);
  QCOMPARE(form->Button_SBMAnim->text(), QString("Disable"));

  if (byStep) {
    Click(form->Button_SBMStep);
  } else {
    // Waits for the tick to fail, since it comes from the event loop and not from this call.
    QTRY_VERIFY(!errors.messages.isEmpty());
  }

  // A Step in the failing setup must also report once, not once for the click and again for a
  // tick.
  QCOMPARE(errors.messages.size(), fails ? 1 : 0);
  QVERIFY(!form->Timer_SBM->isActive());
  QCOMPARE(form->Button_SBMAnim->text(), QString("Active"));
  // The caption told what the click does: it starts the animation.
  form->Timer_SBM->setInterval(kNoTicks);
  // The interval was made long first, because in the failing rows the next tick would otherwise
  // stop the timer again before the checks.
  Click(form->Button_SBMAnim);
  QVERIFY(form->Timer_SBM->isActive());
  QCOMPARE(form->Button_SBMAnim->text(), QString("Disable"));
}

// Follows one edit through the ways a mark can end: the text is applied, it is typed back to the
// text in use, or the program overwrites it. A rejected Return is no such way and leaves the mark.
void WindowTruthTest::unappliedTextIsMarkedUntilAppliedOrReplaced() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QLineEdit* edit = form->Edit_SBMPosx;
  // Taken before any typing, so it is the unmarked colour that later states are compared with.
  const QColor base = edit->palette().color(QPalette::Base);
  // The tint as the edit shows it, read from its pixels away from the text.
  auto shownBase = [edit] {
    // The point lies 6 pixels from the right edge at half height, beyond the short texts used
    // here. Grabbing renders the widget, so a style that ignored the palette would be noticed.
    return edit->grab().toImage().pixelColor(edit->width() - 6, edit->height() / 2);
  };
  const QColor plain = shownBase();
  auto marked = [&] {
    const bool property = EditMarks::IsUnapplied(edit);
    const bool tinted = edit->palette().color(QPalette::Base) != base;
    const bool shown = shownBase() != plain;
    // The three signs should change together. When they disagree the warning tells which one is
    // out of step, which the plain result of the check could not.
    if (property != tinted || tinted != shown) {
      qWarning("property %d, palette %d, pixels %d", property, tinted, shown);
    }
    return property && tinted && shown;
  };
  // Not the opposite of `marked`: it demands that all three signs are gone, so a mark that is only
  // partly removed satisfies neither.
  auto clear = [&] {
    return !EditMarks::IsUnapplied(edit) && edit->palette().color(QPalette::Base) == base &&
           shownBase() == plain;
  };
  QVERIFY(clear());

  TypeInto(edit, "0.25");
  QVERIFY(marked());
  QVERIFY(edit->toolTip().contains("Not applied"));
  // The tooltip names the value the model still uses, because the edit itself no longer shows it.
  QVERIFY(edit->toolTip().contains("In use: 0.5"));
  QTest::keyClick(edit, Qt::Key_Return);  // taken
  QVERIFY(clear());
  QCOMPARE(form->model.current.x, 0.25);

  TypeInto(edit, "0.25q");
  QTest::keyClick(edit, Qt::Key_Return);  // rejected: the model keeps 0.25
  QCOMPARE(errors.messages.size(), 1);
  QVERIFY(marked());
  QVERIFY(edit->toolTip().contains("In use: 0.25"));
  // Removing the q leaves "0.25", the text last applied, so the mark goes without another Return.
  QTest::keyClick(edit, Qt::Key_Backspace);  // typed back to the text in use
  QVERIFY(clear());

  TypeInto(edit, "0.7");
  // 0.25 was entered while the timer was stopped, so it is also the state that Reset returns to.
  Click(form->Button_SBMReset);  // the program writes the value in use
  QCOMPARE(edit->text(), Shown(0.25));
  QVERIFY(clear());

  // The wait edit is marked the same way, and cleared by a wait taken.
  TypeInto(form->Edit_SBMWait, "25");
  QVERIFY(EditMarks::IsUnapplied(form->Edit_SBMWait));
  QTest::keyClick(form->Edit_SBMWait, Qt::Key_Return);
  QVERIFY(!EditMarks::IsUnapplied(form->Edit_SBMWait));
  QCOMPARE(form->Timer_SBM->interval(), 25);
}

void WindowTruthTest::editOutOfFocusShowsItsBeginningAndItsTooltipTheWhole() {
  auto form = ShownForm();
  QVERIFY(form);
  // Keyboard focus is given only in an active window, so the focus checks below would fail without
  // this.
  form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form.get()));
  const QString longValue = "-0.123456789012345";
  Enter(form->Edit_SBMPosx, longValue);
  QVERIFY(form->Edit_SBMPosx->toolTip().contains(longValue));
  // Tab passes through the edit, which selects all of it and shows its end; leaving shows the
  // beginning again, where the sign is.
  form->Edit_SBMRadius->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(form->Edit_SBMRadius->hasFocus());
  QTest::keyClick(form->Edit_SBMRadius, Qt::Key_Tab);
  QTRY_VERIFY(form->Edit_SBMPosx->hasFocus());
  // Focus by Tab selects the whole text and puts the cursor at its end, here position 18.
  QCOMPARE(form->Edit_SBMPosx->cursorPosition(), longValue.size());
  QTest::keyClick(form->Edit_SBMPosx, Qt::Key_Tab);
  QTRY_VERIFY(form->Edit_SBMPosy->hasFocus());
  // Moving the cursor back must also drop the selection, or the edit would still look selected
  // after the focus has left it.
  QCOMPARE(form->Edit_SBMPosx->cursorPosition(), 0);
  QVERIFY(!form->Edit_SBMPosx->hasSelectedText());
  // A text that the program writes while the edit is out of focus shows its beginning too.
  form->Edit_SBMRadius->setText("0.987654321098765");
  // setText by itself leaves the cursor at the end, so 0 shows that the window moves it back.
  QCOMPARE(form->Edit_SBMRadius->cursorPosition(), 0);
}

void WindowTruthTest::returnOrSpaceClicksTheFocusedButton_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("bounces");  // after the key
  QTest::addColumn<bool>("running");
  // Two buttons for each of three keys give six rows. The main Return key and the Enter key of the
  // number pad are separate key codes in Qt, so both are listed.
  for (const auto& [name, key] :
       {std::pair{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}}) {
    QTest::addRow("Step, %s", name) << "Button_SBMStep" << int(key) << 1 << false;
    QTest::addRow("Anim, %s", name) << "Button_SBMAnim" << int(key) << 0 << true;
  }
}

void WindowTruthTest::returnOrSpaceClicksTheFocusedButton() {
  QFETCH(QString, button);
  QFETCH(int, key);
  QFETCH(int, bounces);
  QFETCH(bool, running);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  // For the Anim rows the timer is left running, and a tick would add bounces to the count checked
  // below.
  form->Timer_SBM->setInterval(kNoTicks);
  auto* b = form->findChild<QPushButton*>(button);
  b->setFocus();
  QTest::keyClick(b, Qt::Key(key));
  QCOMPARE(form->Document().Orbit().Count(), bounces);
  QCOMPARE(form->Timer_SBM->isActive(), running);
  QCOMPARE(form->Button_SBMAnim->text(), QString(running ? "Disable" : "Active"));
  // Return with a modifier is not a click.
  const ParticleState before = form->model.current;
  // Sent to Step, because an unwanted click there would move the particle and so be visible in the
  // state.
  QTest::keyClick(form->Button_SBMStep, Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(form->model.current, before);
  QVERIFY(errors.messages.isEmpty());
}

void WindowTruthTest::focusCycleStopsOnlyWhereItShows() {
  auto form = ShownForm();
  QVERIFY(form);
  form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form.get()));
  // From the wait: the fading choice, keeping the orbit, the page's tab, and round to Anim.
  const QList<QWidget*> expected = {form->CheckBox_SBMFade, form->CheckBox_SBMKeepOrbit,
                                    form->PageControl_Tarvel->tabBar(), form->Button_SBMAnim};
  // Starts from a known widget, so that the expected order holds whatever had the focus when the
  // window opened.
  form->Edit_SBMWait->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(form->Edit_SBMWait->hasFocus());
  for (QWidget* next : expected) {
    // The key goes to the widget that has the focus now, so each Tab continues from the stop just
    // checked.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), next);
    QVERIFY(next->isVisible());
  }
  // A scroll area accepts focus by default, which would add a stop to the cycle where the user
  // sees no focus at all.
  QCOMPARE(form->ScrollBox_SBMControl->focusPolicy(), Qt::NoFocus);
}

// As this test uses widgets, the generated main creates a QApplication, which the fonts and the
// focus checks need.
QTEST_MAIN(WindowTruthTest)
#include "window_truth_test.moc"
