// The particle's live state shown over the picture and in the control panel, and the picture's
// fading chords.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/picture/chord_fade.h"
#include "app/picture/frame.h"
#include "app/picture/particle_overlay.h"
#include "app/picture/widgets.h"
#include "app/window/live_readout.h"
#include "model/dynamics/lyapunov.h"
#include "model/geometry/inside.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"
#include "runtime/round_trip_text.h"
#include "window_fixture.h"

namespace {

// These are positions in ComboBox_SBMKind's list, passed to setCurrentIndex, so they must follow
// that list if its order changes.
constexpr int kSinai = 0, kStadium = 1, kTriangle = 4;

// The widget as the screen shows it, overlay included.
QImage OnScreen(QWidget* widget) {
  // Grabbing runs the widget's own painting, so the overlay is in the result, whereas Picture()
  // holds only what was drawn into the picture. The fixed pixel format makes the colour tests
  // below work on plain RGB values.
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether the pixel has the marker's colour, or mostly so at the antialiased edges.
bool IsMarker(QRgb p) {
  // No grey can pass, from black to white: its three channels are equal, and none can be above 150
  // and below 120 at once. Only clearly reddish pixels count.
  return qRed(p) > 150 && qGreen(p) < 120 && qBlue(p) < 120;
}

// Looks at a square of 2 * reach + 1 pixels a side, 3 by 3 by default, which absorbs rounding and
// antialiasing. Points off the image are skipped, so a position near an edge may be asked for.
// Flooring rather than casting keeps -0.5 in pixel -1 instead of moving it to 0.
bool MarkerNear(const QImage& image, QPointF at, int reach = 1) {
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const QPoint p(int(std::floor(at.x())) + dx, int(std::floor(at.y())) + dy);
      if (image.rect().contains(p) && IsMarker(image.pixel(p))) {
        return true;
      }
    }
  }
  return false;
}

int CountMarker(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += IsMarker(image.pixel(x, y)) ? 1 : 0;
    }
  }
  return count;
}

// Goes through the form's own view, so the expected position follows whatever scale that window
// uses. The fraction is kept here; callers round when they need a pixel.
QPointF ScreenOf(const TForm_Tarvel& form, double x, double y) {
  const Vector2 p = MappedPoint(x, y, form.view);
  return {p.x, p.y};
}

// Whether a pixel next to the point is dark.
bool TurnedDarkNear(const QImage& picture, double x, double y) {
  // The bounds are not checked here, so the point must lie at least one pixel inside the picture.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (qGray(picture.pixel(int(x) + dx, int(y) + dy)) < 64) {
        return true;
      }
    }
  }
  return false;
}

// The share of black pixels within the box.
double BlackShare(const QImage& picture, const QRect& box) {
  // QRect's right and bottom are themselves inside the box, hence the <= in both loops; the pixels
  // visited are then exactly width times height, the divisor below. A box from (20, 69) to (407,
  // 358) has 388 * 290 = 112520 of them. The box must not be empty.
  int black = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      black += IsBlack(picture, x, y) ? 1 : 0;
    }
  }
  return double(black) / (box.width() * box.height());
}

}  // namespace

// Qt Test runs each private slot as a test, and one whose name ends in _data first, to supply the
// rows for its namesake. The class has no fields: a test builds the windows or images it needs and
// passes nothing on to the next.
class LiveStateTest : public QObject {
  Q_OBJECT

 private slots:
  void markerFollowsStepsAndTicksOverAnUnchangedPicture_data();
  void markerFollowsStepsAndTicksOverAnUnchangedPicture();
  void markerOfADiscIsItsOutline();
  void readoutShowsTheStateWithEveryDigit();
  void readoutFollowsTheRunningAnimationAndADrag();
  void atWaitZeroTheMarkerAndTheReadoutShowOneBounce();
  void markerAndReadoutFollowUndoAndRepeat();
  void readoutShowsTheRunningExponent();
  void exponentShowsTheDigitsItsErrorAllows_data();
  void exponentShowsTheDigitsItsErrorAllows();
  void outsideWarningFollowsTheTable();
  void aDiscOverAWallIsWarnedOfButNotOneThatTouchesIt();
  void theEditsAreCaptionedTheStartAndTheReadoutNow();
  void noWarningWhereBouncesLeaveTheParticleOnAWall();
  void fadingKeepsTheRecentPathAfterManyTicks();
  void fadeReachesWhiteAndNeverDarkens();
  void fadeHalvesDarknessInTheSameTicksAtAnySize();
  void repaintsAtTheScreensPaceLoseNoArea();
};

// Both rows expect the same results, so a bounce taken by the button and one taken by a timer tick
// must update the marker alike.
void LiveStateTest::markerFollowsStepsAndTicksOverAnUnchangedPicture_data() {
  QTest::addColumn<bool>("byTimer");
  QTest::newRow("Step") << false;
  QTest::newRow("ticks") << true;
}

void LiveStateTest::markerFollowsStepsAndTicksOverAnUnchangedPicture() {
  QFETCH(bool, byTimer);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  // The same actions on a window without the overlay give the picture that is due.
  auto bare = ShownForm();
  QVERIFY(bare);
  // The overlay is the only difference between the two windows, so a marker pixel that found its
  // way into the picture would show up when the two pictures are compared below.
  bare->Image_SBM->RemoveOverlay(&bare->Marker());
  for (int step = 0; step < 6; ++step) {
    for (TForm_Tarvel* f : {form.get(), bare.get()}) {
      if (byTimer) {
        // The handler is called directly while the timer is active, and nothing here waits on the
        // event loop in between, so each round gives both windows one tick and their orbits stay
        // in step.
        f->Timer_SBM->start(kNoTicks);
        f->Timer_SBMTimer(f->Timer_SBM);
        f->Timer_SBM->stop();
      } else {
        Click(f->Button_SBMStep);
      }
    }
    const ParticleState& s = form->model.current;
    const QPointF centre = ScreenOf(*form, s.x, s.y);
    QVERIFY(form->Marker().Shown());
    QCOMPARE(form->Marker().Centre(), centre);
    const QImage shown = OnScreen(form->Image_SBM);
    const QImage& picture = form->Image_SBM->Picture();
    QVERIFY2(IsMarker(shown.pixel(centre.toPoint())), qPrintable(QString::number(step)));
    // The arrow points the way the particle goes: towards the next wall it reaches.
    const QPointF tip = form->Marker().ArrowTip();
    // The point tested lies three pixels back from the tip towards the centre, as the very tip may
    // be too thin to colour a pixel. With the centre at (100, 100) and the tip at (100, 80), the
    // unit vector is (0, -1) and the point is (100, 83).
    QVERIFY(MarkerNear(shown, tip - (tip - centre) / QLineF(centre, tip).length() * 3));
    const ParticleState next = BounceFrom(*form, s);
    // The next bounce is searched from the present state without moving the window on. The dot
    // product must exceed 0.9 of the product of both lengths, which means an angle below about 26
    // degrees; a marker without a length would fail too, since 0 is not greater than 0.
    const QPointF ahead = ScreenOf(*form, next.x, next.y) - centre;
    QVERIFY(QPointF::dotProduct(ahead, tip - centre) >
            0.9 * QLineF({}, ahead).length() * QLineF(centre, tip).length());
    // The picture holds none of it, and is what it is without the overlay.
    QCOMPARE(CountMarker(picture.convertToFormat(QImage::Format_RGB32)), 0);
    QCOMPARE(picture, bare->Image_SBM->Picture());
    // Away from the marker the screen shows the picture.
    QCOMPARE(shown.pixel(5, 5), picture.pixel(5, 5));
    QCOMPARE(shown.pixel(19, 200), picture.pixel(19, 200));
  }
  QVERIFY(errors.messages.isEmpty());
}

void LiveStateTest::markerOfADiscIsItsOutline() {
  auto form = ShownForm();
  QVERIFY(form);
  Enter(form->Edit_SBMRadius, "0.1");
  // Moving straight up: the arrow leaves the ring's left, right and bottom free.
  Enter(form->Edit_SBMVelx, "0");
  // The radius typed is in table units and the ring's in pixels; 428 / 2.2 is about 194.5 pixels
  // to the unit, which makes r about 19.45.
  const double r = 0.1 * 428 / 2.2;
  QCOMPARE(form->Marker().RingRadius(), r);
  const QPointF centre = form->Marker().Centre();
  const QImage shown = OnScreen(form->Image_SBM);
  for (const QPointF& side : {QPointF(r, 0), QPointF(-r, 0), QPointF(0, r)}) {
    QVERIFY(MarkerNear(shown, centre + side));
    // Within the ring the picture's black disc shows.
    QVERIFY(IsBlack(shown, int(centre.x() + side.x() / 2), int(centre.y() + side.y() / 2)));
  }
  // Screen y grows downwards, so a particle with no vx and a positive vy points to (0, -1). The
  // arrow starts at the ring and not at the centre, which is why its end is sought at r plus the
  // shaft's length.
  QVERIFY(form->Marker().Direction() == QPointF(0, -1));
  QVERIFY(MarkerNear(shown, centre - QPointF(0, r + ParticleOverlay::kShaft)));
}

void LiveStateTest::readoutShowsTheStateWithEveryDigit() {
  auto form = ShownForm();
  QVERIFY(form);
  const LiveReadout* readout = form->Readout_SBM;
  QCOMPARE(readout->Names(),
           (QStringList{"bounces", "time", "x", "y", "vx", "vy", QString::fromUtf8("λ_ℓ")}));
  QCOMPARE(readout->Values(),
           (QStringList{"0", "0", "0.5", "0.5", "0.1", "0.05", QString::fromUtf8("\u2014")}));
  // Kept to show that bounces change the readout alone: the edits hold the start, and Step must
  // not write the current state into them.
  const QStringList editsBefore = EditTexts(*form);
  for (int k = 1; k <= 5; ++k) {
    Click(form->Button_SBMStep);
    const ParticleState& s = form->model.current;
    const QStringList values = readout->Values();
    QCOMPARE(values[0], QString::number(k));
    QCOMPARE(form->Document().Orbit().Count(), k);
    // Every value reads back to the very double.
    const double expected[] = {form->Document().Orbit().Elapsed(), s.x, s.y, s.vx, s.vy};
    for (int i = 0; i < 5; ++i) {
      double back = 0;
      QCOMPARE(numbers::ParseRoundTripReal(values[i + 1].toStdString(), back),
               numbers::ParseStatus::kOk);
      QCOMPARE(back, expected[i]);
    }
  }
  // The edits stay as Step leaves them.
  QCOMPARE(EditTexts(*form), editsBefore);
  QVERIFY(!readout->Values()[2].contains("E"));
  // Very small and very large numbers take an exponent with a capital E and no plus sign. The sum
  // 0.1 + 0.2 needs all 17 digits, because the shorter 0.3 is the text of a different double.
  QCOMPARE(LiveReadout::FullText(1e-5), QString("1E-5"));
  QCOMPARE(LiveReadout::FullText(-2.5e300), QString("-2.5E300"));
  QCOMPARE(LiveReadout::FullText(0.1 + 0.2), QString("0.30000000000000004"));
  // A zero shows as the edits show it, whatever its sign; the state keeps the sign.
  QCOMPARE(LiveReadout::FullText(-0.0), Shown(-0.0));
  QCOMPARE(LiveReadout::FullText(-0.0), QString("0"));
  // The rows are painted: the readout is not blank.
  const QImage image = OnScreen(form->Readout_SBM);
  QVERIFY(image.pixel(2, 6) != image.pixel(image.width() - 2, 6) ||
          image.pixel(3, 6) != image.pixel(image.width() - 2, 6));
  Click(form->Button_SBMReset);
  QCOMPARE(readout->Values(),
           (QStringList{"0", "0", "0.5", "0.5", "0.1", "0.05", QString::fromUtf8("\u2014")}));
  Enter(form->Edit_SBMVely, "-0");
  // The sign bit is tested because -0.0 == 0.0 holds, so a plain comparison could not tell whether
  // the typed sign reached the state.
  QVERIFY(std::signbit(form->model.current.vy));
  QCOMPARE(readout->Values()[5], Shown(form->model.current.vy));
}

void LiveStateTest::readoutFollowsTheRunningAnimationAndADrag() {
  auto form = ShownForm();
  QVERIFY(form);
  // Here the event loop delivers real ticks, unlike in the tests that call the handler themselves.
  // The long interval set afterwards keeps further bounces from falling between the comparisons,
  // while start() leaves the timer active, as the drag below needs a running animation.
  form->Timer_SBM->setInterval(1);
  Click(form->Button_SBMAnim);
  QTRY_VERIFY(form->Document().Orbit().Count() >= 5);
  form->Timer_SBM->setInterval(kNoTicks);
  form->Timer_SBM->start();
  QCOMPARE(form->Readout_SBM->Values()[0], QString::number(form->Document().Orbit().Count()));
  QCOMPARE(form->Marker().Centre(), ScreenOf(*form, form->model.current.x, form->model.current.y));
  // A drag while the animation runs draws nothing, yet the marker and the readout follow it.
  const QImage picture = form->Image_SBM->Picture().copy();
  // The press has to land on the particle to grab it, so it is aimed at the marker's centre,
  // rounded to a pixel.
  const QPoint from = form->Marker().Centre().toPoint();
  QTest::mousePress(form->Image_SBM, Qt::LeftButton, {}, from);
  QTest::mouseMove(form->Image_SBM, QPoint(214, 300));
  QCOMPARE(form->Image_SBM->Picture(), picture);
  QCOMPARE(form->Marker().Centre(), ScreenOf(*form, form->model.current.x, form->model.current.y));
  QCOMPARE(form->Readout_SBM->Values()[2], LiveReadout::FullText(form->model.current.x));
  // Moving the particle by hand begins a new orbit, so the count falls back to 0 although the
  // animation had already made bounces.
  QCOMPARE(form->Readout_SBM->Values()[0], QString("0"));
  QTest::mouseRelease(form->Image_SBM, Qt::LeftButton, {}, QPoint(214, 300));
}

void LiveStateTest::atWaitZeroTheMarkerAndTheReadoutShowOneBounce() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  Enter(form->Edit_SBMWait, "0");
  Click(form->Button_SBMAnim);
  // What each repaint left on the screen, many repaints apart: one state in both.
  int compared = 0;
  QElapsedTimer clock;
  clock.start();
  // The deadline turns a window that never repaints into a failure of the count check after the
  // loop, instead of an endless wait.
  while (compared < 40 && clock.elapsed() < 10000) {
    QTest::qWait(7);
    // The states compared are those last painted, not the model's: at wait zero the model may have
    // bounced on since the repaint. If the two widgets were painted from different moments, the
    // positions would differ here.
    const ParticleState shown = form->Readout_SBM->PaintedState();
    // Rounds before the second bounce or before the marker's first painting are passed over and
    // not counted, so all 40 comparisons are of a moving particle.
    if (form->Document().Orbit().Count() < 2 || form->Marker().PaintedCentre().isNull()) {
      continue;
    }
    QCOMPARE(form->Marker().PaintedCentre(), ScreenOf(*form, shown.x, shown.y));
    ++compared;
  }
  Click(form->Button_SBMAnim);
  QCOMPARE(compared, 40);
  QCOMPARE(errors.messages, QStringList());
}

void LiveStateTest::markerAndReadoutFollowUndoAndRepeat() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  // states[k] is the state after k bounces, with the start at index 0, so the number given to
  // shows() serves both as index and as the count expected in the readout.
  std::vector<ParticleState> states{form->model.current};
  for (int k = 0; k < 3; ++k) {
    Click(form->Button_SBMStep);
    states.push_back(form->model.current);
  }
  QAction* undo = form->findChild<QAction*>("Undo_Tarvel");
  QAction* repeat = form->findChild<QAction*>("Repeatcommand_Tarvel");
  QVERIFY(undo && repeat);
  // Checks the model, the marker and the readout against one recorded state together, so an undo
  // that moved the model but left either display behind makes it false.
  auto shows = [&](int bounce) {
    const ParticleState& s = states[bounce];
    return form->model.current == s && form->Marker().Centre() == ScreenOf(*form, s.x, s.y) &&
           form->Readout_SBM->Values()[0] == QString::number(bounce) &&
           form->Readout_SBM->Values()[2] == LiveReadout::FullText(s.x);
  };
  undo->trigger();
  QVERIFY(shows(2));
  undo->trigger();
  QVERIFY(shows(1));
  repeat->trigger();
  QVERIFY(shows(2));
  QVERIFY(MarkerNear(OnScreen(form->Image_SBM), form->Marker().Centre()));
  QVERIFY(errors.messages.isEmpty());
}

void LiveStateTest::readoutShowsTheRunningExponent() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  const QString dash = QString::fromUtf8("\u2014");
  QCOMPARE(form->Readout_SBM->Values()[6], dash);
  // Taken before the first click, since the separate estimate below must start from the same state
  // as the window's.
  const ParticleState start = form->model.current;
  constexpr int kSteps = 300;
  for (int k = 0; k < kSteps; ++k) {
    Click(form->Button_SBMStep);
  }
  // The figures of an estimate fed the very bounces, searched here.
  const Table& sinai = BuiltinTable(0);
  LyapunovEstimator direct(sinai.Walls().data(), 0.0);
  ParticleState s = start;
  for (int k = 0; k < kSteps; ++k) {
    // The estimator is given the state before the bounce together with the bounce itself, so s may
    // only move on after Add. Moving it first would pair each bounce with the state it led to.
    const Bounce b = NextBounce(sinai, 0.0, s);
    direct.Add(s, b);
    s = b.state;
  }
  // Without an error the text would have no plus-minus part, and the comparisons below would not
  // cover it.
  QVERIFY(direct.PerLengthError());
  QVERIFY(*direct.PerLength() > 0.0);
  const QString shown = form->Readout_SBM->Values()[6];
  QCOMPARE(shown, LiveReadout::ExponentText(direct.PerLength(), direct.PerLengthError(), false));
  QVERIFY(shown.contains(QString::fromUtf8("\u00b1")));
  // The row shows the exponent per length, the tooltip also the one per bounce.
  QVERIFY(form->Readout_SBM->ToolTipText().contains(
      LiveReadout::ExponentText(direct.PerBounce(), direct.PerBounceError(), false)));
  // Painted in its row.
  const QImage image = OnScreen(form->Readout_SBM);
  // The middle of the seventh row, index 6 in Values(). Counting starts to the right of the name
  // column, so the ink of the row's name cannot pass for a value.
  const int row = 6 * LiveReadout::kRowPitch + LiveReadout::kRowPitch / 2;
  int dark = 0;
  for (int x = LiveReadout::kNameWidth; x < image.width(); ++x) {
    dark += qGray(image.pixel(x, row)) < 128 ? 1 : 0;
  }
  QVERIFY(dark > 10);
  // A new orbit has no exponent until its first bounce.
  Enter(form->Edit_SBMPosx, "0.25");
  QCOMPARE(form->Readout_SBM->Values()[6], dash);
  Click(form->Button_SBMStep);
  QVERIFY(form->Readout_SBM->Values()[6] != dash);
  QVERIFY(errors.messages.isEmpty());
}

void LiveStateTest::exponentShowsTheDigitsItsErrorAllows_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("error");  // below 0: none
  QTest::addColumn<bool>("ended");
  QTest::addColumn<QString>("text");
  const QString pm = QString::fromUtf8(" \u00b1 ");
  // The error is cut to two significant digits, and the value gets as many decimals as the error
  // has. So 0.00412 becomes 0.0041 with four decimals, and 0.731234 becomes 0.7312; an error of 56
  // has no decimals, and 12.34 becomes 12. An error of 0.02 is written 0.020 to keep its second
  // digit.
  QTest::newRow("two digits of the error")
      << 0.731234 << 0.00412 << false << "0.7312" + pm + "0.0041";
  QTest::newRow("error above one") << 12.34 << 5.6 << false << "12.3" + pm + "5.6";
  QTest::newRow("error above ten") << 12.34 << 56.0 << false << "12" + pm + "56";
  QTest::newRow("negative value") << -0.0123 << 0.02 << false << "-0.012" + pm + "0.020";
  QTest::newRow("no error yet") << 1.23456 << -1.0 << false << "1.23";
  QTest::newRow("ended") << 0.5 << 0.25 << true << "0.50" + pm + "0.25 ended";
}

void LiveStateTest::exponentShowsTheDigitsItsErrorAllows() {
  QFETCH(double, value);
  QFETCH(double, error);
  QFETCH(bool, ended);
  QFETCH(QString, text);
  // The column holds plain doubles, so a negative number stands for a missing error and is turned
  // into an empty optional here.
  const std::optional<double> e = error < 0 ? std::nullopt : std::optional<double>(error);
  QCOMPARE(LiveReadout::ExponentText(value, e, ended), text);
  // Without a value there is only the dash, yet the word for an ended orbit must still follow it.
  QCOMPARE(LiveReadout::ExponentText(std::nullopt, std::nullopt, ended),
           ended ? QString::fromUtf8("\u2014 ended") : QString::fromUtf8("\u2014"));
}

void LiveStateTest::aDiscOverAWallIsWarnedOfButNotOneThatTouchesIt() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  Enter(form->Edit_SBMRadius, "0.3");
  QCOMPARE(form->Readout_SBM->Warning(), QString());  // at (0.5, 0.5) the disc fits
  // Its centre in the table, but the disc over the left side: where no centre can be.
  Enter(form->Edit_SBMPosx, "-0.8");
  QCOMPARE(form->Readout_SBM->Warning(), QString("outside the table"));
  QVERIFY(!form->Marker().Inside());
  Enter(form->Edit_SBMPosx, "-1");
  QCOMPARE(form->Readout_SBM->Warning(), QString("outside the table"));
  // Back in the open, and then after every bounce, where the disc touches a wall: no warning.
  Enter(form->Edit_SBMPosx, "0.5");
  QCOMPARE(form->Readout_SBM->Warning(), QString());
  // After a bounce the disc's edge lies on a wall, give or take rounding, so a check without any
  // tolerance would warn at some of these bounces.
  for (int k = 0; k < 60; ++k) {
    Click(form->Button_SBMStep);
    QVERIFY2(form->Readout_SBM->Warning().isEmpty(), qPrintable(QString("bounce %1").arg(k + 1)));
    QVERIFY(form->Marker().Inside());
  }
  // A small disc on every built-in table whose start it fits, over corners and joints alike.
  Enter(form->Edit_SBMRadius, "0.02");
  for (int table = 0; table < kTableCount; ++table) {
    form->ComboBox_SBMKind->setCurrentIndex(table);
    Click(form->Button_SBMReset);
    // The reset has just put the particle at its start, so a warning here speaks of the start and
    // not of a bounce; such a table has nothing to test.
    if (!form->Readout_SBM->Warning().isEmpty()) {
      continue;  // the start is outside this table
    }
    for (int k = 0; k < 150; ++k) {
      Click(form->Button_SBMStep);
      QVERIFY2(form->Readout_SBM->Warning().isEmpty(),
               qPrintable(QString("table %1, bounce %2").arg(table).arg(k + 1)));
    }
  }
  QCOMPARE(errors.messages, QStringList());
}

void LiveStateTest::theEditsAreCaptionedTheStartAndTheReadoutNow() {
  auto form = ShownForm();
  QVERIFY(form);
  QLabel* start = form->Label_SBMStart;
  QVERIFY(start && start->isVisible());
  QCOMPARE(start->text(), QString("start (Reset returns here)"));
  // Between the radius and the position edits, clear of every other control, and whole.
  const QRect area = start->geometry();
  QVERIFY(area.top() > form->Edit_SBMRadius->geometry().bottom());
  QVERIFY(area.bottom() < form->Edit_SBMPosx->geometry().top());
  for (const QWidget* other :
       form->Panel_SBMControl->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (other != start && other->isVisible()) {
      QVERIFY2(!other->geometry().intersects(area), qPrintable(other->objectName()));
    }
  }
  // The label's size hint is what its text needs, so a hint within the area means that nothing is
  // cut off. The height has two pixels of leeway.
  QVERIFY(start->sizeHint().width() <= area.width());
  QVERIFY(start->sizeHint().height() <= area.height() + 2);
  // The readout's caption is painted at the right of its first row, apart from its value.
  const QImage readout = OnScreen(form->Readout_SBM);
  const QFontMetrics metrics(form->Readout_SBM->font());
  const int captionWidth = metrics.horizontalAdvance(LiveReadout::Caption());
  // The background is sampled eight pixels left of the caption, in the gap between it and the
  // row's value. Any pixel of the caption's strip that differs counts as ink, whatever colour the
  // text has.
  const QRgb background =
      readout.pixel(readout.width() - captionWidth - 8, LiveReadout::kRowPitch / 2);
  int ink = 0;
  for (int x = readout.width() - captionWidth; x < readout.width(); ++x) {
    for (int y = 0; y < LiveReadout::kRowPitch; ++y) {
      ink += readout.pixel(x, y) != background ? 1 : 0;
    }
  }
  QVERIFY2(ink > 10, qPrintable(QString::number(ink)));
}

void LiveStateTest::outsideWarningFollowsTheTable() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  Enter(form->Edit_SBMPosx, "-0.8");  // inside Sinai, left of the triangle's slanted side
  QCOMPARE(form->Readout_SBM->Warning(), QString());
  QVERIFY(form->Marker().Inside());

  // Nothing but the table changes, neither the position nor the orbit by a bounce, so choosing a
  // table must itself renew the warning, the marker and the tooltip.
  form->ComboBox_SBMKind->setCurrentIndex(kTriangle);
  QCOMPARE(form->Readout_SBM->Warning(), QString("outside the table"));
  QVERIFY(!form->Marker().Inside());
  QVERIFY(form->Readout_SBM->ToolTipText().contains("outside the table"));
  const QImage shown = OnScreen(form->Readout_SBM);
  const int warningRow =
      LiveReadout::kWarningRow * LiveReadout::kRowPitch + LiveReadout::kRowPitch / 2;
  bool red = false;
  for (int x = 0; x < shown.width(); ++x) {
    const QRgb p = shown.pixel(x, warningRow);
    // Looks for one strongly red pixel across the middle of the warning's row; paler pixels at the
    // edges of the letters do not count.
    red = red || (qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80);
  }
  QVERIFY(red);

  form->ComboBox_SBMKind->setCurrentIndex(kSinai);
  QCOMPARE(form->Readout_SBM->Warning(), QString());
  QVERIFY(errors.messages.isEmpty());
}

void LiveStateTest::noWarningWhereBouncesLeaveTheParticleOnAWall() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  // This start has to lie inside every built-in table: unlike the disc's test, this one skips
  // none, and a warning on any of them fails it.
  Enter(form->Edit_SBMPosx, "0.05");
  Enter(form->Edit_SBMPosy, "-0.6");
  for (int table = 0; table < kTableCount; ++table) {
    form->ComboBox_SBMKind->setCurrentIndex(table);
    Click(form->Button_SBMReset);
    for (int k = 0; k < 150; ++k) {
      Click(form->Button_SBMStep);
      QVERIFY2(form->Readout_SBM->Warning().isEmpty(),
               qPrintable(QString("%1, bounce %2").arg(TableNames[table]).arg(k + 1)));
    }
  }
  QVERIFY(errors.messages.isEmpty());
}

void LiveStateTest::fadingKeepsTheRecentPathAfterManyTicks() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  auto plain = ShownForm();
  QVERIFY(plain);
  form->CheckBox_SBMFade->setChecked(true);
  QVERIFY(!plain->CheckBox_SBMFade->isChecked());
  // The stadium's box on the screen, walls excluded.
  const QRect stadium = QRect(QPoint(20, 69), QPoint(407, 358));
  Vector2 lastFrom;
  // Both windows make the same 3000 ticks from the same start. lastFrom is overwritten at each
  // tick and ends as the start of the second window's last chord; it can be used with the first
  // window's picture only because the two orbits are the same.
  for (TForm_Tarvel* f : {form.get(), plain.get()}) {
    f->ComboBox_SBMKind->setCurrentIndex(kStadium);
    Enter(f->Edit_SBMPosx, "0.1");
    f->Timer_SBM->start(kNoTicks);
    for (int tick = 0; tick < 3000; ++tick) {
      lastFrom = f->model.screenPosition;
      f->Timer_SBMTimer(f->Timer_SBM);
    }
    f->Timer_SBM->stop();
  }
  QVERIFY(errors.messages.isEmpty());
  const QImage& faded = form->Image_SBM->Picture();
  // Without fading the orbit has covered the table; with it, old chords have gone.
  QVERIFY(BlackShare(plain->Image_SBM->Picture(), stadium) > 0.6);
  QVERIFY2(BlackShare(faded, stadium) < 0.15,
           qPrintable(QString::number(BlackShare(faded, stadium))));
  // The last chord is black all along; the walls stay black.
  const Vector2 to = form->model.screenPosition;
  // Takes u = 0.1, 0.3, 0.5, 0.7 and 0.9 along the last chord. The ends are left out, as the walls
  // there would be dark even without a chord.
  for (double u = 0.1; u < 0.95; u += 0.2) {
    QVERIFY(TurnedDarkNear(faded, lastFrom.x + u * (to.x - lastFrom.x),
                           lastFrom.y + u * (to.y - lastFrom.y)));
  }
  QVERIFY(IsBlack(faded, 214, 68) || IsBlack(faded, 214, 67));
  // Recent chords, not only the last one: much of the path is still dark.
  int grey = 0;
  for (int y = stadium.top(); y <= stadium.bottom(); ++y) {
    for (int x = stadium.left(); x <= stadium.right(); ++x) {
      grey += qGray(faded.pixel(x, y)) < 128 ? 1 : 0;
    }
  }
  // This asks for more than 4000 of the box's 112520 pixels, about 3.6 percent. Together with the
  // limit of 15 percent black above, it rules out both a fade that is too slow and one that wipes
  // out the recent path.
  QVERIFY(grey > 20 * 200);
}

void LiveStateTest::fadeReachesWhiteAndNeverDarkens() {
  QImage image(4, 1, QImage::Format_RGB32);
  // The 254 is the hard case: with one level to go, a step that rounded down would never reach
  // white. The third colour has three different channels, so each is seen to move on its own, and
  // white must stay as it is.
  const QRgb start[] = {qRgb(0, 0, 0), qRgb(254, 254, 254), qRgb(100, 50, 200),
                        qRgb(255, 255, 255)};
  for (int x = 0; x < 4; ++x) {
    image.setPixel(x, 0, start[x]);
  }
  int passes = 0;
  // The cap of 1000 passes makes a fade that gets stuck fail at the check for white after the
  // loop, and not hang.
  while (image.pixel(0, 0) != qRgb(255, 255, 255) && passes < 1000) {
    const QImage before = image.copy();
    FadeTowardWhite(image, image.rect(), ChordFade::kStrength);
    ++passes;
    for (int x = 0; x < 4; ++x) {
      const QRgb a = before.pixel(x, 0), b = image.pixel(x, 0);
      QVERIFY(qRed(b) >= qRed(a) && qGreen(b) >= qGreen(a) && qBlue(b) >= qBlue(a));
      QVERIFY(a == qRgb(255, 255, 255) || b != a);  // what is not white gets lighter
    }
  }
  QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
  QCOMPARE(image.pixel(3, 0), qRgb(255, 255, 255));
  // Black loses kStrength / 256 of its darkness at the first pass.
  QImage black(1, 1, QImage::Format_RGB32);
  black.fill(Qt::black);
  // For a strength s, 255 * s / 256 is s less a fraction below one, which comes to s in whole
  // levels; that is why the level can be compared with kStrength exactly.
  FadeTowardWhite(black, black.rect(), ChordFade::kStrength);
  QCOMPARE(qRed(black.pixel(0, 0)), ChordFade::kStrength);
  // A pass of bands covers the inked area once; kTicksPerPass ticks cover any area.
  QImage picture(50, 80, QImage::Format_RGB32);
  picture.fill(Qt::black);
  ChordFade fade;
  // The area has two rows for each tick of a pass and lies inside the picture with a margin, so a
  // band that strayed outside it could be noticed.
  fade.Restart(QRect(10, 5, 20, 2 * ChordFade::kTicksPerPass));
  QRegion covered;
  for (int tick = 0; tick < ChordFade::kTicksPerPass; ++tick) {
    const QRect band = fade.Step(picture);
    // Each band must be new ground: a row visited twice in one pass would fade twice and show as a
    // lighter stripe.
    QVERIFY(!covered.intersects(band));
    covered += band;
  }
  QCOMPARE(covered, QRegion(10, 5, 20, 2 * ChordFade::kTicksPerPass));
  QCOMPARE(qRed(picture.pixel(15, 20)), ChordFade::kStrength);
  // This pixel lies left of the area, which begins at x = 10, and has to remain black.
  QCOMPARE(picture.pixel(5, 20), qRgb(0, 0, 0));
  // Here 29 rows need not divide evenly among the ticks of a pass; the bands must still reach the
  // last row.
  fade.Restart(QRect(0, 3, 7, 29));
  covered = QRegion();
  for (int tick = 0; tick < ChordFade::kTicksPerPass; ++tick) {
    covered += fade.Step(picture);
  }
  QCOMPARE(covered, QRegion(0, 3, 7, 29));
}

void LiveStateTest::fadeHalvesDarknessInTheSameTicksAtAnySize() {
  // A small picture fades in passes of kTicksPerPass ticks; a large one in longer passes of
  // bands within the budget, each fading more.
  QImage small(64, 64, QImage::Format_RGB32);
  QImage large(2048, 2048, QImage::Format_RGB32);
  const int largeTicks = ChordFade::TicksPerPass(2048.0 * 2048.0);
  QCOMPARE(ChordFade::TicksPerPass(64.0 * 64.0), ChordFade::kTicksPerPass);
  // The large picture has 2048 * 2048 = 4194304 pixels, too many for the budget of a tick within
  // the shortest pass, so its pass has to be at least four times as long.
  QVERIFY(largeTicks >= 4 * ChordFade::kTicksPerPass);
  ChordFade smallFade, largeFade;
  for (auto [image, fade] : {std::pair{&small, &smallFade}, {&large, &largeFade}}) {
    image->fill(Qt::black);
    fade->Restart(image->rect());
  }
  // Both pictures start black and stay grey, so the red channel alone gives the darkness, 255 at
  // first and 0 at white.
  auto darkness = [](const QImage& image) { return 255 - qRed(image.pixel(image.width() / 2, 1)); };
  for (int pass = 1; pass <= 4; ++pass) {
    int biggest = 0;
    // One round is a whole pass of the large picture, during which the small one completes several
    // of its own. Comparing inside a pass would find rows of the large picture that are not yet
    // faded.
    for (int tick = 0; tick < largeTicks; ++tick) {
      smallFade.Step(small);
      const QRect band = largeFade.Step(large);
      biggest = std::max(biggest, band.width() * band.height());
    }
    // A band may exceed the budget by up to one row of the large picture, 2048 pixels, because
    // bands consist of whole rows.
    QVERIFY(biggest <= ChordFade::kPixelsPerTick + 2048);
    const int d = darkness(large);
    // The tolerance is a tenth of the darkness plus three levels for rounding: at a darkness of
    // 100 the two may differ by 13.
    QVERIFY2(std::abs(darkness(small) - d) <= d / 10 + 3,
             qPrintable(QString("pass %1: %2 / %3").arg(pass).arg(darkness(small)).arg(d)));
  }
  // About 110 ticks halve the darkness of black.
  QImage black(8, 8, QImage::Format_RGB32);
  black.fill(Qt::black);
  ChordFade fade;
  fade.Restart(black.rect());
  for (int tick = 0; tick < 110; ++tick) {
    fade.Step(black);
  }
  // Half of 255 is about 128, and 16 levels either way are accepted.
  QVERIFY(std::abs(darkness(black) - 128) <= 16);
}

// Areas asked for in a burst are repainted together, a few times at most, and every one of them
// is repainted, the last included.
void LiveStateTest::repaintsAtTheScreensPaceLoseNoArea() {
  // Records the rectangle of each paint event and returns false, so the event still reaches the
  // widget and the painting takes place.
  struct PaintLog : QObject {
    std::vector<QRect> painted;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        painted.push_back(static_cast<QPaintEvent*>(event)->rect());
      }
      return false;
    }
  };
  TImage image;
  image.resize(400, 300);
  QImage picture(400, 300, QImage::Format_RGB32);
  picture.fill(Qt::white);
  image.AssignPicture(picture);
  image.show();
  QVERIFY(QTest::qWaitForWindowExposed(&image));
  // Lets the repaints from showing the window pass before the log is installed; otherwise they
  // would be counted, and their full-size rectangles would cover every area asked for later.
  QTest::qWait(2 * TImage::kFramePeriodMs);
  PaintLog log;
  image.installEventFilter(&log);
  QElapsedTimer clock;
  clock.start();
  std::vector<QRect> asked;
  for (int i = 0; clock.elapsed() < 3 * TImage::kFramePeriodMs; ++i) {
    // The factors scatter the areas: i = 11 gives 407 % 380 = 27 and 253 % 280 = 253. The largest
    // corner, (379, 279), plus 8 still lies within the 400 by 300 image, so no area is clipped.
    asked.emplace_back((i * 37) % 380, (i * 23) % 280, 8, 8);
    image.UpdateAtScreenPace(asked.back());
    QCoreApplication::processEvents();
  }
  // Counted before the wait below, which lets the repaint held back for the last areas arrive. The
  // limit applies to the burst alone, the coverage check to all paints.
  const std::size_t paintsDuring = log.painted.size();
  QTest::qWait(3 * TImage::kFramePeriodMs);
  // With only a few requests, a small number of paints would prove nothing about gathering them.
  QVERIFY2(asked.size() > 10, qPrintable(QString::number(asked.size())));
  QVERIFY2(paintsDuring <= 5, qPrintable(QString::number(paintsDuring)));
  QVERIFY(!log.painted.empty());
  for (const QRect& area : asked) {
    // An area counts as repainted only if a single paint's rectangle holds all of it; parts spread
    // over several paints do not add up.
    const bool covered = std::any_of(log.painted.begin(), log.painted.end(),
                                     [&](const QRect& p) { return p.contains(area); });
    QVERIFY2(covered, qPrintable(QString("%1,%2").arg(area.x()).arg(area.y())));
  }
  // Asked for alone, long after the last, an area is repainted at once.
  log.painted.clear();
  // The wait above has outlasted the frame period, so nothing is pending. A single round of events
  // without any waiting must bring the repaint, which would fail if the request were put off to a
  // later frame.
  image.UpdateAtScreenPace(QRect(5, 5, 4, 4));
  QCoreApplication::processEvents();
  QCOMPARE(log.painted.size(), std::size_t{1});
  QVERIFY(log.painted[0].contains(QRect(5, 5, 4, 4)));
  image.removeEventFilter(&log);
}

QTEST_MAIN(LiveStateTest)
#include "live_state_test.moc"
