#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cmath>

#include "runtime/exceptions.h"
#include "window_fixture.h"

namespace {

bool Near(const Vector2& v, QPoint p) {
  return std::abs(v.x - p.x()) < 1e-6 && std::abs(v.y - p.y()) < 1e-6;
}

// A value near `guess` whose image under `map` is exactly `target`, or NaN when there is none
// within a few hundred steps of the last binary digit.
template <typename Map>
double ExactPreimage(double guess, double target, Map map) {
  double below = guess;
  double above = guess;
  for (int i = 0; i < 512; ++i) {
    if (map(below) == target)
      return below;
    if (map(above) == target)
      return above;
    below = std::nextafter(below, -INFINITY);
    above = std::nextafter(above, INFINITY);
  }
  return NAN;
}

// Puts the particle, through initial and Reset as a user would after typing, where the view
// maps it exactly onto the screen point `at`, with a velocity whose handle lies exactly `handle`
// pixels away from it. Both must be representable sums (whole or half pixels).
bool Place(TForm_Tarvel& form, QPointF at, QPointF handle) {
  const ViewTransform& view = form.view;
  Vector2 guess;
  guess.Set(at.x(), at.y());
  guess.UnmapPoint(view);
  const double x = ExactPreimage(guess.x, at.x(), [&](double v) {
    Vector2 p;
    p.Set(v, guess.y);
    p.MapPoint(view);
    return p.x;
  });
  const double y = ExactPreimage(guess.y, at.y(), [&](double v) {
    Vector2 p;
    p.Set(guess.x, v);
    p.MapPoint(view);
    return p.y;
  });
  Vector2 arrow;
  arrow.Set(handle.x(), handle.y());
  arrow.UnmapVector(view);
  // The handle is the image of the negated velocity.
  const double vx = -ExactPreimage(arrow.x, handle.x(), [&](double v) {
    Vector2 d;
    d.Set(v, arrow.y);
    d.MapVector(view);
    return d.x;
  });
  const double vy = -ExactPreimage(arrow.y, handle.y(), [&](double v) {
    Vector2 d;
    d.Set(arrow.x, v);
    d.MapVector(view);
    return d.y;
  });
  if (std::isnan(x) || std::isnan(y) || std::isnan(vx) || std::isnan(vy)) {
    return false;
  }
  form.model.initial = {x, y, handle.isNull() ? 0.0 : vx, handle.isNull() ? 0.0 : vy};
  QTest::mouseClick(form.Button_SBMReset, Qt::LeftButton);
  const QPointF shownAt(form.model.screenPosition.x, form.model.screenPosition.y);
  const QPointF shownHandle(form.model.screenHandle.x, form.model.screenHandle.y);
  return shownAt == at && shownHandle == at + handle;
}

// Presses, moves and releases on the picture, and releases whatever is still held when it goes,
// so that no held button leaks into the next test function.
class Mouse {
 public:
  explicit Mouse(TImage* image) : image_(image) {}
  ~Mouse() {
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
      if (held_ & b) {
        QTest::mouseRelease(image_, b, {}, last_);
      }
    }
  }
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;

  void Press(Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(image_, button, modifiers, at);
    held_ |= button;
    last_ = at;
  }
  void Move(QPoint to) {
    QTest::mouseMove(image_, to);
    last_ = to;
  }
  // A double click as the window system delivers it: press, release, double-click press,
  // release; `whileHeld` runs before the last release.
  template <typename F>
  void DoubleClick(QPoint at, Qt::KeyboardModifiers modifiers, F whileHeld) {
    Press(Qt::LeftButton, at, modifiers);
    Release(Qt::LeftButton, at);
    QTest::mouseDClick(image_, Qt::LeftButton, modifiers, at);
    held_ |= Qt::LeftButton;
    whileHeld();
    Release(Qt::LeftButton, at);
  }
  void Release(Qt::MouseButton button, QPoint at) {
    QTest::mouseRelease(image_, button, {}, at);
    held_ &= ~Qt::MouseButtons(button);
    last_ = at;
  }

 private:
  TImage* image_;
  Qt::MouseButtons held_;
  QPoint last_;
};

QPoint PixelOf(const Vector2& v) {
  return {static_cast<int>(std::floor(v.x)), static_cast<int>(std::floor(v.y))};
}

// What a press would show: an open hand over a grabbable point, nothing set otherwise.
bool ShowsCursor(const TImage* image, Qt::CursorShape shape) {
  return image->testAttribute(Qt::WA_SetCursor) && image->cursor().shape() == shape;
}

bool ShowsNoCursor(const TImage* image) {
  return !image->testAttribute(Qt::WA_SetCursor);
}

}  // namespace

class MouseDragTest : public QObject {
  Q_OBJECT

 private slots:
  void pressPicksByChebyshevDistance_data();
  void pressPicksByChebyshevDistance();
  void otherButtonsStartNothingAndTheirReleaseEndsTheDrag_data();
  void otherButtonsStartNothingAndTheirReleaseEndsTheDrag();
  void positionDrag_data();
  void positionDrag();
  void velocityDrag_data();
  void velocityDrag();
  void doubleClickIsLikeAnyClick();
  void runStateIsReadAtEveryMovement();
  void cursorShowsWhatCanBeGrabbed();
  void degenerateViewRaisesBeforeAnythingIsWritten_data();
  void degenerateViewRaisesBeforeAnythingIsWritten();
};

void MouseDragTest::pressPicksByChebyshevDistance_data() {
  QTest::addColumn<QPointF>("particle");
  QTest::addColumn<QPointF>("handle");  // from the particle, in pixels
  QTest::addColumn<QPoint>("mouse");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("expected");
  const QPointF half(250.5, 200.5);
  const QPointF whole(250, 200);
  const QPointF below(0, 100);  // a handle far out of the way
  const int none = Qt::NoModifier;
  QTest::newRow("24.5 right") << half << below << QPoint(275, 200) << none << 1;
  QTest::newRow("24.5 left") << half << below << QPoint(226, 201) << none << 1;
  QTest::newRow("24.5 above") << half << below << QPoint(250, 176) << none << 1;
  QTest::newRow("24.5 below") << half << below << QPoint(251, 225) << none << 1;
  QTest::newRow("24.5 both ways") << half << below << QPoint(275, 225) << none << 1;
  QTest::newRow("25 right") << whole << below << QPoint(275, 200) << none << -1;
  QTest::newRow("25 left") << whole << below << QPoint(225, 210) << none << -1;
  QTest::newRow("25 above") << whole << below << QPoint(240, 175) << none << -1;
  QTest::newRow("25 diagonal") << whole << below << QPoint(275, 225) << none << -1;
  QTest::newRow("20/20 diagonal") << whole << below << QPoint(270, 220) << none << 1;
  QTest::newRow("24/24 diagonal") << whole << below << QPoint(226, 176) << none << 1;
  QTest::newRow("on the particle") << whole << below << QPoint(250, 200) << none << 1;
  QTest::newRow("far from both") << whole << below << QPoint(100, 100) << none << -1;
  QTest::newRow("handle alone in reach")
      << whole << QPointF(60, 0) << QPoint(320, 205) << none << 2;
  QTest::newRow("handle at 24.5") << whole << QPointF(60.5, 0) << QPoint(335, 200) << none << 2;
  QTest::newRow("handle at 25") << whole << QPointF(60, 0) << QPoint(335, 200) << none << -1;
  QTest::newRow("handle strictly closer")
      << whole << QPointF(20, 0) << QPoint(266, 200) << none << 2;
  QTest::newRow("handle closer by half")
      << half << QPointF(20.5, 0) << QPoint(261, 200) << none << 2;
  QTest::newRow("tie goes to the particle")
      << whole << QPointF(20, 0) << QPoint(260, 200) << none << 1;
  QTest::newRow("diagonal tie") << whole << QPointF(20, 20) << QPoint(260, 210) << none << 1;
  QTest::newRow("particle closer") << whole << QPointF(20, 0) << QPoint(259, 200) << none << 1;
  QTest::newRow("zero velocity") << whole << QPointF(0, 0) << QPoint(253, 197) << none << 1;
  QTest::newRow("zero velocity, on it") << whole << QPointF(0, 0) << QPoint(250, 200) << none << 1;
  QTest::newRow("shift ignored") << half << below << QPoint(275, 200) << int(Qt::ShiftModifier)
                                 << 1;
  QTest::newRow("control ignored, handle")
      << whole << QPointF(60, 0) << QPoint(320, 205) << int(Qt::ControlModifier) << 2;
  QTest::newRow("shift ignored, nothing")
      << whole << below << QPoint(275, 200) << int(Qt::ShiftModifier) << -1;
}

void MouseDragTest::pressPicksByChebyshevDistance() {
  QFETCH(QPointF, particle);
  QFETCH(QPointF, handle);
  QFETCH(QPoint, mouse);
  QFETCH(int, modifiers);
  QFETCH(int, expected);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QVERIFY(Place(*form, particle, handle));
  Mouse pointer(form->Image_SBM);
  const WindowSnapshot before = SnapshotOf(*form);

  // Resting over the point shows whether a press would grab something, and changes nothing.
  pointer.Move(mouse);
  QVERIFY(expected == -1 ? ShowsNoCursor(form->Image_SBM)
                         : ShowsCursor(form->Image_SBM, Qt::OpenHandCursor));
  QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());

  pointer.Press(Qt::LeftButton, mouse, Qt::KeyboardModifiers(modifiers));
  QCOMPARE(form->model.dragTarget, expected);
  QVERIFY(expected == -1 ? ShowsNoCursor(form->Image_SBM)
                         : ShowsCursor(form->Image_SBM, Qt::ClosedHandCursor));
  // The press itself changes nothing else and draws nothing.
  WindowSnapshot pressed = before;
  pressed.dragTarget = expected;
  QCOMPARE(FirstDifference(SnapshotOf(*form), pressed), QString());

  if (expected == -1) {
    // Movement with nothing grabbed changes nothing and draws nothing.
    pointer.Move(QPoint(60, 380));
    QCOMPARE(FirstDifference(SnapshotOf(*form), pressed), QString());
    pointer.Release(Qt::LeftButton, QPoint(60, 380));
  } else {
    // A click without movement: the particle does not jump to the mouse point.
    pointer.Release(Qt::LeftButton, mouse);
  }
  QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());
  QVERIFY(errors.messages.isEmpty());
}

void MouseDragTest::otherButtonsStartNothingAndTheirReleaseEndsTheDrag_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<int>("dragBefore");
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    const char* name = button == Qt::RightButton ? "right" : "middle";
    QTest::addRow("%s, no drag", name) << button << -1;
    QTest::addRow("%s, during a position drag", name) << button << 1;
    QTest::addRow("%s, during a velocity drag", name) << button << 2;
  }
}

void MouseDragTest::otherButtonsStartNothingAndTheirReleaseEndsTheDrag() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(int, dragBefore);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QVERIFY(Place(*form, QPointF(250, 200), QPointF(60, 0)));
  Mouse pointer(form->Image_SBM);
  if (dragBefore == 1) {
    pointer.Press(Qt::LeftButton, QPoint(252, 201));
  } else if (dragBefore == 2) {
    pointer.Press(Qt::LeftButton, QPoint(309, 201));
  }
  QCOMPARE(form->model.dragTarget, dragBefore);
  const WindowSnapshot before = SnapshotOf(*form);

  // A press right next to the particle, where the left button would grab it.
  pointer.Press(button, QPoint(251, 200));
  QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());
  if (dragBefore == -1) {
    pointer.Move(QPoint(150, 120));
    if (button == Qt::MiddleButton) {
      // A middle drag pans the picture: the particle's state stays, its picture moves with the
      // pointer.
      WindowSnapshot panned = SnapshotOf(*form);
      QCOMPARE(panned.screenPosition.x - before.screenPosition.x, 150.0 - 251.0);
      QCOMPARE(panned.screenPosition.y - before.screenPosition.y, 120.0 - 200.0);
      panned.screenPosition = before.screenPosition;
      panned.screenHandle = before.screenHandle;
      panned.picture = before.picture;
      QCOMPARE(FirstDifference(panned, before), QString());
    } else {
      QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());
    }
  }

  // Releasing that button ends whatever drag there was; further movements do nothing.
  pointer.Release(button, QPoint(150, 120));
  QCOMPARE(form->model.dragTarget, -1);
  const WindowSnapshot released = SnapshotOf(*form);
  pointer.Move(QPoint(100, 300));
  pointer.Move(QPoint(330, 90));
  QCOMPARE(FirstDifference(SnapshotOf(*form), released), QString());
  QVERIFY(errors.messages.isEmpty());
}

void MouseDragTest::positionDrag_data() {
  QTest::addColumn<bool>("running");
  QTest::newRow("stopped") << false;
  QTest::newRow("running") << true;
}

void MouseDragTest::positionDrag() {
  QFETCH(bool, running);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);  // a chord that a redraw clears
  if (running) {
    QTest::mouseClick(form->Button_SBMAnim, Qt::LeftButton);
  }
  Mouse pointer(form->Image_SBM);
  const WindowSnapshot before = SnapshotOf(*form);
  const QPoint grab = PixelOf(form->model.screenPosition) + QPoint(3, -2);
  pointer.Press(Qt::LeftButton, grab);
  QCOMPARE(form->model.dragTarget, 1);

  // Inside the table, over the obstacle, and beyond the picture: coordinates are not clamped.
  for (QPoint to : {QPoint(200, 150), QPoint(214, 214), QPoint(120, 300), QPoint(-40, 470)}) {
    Vector2 world;
    world.Set(to.x(), to.y());
    world.UnmapPoint(form->view);
    const int blackBefore = CountBlack(form->Image_SBM->Picture());
    pointer.Move(to);

    const ParticleState& c = form->model.current;
    QCOMPARE(c, (ParticleState{world.x, world.y, before.current.vx, before.current.vy}));
    QCOMPARE(form->model.dragTarget, 1);
    QCOMPARE(form->Timer_SBM->isActive(), running);
    QCOMPARE(EditTexts(*form), (QStringList{before.edits[0], Shown(c.x), Shown(c.y),
                                            before.edits[3], before.edits[4], before.edits[5]}));
    QCOMPARE(form->Edit_SBMPosx->cursorPosition(), 0);
    QCOMPARE(form->Edit_SBMPosy->cursorPosition(), 0);
    if (running) {
      // Only current follows, and the drag draws nothing.
      QCOMPARE(form->model.initial, before.initial);
      QVERIFY(form->Image_SBM->Picture() == before.picture);
      QVERIFY(form->model.screenPosition.x == before.screenPosition.x);
    } else {
      QCOMPARE(form->model.initial,
               (ParticleState{c.x, c.y, before.initial.vx, before.initial.vy}));
      // Redrawn from scratch with the particle under the mouse.
      QVERIFY(Near(form->model.screenPosition, to));
      if (form->Image_SBM->rect().contains(to)) {
        QVERIFY(IsBlack(form->Image_SBM->Picture(), to.x(), to.y()));
      }
      QVERIFY(IsFreshRedraw(*form));
      if (to == QPoint(200, 150)) {
        QVERIFY(CountBlack(form->Image_SBM->Picture()) < blackBefore);
      }
    }
  }
  const ParticleState dragged = form->model.current;
  pointer.Release(Qt::LeftButton, QPoint(-40, 470));
  QCOMPARE(form->model.dragTarget, -1);
  QCOMPARE(form->model.current, dragged);

  if (running) {
    // The next tick goes on from the dragged position.
    RunGuarded([&] { form->Timer_SBMTimer(form->Timer_SBM); });
    QCOMPARE(form->model.current, BounceFrom(*form, dragged));
  }
  // Reset returns to the dragged position while stopped, to the old initial while running.
  QTest::mouseClick(form->Button_SBMReset, Qt::LeftButton);
  const ParticleState reset =
      running ? before.initial
              : ParticleState{dragged.x, dragged.y, before.initial.vx, before.initial.vy};
  QCOMPARE(form->model.current, reset);
  QVERIFY(errors.messages.isEmpty());
}

void MouseDragTest::velocityDrag_data() {
  QTest::addColumn<bool>("running");
  QTest::newRow("stopped") << false;
  QTest::newRow("running") << true;
}

void MouseDragTest::velocityDrag() {
  QFETCH(bool, running);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  // After a step the handle is still the one of the state before the bounce, and the press
  // tests against it; the drag measures from the particle's present screen point.
  QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);
  if (running) {
    QTest::mouseClick(form->Button_SBMAnim, Qt::LeftButton);
  }
  Mouse pointer(form->Image_SBM);
  const WindowSnapshot before = SnapshotOf(*form);
  const Vector2 from = form->model.screenPosition;
  pointer.Press(Qt::LeftButton, PixelOf(form->model.screenHandle));
  QCOMPARE(form->model.dragTarget, 2);

  for (QPoint to :
       {QPoint(150, 250), QPoint(400, 30), QPoint(-30, 600), PixelOf(from) + QPoint(4, -3)}) {
    Vector2 d;
    d.Set(to.x(), to.y());
    d.Subtract(from);
    d.UnmapVector(form->view);
    pointer.Move(to);

    const ParticleState& c = form->model.current;
    QCOMPARE(c, (ParticleState{before.current.x, before.current.y, -d.x, -d.y}));
    QCOMPARE(form->model.dragTarget, 2);
    QCOMPARE(form->Timer_SBM->isActive(), running);
    QCOMPARE(EditTexts(*form), (QStringList{before.edits[0], before.edits[1], before.edits[2],
                                            Shown(c.vx), Shown(c.vy), before.edits[5]}));
    QCOMPARE(form->Edit_SBMVelx->cursorPosition(), 0);
    QCOMPARE(form->Edit_SBMVely->cursorPosition(), 0);
    if (running) {
      QCOMPARE(form->model.initial, before.initial);
      QVERIFY(form->Image_SBM->Picture() == before.picture);
      QVERIFY(form->model.screenHandle.x == before.screenHandle.x);
    } else {
      QCOMPARE(form->model.initial,
               (ParticleState{before.initial.x, before.initial.y, c.vx, c.vy}));
      // Redrawn with the handle under the mouse and the particle where it was.
      QVERIFY(Near(form->model.screenHandle, to));
      QVERIFY(form->model.screenPosition.x == from.x && form->model.screenPosition.y == from.y);
      QVERIFY(IsFreshRedraw(*form));
    }
  }
  const ParticleState dragged = form->model.current;
  pointer.Release(Qt::LeftButton, QPoint(0, 0));
  QCOMPARE(form->model.dragTarget, -1);
  QCOMPARE(form->model.current, dragged);
  if (running) {
    // The next tick goes on with the dragged velocity.
    RunGuarded([&] { form->Timer_SBMTimer(form->Timer_SBM); });
    QCOMPARE(form->model.current, BounceFrom(*form, dragged));
  }
  // Reset returns to the dragged velocity while stopped, to the old initial while running.
  QTest::mouseClick(form->Button_SBMReset, Qt::LeftButton);
  const ParticleState reset =
      running ? before.initial
              : ParticleState{before.initial.x, before.initial.y, dragged.vx, dragged.vy};
  QCOMPARE(form->model.current, reset);
  QVERIFY(errors.messages.isEmpty());
}

void MouseDragTest::doubleClickIsLikeAnyClick() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QVERIFY(Place(*form, QPointF(250, 200), QPointF(60, 0)));
  const WindowSnapshot before = SnapshotOf(*form);
  Mouse pointer(form->Image_SBM);
  for (Qt::KeyboardModifiers modifiers :
       {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    // The second press of a double click grabs like any press, and nothing moves without a
    // movement.
    pointer.DoubleClick(QPoint(255, 195), modifiers, [&] { QCOMPARE(form->model.dragTarget, 1); });
    if (QTest::currentTestFailed())
      return;
    QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());
    pointer.DoubleClick(QPoint(305, 202), modifiers, [&] { QCOMPARE(form->model.dragTarget, 2); });
    if (QTest::currentTestFailed())
      return;
    QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());
  }
  QVERIFY(errors.messages.isEmpty());
}

void MouseDragTest::runStateIsReadAtEveryMovement() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  Mouse pointer(form->Image_SBM);
  pointer.Press(Qt::LeftButton, PixelOf(form->model.screenPosition));
  QCOMPARE(form->model.dragTarget, 1);
  pointer.Move(QPoint(200, 150));
  const ParticleState first = form->model.current;
  QCOMPARE(form->model.initial, first);

  // Started during the drag: from the next movement on, initial stays and nothing is drawn.
  RunGuarded([&] { form->Button_SBMAnimClick(form->Button_SBMAnim); });
  QVERIFY(form->Timer_SBM->isActive());
  const QImage runningPicture = form->Image_SBM->Picture().copy();
  pointer.Move(QPoint(180, 260));
  QVERIFY(form->model.current.x != first.x);
  QCOMPARE(form->model.initial, first);
  QVERIFY(form->Image_SBM->Picture() == runningPicture);

  // Stopped again: initial follows and the picture is redrawn under the mouse.
  RunGuarded([&] { form->Button_SBMAnimClick(form->Button_SBMAnim); });
  QVERIFY(!form->Timer_SBM->isActive());
  pointer.Move(QPoint(300, 280));
  QCOMPARE(form->model.initial, form->model.current);
  QVERIFY(Near(form->model.screenPosition, QPoint(300, 280)));
  QVERIFY(IsBlack(form->Image_SBM->Picture(), 300, 280));
  pointer.Release(Qt::LeftButton, QPoint(300, 280));
  QVERIFY(errors.messages.isEmpty());
}

void MouseDragTest::cursorShowsWhatCanBeGrabbed() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QVERIFY(Place(*form, QPointF(250, 200), QPointF(60, 0)));
  TImage* image = form->Image_SBM;
  Mouse pointer(image);
  const WindowSnapshot before = SnapshotOf(*form);

  pointer.Move(QPoint(100, 350));
  QVERIFY(ShowsNoCursor(image));
  pointer.Move(QPoint(260, 190));
  QVERIFY(ShowsCursor(image, Qt::OpenHandCursor));
  pointer.Move(QPoint(285, 200));
  QVERIFY(ShowsNoCursor(image));
  pointer.Move(QPoint(300, 210));
  QVERIFY(ShowsCursor(image, Qt::OpenHandCursor));
  pointer.Move(QPoint(250, 300));
  QVERIFY(ShowsNoCursor(image));
  // Hovering changes nothing and draws nothing.
  QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());

  // A closed hand for the whole drag, also where nothing could be grabbed.
  pointer.Press(Qt::LeftButton, QPoint(250, 200));
  QVERIFY(ShowsCursor(image, Qt::ClosedHandCursor));
  pointer.Move(QPoint(150, 300));
  QVERIFY(ShowsCursor(image, Qt::ClosedHandCursor));
  pointer.Move(QPoint(100, 100));
  QVERIFY(ShowsCursor(image, Qt::ClosedHandCursor));
  // The particle followed the mouse, so after the release it can be grabbed right there.
  pointer.Release(Qt::LeftButton, QPoint(100, 100));
  QVERIFY(ShowsCursor(image, Qt::OpenHandCursor));
  pointer.Move(QPoint(30, 400));
  QVERIFY(ShowsNoCursor(image));

  // A press that grabs nothing shows nothing.
  pointer.Press(Qt::LeftButton, QPoint(30, 400));
  QVERIFY(ShowsNoCursor(image));
  pointer.Move(QPoint(40, 390));
  QVERIFY(ShowsNoCursor(image));
  pointer.Release(Qt::LeftButton, QPoint(40, 390));
  QVERIFY(ShowsNoCursor(image));
  QVERIFY(errors.messages.isEmpty());
}

void MouseDragTest::degenerateViewRaisesBeforeAnythingIsWritten_data() {
  QTest::addColumn<int>("target");
  QTest::newRow("position") << 1;
  QTest::newRow("velocity") << 2;
}

void MouseDragTest::degenerateViewRaisesBeforeAnythingIsWritten() {
  QFETCH(int, target);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QVERIFY(Place(*form, QPointF(250, 200), QPointF(60, 0)));
  Mouse pointer(form->Image_SBM);
  pointer.Press(Qt::LeftButton, target == 1 ? QPoint(250, 200) : QPoint(310, 200));
  QCOMPARE(form->model.dragTarget, target);

  // The map a frame fits to an image of zero width: everything collapses onto one point.
  ViewTransform& view = form->view;
  view.Identity();
  view.SetScreen(0, 214, 0, 214);
  view.SetWorld(-1.1, 1.1, 1.1, -1.1);
  QCOMPARE(view.Determinant(), 0.0);
  const QPoint to(200, 150);
  QString expected;
  try {
    Vector2 v;
    v.Set(to.x(), to.y());
    if (target == 1) {
      v.UnmapPoint(view);
    } else {
      v.Subtract(form->model.screenPosition);
      v.UnmapVector(view);
    }
  } catch (const Exception& error) {
    expected = QString::fromStdString(error.Message());
  }
  QVERIFY(expected == messages::kInvalidOp || expected == messages::kZeroDivide);

  const WindowSnapshot before = SnapshotOf(*form);
  pointer.Move(to);
  QCOMPARE(errors.messages, QStringList{expected});
  QCOMPARE(FirstDifference(SnapshotOf(*form), before), QString());
  pointer.Release(Qt::LeftButton, to);
}

QTEST_MAIN(MouseDragTest)
#include "mouse_drag_test.moc"
