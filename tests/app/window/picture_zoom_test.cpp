// Zoom and pan of the main window's picture, through the wheel, the middle button, Space and
// Edit > Fit, on the real widgets and their pixels.

#include <QAction>
#include <QApplication>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

#include "app/picture/view_gestures.h"
#include "app/picture/zoom_axes.h"
#include "window_fixture.h"

namespace {

// The wheel turned by `notches` (positive: away from the user, zooming in) over `at`.
void Wheel(QWidget* widget, QPoint at, int notches) {
  QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(),
                    QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(widget, &event);
}

// The world point of pixel (x, y) worked out from the window shown and the picture's size, not
// through the view: the largest centred square shows the window.
Vector2 WorldOfPixel(const TForm_Tarvel& form, QPointF pixel) {
  const TableView::WorldWindow& w = form.Drawing().ShownWorld();
  const QSize size = form.Image_SBM->size();
  const double side = std::min(size.width(), size.height());
  const double left = size.width() / 2 - side / 2.0;
  const double top = size.height() / 2 - side / 2.0;
  Vector2 p;
  p.Set(w.left + (pixel.x() - left) / side * (w.right - w.left),
        w.top + (pixel.y() - top) / side * (w.bottom - w.top));
  return p;
}

// Where the view puts a world point.
QPointF PixelOf(const TForm_Tarvel& form, const Vector2& world) {
  Vector2 p = world;
  p.MapPoint(form.view);
  return {p.x, p.y};
}

// The runs of black pixels down column x between rows from..to: their lengths.
QList<int> BlackRunsDown(const QImage& picture, int x, int from, int to) {
  QList<int> runs;
  int run = 0;
  for (int y = from; y <= to; ++y) {
    if (IsBlack(picture, x, y)) {
      ++run;
    } else if (run > 0) {
      runs << run;
      run = 0;
    }
  }
  if (run > 0) {
    runs << run;
  }
  return runs;
}

// A particle going to and fro along y = 0.6 in the Sinai table (walls at x = -1 and 1), with its
// chords drawn by Step.
void HorizontalOrbit(TForm_Tarvel& form, int steps) {
  form.model.initial = {-0.5, 0.6, 1.0, 0.0};
  QTest::mouseClick(form.Button_SBMReset, Qt::LeftButton);
  for (int i = 0; i < steps; ++i) {
    QTest::mouseClick(form.Button_SBMStep, Qt::LeftButton);
  }
}

}  // namespace

class PictureZoomTest : public QObject {
  Q_OBJECT
 private slots:
  void wheelKeepsThePointUnderThePointer_data();
  void wheelKeepsThePointUnderThePointer();
  void fitGivesBackTheVeryPixels();
  void panMovesThePictureWithThePointer_data();
  void panMovesThePictureWithThePointer();
  void spaceElsewhereStillPressesTheFocusedButton();
  void plainDragMovesTheParticleAtAZoom();
  void chordsAreDrawnAnewNotEnlarged();
  void axesShowOnlyWhileZoomed();
  void zoomStaysWithinItsLimits();
};

void PictureZoomTest::wheelKeepsThePointUnderThePointer_data() {
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<QList<int>>("notches");
  QTest::newRow("centre, in") << QPoint(214, 214) << QList<int>{1};
  QTest::newRow("corner, in three") << QPoint(40, 390) << QList<int>{3};
  QTest::newRow("off the table, out") << QPoint(5, 10) << QList<int>{-1};
  QTest::newRow("in and out again") << QPoint(300, 120) << QList<int>{6, -2, 4, -5};
}

void PictureZoomTest::wheelKeepsThePointUnderThePointer() {
  QFETCH(QPoint, at);
  QFETCH(QList<int>, notches);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  const Vector2 fixed = WorldOfPixel(*form, at);
  double zoom = 1.0;
  for (int n : notches) {
    Wheel(form->Image_SBM, at, n);
    zoom *= std::pow(ViewGestures::kNotchFactor, n);
    QVERIFY(std::abs(form->Drawing().Zoom() / zoom - 1.0) < 1e-12);
    // The same world point under the pointer, by the window shown and by the view.
    const Vector2 under = WorldOfPixel(*form, at);
    const double pixelSize = 2.2 / 428 / zoom;
    QVERIFY2(std::abs(under.x - fixed.x) < 1e-6 * pixelSize &&
                 std::abs(under.y - fixed.y) < 1e-6 * pixelSize,
             qPrintable(QString("%1, %2 moved to %3, %4")
                            .arg(fixed.x, 0, 'g', 17)
                            .arg(fixed.y, 0, 'g', 17)
                            .arg(under.x, 0, 'g', 17)
                            .arg(under.y, 0, 'g', 17)));
    const QPointF back = PixelOf(*form, fixed);
    QVERIFY(std::abs(back.x() - at.x()) < 1e-6 && std::abs(back.y() - at.y()) < 1e-6);
  }
  QVERIFY(errors.messages.isEmpty());
}

void PictureZoomTest::fitGivesBackTheVeryPixels() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QTest::mouseClick(form->Button_SBMReset, Qt::LeftButton);
  for (int i = 0; i < 25; ++i) {
    QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);
  }
  const QImage before = form->Image_SBM->Picture().copy();
  const ViewTransform viewBefore = form->view;
  const Vector2 particleBefore = form->model.screenPosition;

  Wheel(form->Image_SBM, QPoint(100, 300), 4);
  QTest::mousePress(form->Image_SBM, Qt::MiddleButton, {}, QPoint(200, 200));
  QTest::mouseMove(form->Image_SBM, QPoint(230, 170));
  QTest::mouseRelease(form->Image_SBM, Qt::MiddleButton, {}, QPoint(230, 170));
  QVERIFY(form->Drawing().Zoomed());
  QVERIFY(form->Image_SBM->Picture() != before);

  // Ctrl+0 as typed, then the entry itself, which changes nothing more.
  QTest::keyClick(form.get(), Qt::Key_0, Qt::ControlModifier);
  QVERIFY(!form->Drawing().Zoomed());
  QVERIFY(form->Image_SBM->Picture() == before);
  QAction* fit = form->findChild<QAction*>("FitPicture_Tarvel");
  QVERIFY(fit && fit->isEnabled());
  Wheel(form->Image_SBM, QPoint(300, 60), -1);
  QVERIFY(form->Image_SBM->Picture() != before);
  fit->trigger();
  QVERIFY(form->Image_SBM->Picture() == before);
  for (double ViewTransform::*field :
       {&ViewTransform::xx, &ViewTransform::xy, &ViewTransform::xt, &ViewTransform::yx,
        &ViewTransform::yy, &ViewTransform::yt}) {
    QCOMPARE(form->view.*field, viewBefore.*field);
  }
  QCOMPARE(form->model.screenPosition.x, particleBefore.x);
  QCOMPARE(form->model.screenPosition.y, particleBefore.y);
  QVERIFY(errors.messages.isEmpty());
}

void PictureZoomTest::panMovesThePictureWithThePointer_data() {
  QTest::addColumn<bool>("withSpace");
  QTest::newRow("middle button") << false;
  QTest::newRow("left button with Space held") << true;
}

void PictureZoomTest::panMovesThePictureWithThePointer() {
  QFETCH(bool, withSpace);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  Wheel(form->Image_SBM, QPoint(214, 214), 2);
  const ParticleState state = form->model.current;
  const QPoint from(120, 300);
  const QPoint to(170, 260);
  const Vector2 grabbed = WorldOfPixel(*form, from);
  const Qt::MouseButton button = withSpace ? Qt::LeftButton : Qt::MiddleButton;
  QTest::mouseMove(form->Image_SBM, from);
  if (withSpace) {
    QTest::keyPress(form->Image_SBM, Qt::Key_Space);
  }
  QTest::mousePress(form->Image_SBM, button, {}, from);
  QTest::mouseMove(form->Image_SBM, QPoint(140, 280));
  QTest::mouseMove(form->Image_SBM, to);
  QTest::mouseRelease(form->Image_SBM, button, {}, to);
  if (withSpace) {
    QTest::keyRelease(form->Image_SBM, Qt::Key_Space);
  }
  // What was under the pointer went with it; the particle stayed where it was.
  const Vector2 under = WorldOfPixel(*form, to);
  QVERIFY(std::abs(under.x - grabbed.x) < 1e-12 && std::abs(under.y - grabbed.y) < 1e-12);
  QCOMPARE(form->model.current, state);
  QCOMPARE(form->model.dragTarget, -1);
  // Once Space is up, a left drag is the particle's again: here it grabs nothing, and pans
  // nothing.
  const TableView::WorldWindow shown = form->Drawing().ShownWorld();
  QTest::mousePress(form->Image_SBM, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(form->Image_SBM, QPoint(60, 60));
  QTest::mouseRelease(form->Image_SBM, Qt::LeftButton, {}, QPoint(60, 60));
  QVERIFY(form->Drawing().ShownWorld() == shown);
  QVERIFY(errors.messages.isEmpty());
}

void PictureZoomTest::spaceElsewhereStillPressesTheFocusedButton() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->setInterval(kNoTicks);
  Wheel(form->Image_SBM, QPoint(214, 214), 2);
  QTest::mouseMove(form->Image_SBM, QPoint(200, 200));
  // The pointer rests on the picture, but Space goes to the button: it starts the animation, and
  // a drag after it is the particle's, not a pan.
  QTest::keyClick(form->Button_SBMAnim, Qt::Key_Space);
  QVERIFY(form->Timer_SBM->isActive());
  const TableView::WorldWindow shown = form->Drawing().ShownWorld();
  QTest::mousePress(form->Image_SBM, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(form->Image_SBM, QPoint(60, 60));
  QTest::mouseRelease(form->Image_SBM, Qt::LeftButton, {}, QPoint(60, 60));
  QVERIFY(form->Drawing().ShownWorld() == shown);
  QTest::keyClick(form->Button_SBMAnim, Qt::Key_Space);
  QVERIFY(!form->Timer_SBM->isActive());
  QVERIFY(errors.messages.isEmpty());
}

void PictureZoomTest::plainDragMovesTheParticleAtAZoom() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  const QPoint particle(static_cast<int>(std::floor(form->model.screenPosition.x)),
                        static_cast<int>(std::floor(form->model.screenPosition.y)));
  // Zoomed at the particle's pixel, eight times: the particle, a fraction of a pixel from the
  // pointer, goes eight times as far from it.
  const Vector2 unzoomed = form->model.screenPosition;
  Wheel(form->Image_SBM, particle, 6);
  QVERIFY(std::abs(form->Drawing().Zoom() - 8.0) < 1e-12);
  QVERIFY(std::abs(form->model.screenPosition.x -
                   (particle.x() + 8 * (unzoomed.x - particle.x()))) < 1e-6);
  QVERIFY(std::abs(form->model.screenPosition.y -
                   (particle.y() + 8 * (unzoomed.y - particle.y()))) < 1e-6);
  const ParticleState before = form->model.current;
  const Vector2 zoomed = form->model.screenPosition;
  const QPoint to = particle + QPoint(40, -24);
  QTest::mousePress(form->Image_SBM, Qt::LeftButton, {}, particle);
  QCOMPARE(form->model.dragTarget, 1);
  QTest::mouseMove(form->Image_SBM, to);
  QTest::mouseRelease(form->Image_SBM, Qt::LeftButton, {}, to);
  // The particle went to the world point under the pointer, as far as the pixels of the
  // eightfold view make it: an eighth of what they make unzoomed.
  const Vector2 expected = WorldOfPixel(*form, to);
  QVERIFY(std::abs(form->model.current.x - expected.x) < 1e-12);
  QVERIFY(std::abs(form->model.current.y - expected.y) < 1e-12);
  const double pixel = 2.2 / 428;
  QVERIFY(std::abs((form->model.current.x - before.x) - (to.x() - zoomed.x) * pixel / 8) < 1e-9);
  QVERIFY(std::abs((form->model.current.y - before.y) + (to.y() - zoomed.y) * pixel / 8) < 1e-9);
  QCOMPARE(form->model.current.vx, before.vx);
  QVERIFY(form->Drawing().Zoomed());
  QVERIFY(errors.messages.isEmpty());
}

void PictureZoomTest::chordsAreDrawnAnewNotEnlarged() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  HorizontalOrbit(*form, 4);
  const Vector2 onChord = [] {
    Vector2 p;
    p.Set(0.5, 0.6);
    return p;
  }();
  const QPointF at = PixelOf(*form, onChord);
  const int column = static_cast<int>(at.x());
  const int row = static_cast<int>(at.y());
  QCOMPARE(BlackRunsDown(form->Image_SBM->Picture(), column, row - 30, row + 30), QList<int>{1});

  // Eight times larger about a point on the chord: still one pixel wide, where an enlarged
  // picture would show eight.
  Wheel(form->Image_SBM, QPoint(column, row), 6);
  QVERIFY(std::abs(form->Drawing().Zoom() - 8.0) < 1e-12);
  const QPointF zoomedAt = PixelOf(*form, onChord);
  QVERIFY(std::abs(zoomedAt.y() - (row + 8 * (at.y() - row))) < 1e-6);
  for (int dx : {-200, -40, 0, 35, 100}) {
    QCOMPARE(BlackRunsDown(form->Image_SBM->Picture(), column + dx, row - 60, row + 60),
             QList<int>{1});
  }
  // Stepping on at the zoom draws the new chords at the zoom too, on the same line.
  QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);
  QCOMPARE(BlackRunsDown(form->Image_SBM->Picture(), column, row - 60, row + 60), QList<int>{1});
  QVERIFY(errors.messages.isEmpty());
}

void PictureZoomTest::axesShowOnlyWhileZoomed() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  const auto axisPixels = [&form] {
    const QImage shown = form->Image_SBM->grab().toImage();
    int count = 0;
    for (int x = 0; x < shown.width(); ++x) {
      for (int y = shown.height() - 25; y < shown.height(); ++y) {
        count += shown.pixel(x, y) == ZoomAxes::kColour ? 1 : 0;
      }
    }
    return count;
  };
  QCOMPARE(axisPixels(), 0);
  Wheel(form->Image_SBM, QPoint(214, 214), 3);
  QVERIFY(axisPixels() > 20);
  QTest::keyClick(form.get(), Qt::Key_0, Qt::ControlModifier);
  QCOMPARE(axisPixels(), 0);
  QVERIFY(errors.messages.isEmpty());
}

void PictureZoomTest::zoomStaysWithinItsLimits() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  for (int i = 0; i < 60; ++i) {
    Wheel(form->Image_SBM, QPoint(214, 214), 3);
  }
  QVERIFY(std::abs(form->Drawing().Zoom() / TableView::kMaxZoom - 1) < 1e-9);
  for (int i = 0; i < 80; ++i) {
    Wheel(form->Image_SBM, QPoint(10, 10), -3);
  }
  QVERIFY(std::abs(form->Drawing().Zoom() / TableView::kMinZoom - 1) < 1e-9);
  QVERIFY(errors.messages.isEmpty());
}

QTEST_MAIN(PictureZoomTest)
#include "picture_zoom_test.moc"
