// Redraws of long orbits from the history (Undo, Go To) in slices between the window's events:
// the event loop goes on between them, a bar tells the progress, and whatever comes in between (a
// step, another undo, a resize, a state set by hand while running, fading) leaves the window as
// the same interactions leave a twin window that draws every redraw at once.

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <cstdint>
#include <memory>

#include "app/picture/orbit_redraw.h"
#include "session_fixture.h"

namespace {

// Long enough for a couple of dozen slices, short enough to take a fraction of a second.
constexpr int kBounces = 200000;
constexpr int kRedrawDeadlineMs = 60000;

// A shown window with `bounces` bounces of a Sinai orbit taken, none of them drawn: the picture
// first shows them after a redraw from the history. With `atOnce`, every redraw is drawn at once.
std::unique_ptr<TForm_Tarvel> FormWithOrbit(bool atOnce) {
  auto form = ShownForm();
  if (!form) {
    return nullptr;
  }
  if (atOnce) {
    form->HistoryRedraw().SetLongOrbit(SIZE_MAX);
  }
  for (int i = 0; i < kBounces; ++i) {
    form->Document().Orbit().Step();
  }
  return form;
}

// Runs the event loop until the redraw is done; false past the deadline.
bool WaitForRedraw(TForm_Tarvel& form) {
  const QDeadlineTimer deadline(kRedrawDeadlineMs);
  while (form.HistoryRedraw().Pending()) {
    if (deadline.hasExpired()) {
      return false;
    }
    QCoreApplication::processEvents();
  }
  return true;
}

// Runs the event loop until some but not all of the redraw is drawn; false past the deadline or
// when it ended first.
bool WaitForPartOfRedraw(TForm_Tarvel& form) {
  const QDeadlineTimer deadline(kRedrawDeadlineMs);
  while (form.HistoryRedraw().Pending() && form.HistoryRedraw().Progress() == 0.0) {
    if (deadline.hasExpired()) {
      return false;
    }
    QCoreApplication::processEvents();
  }
  return form.HistoryRedraw().Pending();
}

bool SamePoint(const Vector2& a, const Vector2& b) {
  return a.x == b.x && a.y == b.y;
}

QAction* Undo(TForm_Tarvel& form) {
  return MenuEntry(form, "Undo_Tarvel");
}

}  // namespace

class LongRedrawTest : public QObject {
  Q_OBJECT

 private slots:
  void theLoopRunsBetweenSlicesAndTheEndIsARedrawAtOnce();
  void aStepInBetweenLeavesWhatAStepAfterLeaves();
  void anotherUndoOrGoToInBetweenStartsAgain();
  void aResizeOrAStateTypedInBetweenDrawsAfresh();
  void aStateDraggedWhileRunningStartsTheRedrawAgain();
  void fadingFinishesTheRedrawBeforeTheTick();
  void shortOrbitsAndStepsNearTheKeptPictureAreDrawnAtOnce();
};

void LongRedrawTest::theLoopRunsBetweenSlicesAndTheEndIsARedrawAtOnce() {
  ErrorRecorder errors;
  auto form = FormWithOrbit(false);
  QVERIFY(form);
  Undo(*form)->trigger();
  OrbitRedraw& redraw = form->HistoryRedraw();
  QVERIFY(redraw.Pending());
  QCOMPARE(form->Document().ChordsOnPicture(), kBounces - 1);
  // The screen points are at once where the finished redraw leaves them.
  const Vector2 position = form->model.screenPosition;
  const Vector2 handle = form->model.screenHandle;

  // A timer of no interval fires at every pass of the loop: between slices it fires again and
  // again, and the progress only grows.
  int beats = 0;
  int beatsWhilePartlyDrawn = 0;
  double progress = 0.0;
  bool progressFell = false;
  QTimer beat;
  beat.setInterval(0);
  connect(&beat, &QTimer::timeout, [&] {
    ++beats;
    if (redraw.Pending()) {
      progressFell |= redraw.Progress() < progress;
      progress = redraw.Progress();
      if (progress > 0.0) {
        ++beatsWhilePartlyDrawn;
      }
    }
  });
  beat.start();
  QVERIFY2(WaitForRedraw(*form), "the redraw did not end in time");
  beat.stop();
  QVERIFY2(beatsWhilePartlyDrawn >= 2, qPrintable(QString("%1 beats").arg(beatsWhilePartlyDrawn)));
  QVERIFY(beats > beatsWhilePartlyDrawn);
  QVERIFY(!progressFell);
  QCOMPARE(redraw.Progress(), 1.0);

  const QImage progressive = form->Image_SBM->Picture().copy();
  QVERIFY(SamePoint(form->model.screenPosition, position));
  QVERIFY(SamePoint(form->model.screenHandle, handle));
  form->Drawing().RedrawOrbit(form->model, form->Document().Orbit());
  QVERIFY(form->Image_SBM->Picture() == progressive);
  QVERIFY(SamePoint(form->model.screenPosition, position));
  QVERIFY(SamePoint(form->model.screenHandle, handle));
  QCOMPARE(errors.messages, QStringList());
}

void LongRedrawTest::aStepInBetweenLeavesWhatAStepAfterLeaves() {
  ErrorRecorder errors;
  auto form = FormWithOrbit(false);
  auto twin = FormWithOrbit(true);
  QVERIFY(form && twin);
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    Undo(*f)->trigger();
  }
  QVERIFY(!twin->HistoryRedraw().Pending());
  QVERIFY2(WaitForPartOfRedraw(*form), "no part of the redraw was drawn in time");
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    Click(f->Button_SBMStep);
  }
  // The step drew its chord over what was drawn so far and the rest goes on.
  QVERIFY(form->HistoryRedraw().Pending());
  QVERIFY2(WaitForRedraw(*form), "the redraw did not end in time");
  QCOMPARE(FirstDifference(SnapshotOf(*form), SnapshotOf(*twin)), QString());
  QCOMPARE(form->Document().ChordsOnPicture(), twin->Document().ChordsOnPicture());
  // And that is the picture of the whole orbit drawn at once.
  const QImage progressive = form->Image_SBM->Picture().copy();
  form->Drawing().RedrawOrbit(form->model, form->Document().Orbit());
  QVERIFY(form->Image_SBM->Picture() == progressive);

  // With chords drawn over it, the picture on the way was kept for no later step back.
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    Undo(*f)->trigger();
  }
  QVERIFY(form->HistoryRedraw().Pending());
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    Undo(*f)->trigger();
  }
  QVERIFY2(WaitForRedraw(*form), "the redraw did not end in time");
  QCOMPARE(FirstDifference(SnapshotOf(*form), SnapshotOf(*twin)), QString());
  QCOMPARE(errors.messages, QStringList());
}

void LongRedrawTest::anotherUndoOrGoToInBetweenStartsAgain() {
  ErrorRecorder errors;
  auto form = FormWithOrbit(false);
  auto twin = FormWithOrbit(true);
  QVERIFY(form && twin);
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    Undo(*f)->trigger();
  }
  QVERIFY2(WaitForPartOfRedraw(*form), "no part of the redraw was drawn in time");
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    Undo(*f)->trigger();
  }
  QVERIFY2(WaitForPartOfRedraw(*form), "no part of the redraw was drawn in time");
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    f->Document().GoTo(kBounces / 2);
  }
  QVERIFY(form->HistoryRedraw().Pending());
  QVERIFY2(WaitForRedraw(*form), "the redraw did not end in time");
  QCOMPARE(FirstDifference(SnapshotOf(*form), SnapshotOf(*twin)), QString());
  QCOMPARE(form->Document().ChordsOnPicture(), kBounces / 2);
  QCOMPARE(errors.messages, QStringList());
}

void LongRedrawTest::aResizeOrAStateTypedInBetweenDrawsAfresh() {
  ErrorRecorder errors;
  auto form = FormWithOrbit(false);
  QVERIFY(form);
  Undo(*form)->trigger();
  QVERIFY2(WaitForPartOfRedraw(*form), "no part of the redraw was drawn in time");
  form->resize(form->size() + QSize(24, 12));
  QTRY_VERIFY(form->Image_SBM->Picture().size() != QSize(428, 428));
  QVERIFY(!form->HistoryRedraw().Pending());
  // Nothing more is drawn: the slices left are gone with the picture they were for.
  QTest::qWait(100);
  QVERIFY(IsFreshRedraw(*form));
  QCOMPARE(form->Document().ChordsOnPicture(), 0);

  Undo(*form)->trigger();
  QVERIFY2(WaitForPartOfRedraw(*form), "no part of the redraw was drawn in time");
  Enter(form->Edit_SBMPosx, "0.5");
  QVERIFY(!form->HistoryRedraw().Pending());
  QTest::qWait(100);
  QVERIFY(IsFreshRedraw(*form));
  QCOMPARE(errors.messages, QStringList());
}

void LongRedrawTest::aStateDraggedWhileRunningStartsTheRedrawAgain() {
  ErrorRecorder errors;
  auto form = FormWithOrbit(false);
  QVERIFY(form);
  Enter(form->Edit_SBMWait, QString::number(kNoTicks));
  Undo(*form)->trigger();
  QVERIFY2(WaitForPartOfRedraw(*form), "no part of the redraw was drawn in time");
  int restarts = 0;
  connect(&form->HistoryRedraw(), &OrbitRedraw::Restarted, [&] { ++restarts; });
  Click(form->Button_SBMAnim);
  QVERIFY(form->Timer_SBM->isActive());
  // While running, a state set by hand begins a new orbit and the picture waits for the tick:
  // the history that the redraw drew from is gone.
  form->Document().SetStateByHand({{&ParticleState::x, 0.25}}, false,
                                  OrbitDocument::Echo::kShowAsDragged);
  QVERIFY2(WaitForRedraw(*form), "the redraw did not end in time");
  QCOMPARE(restarts, 1);
  const QImage progressive = form->Image_SBM->Picture().copy();
  const Vector2 position = form->model.screenPosition;
  form->Drawing().RedrawOrbit(form->model, form->Document().Orbit());
  QVERIFY(form->Image_SBM->Picture() == progressive);
  QVERIFY(SamePoint(form->model.screenPosition, position));
  QCOMPARE(form->Document().ChordsOnPicture(), 0);
  QCOMPARE(errors.messages, QStringList());
}

void LongRedrawTest::fadingFinishesTheRedrawBeforeTheTick() {
  ErrorRecorder errors;
  auto form = FormWithOrbit(false);
  auto twin = FormWithOrbit(true);
  QVERIFY(form && twin);
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    f->CheckBox_SBMFade->setChecked(true);
    Undo(*f)->trigger();
  }
  QVERIFY2(WaitForPartOfRedraw(*form), "no part of the redraw was drawn in time");
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    Click(f->Button_SBMStep);
  }
  QVERIFY(!form->HistoryRedraw().Pending());
  QCOMPARE(FirstDifference(SnapshotOf(*form), SnapshotOf(*twin)), QString());
  QCOMPARE(errors.messages, QStringList());
}

void LongRedrawTest::shortOrbitsAndStepsNearTheKeptPictureAreDrawnAtOnce() {
  ErrorRecorder errors;
  auto form = FormWithOrbit(false);
  auto twin = FormWithOrbit(true);
  QVERIFY(form && twin);
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    Undo(*f)->trigger();
  }
  QVERIFY2(WaitForRedraw(*form), "the redraw did not end in time");
  QCOMPARE(FirstDifference(SnapshotOf(*form), SnapshotOf(*twin)), QString());
  // Near the picture kept on the way, a step back is drawn from it at once.
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    Undo(*f)->trigger();
  }
  QVERIFY(!form->HistoryRedraw().Pending());
  QCOMPARE(FirstDifference(SnapshotOf(*form), SnapshotOf(*twin)), QString());
  // A short orbit is drawn at once.
  for (TForm_Tarvel* f : {form.get(), twin.get()}) {
    f->Document().GoTo(static_cast<std::int64_t>(OrbitRedraw::kLongOrbit));
  }
  QVERIFY(!form->HistoryRedraw().Pending());
  QCOMPARE(FirstDifference(SnapshotOf(*form), SnapshotOf(*twin)), QString());
  QCOMPARE(errors.messages, QStringList());
}

QTEST_MAIN(LongRedrawTest)
#include "long_redraw_test.moc"
