// The beam window as the user meets it: opened by Window > New Window from the main window's
// table, radius and state, its particles drawn in their own colours frame by frame, Reset, the
// settings, and the plot of the spread with the line of the exponent's growth.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <memory>
#include <set>

#include "app/beam/beam_picture.h"
#include "app/beam/beam_window.h"
#include "app/beam/spread_plot.h"
#include "app/picture/frame.h"
#include "model/dynamics/lyapunov.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "runtime/exceptions.h"
#include "window_fixture.h"

namespace {

// The beam windows open over the form, the newest last.
QList<BeamWindow*> BeamWindows(const TForm_Tarvel& form) {
  return form.findChildren<BeamWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

// Opens a beam window from the menu, as a user does, and stops its animation so that the test
// moves it frame by frame.
BeamWindow* OpenBeam(TForm_Tarvel& form) {
  const qsizetype before = BeamWindows(form).size();
  form.findChild<QAction*>("NewWindow_Tarvel")->trigger();
  const QList<BeamWindow*> windows = BeamWindows(form);
  if (windows.size() != before + 1) {
    return nullptr;
  }
  BeamWindow* window = windows.back();
  if (window->Running()) {
    Click(window->Button_BeamRun);
  }
  return window;
}

// A shown main window and a beam window opened from it and stopped, with what they report from
// the start.
struct OpenedBeam {
  ErrorRecorder errors;
  std::unique_ptr<TForm_Tarvel> form = ShownForm();
  BeamWindow* window = form ? OpenBeam(*form) : nullptr;
};

// Types the settings into the window's controls, as a user does; each confirmed one restarts.
void Choose(BeamWindow& window, int count, const QString& width, int spread) {
  window.Spin_BeamCount->setFocus();
  window.Spin_BeamCount->selectAll();
  QTest::keyClicks(window.Spin_BeamCount, QString::number(count));
  QTest::keyClick(window.Spin_BeamCount, Qt::Key_Return);
  Enter(window.Edit_BeamWidth, width);
  window.ComboBox_BeamSpread->setCurrentIndex(spread);
}

void Frames(BeamWindow& window, int count) {
  for (int i = 0; i < count; ++i) {
    RunGuarded([&] { window.Frame(); });
  }
}

// How many pixels of each colour the image holds.
QMap<QRgb, int> ColourCounts(const QImage& image) {
  QMap<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      ++counts[image.pixel(x, y) | 0xff000000u];
    }
  }
  return counts;
}

// The pixels of the particles' colours in the image.
int ParticlePixels(const QImage& image, int count) {
  const QMap<QRgb, int> counts = ColourCounts(image);
  int pixels = 0;
  for (int i = 0; i < count; ++i) {
    pixels += counts.value(BeamColour(i, count).rgb(), 0);
  }
  return pixels;
}

// Whether the colour is within a pixel of the point, up to `tolerance` in the sum of the
// differences of its components (for an antialiased line, whose edges fade into the white).
bool ColourNear(const QImage& image, QPointF at, const QColor& colour, int tolerance = 0) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int x = static_cast<int>(std::floor(at.x())) + dx;
      const int y = static_cast<int>(std::floor(at.y())) + dy;
      if (!image.rect().contains(x, y)) {
        continue;
      }
      const QColor c = image.pixelColor(x, y);
      const int distance = std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                           std::abs(c.blue() - colour.blue());
      if (distance <= tolerance) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

class BeamWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void newWindowOpensABeamFromTheMainWindowsTableRadiusAndState();
  void framesDrawTheParticlesInTheirOwnDistinctColours();
  void resetStartsAgainFromTheMainWindowAsItIsThen();
  void thePlotShowsTheSpreadAndTheLineOfTheExponentsGrowth();
  void settingsThatAreNoNumberChangeNothing();
  void startAndStopRunTheAnimation();
  void aSeedWithoutVelocityGivesNoBeamAndAnError();
};

void BeamWindowTest::newWindowOpensABeamFromTheMainWindowsTableRadiusAndState() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(1);  // Stadium
  Enter(form->Edit_SBMRadius, "0.01");
  Enter(form->Edit_SBMPosx, "0.1");
  Enter(form->Edit_SBMVely, "0.07");
  const ParticleState state = form->model.current;
  QCOMPARE(state, (ParticleState{0.1, 0.5, 0.1, 0.07}));

  QAction* entry = form->findChild<QAction*>("NewWindow_Tarvel");
  QVERIFY(entry->isEnabled());
  entry->trigger();
  const QList<BeamWindow*> windows = BeamWindows(*form);
  QCOMPARE(windows.size(), 1);
  BeamWindow* window = windows.front();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QVERIFY(window->isWindow());
  QVERIFY(window->Running());
  QCOMPARE(window->Button_BeamRun->text(), QString("Stop"));
  QCOMPARE(window->Spin_BeamCount->value(), 100);
  QCOMPARE(window->Edit_BeamWidth->text(), QString("1E-6"));

  // A beam of 100 particles across 1e-6, centred on the main window's state.
  const Beam& beam = *window->CurrentBeam();
  QCOMPARE(beam.Settings().count, 100);
  QCOMPARE(beam.Settings().spread, BeamSpread::Position);
  double x = 0;
  double y = 0;
  for (std::int32_t i = 0; i < 100; ++i) {
    x += beam.Particles()[i].start.x / 100;
    y += beam.Particles()[i].start.y / 100;
    QCOMPARE(beam.Particles()[i].start.vx, state.vx);
  }
  QVERIFY(std::abs(x - state.x) < 1e-15);
  QVERIFY(std::abs(y - state.y) < 1e-15);
  QVERIFY(std::abs(beam.Spread() - 1e-6 * std::sqrt(101.0 / (12 * 99))) < 1e-15);
  // Its first bounce is the disc's of that radius in the Stadium.
  QCOMPARE(beam.Particles()[0].next.state,
           NextBounce(BuiltinTable(1), 0.01, beam.Particles()[0].start).state);
  QCOMPARE(window->Exponent().bounces, BeamWindow::kExponentBounces);
  QCOMPARE(window->FrameTime(), BeamWindow::kPathPerFrame / std::hypot(0.1, 0.07));

  // The animation runs on the window's own timer.
  const double before = beam.Time();
  QTRY_VERIFY(window->CurrentBeam()->Time() > before);

  // Each use opens another.
  entry->trigger();
  QCOMPARE(BeamWindows(*form).size(), 2);
  // Closing one leaves the other.
  windows.front()->close();
  QTRY_COMPARE(BeamWindows(*form).size(), 1);
  QCOMPARE(errors.messages, QStringList());
}

void BeamWindowTest::framesDrawTheParticlesInTheirOwnDistinctColours() {
  OpenedBeam opened;
  auto& [errors, form, window] = opened;
  QVERIFY(form && window);
  QVERIFY(QTest::qWaitForWindowExposed(window));
  // Six particles turned 0.3 radians apart come apart at once.
  Choose(*window, 6, "1.5", 1);
  QCOMPARE(errors.messages, QStringList());
  QCOMPARE(window->CurrentBeam()->Settings().count, 6);
  QCOMPARE(window->CurrentBeam()->Settings().spread, BeamSpread::Direction);
  const QImage fresh = window->Image_Beam->Picture().copy();
  QCOMPARE(ParticlePixels(fresh, 6), 0);
  // A fresh picture holds the table only: white, and the walls in black.
  QCOMPARE(ColourCounts(fresh).keys(), (QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));

  Frames(*window, 30);
  const QImage& picture = window->Image_Beam->Picture();
  const QMap<QRgb, int> counts = ColourCounts(picture);
  std::set<QRgb> colours;
  for (int i = 0; i < 6; ++i) {
    const QColor colour = BeamColour(i, 6);
    colours.insert(colour.rgb());
    // At least the piece of the last frame, some 12 pixels long, is in the very colour: what was
    // drawn before has faded.
    QVERIFY2(counts.value(colour.rgb(), 0) >= 8, qPrintable(QString("particle %1").arg(i)));
  }
  QCOMPARE(colours.size(), 6u);
  // The walls stay black over the paths that end on them, and nothing else is black.
  QCOMPARE(CountBlack(picture), CountBlack(fresh));

  // Each particle's present place is painted over the picture in its colour, where it is.
  const QImage shown = window->Image_Beam->grab().toImage();
  for (int i = 0; i < 6; ++i) {
    const ParticleState s = window->CurrentBeam()->StateOf(i);
    const QPointF at = window->Image_Beam->Places()[i];
    const Vector2 expected = MappedPoint(s.x, s.y, window->Image_Beam->View());
    QCOMPARE(at, QPointF(expected.x, expected.y));
    QVERIFY2(ColourNear(shown, at, BeamColour(i, 6)), qPrintable(QString("particle %1").arg(i)));
  }
  // The places are not in the picture itself.
  QVERIFY(shown != picture);
  QCOMPARE(errors.messages, QStringList());
}

void BeamWindowTest::resetStartsAgainFromTheMainWindowAsItIsThen() {
  OpenedBeam opened;
  auto& [errors, form, window] = opened;
  QVERIFY(form && window);
  Choose(*window, 7, "0.2", 1);
  Frames(*window, 40);
  QVERIFY(window->CurrentBeam()->Time() > 0);
  QVERIFY(window->Series().Samples().size() > 40);
  QVERIFY(ParticlePixels(window->Image_Beam->Picture(), 7) > 0);
  const SeedExponent sinai = window->Exponent();

  // The main window moves on to another table and state; Reset takes them.
  form->ComboBox_SBMKind->setCurrentIndex(6);  // NoHoles
  Enter(form->Edit_SBMPosx, "-0.3");
  Click(window->Button_BeamReset);
  const Beam& beam = *window->CurrentBeam();
  QCOMPARE(beam.Time(), 0.0);
  QCOMPARE(beam.Settings().count, 7);
  QCOMPARE(beam.Settings().width, 0.2);
  QCOMPARE(beam.StateOf(3), form->model.current);  // the middle one is the seed
  QCOMPARE(beam.Particles()[3].next.state,
           NextBounce(BuiltinTable(6), 0.0, form->model.current).state);
  QCOMPARE(window->Series().Samples().size(), 1u);
  QCOMPARE(ParticlePixels(window->Image_Beam->Picture(), 7), 0);
  // The exponent is the new orbit's.
  QVERIFY(window->Exponent().perBounce != sinai.perBounce);
  QVERIFY(!window->Running());

  // While running, Reset starts again and goes on running.
  Click(window->Button_BeamRun);
  QVERIFY(window->Running());
  Frames(*window, 3);
  Click(window->Button_BeamReset);
  QCOMPARE(window->CurrentBeam()->Time(), 0.0);
  QVERIFY(window->Running());
  Click(window->Button_BeamRun);
  QCOMPARE(errors.messages, QStringList());
}

void BeamWindowTest::thePlotShowsTheSpreadAndTheLineOfTheExponentsGrowth() {
  OpenedBeam opened;
  auto& [errors, form, window] = opened;
  QVERIFY(form && window);
  QVERIFY(QTest::qWaitForWindowExposed(window));
  Frames(*window, 150);

  // The line's slope is the exponent per unit of length, from the seed's own orbit, times the
  // speed.
  const ParticleState seed = form->model.current;
  const Table& sinai = BuiltinTable(0);
  LyapunovEstimator estimate(sinai.Walls().data(), 0.0);
  ParticleState state = seed;
  for (std::int64_t i = 0; i < BeamWindow::kExponentBounces; ++i) {
    const Bounce bounce = NextBounce(sinai, 0.0, state);
    estimate.Add(state, bounce);
    state = bounce.state;
  }
  const double speed = std::hypot(seed.vx, seed.vy);
  QCOMPARE(*window->Exponent().perLength, *estimate.PerLength());
  const std::optional<LogLine> line = window->Plot_BeamSpread->Line();
  QVERIFY(line);
  QCOMPARE(line->slope, *estimate.PerLength() * speed);
  // Titled as the other windows are.
  QCOMPARE(window->windowTitle(), QString::fromUtf8("Beam \u2014 Tarvel"));
  // It starts where the beam starts: at its first spread.
  const SpreadSample first = window->Series().Samples().front();
  QVERIFY(first.spread > 0.0);
  QCOMPARE(line->At(first.time), std::log(first.spread));

  const QImage plot = window->Plot_BeamSpread->grab().toImage();
  const QRectF area = window->Plot_BeamSpread->PlotArea();
  int onLine = 0;
  int inside = 0;
  const double end = window->CurrentBeam()->Time();
  for (int k = 0; k <= 20; ++k) {
    const double t = end * k / 20;
    const QPointF p = window->Plot_BeamSpread->ToPixel(t, line->At(t));
    if (area.adjusted(2, 2, -2, -2).contains(p)) {
      ++inside;
      onLine += ColourNear(plot, p, SpreadPlot::kLineColour) ? 1 : 0;
    }
  }
  QVERIFY(inside >= 10);
  QCOMPARE(onLine, inside);
  // The spread is plotted at its samples.
  int onCurve = 0;
  int samples = 0;
  for (const SpreadSample& s : window->Series().Samples()) {
    const QPointF p = window->Plot_BeamSpread->ToPixel(s.time, std::log(s.spread));
    ++samples;
    // The line may cross the curve and cover it there.
    onCurve += ColourNear(plot, p, SpreadPlot::kCurveColour, 120) ||
                       ColourNear(plot, p, SpreadPlot::kLineColour)
                   ? 1
                   : 0;
  }
  QVERIFY(samples > 100);
  QVERIFY(onCurve > samples * 9 / 10);
  QCOMPARE(errors.messages, QStringList());
}

void BeamWindowTest::settingsThatAreNoNumberChangeNothing() {
  OpenedBeam opened;
  auto& [errors, form, window] = opened;
  QVERIFY(form && window);
  Frames(*window, 5);
  const double time = window->CurrentBeam()->Time();
  errors.messages.clear();  // what the settings bring, from here on
  for (const QString text : {"abc", "0", "-1E-3"}) {
    Enter(window->Edit_BeamWidth, text);
  }
  QCOMPARE(errors.messages.size(), 3);
  QCOMPARE(errors.messages[0], QString("'abc' は浮動小数点数ではありません"));
  QCOMPARE(errors.messages[1], QString("'0' is not a spread: enter a number above 0"));
  QCOMPARE(window->CurrentBeam()->Time(), time);
  QCOMPARE(window->CurrentBeam()->Settings().width, 1e-6);
  // While the spread shown is no number, nothing restarts; the count stays within what a beam
  // takes.
  window->Spin_BeamCount->setValue(50);
  QCOMPARE(errors.messages.size(), 4);
  QCOMPARE(window->CurrentBeam()->Settings().count, 100);
  Enter(window->Edit_BeamWidth, "1E-6");
  QCOMPARE(window->CurrentBeam()->Settings().count, 50);
  window->Spin_BeamCount->setValue(20000);
  QCOMPARE(window->CurrentBeam()->Settings().count, BeamSettings::kMaxCount);
}

void BeamWindowTest::startAndStopRunTheAnimation() {
  OpenedBeam opened;
  auto& [errors, form, window] = opened;
  QVERIFY(form && window);
  QVERIFY(!window->Running());
  QCOMPARE(window->Button_BeamRun->text(), QString("Start"));
  QCOMPARE(window->Timer_Beam->interval(), BeamWindow::kFrameInterval);
  const double stopped = window->CurrentBeam()->Time();
  QTest::qWait(3 * BeamWindow::kFrameInterval);
  QCOMPARE(window->CurrentBeam()->Time(), stopped);
  Click(window->Button_BeamRun);
  QCOMPARE(window->Button_BeamRun->text(), QString("Stop"));
  QTRY_VERIFY(window->CurrentBeam()->Time() >= stopped + 3 * window->FrameTime());
  Click(window->Button_BeamRun);
  const double again = window->CurrentBeam()->Time();
  QTest::qWait(3 * BeamWindow::kFrameInterval);
  QCOMPARE(window->CurrentBeam()->Time(), again);
  QCOMPARE(errors.messages, QStringList());
}

void BeamWindowTest::aSeedWithoutVelocityGivesNoBeamAndAnError() {
  auto form = ShownForm();
  QVERIFY(form);
  Enter(form->Edit_SBMVelx, "0");
  Enter(form->Edit_SBMVely, "0");
  ErrorRecorder errors;
  form->findChild<QAction*>("NewWindow_Tarvel")->trigger();
  QCOMPARE(errors.messages, QStringList{"the particle does not move: a beam needs a velocity"});
  BeamWindow* window = BeamWindows(*form).back();
  QVERIFY(!window->CurrentBeam());
  QVERIFY(!window->Running());
  RunGuarded([&] { window->Frame(); });
  // Start has nothing to run.
  Click(window->Button_BeamRun);
  QVERIFY(!window->Running());
  QCOMPARE(window->Button_BeamRun->text(), QString("Start"));
  QCOMPARE(errors.messages.size(), 1);
  // With a velocity again, Reset gives a beam.
  Enter(form->Edit_SBMVelx, "0.1");
  Click(window->Button_BeamReset);
  QVERIFY(window->CurrentBeam());
  QCOMPARE(errors.messages.size(), 1);
}

QTEST_MAIN(BeamWindowTest)
#include "beam_window_test.moc"
