// Window > Periodic Orbits..., through its own buttons and list: the stadium's diameter found from
// a state near it, listed as the model finds it and drawn over the picture (and only over it) in
// its class's colour; choosing it starts the particle on it, which then comes back for as long as
// its exponent allows; a sweep of Sinai's table listing the model's six orbits, marked on the map;
// a click on the map giving the guess; Cancel leaving no worker; a new table taking the orbits.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>
#include <vector>

#include "app/analysis/orbit_marks.h"
#include "app/analysis/periodic_orbits_window.h"
#include "app/analysis/periodic_search_run.h"
#include "app/map/boundary_map_plot.h"
#include "app/map/boundary_map_window.h"
#include "app/picture/frame.h"
#include "app/window/analysis_menu.h"
#include "model/dynamics/boundary_map.h"
#include "window_fixture.h"

namespace {

constexpr int kSinai = 0;
constexpr int kStadium = 1;
// How long a search may take before the test gives up, in milliseconds.
constexpr int kSearchWait = 10000;

PeriodicOrbitsWindow* OpenPeriodic(TForm_Tarvel& form) {
  form.MainMenu_Tarvel->findChild<QAction*>("PeriodicOrbits_Tarvel")->trigger();
  return form.Analysis().Periodic();
}

// Types a value into a spin box as a user does.
void TypeInto(QAbstractSpinBox* box, const QString& text) {
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Tab);
}

void EnterState(TForm_Tarvel& form, const char* x, const char* y, const char* vx, const char* vy) {
  Enter(form.Edit_SBMPosx, x);
  Enter(form.Edit_SBMPosy, y);
  Enter(form.Edit_SBMVelx, vx);
  Enter(form.Edit_SBMVely, vy);
}

bool Near(QRgb pixel, const QColor& colour, int reach = 60) {
  return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
             std::abs(qBlue(pixel) - colour.blue()) <=
         reach;
}

// Whether some pixel within `reach` pixels of `at` is of about `colour`.
bool ColourNear(const QImage& image, QPointF at, const QColor& colour, int reach = 2) {
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const QPoint p(static_cast<int>(at.x()) + dx, static_cast<int>(at.y()) + dy);
      if (image.rect().contains(p) && Near(image.pixel(p), colour)) {
        return true;
      }
    }
  }
  return false;
}

int PixelsOf(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += Near(image.pixel(x, y), colour) ? 1 : 0;
    }
  }
  return count;
}

QImage Shown(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void ClickRow(QTreeWidget& list, int row) {
  const QRect rect = list.visualItemRect(list.topLevelItem(row));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
}

BoundaryMapWindow* ShowMap(TForm_Tarvel& form) {
  form.MainMenu_Tarvel->findChild<QAction*>("Show_Tarvel")->trigger();
  return form.BoundaryMap();
}

}  // namespace

class PeriodicOrbitsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void theStadiumsDiameterIsFoundDrawnAndChosen();
  void aSweepOfSinaiListsTheModelsSixOrbitsOnTheMap();
  void aClickOnTheMapGivesTheGuess();
  void escapeCancelsTheSweepAndTheWindowAnswers();
  void aGuessThatFindsNothingSaysWhy();
};

void PeriodicOrbitsWindowTest::theStadiumsDiameterIsFoundDrawnAndChosen() {
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(kStadium);
  EnterState(*form, "0", "0.01", "1", "0.004");
  const QImage before = Shown(*form->Image_SBM);
  const QImage pictureBefore = form->Image_SBM->Picture().copy();
  const QColor hyperbolic = StabilityColour(OrbitStability::kHyperbolic);
  QCOMPARE(PixelsOf(before, hyperbolic), 0);

  PeriodicOrbitsWindow* window = OpenPeriodic(*form);
  QVERIFY(window);
  TypeInto(window->PeriodBox(), "2");
  QCOMPARE(window->PeriodBox()->value(), 2);
  Click(window->findChild<QPushButton*>("PeriodicFromState"));
  const BoundaryPoint guess = window->Guess();
  Click(window->findChild<QPushButton*>("PeriodicFind"));
  QTRY_VERIFY_WITH_TIMEOUT(!window->Search().Running(), kSearchWait);

  // The model's orbit from the same guess, listed as the model gives it.
  const PeriodicSearch model = FindPeriodicOrbit(*form->model.table, 0, 2, guess);
  QVERIFY(model.orbit);
  QCOMPARE(window->Orbits().size(), std::size_t{1});
  const PeriodicOrbit& found = window->Orbits()[0];
  QVERIFY(SameOrbit(found, *model.orbit));
  QVERIFY(found.trace == model.orbit->trace);  // QCOMPARE's is fuzzy
  QVERIFY(std::fabs(found.trace - 82.0 / 9.0) < 1e-9);
  QTreeWidgetItem* row = window->List()->topLevelItem(0);
  QCOMPARE(row->text(1), QString("hyperbolic"));
  QCOMPARE(row->text(2), QString::number(model.orbit->trace, 'g', 10));
  QCOMPARE(row->text(3), QString::number(model.orbit->exponentPerBounce, 'g', 6));
  QCOMPARE(row->text(4), QString::number(model.orbit->exponentPerLength, 'g', 6));

  // Drawn over the picture along the diameter in the hyperbolic colour, never into the picture.
  QTest::qWait(20);
  const QImage drawn = Shown(*form->Image_SBM);
  for (double x : {-0.8, -0.4, 0.3, 0.7}) {
    const Vector2 p = MappedPoint(x, 0.0, form->view);
    QVERIFY2(ColourNear(drawn, QPointF(p.x, p.y), hyperbolic), qPrintable(QString::number(x)));
  }
  for (double y : {0.3, -0.3}) {
    const Vector2 p = MappedPoint(0.0, y, form->view);
    QVERIFY(!ColourNear(drawn, QPointF(p.x, p.y), hyperbolic));
  }
  QCOMPARE(form->Image_SBM->Picture(), pictureBefore);
  // A picture of another size, under another view: the marks follow the view.
  const Vector2 endBefore = MappedPoint(0.7, 0.0, form->view);
  form->resize(form->size() + QSize(120, 60));
  QTRY_VERIFY_WITH_TIMEOUT(MappedPoint(0.7, 0.0, form->view).x != endBefore.x, 5000);
  QTest::qWait(20);
  const QImage resized = Shown(*form->Image_SBM);
  for (double x : {-0.8, 0.7}) {
    const Vector2 p = MappedPoint(x, 0.0, form->view);
    QVERIFY(ColourNear(resized, QPointF(p.x, p.y), hyperbolic));
  }
  form->resize(form->size() - QSize(120, 60));
  QTRY_VERIFY_WITH_TIMEOUT(MappedPoint(0.7, 0.0, form->view).x == endBefore.x, 5000);
  // Without the orbits drawn, the picture is what it was.
  QTest::mouseClick(window->ShowBox(), Qt::LeftButton, {},
                    QPoint(6, window->ShowBox()->height() / 2));
  QVERIFY(!window->ShowBox()->isChecked());
  QTest::qWait(20);
  QCOMPARE(Shown(*form->Image_SBM), before);

  // Chosen in the list, the orbit is the particle's, at its present speed.
  const double speed = std::hypot(1.0, 0.004);
  ClickRow(*window->List(), 0);
  QCOMPARE(window->Chosen(), std::optional<std::size_t>(0));
  const ParticleState& start = found.bounces[0].state;
  QVERIFY(form->model.current.x == start.x);
  QVERIFY(form->model.current.y == start.y);
  QVERIFY(std::fabs(form->model.current.vx - start.vx * speed) < 1e-15);
  QVERIFY(std::fabs(form->model.current.vy - start.vy * speed) < 1e-15);
  // Run, it comes back after each period; a deviation grows by about |mu| (some 9) a period.
  const double mu = std::exp(found.exponentPerBounce * 2);
  QVERIFY(mu > 8.9 && mu < 9.1);
  double allowed = 1e-13;
  for (int period = 1; period <= 8; ++period) {
    Click(form->Button_SBMStep);
    Click(form->Button_SBMStep);
    allowed *= mu;
    const ParticleState& now = form->model.current;
    QVERIFY2(std::hypot(now.x - start.x, now.y - start.y) < allowed,
             qPrintable(QString("period %1").arg(period)));
  }
}

void PeriodicOrbitsWindowTest::aSweepOfSinaiListsTheModelsSixOrbitsOnTheMap() {
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(kSinai);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(map && QTest::qWaitForWindowExposed(map));
  PeriodicOrbitsWindow* window = OpenPeriodic(*form);
  TypeInto(window->PeriodBox(), "2");
  Click(window->findChild<QPushButton*>("PeriodicSweep"));
  QTRY_VERIFY_WITH_TIMEOUT(!window->Search().Running(), kSearchWait);

  const std::vector<PeriodicOrbit> model = SweepPeriodicOrbits(*form->model.table, 0, 2, {12, 8});
  QCOMPARE(model.size(), std::size_t{6});
  QCOMPARE(window->Orbits().size(), model.size());
  QCOMPARE(window->List()->topLevelItemCount(), 6);
  int hyperbolic = 0;
  int parabolic = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    QVERIFY(SameOrbit(window->Orbits()[i], model[i]));
    const QString name = window->List()->topLevelItem(static_cast<int>(i))->text(1);
    hyperbolic += name == "hyperbolic" ? 1 : 0;
    parabolic += name == "parabolic" ? 1 : 0;
  }
  QCOMPARE(hyperbolic, 4);
  QCOMPARE(parabolic, 2);

  // Every bounce is marked on the map in its class's colour.
  QTest::qWait(20);
  const QImage plot = Shown(*map->Plot());
  const MapFrame frame = map->Plot()->Frame();
  const double length = BoundaryMap(*form->model.table).Length();
  for (const PeriodicOrbit& orbit : model) {
    for (const PeriodicBounce& b : orbit.bounces) {
      const QPointF at(frame.Column(b.point.s / length) + 0.5, frame.Row(b.point.sinPhi) + 0.5);
      QVERIFY(ColourNear(plot, at, StabilityColour(orbit.stability), 1));
    }
  }
  // Down in the list chooses the next orbit, which the particle then follows.
  ClickRow(*window->List(), 0);
  QCOMPARE(window->Chosen(), std::optional<std::size_t>(0));
  QTest::keyClick(window->List(), Qt::Key_Down);
  QCOMPARE(window->Chosen(), std::optional<std::size_t>(1));
  QVERIFY(form->model.current.x == window->Orbits()[1].bounces[0].state.x);
  QVERIFY(form->model.current.y == window->Orbits()[1].bounces[0].state.y);

  // A new table takes the orbits and their marks away.
  form->ComboBox_SBMKind->setCurrentIndex(kStadium);
  QCOMPARE(window->List()->topLevelItemCount(), 0);
  QTest::qWait(20);
  QCOMPARE(PixelsOf(Shown(*map->Plot()), StabilityColour(OrbitStability::kHyperbolic)), 0);
}

void PeriodicOrbitsWindowTest::aClickOnTheMapGivesTheGuess() {
  auto form = ShownForm();
  QVERIFY(form);
  PeriodicOrbitsWindow* window = OpenPeriodic(*form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(map && QTest::qWaitForWindowExposed(map));
  const QPoint pixel = map->Plot()->Frame().plot.center() + QPoint(17, -23);
  QTest::mouseClick(map->Plot(), Qt::LeftButton, {}, pixel);
  const std::optional<BoundaryPoint> point = map->PointAt(pixel);
  QVERIFY(point);
  QVERIFY(std::fabs(window->Guess().s - point->s) < 1e-9);
  QVERIFY(std::fabs(window->Guess().sinPhi - point->sinPhi) < 1e-9);
}

void PeriodicOrbitsWindowTest::escapeCancelsTheSweepAndTheWindowAnswers() {
  auto form = ShownForm();
  QVERIFY(form);
  PeriodicOrbitsWindow* window = OpenPeriodic(*form);
  TypeInto(window->PeriodBox(), "30");
  TypeInto(window->findChild<QSpinBox*>("PeriodicGridS"), "100");
  TypeInto(window->findChild<QSpinBox*>("PeriodicGridSin"), "100");
  Click(window->findChild<QPushButton*>("PeriodicSweep"));
  QVERIFY(window->Search().Running());
  QVERIFY(window->CancelButton()->isVisible());
  // The window goes on while the worker sweeps: the bar moves.
  QTRY_VERIFY_WITH_TIMEOUT(window->Progress()->value() > 0, kSearchWait);
  QVERIFY(window->Search().Running());
  QTest::keyClick(window->List(), Qt::Key_Escape);
  QVERIFY(!window->Search().Running());
  QVERIFY(!window->CancelButton()->isVisible());
  QVERIFY2(window->Status()->text().startsWith("Cancelled: "),
           qPrintable(window->Status()->text()));
  // The orbits found before are listed, each a true orbit of the table: found again from its own
  // first point.
  const std::size_t listed = window->Orbits().size();
  // The bar moved: a hundredth of the guesses, the first side's of period 2, were tried, and the
  // bouncing ball across it found.
  QVERIFY(listed > 0);
  QCOMPARE(window->List()->topLevelItemCount(), static_cast<int>(listed));
  for (const PeriodicOrbit& orbit : window->Orbits()) {
    QVERIFY(orbit.Period() <= 30);
    const PeriodicSearch again =
        FindPeriodicOrbit(*form->model.table, 0, orbit.Period(), orbit.bounces[0].point);
    QVERIFY(again.orbit && SameOrbit(*again.orbit, orbit));
  }
  // What the worker sent before it stopped is dropped.
  QTest::qWait(50);
  QCOMPARE(window->Orbits().size(), listed);
}

void PeriodicOrbitsWindowTest::aGuessThatFindsNothingSaysWhy() {
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(kStadium);
  PeriodicOrbitsWindow* window = OpenPeriodic(*form);
  // Period 1: a chord cannot come back to its start.
  TypeInto(window->PeriodBox(), "1");
  window->SetGuess({0.3, 0.2});
  Click(window->findChild<QPushButton*>("PeriodicFind"));
  QTRY_VERIFY_WITH_TIMEOUT(!window->Search().Running(), kSearchWait);
  QCOMPARE(window->List()->topLevelItemCount(), 0);
  QVERIFY2(window->Status()->text().startsWith("No orbit: "), qPrintable(window->Status()->text()));
}

QTEST_MAIN(PeriodicOrbitsWindowTest)
#include "periodic_orbits_window_test.moc"
