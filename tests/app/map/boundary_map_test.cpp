// The boundary map window, driven through the main window's menu and the mouse: its dots follow
// the bounces and go with the picture, a click starts the particle from the boundary point that
// the model's inverse gives, hovering a dot or dragging a rectangle highlights chords over the
// picture (read back from the widget's own pixels), the table's boundary marks its point on the s
// axis, the arrangements place both windows, and the plot is exported.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "app/beam/beam_window.h"
#include "app/document/orbit_document.h"
#include "app/map/boundary_map_plot.h"
#include "app/map/boundary_map_window.h"
#include "app/map/chord_overlay.h"
#include "app/picture/frame.h"
#include "app/picture/orbit_redraw.h"
#include "app/window/window_arrangement.h"
#include "model/dynamics/boundary_map.h"
#include "window_fixture.h"

namespace {

QAction* Entry(TForm_Tarvel& form, const char* name) {
  return form.MainMenu_Tarvel->findChild<QAction*>(name);
}

// The map window after Window > Show..., clear of the main window: the offscreen platform hands
// a pointer move to the first window under it.
BoundaryMapWindow* ShowMap(TForm_Tarvel& form) {
  Entry(form, "Show_Tarvel")->trigger();
  BoundaryMapWindow* map = form.BoundaryMap();
  if (map != nullptr && map->frameGeometry().intersects(form.frameGeometry())) {
    map->move(form.frameGeometry().topRight() + QPoint(20, 0));
  }
  return map;
}

bool SameBits(const ParticleState& a, const ParticleState& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Presses of the Step button.
void Steps(TForm_Tarvel& form, int count) {
  for (int i = 0; i < count; ++i) {
    Click(form.Button_SBMStep);
  }
}

// The bounces that `count` steps from the window's state take, by the search itself.
std::vector<Bounce> ComingBounces(const TForm_Tarvel& form, int count) {
  std::vector<Bounce> bounces;
  ParticleState s = form.model.current;
  for (int i = 0; i < count; ++i) {
    bounces.push_back(NextBounce(*form.model.table, form.model.radius, s));
    s = bounces.back().state;
  }
  return bounces;
}

// Where a dot of the model's boundary point for `b` goes.
BoundaryDots::Point DotOf(const TForm_Tarvel& form, const Bounce& b) {
  const BoundaryMap map(*form.model.table);
  const BoundaryPoint p = map.Of(form.model.radius, b).value();
  return {static_cast<float>(p.s / map.Length()), static_cast<float>(p.sinPhi)};
}

QPoint PixelOf(const BoundaryMapPlot& plot, BoundaryDots::Point p) {
  return {plot.Frame().Column(p.u), plot.Frame().Row(p.sinPhi)};
}

// Whether some pixel within `reach` of `at` has the colour, give or take the blending of an
// antialiased edge.
bool ColourNear(const QImage& image, QPointF at, const QColor& colour, int reach = 2) {
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const QPoint p(int(at.x()) + dx, int(at.y()) + dy);
      if (!image.rect().contains(p)) {
        continue;
      }
      const QColor c = image.pixelColor(p);
      if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
          std::abs(c.blue() - colour.blue()) < 40) {
        return true;
      }
    }
  }
  return false;
}

int CountColour(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += image.pixel(x, y) == colour ? 1 : 0;
    }
  }
  return count;
}

QPointF ScreenOf(const TForm_Tarvel& form, double x, double y) {
  const Vector2 p = MappedPoint(x, y, form.view);
  return {p.x, p.y};
}

}  // namespace

class BoundaryMapTest : public QObject {
  Q_OBJECT

 private slots:
  void showOpensTheMapAndHideClosesItWhereItWas();
  void dotsFollowTheBouncesAndGoWithThePicture();
  void stoppingKeepsTheDotsAndTheBoxKeepsTheChords();
  void openingShowsTheDotsOfTheChordsOnThePicture();
  void aResizeDrawsEveryDotAgain();
  void aClickStartsFromThePointThatTheInverseGives();
  void aClickWhileStoppedIsAStepThatUndoTakesBack();
  void hoveringADotHighlightsItsChordOverThePicture();
  void aRectangleHighlightsTheChordsOfItsDots();
  void aLargeSelectionIsDrawnInSlicesToTheSamePixels();
  void theDotsOfALongRedrawAreFoundInSlicesInTheirOrder();
  void theTablesBoundaryMarksItsPointOnTheSAxis();
  void exportWritesThePlotAtAnySize();
  void arrangementsPlaceBothWindows();
  void framesOfTheArrangements();
};

void BoundaryMapTest::showOpensTheMapAndHideClosesItWhereItWas() {
  auto form = ShownForm();
  QVERIFY(form);
  const char* placing[] = {"Hide_Tarvel", "Tile_Tarvel", "Cascade_Tarvel", "ArrangeAll_Tarvel"};
  QVERIFY(Entry(*form, "Show_Tarvel")->isEnabled());
  for (const char* name : placing) {
    QVERIFY2(!Entry(*form, name)->isEnabled(), name);
  }
  const std::size_t observersClosed = form->Document().Orbit().Observers().size();
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(map);
  QVERIFY(QTest::qWaitForWindowExposed(map));
  QVERIFY(map->isWindow());
  QVERIFY(map->windowTitle().contains("Sinai"));
  for (const char* name : placing) {
    QVERIFY2(Entry(*form, name)->isEnabled(), name);
  }
  QCOMPARE(form->Document().Orbit().Observers().size(), observersClosed + 1);

  map->move(300, 240);
  map->resize(500, 380);
  const QRect place = map->geometry();
  Entry(*form, "Hide_Tarvel")->trigger();
  QVERIFY(!map->isVisible());
  QCOMPARE(form->Document().Orbit().Observers().size(), observersClosed);
  for (const char* name : placing) {
    QVERIFY2(!Entry(*form, name)->isEnabled(), name);
  }
  // Closed by its own title bar, it hides the same way; shown again, it is where it was.
  Entry(*form, "Show_Tarvel")->trigger();
  QCOMPARE(form->BoundaryMap(), map);
  QTRY_COMPARE(map->geometry(), place);
  map->close();
  QVERIFY(!map->isVisible());
  QVERIFY(!Entry(*form, "Hide_Tarvel")->isEnabled());
  Entry(*form, "Show_Tarvel")->trigger();
  QTRY_COMPARE(map->geometry(), place);
}

void BoundaryMapTest::dotsFollowTheBouncesAndGoWithThePicture() {
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  BoundaryMapPlot* plot = map->Plot();
  const std::vector<Bounce> coming = ComingBounces(*form, 12);
  Steps(*form, 5);
  // Ticks of a running animation at a long wait add theirs too.
  form->Timer_SBM->setInterval(kNoTicks);
  Click(form->Button_SBMAnim);
  for (int i = 0; i < 7; ++i) {
    form->Timer_SBMTimer(form->Timer_SBM);
  }
  QCOMPARE(plot->Dots().Size(), std::size_t{12});
  for (std::size_t k = 0; k < 12; ++k) {
    const BoundaryDots::Point expected = DotOf(*form, coming[k]);
    QCOMPARE(plot->Dots().PointAt(k).u, expected.u);
    QCOMPARE(plot->Dots().PointAt(k).sinPhi, expected.sinPhi);
    QVERIFY(plot->Dots().StateAt(k) == coming[k].state);
    const QPoint pixel = PixelOf(*plot, expected);
    QCOMPARE(plot->Picture().pixel(pixel), BoundaryMapPlot::kDotColour);
  }
  // Shown within a moment, with their count.
  QTRY_COMPARE(map->Count()->text(), QString("12 bounces"));
  QCOMPARE(plot->grab().toImage().pixel(PixelOf(*plot, DotOf(*form, coming[0]))),
           BoundaryMapPlot::kDotColour);
  Click(form->Button_SBMAnim);  // stopped: the picture is drawn afresh, the orbit goes on
  QCOMPARE(plot->Dots().Size(), std::size_t{12});

  // Each redraw of the picture for a new orbit takes the dots away: a table change, a reset, an
  // edit.
  const std::function<void()> redraws[] = {
      [&] { form->ComboBox_SBMKind->setCurrentIndex(1); },
      [&] { Click(form->Button_SBMReset); },
      [&] { Enter(form->Edit_SBMRadius, "0.01"); },
  };
  for (const auto& redraw : redraws) {
    const std::size_t before = plot->Dots().Size();
    Steps(*form, 3);
    QCOMPARE(plot->Dots().Size(), before + 3);
    redraw();
    QCOMPARE(plot->Dots().Size(), std::size_t{0});
    QCOMPARE(CountColour(plot->Picture(), BoundaryMapPlot::kDotColour), 0);
  }
  QVERIFY(map->windowTitle().contains("Stadium"));
  // The map of the Stadium: its walls' marks are its own.
  QCOMPARE(plot->Intervals().size(), std::size_t{5});
}

void BoundaryMapTest::stoppingKeepsTheDotsAndTheBoxKeepsTheChords() {
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  BoundaryMapPlot* plot = map->Plot();
  QVERIFY(!form->CheckBox_SBMKeepOrbit->isChecked());
  const std::vector<Bounce> coming = ComingBounces(*form, 30);
  form->Timer_SBM->setInterval(kNoTicks);
  // Runs of `ticks` bounces, each ended by Disable.
  const auto run = [&](int ticks) {
    Click(form->Button_SBMAnim);
    for (int i = 0; i < ticks; ++i) {
      form->Timer_SBMTimer(form->Timer_SBM);
    }
    const QImage running = form->Image_SBM->Picture().copy();
    Click(form->Button_SBMAnim);
    return running;
  };

  // Off: the picture is drawn afresh, the map keeps every dot, and the next run adds its own
  // after them, in the orbit's order.
  run(7);
  QVERIFY(!form->Timer_SBM->isActive());
  QCOMPARE(plot->Dots().Size(), std::size_t{7});
  run(5);
  QCOMPARE(plot->Dots().Size(), std::size_t{12});
  for (std::size_t k = 0; k < 12; ++k) {
    QVERIFY(SameBits(plot->Dots().StateAt(k), coming[k].state));
  }
  QTRY_COMPARE(map->Count()->text(), QString("12 bounces"));
  // Hidden and shown again, the map has the orbit's dots still, not those of the picture.
  map->hide();
  ShowMap(*form);
  QTRY_VERIFY(!map->ReloadPending());
  QCOMPARE(plot->Dots().Size(), std::size_t{12});
  // The picture is what a redraw of the state draws, without a chord (that redraw begins a new
  // orbit, so it comes last).
  QVERIFY(IsFreshRedraw(*form));

  // On: after the fresh picture the recorded chords are drawn again, to the very pixels that the
  // ticks left, which a fresh picture has not.
  form->CheckBox_SBMKeepOrbit->setChecked(true);
  Click(form->Button_SBMReset);
  QCOMPARE(plot->Dots().Size(), std::size_t{0});
  const QImage running = run(9);
  QTRY_VERIFY(!form->HistoryRedraw().Pending());
  QCOMPARE(form->Image_SBM->Picture(), running);
  QTRY_VERIFY(!map->ReloadPending());
  QCOMPARE(plot->Dots().Size(), std::size_t{9});
  QVERIFY(!IsFreshRedraw(*form));
}

void BoundaryMapTest::openingShowsTheDotsOfTheChordsOnThePicture() {
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(6);
  Enter(form->Edit_SBMRadius, "0.03");
  const std::vector<Bounce> coming = ComingBounces(*form, 9);
  Steps(*form, 9);
  BoundaryMapWindow* map = ShowMap(*form);
  QCOMPARE(map->Plot()->Dots().Size(), std::size_t{9});
  for (std::size_t k = 0; k < 9; ++k) {
    QCOMPARE(map->Plot()->Dots().PointAt(k).u, DotOf(*form, coming[k]).u);
  }
  // Hidden, the map hears nothing; shown again it has the chords of the picture, no more.
  map->hide();
  Steps(*form, 2);
  Click(form->Button_SBMReset);
  Steps(*form, 4);
  ShowMap(*form);
  QCOMPARE(map->Plot()->Dots().Size(), std::size_t{4});
}

void BoundaryMapTest::aResizeDrawsEveryDotAgain() {
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  for (int i = 0; i < 20000; ++i) {
    form->Document().Orbit().Step();
  }
  BoundaryMapPlot* plot = map->Plot();
  QCOMPARE(plot->Dots().Size(), std::size_t{20000});
  map->resize(map->size() + QSize(133, 71));
  QTRY_COMPARE(plot->Picture().size(), plot->size());
  int missing = 0;
  plot->Dots().ForEachPoint([&](std::size_t, BoundaryDots::Point p) {
    missing += plot->Picture().pixel(PixelOf(*plot, p)) == BoundaryMapPlot::kDotColour ? 0 : 1;
  });
  QCOMPARE(missing, 0);
  // Outside the plot nothing is a dot.
  QVERIFY(plot->Picture().pixel(plot->Frame().plot.topLeft() - QPoint(3, 3)) !=
          BoundaryMapPlot::kDotColour);
}

void BoundaryMapTest::aClickStartsFromThePointThatTheInverseGives() {
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(1);
  Enter(form->Edit_SBMRadius, "0.02");
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(QTest::qWaitForWindowExposed(map));
  Steps(*form, 3);
  const double speed = std::hypot(form->model.current.vx, form->model.current.vy);
  const QRect plotArea = map->Plot()->Frame().plot;
  const QPoint pixel =
      plotArea.topLeft() + QPoint(plotArea.width() * 3 / 10, plotArea.height() / 4);
  const std::optional<BoundaryPoint> point = map->PointAt(pixel);
  QVERIFY(point);
  const ParticleState expected =
      BoundaryMap(*form->model.table).StateAt(*point, form->model.radius, speed);
  QTest::mouseClick(map->Plot(), Qt::LeftButton, {}, pixel);
  QCOMPARE(form->model.current, expected);
  QCOMPARE(form->model.initial, expected);  // as a drag while stopped sets it
  QCOMPARE(form->Edit_SBMPosx->text(), Shown(expected.x));
  QCOMPARE(form->Edit_SBMVely->text(), Shown(expected.vy));
  QVERIFY(IsFreshRedraw(*form));
  QCOMPARE(map->Plot()->Dots().Size(), std::size_t{0});
  // The first step leaves from there, at the angle clicked: its chord starts on the boundary.
  Steps(*form, 1);
  QCOMPARE(map->Plot()->Dots().Size(), std::size_t{1});
  // A click in the margins starts nothing.
  QTest::mouseClick(map->Plot(), Qt::LeftButton, {}, QPoint(2, 2));
  QCOMPARE(map->Plot()->Dots().Size(), std::size_t{1});
}

void BoundaryMapTest::aClickWhileStoppedIsAStepThatUndoTakesBack() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(QTest::qWaitForWindowExposed(map));
  const ParticleState start = form->model.current;
  Steps(*form, 6);
  const ParticleState before = form->model.current;
  const ParticleState initialBefore = form->model.initial;
  const Simulation& orbit = form->Document().Orbit();
  QCOMPARE(orbit.BackSteps(), std::int64_t{6});
  const QRect plotArea = map->Plot()->Frame().plot;
  QTest::mouseClick(map->Plot(), Qt::LeftButton, {},
                    plotArea.topLeft() + QPoint(plotArea.width() / 3, plotArea.height() / 3));
  QVERIFY(!SameBits(form->model.current, before));
  // The six bounces stay, and the click is a seventh step.
  QCOMPARE(orbit.BackSteps(), std::int64_t{7});
  QAction* undo = Entry(*form, "Undo_Tarvel");
  undo->trigger();
  QVERIFY(SameBits(form->model.current, before));
  QVERIFY(SameBits(form->model.initial, initialBefore));
  QCOMPARE(orbit.Count(), std::int64_t{6});
  QCOMPARE(form->Edit_SBMPosx->text(), Shown(before.x));
  for (int k = 0; k < 6; ++k) {
    undo->trigger();
  }
  QVERIFY(SameBits(form->model.current, start));
  QCOMPARE(errors.messages, QStringList());
}

void BoundaryMapTest::hoveringADotHighlightsItsChordOverThePicture() {
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(QTest::qWaitForWindowExposed(map));
  const std::vector<Bounce> coming = ComingBounces(*form, 9);
  Steps(*form, 8);
  const QImage picture = form->Image_SBM->Picture().copy();
  // Dot 4 leaves the bounce at coming[4] for the one at coming[5].
  const QPoint pixel = PixelOf(*map->Plot(), DotOf(*form, coming[4]));
  QCOMPARE(map->Plot()->DotNear(pixel), std::optional<std::size_t>(4));
  QTest::mouseMove(map->Plot(), pixel);
  QTRY_COMPARE(map->Plot()->Hovered(), std::optional<std::size_t>(4));
  const std::optional<Chord> picked = map->Chords().Picked();
  QVERIFY(picked);
  QCOMPARE(picked->x0, coming[4].state.x);
  QCOMPARE(picked->y1, coming[5].state.y);
  QVERIFY(map->Readout()->text().startsWith("bounce 5:"));

  const QPointF middle = ScreenOf(*form, (coming[4].state.x + coming[5].state.x) / 2,
                                  (coming[4].state.y + coming[5].state.y) / 2);
  const QImage shown = form->Image_SBM->grab().toImage();
  QVERIFY(ColourNear(shown, middle, ChordOverlay::kPickedColour));
  // Painted over the picture, not into it.
  QCOMPARE(form->Image_SBM->Picture(), picture);
  QVERIFY(!ColourNear(picture, middle, ChordOverlay::kPickedColour));

  // Off the dots, nothing is highlighted.
  QTest::mouseMove(map->Plot(), map->Plot()->Frame().plot.topLeft() - QPoint(5, 5));
  QTRY_VERIFY(!map->Chords().Picked());
  QVERIFY(!ColourNear(form->Image_SBM->grab().toImage(), middle, ChordOverlay::kPickedColour));
}

void BoundaryMapTest::aRectangleHighlightsTheChordsOfItsDots() {
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(QTest::qWaitForWindowExposed(map));
  BoundaryMapPlot* plot = map->Plot();
  const std::vector<Bounce> coming = ComingBounces(*form, 61);
  Steps(*form, 60);
  // The rectangle over the upper half of the first two walls' bands.
  const QRect r = plot->Frame().plot;
  const QPoint from = r.topLeft() + QPoint(2, 2);
  const QPoint to(plot->Frame().Column(plot->Intervals()[2] / plot->Intervals().back()),
                  plot->Frame().Row(0.0) - 1);
  QTest::mousePress(plot, Qt::LeftButton, {}, from);
  QTest::mouseMove(plot, from + QPoint(10, 10));
  QTest::mouseMove(plot, to);
  QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
  QTRY_VERIFY(plot->Selection().has_value());
  const QRectF area = *plot->Selection();
  std::vector<std::size_t> inside;
  for (std::size_t k = 0; k < 60; ++k) {
    const BoundaryDots::Point p = DotOf(*form, coming[k]);
    if (p.u >= area.left() && p.u <= area.right() && p.sinPhi >= area.top() &&
        p.sinPhi <= area.bottom()) {
      inside.push_back(k);
    }
  }
  QVERIFY(inside.size() >= 2);
  QCOMPARE(plot->DotsWithin(area), inside);
  QCOMPARE(map->Readout()->text(), QString("%1 bounces in the rectangle").arg(inside.size()));
  QVERIFY(map->Chords().HasSelection());
  const QImage shown = form->Image_SBM->grab().toImage();
  for (std::size_t k : inside) {
    const QPointF middle = ScreenOf(*form, (coming[k].state.x + coming[k + 1].state.x) / 2,
                                    (coming[k].state.y + coming[k + 1].state.y) / 2);
    QVERIFY(ColourNear(shown, middle, ChordOverlay::kSelectionColour, 1));
  }
  // A click inside keeps it and starts nothing; one elsewhere takes it away.
  const ParticleState current = form->model.current;
  QTest::mouseClick(plot, Qt::LeftButton, {}, from + QPoint(3, 3));
  QVERIFY(map->Chords().HasSelection());
  QTest::mouseClick(plot, Qt::LeftButton, {}, r.bottomRight() - QPoint(3, 3));
  QVERIFY(!map->Chords().HasSelection());
  QVERIFY(!plot->Selection());
  QCOMPARE(form->model.current, current);
}

void BoundaryMapTest::aLargeSelectionIsDrawnInSlicesToTheSamePixels() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(QTest::qWaitForWindowExposed(map));
  for (int k = 0; k < 3000; ++k) {
    form->Timer_SBMTimer(form->Timer_SBM);
  }
  const QRectF everything(0.0, -1.0, 1.0, 2.0);
  // At once, as a selection of fewer chords than a slice is.
  ChordOverlay& chords = map->Chords();
  chords.SetSliceChords(std::numeric_limits<std::size_t>::max());
  QCOMPARE(map->SelectArea(everything), std::size_t{3000});
  QVERIFY(!chords.SelectionPending());
  const QImage atOnce = form->Image_SBM->grab().toImage();
  // In slices of 100: the window's events are served between them, and the end is the same.
  chords.SetSliceChords(100);
  map->SelectArea(everything);
  QVERIFY(chords.SelectionPending());
  int served = 0;
  QTimer beside;
  QObject::connect(&beside, &QTimer::timeout, [&] { ++served; });
  beside.start(0);
  QElapsedTimer clock;
  clock.start();
  while (chords.SelectionPending() && clock.elapsed() < 10000) {
    QCoreApplication::processEvents();
  }
  beside.stop();
  QVERIFY2(!chords.SelectionPending(), "the slices did not end within 10 s");
  QVERIFY2(served >= 10, qPrintable(QString::number(served)));
  QCOMPARE(form->Image_SBM->grab().toImage(), atOnce);
  // Another selection, or none, while slices are pending ends them.
  map->SelectArea(everything);
  QVERIFY(chords.SelectionPending());
  chords.Clear();
  QVERIFY(!chords.SelectionPending());
  QVERIFY(!chords.HasSelection());
  QCOMPARE(errors.messages, QStringList());
}

void BoundaryMapTest::theDotsOfALongRedrawAreFoundInSlicesInTheirOrder() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(QTest::qWaitForWindowExposed(map));
  OrbitDocument& document = form->Document();
  document.GoTo(3000);
  const auto dotStates = [&] {
    std::vector<ParticleState> states;
    const BoundaryDots& dots = map->Plot()->Dots();
    for (std::size_t k = 0; k < dots.Size(); ++k) {
      states.push_back(dots.StateAt(k));
    }
    return states;
  };
  // At once, as a redraw of fewer bounces than a slice is.
  document.GoTo(2000);
  QVERIFY(!map->ReloadPending());
  const std::vector<ParticleState> atOnce = dotStates();
  QCOMPARE(atOnce.size(), std::size_t{2000});
  // In slices of 150: the window's events are served between them, and the dots are the same.
  map->SetReloadSlice(150);
  document.GoTo(1999);
  document.GoTo(2000);
  QVERIFY(map->ReloadPending());
  int served = 0;
  QTimer beside;
  QObject::connect(&beside, &QTimer::timeout, [&] { ++served; });
  beside.start(0);
  QElapsedTimer clock;
  clock.start();
  while (map->ReloadPending() && clock.elapsed() < 10000) {
    QCoreApplication::processEvents();
  }
  beside.stop();
  QVERIFY2(!map->ReloadPending(), "the slices did not end within 10 s");
  QVERIFY2(served >= 5, qPrintable(QString::number(served)));
  QCOMPARE(dotStates().size(), atOnce.size());
  QVERIFY(dotStates() == atOnce);
  // A bounce taken while slices are pending comes after the rest of them.
  document.GoTo(1999);
  document.GoTo(2000);
  QVERIFY(map->ReloadPending());
  Click(form->Button_SBMStep);
  QVERIFY(!map->ReloadPending());
  std::vector<ParticleState> expected = atOnce;
  expected.push_back(form->model.current);
  QVERIFY(dotStates() == expected);
  QCOMPARE(errors.messages, QStringList());
}

void BoundaryMapTest::theTablesBoundaryMarksItsPointOnTheSAxis() {
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  // Sinai's top side runs from (-1, 1), after the left side of length 2: its point at x = -0.5
  // lies at s = 2.5. A pixel just inside it is within reach.
  const QPointF onTop = ScreenOf(*form, -0.5, 1.0);
  QTest::mouseMove(form->Image_SBM, QPoint(int(onTop.x()), int(onTop.y()) + 2));
  const double length = BoundaryMap(*form->model.table).Length();
  QTRY_VERIFY(map->Plot()->Marker().has_value());
  QVERIFY(std::fabs(*map->Plot()->Marker() - 2.5 / length) < 2 * 2.2 / 428 / length);
  QVERIFY(map->Readout()->text().startsWith("table:"));
  QVERIFY(map->Readout()->text().contains("wall 1"));
  // Away from every wall, no mark.
  const QPointF inside = ScreenOf(*form, 0.6, -0.6);
  QTest::mouseMove(form->Image_SBM, inside.toPoint());
  QTRY_VERIFY(!map->Plot()->Marker().has_value());
}

void BoundaryMapTest::exportWritesThePlotAtAnySize() {
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  Steps(*form, 50);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  for (const QSize size : {map->Plot()->size(), QSize(1600, 900)}) {
    const QString path = dir.filePath(QString("map-%1.png").arg(size.width()));
    map->ExportPng(path, size);
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QCOMPARE(image.size(), size);
    const MapFrame frame = MapFrame::ForSize(size, map->Plot()->fontMetrics());
    int dots = 0;
    map->Plot()->Dots().ForEachPoint([&](std::size_t, BoundaryDots::Point p) {
      dots += image.pixel(frame.Column(p.u), frame.Row(p.sinPhi)) == BoundaryMapPlot::kDotColour;
    });
    QCOMPARE(dots, 50);
  }
  const QString unwritable = dir.filePath("missing-folder/map.png");
  bool refused = false;
  try {
    map->ExportPng(unwritable, QSize(100, 100));
  } catch (const Exception& error) {
    refused = QString::fromStdString(error.what()).contains(unwritable);
  }
  QVERIFY(refused);
  QVERIFY(!QFile::exists(unwritable));
}

void BoundaryMapTest::arrangementsPlaceBothWindows() {
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(QTest::qWaitForWindowExposed(map));
  const QRect area = form->screen()->availableGeometry();

  Entry(*form, "Tile_Tarvel")->trigger();
  QTRY_COMPARE(form->frameGeometry().topLeft(), area.topLeft());
  QCOMPARE(form->frameGeometry().height(), area.height());
  QCOMPARE(map->frameGeometry().left(), form->frameGeometry().right() + 1);
  QCOMPARE(map->frameGeometry().right(), area.right());

  Entry(*form, "Cascade_Tarvel")->trigger();
  QTRY_COMPARE(form->frameGeometry().topLeft(), area.topLeft());
  const QPoint step = map->frameGeometry().topLeft() - form->frameGeometry().topLeft();
  QVERIFY(step.x() > 0 && step.x() == step.y());
  QCOMPARE(map->frameGeometry().size(), form->frameGeometry().size());
  QCOMPARE(map->frameGeometry().bottomRight(), area.bottomRight());

  // A beam window shown is tiled after them.
  Entry(*form, "NewWindow_Tarvel")->trigger();
  QTRY_COMPARE(form->findChildren<BeamWindow*>().size(), 1);
  BeamWindow* beam = form->findChildren<BeamWindow*>().front();
  QVERIFY(QTest::qWaitForWindowExposed(beam));
  Entry(*form, "Tile_Tarvel")->trigger();
  const std::vector<QRect> thirds = TiledFrames(area, 3);
  QTRY_COMPARE(form->frameGeometry().topLeft(), thirds[0].topLeft());
  QCOMPARE(map->frameGeometry().topLeft(), thirds[1].topLeft());
  QCOMPARE(beam->frameGeometry().topLeft(), thirds[2].topLeft());
  beam->close();

  // Arrange All leaves the main window and gives the map the free area beside it.
  form->setGeometry(QRect(area.topLeft() + QPoint(10, 10), QSize(400, 300)));
  QTRY_COMPARE(form->geometry().size(), QSize(400, 300));
  Entry(*form, "ArrangeAll_Tarvel")->trigger();
  QTRY_VERIFY(!map->frameGeometry().intersects(form->frameGeometry()));
  QCOMPARE(map->frameGeometry(), LargestFreeBand(area, form->frameGeometry()));
}

void BoundaryMapTest::framesOfTheArrangements() {
  const QRect area(0, 20, 1001, 700);
  const std::vector<QRect> tiled = TiledFrames(area, 2);
  QCOMPARE(tiled.size(), std::size_t{2});
  QCOMPARE(tiled[0], QRect(0, 20, 500, 700));
  QCOMPARE(tiled[1], QRect(500, 20, 501, 700));
  const std::vector<QRect> cascaded = CascadedFrames(area, 3, 30);
  QCOMPARE(cascaded[0], QRect(0, 20, 941, 640));
  QCOMPARE(cascaded[2], QRect(60, 80, 941, 640));
  QCOMPARE(cascaded[2].bottomRight(), area.bottomRight());
  // The band right of a window at the left beats the narrower ones.
  QCOMPARE(LargestFreeBand(area, QRect(0, 20, 300, 600)), QRect(300, 20, 701, 700));
  QCOMPARE(LargestFreeBand(area, QRect(100, 520, 800, 200)), QRect(0, 20, 1001, 500));
  QVERIFY(LargestFreeBand(area, area.adjusted(-5, -5, 5, 5)).isEmpty());
  QCOMPARE(LargestFreeBand(area, QRect(5000, 0, 10, 10)), area);
}

QTEST_MAIN(BoundaryMapTest)
#include "boundary_map_test.moc"
