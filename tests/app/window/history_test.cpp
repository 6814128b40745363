// Edit > Undo, Repeat and Go To in the window: back and forth over hundreds of bounces they give
// the very states and pixels the ticks left; states typed, dragged and reset are steps too; Go
// To goes forward by stepping and back through the history; each says why it cannot go on; the
// keys work on the picture and the buttons and stay the edits' in an edit.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/document/clipboard_actions.h"
#include "app/document/session_document.h"
#include "app/map/boundary_map_plot.h"
#include "app/map/boundary_map_window.h"
#include "modal_answerer.h"
#include "session_fixture.h"

namespace {

// What a window shows after a step: the state, the orbit's count and time, the picture.
struct Seen {
  ParticleState current;
  ParticleState initial;
  std::int64_t count;
  double elapsed;
  QImage picture;
};

Seen SeenIn(const TForm_Tarvel& form) {
  return {form.model.current, form.model.initial, form.Document().Orbit().Count(),
          form.Document().Orbit().Elapsed(), form.Image_SBM->Picture().copy()};
}

// The first difference, or an empty text.
QString Difference(const Seen& a, const Seen& b) {
  if (!SameBits(a.current, b.current))
    return "current";
  if (!SameBits(a.initial, b.initial))
    return "initial";
  if (a.count != b.count)
    return QString("count %1 / %2").arg(a.count).arg(b.count);
  if (!SameBits(a.elapsed, b.elapsed))
    return "elapsed";
  if (a.picture != b.picture)
    return "picture";
  return {};
}

QString RepeatText(const TForm_Tarvel& form) {
  return MenuEntry(form, "Repeatcommand_Tarvel")->text();
}

}  // namespace

class HistoryTest : public QObject {
  Q_OBJECT

 private slots:
  void theUndoLimitIsShownAsInformation();
  void undoAndRepeatGiveTheVeryStatesAndPixels_data();
  void undoAndRepeatGiveTheVeryStatesAndPixels();
  void statesTypedDraggedAndResetAreStepsToo();
  void goToStepsForwardAndGoesBackThroughTheHistory();
  void undoAndGoToSayWhyTheyStop();
  void undoStopsARunningAnimation();
  void theKeysWorkOnThePictureAndTheButtonsAndStayWithTheEdits();
  void longOrbitsAreRedrawnInPartsAndFromCheckpoints();
  void theBoundaryMapShowsTheDotsOfTheChordsShown();
};

void HistoryTest::undoAndRepeatGiveTheVeryStatesAndPixels_data() {
  QTest::addColumn<int>("table");
  QTest::addColumn<QString>("radius");
  QTest::addColumn<QSize>("size");
  QTest::newRow("Sinai point") << 0 << "0" << QSize(428, 428);
  QTest::newRow("NoHoles disc, wide") << 6 << "0.05" << QSize(500, 320);
  QTest::newRow("Stadium point, tall") << 1 << "0" << QSize(300, 440);
}

void HistoryTest::undoAndRepeatGiveTheVeryStatesAndPixels() {
  QFETCH(int, table);
  QFETCH(QString, radius);
  QFETCH(QSize, size);
  constexpr int kBounces = 300;
  ErrorRecorder errors;
  auto form = ShownForm(size);
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(table);
  Enter(form->Edit_SBMRadius, radius);
  QTest::mouseClick(form->Button_SBMReset, Qt::LeftButton);
  QCOMPARE(RepeatText(*form), QString("&Repeat <command>"));
  std::vector<Seen> ticks{SeenIn(*form)};
  for (int i = 0; i < kBounces; ++i) {
    QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);
    ticks.push_back(SeenIn(*form));
  }
  QAction* undo = MenuEntry(*form, "Undo_Tarvel");
  QAction* repeat = MenuEntry(*form, "Repeatcommand_Tarvel");
  for (int i = kBounces - 1; i >= 0; --i) {
    undo->trigger();
    const QString d = Difference(SeenIn(*form), ticks[i]);
    QVERIFY2(d.isEmpty(), qPrintable(QString("undone to %1: %2").arg(i).arg(d)));
    QCOMPARE(RepeatText(*form), QString("&Repeat Step"));
  }
  // The reset before the first bounce is a step too; before it, nothing.
  undo->trigger();
  undo->trigger();
  QCOMPARE(errors.messages, QStringList{"Nothing to undo: the orbit begins here."});
  repeat->trigger();
  QCOMPARE(Difference(SeenIn(*form), ticks[0]), QString());
  for (int i = 1; i <= kBounces; ++i) {
    repeat->trigger();
    const QString d = Difference(SeenIn(*form), ticks[i]);
    QVERIFY2(d.isEmpty(), qPrintable(QString("repeated to %1: %2").arg(i).arg(d)));
  }
  QCOMPARE(RepeatText(*form), QString("&Repeat <command>"));
  errors.messages.clear();
  const WindowSnapshot end = SnapshotOf(*form);
  repeat->trigger();
  QCOMPARE(errors.messages, QStringList{"Nothing to repeat: no step has been undone."});
  QCOMPARE(FirstDifference(SnapshotOf(*form), end), QString());
  // A bounce taken after steps back drops those ahead: nothing to repeat.
  undo->trigger();
  undo->trigger();
  QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);
  QCOMPARE(RepeatText(*form), QString("&Repeat <command>"));
  QCOMPARE(Difference(SeenIn(*form), ticks[kBounces - 1]), QString());
}

void HistoryTest::statesTypedDraggedAndResetAreStepsToo() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  StepTimes(*form, 20);
  const Seen afterBounces = SeenIn(*form);
  Enter(form->Edit_SBMPosx, "0.3");
  const Seen typed = SeenIn(*form);
  QCOMPARE(form->Document().Orbit().Count(), 0);
  QCOMPARE(form->model.initial.x, 0.3);
  StepTimes(*form, 10);
  const Seen afterTyped = SeenIn(*form);

  // A drag of the particle in three moves: one step.
  const QPoint at(int(form->model.screenPosition.x), int(form->model.screenPosition.y));
  QTest::mousePress(form->Image_SBM, Qt::LeftButton, {}, at);
  QTest::mouseMove(form->Image_SBM, at + QPoint(10, 4));
  QTest::mouseMove(form->Image_SBM, at + QPoint(20, 9));
  QTest::mouseMove(form->Image_SBM, at + QPoint(31, 12));
  QTest::mouseRelease(form->Image_SBM, Qt::LeftButton, {}, at + QPoint(31, 12));
  const Seen dragged = SeenIn(*form);
  QVERIFY(!SameBits(dragged.current, afterTyped.current));
  QVERIFY(SameBits(dragged.initial, ParticleState{dragged.current.x, dragged.current.y,
                                                  typed.initial.vx, typed.initial.vy}));
  QTest::mouseClick(form->Button_SBMReset, Qt::LeftButton);
  QCOMPARE(RepeatText(*form), QString("&Repeat <command>"));

  QAction* undo = MenuEntry(*form, "Undo_Tarvel");
  undo->trigger();
  QCOMPARE(Difference(SeenIn(*form), dragged), QString());
  QCOMPARE(RepeatText(*form), QString("&Repeat State Change"));
  undo->trigger();
  QCOMPARE(Difference(SeenIn(*form), afterTyped), QString());
  QCOMPARE(form->Edit_SBMPosx->text(), Shown(afterTyped.current.x));
  for (int i = 0; i < 10; ++i) {
    undo->trigger();
  }
  QCOMPARE(Difference(SeenIn(*form), typed), QString());
  undo->trigger();
  // Before the typing: where the bounces had led, the initial state as it was, the orbit drawn.
  QCOMPARE(Difference(SeenIn(*form), afterBounces), QString());
  QCOMPARE(form->Edit_SBMPosx->text(), Shown(afterBounces.current.x));
  // And forward again over the typing.
  MenuEntry(*form, "Repeatcommand_Tarvel")->trigger();
  QCOMPARE(Difference(SeenIn(*form), typed), QString());
  QCOMPARE(errors.messages, QStringList());
}

void HistoryTest::goToStepsForwardAndGoesBackThroughTheHistory() {
  ErrorRecorder errors;
  auto reference = ShownForm();
  auto form = ShownForm();
  QVERIFY(reference && form);
  for (auto* window : {reference.get(), form.get()}) {
    window->ComboBox_SBMKind->setCurrentIndex(3);
    Enter(window->Edit_SBMVelx, "-0.21");
  }
  std::vector<Seen> ticks{SeenIn(*reference)};
  for (int i = 0; i < 120; ++i) {
    QTest::mouseClick(reference->Button_SBMStep, Qt::LeftButton);
    ticks.push_back(SeenIn(*reference));
  }
  // Forward by stepping, back through the history, forward over what was undone, on past it.
  for (int bounce : {50, 20, 45, 45, 0, 120, 119}) {
    form->Document().GoTo(bounce);
    QCOMPARE(Difference(SeenIn(*form), ticks[bounce]), QString());
    QCOMPARE(form->Edit_SBMVelx->text(), Shown(ticks[bounce].current.vx));
  }
  QCOMPARE(form->Document().Orbit().ForwardSteps(), 1);
  QCOMPARE(errors.messages, QStringList());

  const WindowSnapshot before = SnapshotOf(*form);
  RunGuarded([&] { form->Document().GoTo(-3); });
  RunGuarded([&] { form->Document().GoTo(119 + OrbitDocument::kMaxGoToStride + 1); });
  QCOMPARE(errors.messages,
           (QStringList{"Go To: -3 is not a bounce; enter 0 or more.",
                        QString("Go To bounce %1: that is more than %2 bounces ahead; go there in "
                                "parts.")
                            .arg(119 + OrbitDocument::kMaxGoToStride + 1)
                            .arg(OrbitDocument::kMaxGoToStride)}));
  QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());
}

void HistoryTest::theUndoLimitIsShownAsInformation() {
  auto form = ShownForm();
  QVERIFY(form);
  // The real message box, answered with its OK button once its icon is seen.
  std::optional<QMessageBox::Icon> icon;
  QString text;
  const ModalAnswerer answerer("the box saying that nothing can be undone", [&](QWidget& window) {
    auto* box = qobject_cast<QMessageBox*>(&window);
    if (!box || !box->button(QMessageBox::Ok)) {
      return false;
    }
    icon = box->icon();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  MenuEntry(*form, "Undo_Tarvel")->trigger();
  QVERIFY2(answerer.Failure().isEmpty(), qPrintable(answerer.Failure()));
  QCOMPARE(text, QString("Nothing to undo: the orbit begins here."));
  QVERIFY(icon);
  QCOMPARE(*icon, QMessageBox::Information);
}

void HistoryTest::undoAndGoToSayWhyTheyStop() {
  ErrorRecorder errors;
  QuestionRecorder questions;
  QTemporaryDir scratch;
  auto form = ShownForm();
  QVERIFY(form);
  RunGuarded([&] { MenuEntry(*form, "Undo_Tarvel")->trigger(); });
  QCOMPARE(errors.messages, QStringList{"Nothing to undo: the orbit begins here."});

  // A session opened mid-orbit holds no bounces before its own.
  StepTimes(*form, 137);
  form->Session().SaveSessionTo(scratch.filePath("mid.tarvel"));
  auto other = ShownForm();
  QVERIFY(other);
  other->Session().OpenFile(scratch.filePath("mid.tarvel"));
  StepTimes(*other, 3);
  errors.messages.clear();
  const Seen before = SeenIn(*other);
  RunGuarded([&] { other->Document().GoTo(100); });
  other->Document().GoTo(137);
  RunGuarded([&] { MenuEntry(*other, "Undo_Tarvel")->trigger(); });
  const QString why = "the orbit was opened there, and a session file keeps no bounces before it.";
  QCOMPARE(errors.messages,
           (QStringList{"Go To bounce 100: the history reaches back to bounce 137; " + why,
                        "Undo stops at bounce 137: " + why}));
  // The history's limit is told as information; a bounce asked for beyond it is an error.
  QVERIFY(errors.reports.size() >= 2);
  QCOMPARE(errors.reports[errors.reports.size() - 2].notice, false);
  QCOMPARE(errors.reports.back().notice, true);
  // Forward again to where it was: the same state and picture.
  other->Document().GoTo(140);
  QCOMPARE(Difference(SeenIn(*other), before), QString());
}

void HistoryTest::undoStopsARunningAnimation() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  QTest::mouseClick(form->Button_SBMAnim, Qt::LeftButton);
  for (int i = 0; i < 3; ++i) {
    form->Timer_SBMTimer(form->Timer_SBM);
  }
  const ParticleState second = [&] {
    TForm_Tarvel& f = *form;
    return BounceFrom(f, BounceFrom(f, f.model.initial));
  }();
  MenuEntry(*form, "Undo_Tarvel")->trigger();
  QVERIFY(!form->Timer_SBM->isActive());
  QCOMPARE(form->Button_SBMAnim->text(), QString("Active"));
  QCOMPARE(form->Document().Orbit().Count(), 2);
  QVERIFY(SameBits(form->model.current, second));
  QCOMPARE(form->Edit_SBMPosx->text(), Shown(second.x));
  QCOMPARE(errors.messages, QStringList());
}

void HistoryTest::theKeysWorkOnThePictureAndTheButtonsAndStayWithTheEdits() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  StepTimes(*form, 5);
  form->activateWindow();
  // A click on the picture away from the particle gives it the focus and grabs nothing.
  QTest::mouseClick(form->Image_SBM, Qt::LeftButton, {}, QPoint(2, 2));
  QTRY_VERIFY(form->Image_SBM->hasFocus());
  QTest::keyClick(form->Image_SBM, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(form->Document().Orbit().Count(), 4);
  QTest::keyClick(form->Image_SBM, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), StateLineOf(form->Document()));
  QCOMPARE(QApplication::clipboard()->image(), form->Image_SBM->Picture());

  // In an edit the keys are the edit's: its own undo, its own paste.
  form->Edit_SBMPosy->setFocus();
  QTRY_VERIFY(form->Edit_SBMPosy->hasFocus());
  form->Edit_SBMPosy->clear();
  QTest::keyClicks(form->Edit_SBMPosy, "0.75");
  QTest::keyClick(form->Edit_SBMPosy, Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(form->Edit_SBMPosy->text() != "0.75");
  QTest::keyClick(form->Edit_SBMPosy, Qt::Key_V, Qt::ControlModifier);
  QVERIFY(form->Edit_SBMPosy->text().endsWith(StateLineOf(form->Document())));
  QCOMPARE(form->Document().Orbit().Count(), 4);

  // On a button they work on the orbit: a state pasted there is set, as typed.
  QApplication::clipboard()->setText("0.25, -0.5, 0.125, 0.0625");
  form->Button_SBMStep->setFocus();
  QTRY_VERIFY(form->Button_SBMStep->hasFocus());
  QTest::keyClick(form->Button_SBMStep, Qt::Key_V, Qt::ControlModifier);
  QVERIFY(SameBits(form->model.current, ParticleState{0.25, -0.5, 0.125, 0.0625}));
  QVERIFY(SameBits(form->model.initial, form->model.current));
  QTest::keyClick(form->Button_SBMStep, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(form->Document().Orbit().Count(), 4);
  QCOMPARE(errors.messages, QStringList());
}

void HistoryTest::longOrbitsAreRedrawnInPartsAndFromCheckpoints() {
  // Long enough to be drawn in parts at the same time, and to draw steps back from a picture
  // kept of an earlier bounce.
  constexpr int kBounces = 20000;
  const std::vector<int> marks = {12000, 15000, 18100, 19999, kBounces};
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(6);
  Enter(form->Edit_SBMRadius, "0.02");
  QTest::mouseClick(form->Button_SBMReset, Qt::LeftButton);
  std::map<int, Seen> ticks;
  for (int i = 1; i <= kBounces; ++i) {
    form->Button_SBMStepClick(form->Button_SBMStep);
    if (std::find(marks.begin(), marks.end(), i) != marks.end()) {
      ticks.emplace(i, SeenIn(*form));
    }
  }
  form->Drawing().RedrawOrbit(form->model, form->Document().Orbit());
  QCOMPARE(Difference(SeenIn(*form), ticks.at(kBounces)), QString());
  // Back and forth, near and far from the picture kept.
  for (int bounce : {19999, 18100, 15000, 12000, kBounces}) {
    form->Document().GoTo(bounce);
    QVERIFY2(Difference(SeenIn(*form), ticks.at(bounce)).isEmpty(),
             qPrintable(QString::number(bounce)));
  }
  MenuEntry(*form, "Undo_Tarvel")->trigger();
  QCOMPARE(Difference(SeenIn(*form), ticks.at(19999)), QString());
  // A picture of another size is no picture kept for this one.
  form->resize(form->size() + QSize(30, 10));
  QTRY_VERIFY(form->Image_SBM->Picture().size() != ticks.at(19999).picture.size());
  form->Document().GoTo(18100);
  form->Drawing().RedrawOrbit(form->model, form->Document().Orbit());
  const QImage redrawn = form->Image_SBM->Picture().copy();
  form->Document().GoTo(18100);
  QCOMPARE(form->Image_SBM->Picture(), redrawn);
  QCOMPARE(errors.messages, QStringList());
}

void HistoryTest::theBoundaryMapShowsTheDotsOfTheChordsShown() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  MenuEntry(*form, "Show_Tarvel")->trigger();
  QVERIFY(form->BoundaryMap());
  const BoundaryDots& dots = form->BoundaryMap()->Plot()->Dots();
  StepTimes(*form, 30);
  QCOMPARE(dots.Size(), std::size_t{30});
  std::vector<ParticleState> after;
  for (std::size_t k = 0; k < dots.Size(); ++k) {
    after.push_back(dots.StateAt(k));
  }
  // Back: the dots of the chords still shown; forward again: the dot of each chord drawn again.
  for (int i = 0; i < 4; ++i) {
    MenuEntry(*form, "Undo_Tarvel")->trigger();
  }
  QCOMPARE(dots.Size(), std::size_t{26});
  QCOMPARE(form->Document().ChordsOnPicture(), 26);
  MenuEntry(*form, "Repeatcommand_Tarvel")->trigger();
  form->Document().GoTo(29);
  QCOMPARE(dots.Size(), std::size_t{29});
  for (std::size_t k = 0; k < dots.Size(); ++k) {
    QVERIFY(SameBits(dots.StateAt(k), after[k]));
  }
  MenuEntry(*form, "Repeatcommand_Tarvel")->trigger();
  QCOMPARE(dots.Size(), std::size_t{30});
  QVERIFY(SameBits(dots.StateAt(29), after[29]));
  QCOMPARE(errors.messages, QStringList());
}

QTEST_MAIN(HistoryTest)
#include "history_test.moc"
