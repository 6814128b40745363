#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/picture/frame.h"
#include "model/search/bounce.h"
#include "model/tables/table_catalogue.h"
#include "tests/support/find_next_bounce.h"
#include "window_fixture.h"

Q_DECLARE_METATYPE(ArcParameters)

namespace {

constexpr int kSinai = 0, kStadium = 1, kRoundRect = 2, kNoHoles = 6;

// Screen point of a world point under the 428 x 428 frame.
QPointF Screen428(double x, double y) {
  return {214 + x * 428 / 2.2, 214 - y * 428 / 2.2};
}

}  // namespace

class FrameDrawingTest : public QObject {
  Q_OBJECT

 private slots:
  void sinaiSquareAndDisc();
  void defaultParticleDotAndHandle();
  void particleWithRadiusIsADisc();
  void arcParameters_data();
  void arcParameters();
  void arcsAreDrawnWhereTheyBelong();
  void viewFitsTheLargestCentredSquare_data();
  void viewFitsTheLargestCentredSquare();
  void tickAddsOneChordAndMovesCurrent();
  void chordsAccumulateAndARedrawClearsThem();
  void timerIsRestoredAfterATick();
  void errorInTheSearchStopsTheTimerAndKeepsThePicture();
  void resizeGivesAFreshPictureOfThePanelsSize();
  void zeroSizedPictureDrawsNothingAndFailsNothing();
  void pictureIsSharpAtHighDevicePixelRatio();
};

void FrameDrawingTest::sinaiSquareAndDisc() {
  auto form = ShownForm();
  QVERIFY(form);
  const QImage& picture = form->Image_SBM->Picture();
  QCOMPARE(picture.size(), QSize(428, 428));
  // The square's corners (-1, -1) and (1, 1) land on (19, 408) and (408, 19).
  QCOMPARE(BlackBox(picture, QRect(0, 0, 428, 428)), QRect(QPoint(19, 19), QPoint(408, 408)));
  for (int i = 19; i <= 408; i += 17) {
    QVERIFY(IsBlack(picture, i, 19) && IsBlack(picture, i, 408));
    QVERIFY(IsBlack(picture, 19, i) && IsBlack(picture, 408, i));
  }
  QVERIFY(!IsBlack(picture, 200, 20) && !IsBlack(picture, 20, 200));
  // The central disc: the outline inscribed in the box from 165 to 262, hollow inside.
  QCOMPARE(BlackBox(picture, QRect(100, 150, 228, 128)), QRect(QPoint(165, 165), QPoint(262, 262)));
  QVERIFY(!IsBlack(picture, 214, 214));
}

void FrameDrawingTest::defaultParticleDotAndHandle() {
  auto form = ShownForm();
  QVERIFY(form);
  const QImage& picture = form->Image_SBM->Picture();
  QCOMPARE(form->model.screenPosition.x, Screen428(0.5, 0.5).x());
  QCOMPARE(form->model.screenPosition.y, Screen428(0.5, 0.5).y());
  // The handle trails the particle by one time unit of its motion.
  QCOMPARE(form->model.screenHandle.x, Screen428(0.4, 0.45).x());
  QCOMPARE(form->model.screenHandle.y, Screen428(0.4, 0.45).y());
  // The dot fills its box from (309, 114) to (313, 118); the handle runs to (291, 126).
  QCOMPARE(BlackBox(picture, QRect(305, 100, 20, 16)), QRect(QPoint(309, 114), QPoint(313, 115)));
  QVERIFY(IsBlack(picture, 311, 116));
  QVERIFY(IsBlack(picture, 291, 126));
  QCOMPARE(BlackBox(picture, QRect(280, 100, 45, 40)), QRect(QPoint(291, 114), QPoint(313, 126)));
}

void FrameDrawingTest::particleWithRadiusIsADisc() {
  auto form = ShownForm();
  QVERIFY(form);
  form->model.radius = 0.1;
  form->Timer_SBMTimer(form->Edit_SBMRadius);
  const QImage& picture = form->Image_SBM->Picture();
  QCOMPARE(BlackBox(picture, QRect(285, 90, 50, 25)).top(), 97);
  const QRect disc = BlackBox(picture, QRect(285, 90, 50, 50));
  QCOMPARE(disc.left(), 291);
  QCOMPARE(disc.right(), 330);
  QCOMPARE(disc.bottom(), 136);
  QVERIFY(IsBlack(picture, 311, 116));  // filled
  QVERIFY(IsBlack(picture, 300, 116));
}

void FrameDrawingTest::arcParameters_data() {
  QTest::addColumn<int>("table");
  QTest::addColumn<int>("wall");
  QTest::addColumn<ArcParameters>("expected");
  QTest::newRow("roundrect-ccw-corner")
      << kRoundRect << 1 << ArcParameters{291, 136, 116, -116, 0, 1440};
  QTest::newRow("stadium-left-cw")
      << kStadium << 0 << ArcParameters{19, 359, 291, -291, 4320, -2880};
  QTest::newRow("stadium-right-cw")
      << kStadium << 2 << ArcParameters{116, 359, 291, -291, 1440, -2880};
  QTest::newRow("noholes-three-quarters")
      << kNoHoles << 1 << ArcParameters{330, 97, 77, -77, 4320, 4320};
  QTest::newRow("noholes-half") << kNoHoles << 3 << ArcParameters{175, 97, 77, -77, 0, 2880};
}

void FrameDrawingTest::arcParameters() {
  QFETCH(int, table);
  QFETCH(int, wall);
  QFETCH(ArcParameters, expected);
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(table);
  const ArcParameters actual = ArcOf(TableCatalogue[table].walls[wall], form->view);
  QCOMPARE(actual.x, expected.x);
  QCOMPARE(actual.y, expected.y);
  QCOMPARE(actual.w, expected.w);
  QCOMPARE(actual.h, expected.h);
  QCOMPARE(actual.start, expected.start);
  QCOMPARE(actual.span, expected.span);
}

void FrameDrawingTest::arcsAreDrawnWhereTheyBelong() {
  auto form = ShownForm();
  QVERIFY(form);
  const QImage& picture = form->Image_SBM->Picture();
  // Equal angles, or angles a full turn apart, sweep nothing.
  const Wall zeroSweep{ArcCCW, 1, {0, 0, 0.5, 0.5}, 30, 390};
  QCOMPARE(ArcOf(zeroSweep, form->view).span, 0);
  const Wall sameAngles{ArcCW, 1, {0, 0, 0.5, 0.5}, 45, 45};
  QCOMPARE(ArcOf(sameAngles, form->view).span, 0);

  // Stadium: the left half circle reaches x = -1 at y = 0, the right one x = 1; nothing is drawn
  // on the far side of either centre where the halves do not run.
  form->ComboBox_SBMKind->setCurrentIndex(kStadium);
  QCOMPARE(BlackBox(picture, QRect(0, 200, 60, 28)).left(), 19);
  const int rightmost = BlackBox(picture, QRect(370, 200, 58, 28)).right();
  QVERIFY(rightmost >= 405 && rightmost <= 407);  // inside the arc's box, which ends at 407
  QVERIFY(!IsBlack(picture, 214, 359 - 291 + 150));

  // NoHoles: the corner bulge about (0.8, 0.8) sweeps three quarters, leaving the quarter that
  // faces the table's inside open.
  form->ComboBox_SBMKind->setCurrentIndex(kNoHoles);
  const QPointF c = Screen428(0.8, 0.8);
  const double r = 0.2 * 428 / 2.2;
  QVERIFY(BlackBox(picture, QRect(int(c.x() + r) - 2, int(c.y()) - 2, 5, 5)).isValid());
  QVERIFY(BlackBox(picture, QRect(int(c.x()) - 2, int(c.y() - r) - 2, 5, 5)).isValid());
  const QPointF inner(c.x() - r * 0.7071, c.y() + r * 0.7071);  // at 225 degrees
  QVERIFY(!BlackBox(picture, QRect(int(inner.x()) - 2, int(inner.y()) - 2, 5, 5)).isValid());
}

void FrameDrawingTest::viewFitsTheLargestCentredSquare_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<double>("scale");
  QTest::addColumn<QPointF>("first");
  QTest::addColumn<QPointF>("second");
  QTest::addColumn<QPointF>("centre");
  QTest::newRow("428x428") << QSize(428, 428) << 428 / 2.2 << QPointF(0, 0) << QPointF(428, 428)
                           << QPointF(214, 214);
  QTest::newRow("500x300") << QSize(500, 300) << 300 / 2.2 << QPointF(100, 0) << QPointF(400, 300)
                           << QPointF(250, 150);
  QTest::newRow("301x301") << QSize(301, 301) << 301 / 2.2 << QPointF(-0.5, -0.5)
                           << QPointF(300.5, 300.5) << QPointF(150, 150);
  QTest::newRow("300x501") << QSize(300, 501) << 300 / 2.2 << QPointF(0, 100) << QPointF(300, 400)
                           << QPointF(150, 250);
}

void FrameDrawingTest::viewFitsTheLargestCentredSquare() {
  QFETCH(QSize, size);
  QFETCH(double, scale);
  QFETCH(QPointF, first);
  QFETCH(QPointF, second);
  QFETCH(QPointF, centre);
  auto form = ShownForm(size);
  QVERIFY(form);
  QCOMPARE(form->Image_SBM->size(), size);
  QCOMPARE(form->Image_SBM->Picture().size(), size);
  const ViewTransform& view = form->view;
  QCOMPARE(view.screenRect[0].x, first.x());
  QCOMPARE(view.screenRect[0].y, first.y());
  QCOMPARE(view.screenRect[1].x, second.x());
  QCOMPARE(view.screenRect[1].y, second.y());
  QCOMPARE(view.xx, scale);
  QCOMPARE(view.yy, -scale);
  QCOMPARE(view.xy, 0.0);
  QCOMPARE(view.yx, 0.0);
  QCOMPARE(view.xt, centre.x());
  QCOMPARE(view.yt, centre.y());
  // The world origin's screen point, truncated, is at the centre.
  Vector2 origin = MappedPoint(0, 0, view);
  QCOMPARE(int(origin.x), int(centre.x()));
}

void FrameDrawingTest::tickAddsOneChordAndMovesCurrent() {
  auto form = ShownForm();
  QVERIFY(form);
  const QImage before = form->Image_SBM->Picture().copy();
  ParticleState expected{};
  FindNextBounce(form->model, form->model.current, expected);
  QTest::mouseClick(form->Button_SBMStep, Qt::LeftButton);
  QVERIFY(form->model.current == expected);
  QVERIFY(form->model.next == expected);
  const QPointF end = Screen428(expected.x, expected.y);
  QCOMPARE(form->model.screenPosition.x, end.x());
  QCOMPARE(form->model.screenPosition.y, end.y());
  // The handle still belongs to the state before the bounce.
  QCOMPARE(form->model.screenHandle.x, Screen428(0.4, 0.45).x());
  // One chord from (311, 116) to the contact point; everything drawn before stays.
  const QImage& after = form->Image_SBM->Picture();
  QVERIFY(IsBlack(after, int(end.x()), int(end.y())));
  const QPointF middle = (QPointF(311.27, 116.73) + end) / 2;
  QVERIFY(BlackBox(after, QRect(int(middle.x()) - 1, int(middle.y()) - 1, 3, 3)).isValid());
  int gained = 0;
  for (int y = 0; y < 428; ++y) {
    for (int x = 0; x < 428; ++x) {
      QVERIFY(!IsBlack(before, x, y) || IsBlack(after, x, y));
      gained += IsBlack(after, x, y) && !IsBlack(before, x, y) ? 1 : 0;
    }
  }
  const QPointF chord = end - QPointF(311.27, 116.73);
  const int longest = int(std::max(std::abs(chord.x()), std::abs(chord.y())));
  QVERIFY(gained >= longest - 3 && gained <= longest + 2);
}

void FrameDrawingTest::chordsAccumulateAndARedrawClearsThem() {
  auto form = ShownForm();
  QVERIFY(form);
  const int fresh = CountBlack(form->Image_SBM->Picture());
  int previous = fresh;
  for (int i = 0; i < 4; ++i) {
    form->Button_SBMStepClick(form->Button_SBMStep);
    const int now = CountBlack(form->Image_SBM->Picture());
    QVERIFY(now > previous);
    previous = now;
  }
  form->Button_SBMResetClick(form->Button_SBMReset);
  QCOMPARE(CountBlack(form->Image_SBM->Picture()), fresh);
}

void FrameDrawingTest::timerIsRestoredAfterATick() {
  auto form = ShownForm();
  QVERIFY(form);
  form->Timer_SBM->start();
  form->Timer_SBMTimer(form->Timer_SBM);
  QVERIFY(form->Timer_SBM->isActive());
  form->Timer_SBM->stop();
  form->Timer_SBMTimer(form->Timer_SBM);
  QVERIFY(!form->Timer_SBM->isActive());
  // Real ticks advance the particle while the animation runs.
  const ParticleState start = form->model.current;
  QTest::mouseClick(form->Button_SBMAnim, Qt::LeftButton);
  QTRY_VERIFY(!(form->model.current == start));
  QVERIFY(form->Timer_SBM->isActive());
  QTest::mouseClick(form->Button_SBMAnim, Qt::LeftButton);
  QVERIFY(!form->Timer_SBM->isActive());
}

void FrameDrawingTest::errorInTheSearchStopsTheTimerAndKeepsThePicture() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  // A zero velocity in a table with a circle is an invalid operation of the search.
  form->model.current = {0.5, 0.5, 0, 0};
  form->Timer_SBMTimer(form->Edit_SBMVelx);
  const int drawn = CountBlack(form->Image_SBM->Picture());
  form->Timer_SBM->setInterval(1);
  QTest::mouseClick(form->Button_SBMAnim, Qt::LeftButton);
  QTRY_COMPARE(errors.messages.size(), 1);
  QCOMPARE(errors.messages.first(), QString("不正な浮動小数点数演算命令"));
  QVERIFY(!form->Timer_SBM->isActive());
  QVERIFY(form->model.current == (ParticleState{0.5, 0.5, 0, 0}));
  // The walls were drawn again over themselves before the search failed.
  QCOMPARE(CountBlack(form->Image_SBM->Picture()), drawn);
  QTest::qWait(20);
  QCOMPARE(errors.messages.size(), 1);  // stopped, not failing at every tick
}

void FrameDrawingTest::resizeGivesAFreshPictureOfThePanelsSize() {
  auto form = ShownForm();
  QVERIFY(form);
  form->Button_SBMStepClick(form->Button_SBMStep);
  form->Timer_SBM->start();
  form->resize(form->size() + QSize(40, 10));
  QTRY_COMPARE(form->Image_SBM->Picture().size(), QSize(468, 438));
  QCOMPARE(form->bitmap.size(), QSize(468, 438));
  // The trajectory is gone; the particle is drawn where it now is, and the animation goes on.
  QCOMPARE(form->view.xt, 234.0);
  QVERIFY(IsBlack(form->Image_SBM->Picture(), int(form->model.screenPosition.x),
                  int(form->model.screenPosition.y)));
  QVERIFY(form->Timer_SBM->isActive());
  form->Timer_SBM->stop();
}

void FrameDrawingTest::zeroSizedPictureDrawsNothingAndFailsNothing() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Panel_SBMAnim->resize(0, 300);
  QVERIFY(form->Image_SBM->Picture().isNull());
  QCOMPARE(form->view.xx, 0.0);
  form->Button_SBMStepClick(form->Button_SBMStep);
  QVERIFY(errors.messages.isEmpty());
}

void FrameDrawingTest::pictureIsSharpAtHighDevicePixelRatio() {
  auto form = ShownForm();
  QVERIFY(form);
  // Drawn the way the resize handler draws at ratio 2: twice the pixels, logical coordinates.
  QImage picture(QSize(428, 428) * 2, QImage::Format_RGB32);
  picture.setDevicePixelRatio(2);
  picture.fill(Qt::white);
  form->Image_SBM->AssignPicture(picture);
  form->Timer_SBMTimer(form->Edit_SBMPosx);
  const QImage& sharp = form->Image_SBM->Picture();
  QCOMPARE(sharp.size(), QSize(856, 856));
  // The square's left side at logical x = 19 is two solid device pixels wide, centred on 38.
  QVERIFY(IsBlack(sharp, 37, 400) && IsBlack(sharp, 38, 400));
  QVERIFY(!IsBlack(sharp, 36, 400) && !IsBlack(sharp, 39, 400));
  // No antialiasing: every pixel is black or white.
  for (int y = 0; y < sharp.height(); ++y) {
    for (int x = 0; x < sharp.width(); ++x) {
      const QRgb p = sharp.pixel(x, y);
      QVERIFY(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255));
    }
  }
}

QTEST_MAIN(FrameDrawingTest)
#include "frame_drawing_test.moc"
