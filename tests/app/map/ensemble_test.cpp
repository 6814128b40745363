// Ensembles on the boundary map, through the map window's own entries: the mushroom's regular
// and chaotic orbits told apart from the data, Cancel leaving no worker running, the window
// answering while the workers run, the same starts and rows as tarvel-orbit --sample (byte for
// byte in the CSV), the orbit's CSV against the tool's --birkhoff rows, hovering and clicking an
// orbit's dot, and the SVG of the map.
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "app/files/session_actions.h"
#include "app/map/boundary_map_plot.h"
#include "app/map/boundary_map_window.h"
#include "app/map/ensemble_run.h"
#include "app/picture/orbit_redraw.h"
#include "model/dynamics/boundary_map.h"
#include "model/tables/table_choice.h"
#include "runtime/round_trip_text.h"
#include "window_fixture.h"

namespace {

constexpr int kMushroom = 11;  // in the table choice: the built-in seven, then the shipped ones

BoundaryMapWindow* ShowMap(TForm_Tarvel& form) {
  form.MainMenu_Tarvel->findChild<QAction*>("Show_Tarvel")->trigger();
  BoundaryMapWindow* map = form.BoundaryMap();
  if (map != nullptr && map->frameGeometry().intersects(form.frameGeometry())) {
    map->move(form.frameGeometry().topRight() + QPoint(20, 0));
  }
  return map;
}

EnsembleSettings Invariant(std::size_t orbits, std::uint64_t bounces, std::uint64_t seed) {
  EnsembleSettings settings;
  settings.orbits = orbits;
  settings.bounces = bounces;
  settings.seed = seed;
  return settings;
}

// Waits, for some seconds at most, until every orbit of the map's ensemble has come.
bool AllOrbitsCame(BoundaryMapWindow& map) {
  QElapsedTimer clock;
  clock.start();
  while (map.Run().Running() && clock.elapsed() < 20000) {
    QTest::qWait(5);
  }
  return !map.Run().Running() && map.Run().Workers() == 0;
}

// tarvel-orbit's standard output for the arguments, given up after some seconds.
QByteArray ToolOutput(const QStringList& args) {
  QProcess tool;
  tool.start(TARVEL_ORBIT_EXE, args);
  if (!tool.waitForFinished(20000) || tool.exitCode() != 0) {
    tool.kill();
    tool.waitForFinished(1000);
    return "tarvel-orbit failed: " + tool.readAllStandardError();
  }
  return tool.readAllStandardOutput();
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Real(double value) {
  return QString::fromStdString(numbers::FormatRoundTripReal(value));
}

}  // namespace

class EnsembleTest : public QObject {
  Q_OBJECT

 private slots:
  void theMushroomShowsRegularAndChaoticOrbits();
  void cancelStopsTheWorkersAndLeavesNothingRunning();
  void theSameSeedGivesTheToolsStartsAndRows();
  void theOrbitsCsvIsTheToolsBirkhoffRows();
  void hoveringNamesTheOrbitAndAClickMakesItCurrent();
  void aNewTableTakesTheEnsembleAway();
  void theSvgHoldsEveryColour();
  void aSessionKeepsTheEnsembleAndReopeningDrawsItAgain();
};

void EnsembleTest::theMushroomShowsRegularAndChaoticOrbits() {
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(kMushroom);
  QVERIFY(form->model.table->Name().starts_with("Mushroom"));
  BoundaryMapWindow* map = ShowMap(*form);
  map->AddOrbits(Invariant(200, 400, 5));
  QVERIFY(map->Progress()->isVisible() || !map->Run().Running());
  QVERIFY(AllOrbitsCame(*map));
  QVERIFY(!map->Progress()->isVisible());

  // The plot's dots, orbit by orbit, are those of the orbits as computed.
  const BoundaryMap boundary(*form->model.table);
  std::map<std::uint32_t, std::vector<BoundaryMapPlot::EnsembleDot>> byOrbit;
  for (const BoundaryMapPlot::EnsembleDot& d : map->Plot()->Ensemble()) {
    byOrbit[d.orbit].push_back(d);
  }
  QCOMPARE(byOrbit.size(), std::size_t{200});
  const std::span<const double> edges = boundary.Intervals();
  const double length = boundary.Length();
  // The mushroom's walls: 0, 1 and 5 the stem, 3 the cap's arc, 2 and 4 the cap's floor.
  const auto wallOf = [&](float u) { return boundary.WallAt(u * length); };
  int regular = 0, chaotic = 0, wandering = 0;
  for (const auto& [orbit, dots] : byOrbit) {
    QCOMPARE(dots.size(), map->EnsembleOrbits()[orbit]->dots.size());
    QCOMPARE(dots.size(), std::size_t{400});
    bool inStem = false;
    float least = 1.0f, most = 0.0f;
    for (const auto& d : dots) {
      const int wall = wallOf(d.u);
      inStem = inStem || wall == 0 || wall == 1 || wall == 5;
      if (wall == 3 && d.u * length > edges[3] + 1e-6 && d.u * length < edges[4] - 1e-6) {
        least = std::min(least, std::fabs(d.sinPhi));
        most = std::max(most, std::fabs(d.sinPhi));
      }
    }
    if (!inStem) {
      // Regular: the cap's circle keeps the angle, so the arc's dots lie on the two horizontal
      // lines of +-sin phi, and the caustic of radius |sin phi| passes outside the stem.
      ++regular;
      QVERIFY2(most - least < 1e-6, qPrintable(QString("orbit %1").arg(orbit)));
      QVERIFY2(least > 0.25f - 1e-6f, qPrintable(QString("orbit %1: %2").arg(orbit).arg(least)));
    } else {
      // Chaotic: once through the stem the angle on the arc wanders, but for the few orbits
      // that bounce to and fro across the stem for a long time.
      ++chaotic;
      wandering += most - least > 0.01f ? 1 : 0;
    }
  }
  QVERIFY2(regular >= 20, qPrintable(QString::number(regular)));
  QVERIFY2(chaotic >= 20, qPrintable(QString::number(chaotic)));
  QVERIFY2(wandering >= chaotic * 9 / 10,
           qPrintable(QString("%1 of %2").arg(wandering).arg(chaotic)));
}

void EnsembleTest::cancelStopsTheWorkersAndLeavesNothingRunning() {
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(kMushroom);
  BoundaryMapWindow* map = ShowMap(*form);
  // Far more than a test can wait for: 10^4 orbits of 10^5 bounces.
  map->AddOrbits(Invariant(10000, 100000, 1));
  QVERIFY(map->Run().Running());
  QVERIFY(map->CancelButton()->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(map->Run().Delivered() > 0, 10000);
  // The window answers while the workers run: a timer due at once comes within a moment.
  qint64 slowest = 0;
  for (int i = 0; i < 20; ++i) {
    QElapsedTimer clock;
    clock.start();
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
    slowest = std::max(slowest, clock.elapsed());
  }
  QVERIFY2(slowest < 200, qPrintable(QString("%1 ms").arg(slowest)));

  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(map->CancelButton(), Qt::LeftButton);
  QVERIFY2(clock.elapsed() < 2000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
  QVERIFY(!map->Run().Running());
  QCOMPARE(map->Run().Workers(), std::size_t{0});
  QVERIFY(!map->CancelButton()->isVisible());
  // What the workers sent before they stopped is dropped: nothing more comes.
  const std::size_t dots = map->Plot()->Ensemble().size();
  const std::size_t delivered = map->Run().Delivered();
  QTest::qWait(100);
  QCOMPARE(map->Plot()->Ensemble().size(), dots);
  QCOMPARE(map->Run().Delivered(), delivered);
  // A window closed while its workers run waits for them too.
  map->AddOrbits(Invariant(10000, 100000, 2));
  QVERIFY(map->Run().Running());
  clock.restart();
  form.reset();
  QVERIFY2(clock.elapsed() < 2000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
}

void EnsembleTest::theSameSeedGivesTheToolsStartsAndRows() {
  auto form = ShownForm();
  QVERIFY(form);
  QTemporaryDir dir;
  form->ComboBox_SBMKind->setCurrentIndex(kMushroom);
  BoundaryMapWindow* map = ShowMap(*form);
  for (const char* radius : {"0", "0.03"}) {
    Enter(form->Edit_SBMRadius, radius);
    map->AddOrbits(Invariant(40, 60, 987654321));
    QVERIFY(AllOrbitsCame(*map));
    const QString path = dir.filePath(QString("orbits-%1.csv").arg(radius));
    map->ExportEnsembleCsv(path);
    const QByteArray tool = ToolOutput({"--table", "mushroom", "--radius", radius, "--sample", "40",
                                        "--seed", "987654321", "--bounces", "60", "--birkhoff"});
    const QByteArray window = FileBytes(path);
    QCOMPARE(window.count('\n'), 1 + 40 * 60);
    QVERIFY2(window == tool, tool.left(200).constData());
    // Each orbit's first row starts from the sampled start.
    QCOMPARE(map->EnsembleStarts().size(), std::size_t{40});
  }
}

void EnsembleTest::theOrbitsCsvIsTheToolsBirkhoffRows() {
  auto form = ShownForm();
  QVERIFY(form);
  QTemporaryDir dir;
  struct Case {
    int table;
    const char* radius;
  };
  for (const Case c : {Case{1, "0"}, Case{6, "0.04"}, Case{kMushroom, "0.02"}}) {
    form->ComboBox_SBMKind->setCurrentIndex(c.table);
    Enter(form->Edit_SBMRadius, c.radius);
    BoundaryMapWindow* map = ShowMap(*form);
    for (int i = 0; i < 37; ++i) {
      Click(form->Button_SBMStep);
    }
    // Where the orbit in use began: a new table goes on from the present state.
    const ParticleState start = form->Document().Orbit().OrbitStart();
    const QString path = dir.filePath(QString("orbit-%1.csv").arg(c.table));
    map->ExportOrbitCsv(path);
    const QString state =
        Real(start.x) + "," + Real(start.y) + "," + Real(start.vx) + "," + Real(start.vy);
    const QByteArray tool = ToolOutput(
        {"--table", QString::fromStdString(TableChoiceKey(static_cast<std::size_t>(c.table))),
         "--radius", c.radius, "--state", state, "--bounces", "37", "--birkhoff"});
    QVERIFY2(FileBytes(path) == tool, tool.left(200).constData());
  }
}

void EnsembleTest::hoveringNamesTheOrbitAndAClickMakesItCurrent() {
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(1);  // the Stadium
  BoundaryMapWindow* map = ShowMap(*form);
  map->AddOrbits(Invariant(6, 30, 3));
  QVERIFY(AllOrbitsCame(*map));
  BoundaryMapPlot* plot = map->Plot();
  // A dot of orbit 4 that no other dot covers within the reach of the pointer.
  const auto& dots = plot->Ensemble();
  std::optional<QPoint> pixel;
  for (std::size_t k = 0; k < dots.size() && !pixel; ++k) {
    const QPoint p(plot->Frame().Column(dots[k].u), plot->Frame().Row(dots[k].sinPhi));
    if (dots[k].orbit == 4 && plot->EnsembleDotNear(p) == k) {
      bool alone = true;
      for (const auto& other : dots) {
        const QPoint q(plot->Frame().Column(other.u), plot->Frame().Row(other.sinPhi));
        alone = alone && (other.orbit == 4 || (q - p).manhattanLength() > 8);
      }
      if (alone) {
        pixel = p;
      }
    }
  }
  QVERIFY(pixel);
  QTest::mouseMove(plot, *pixel);
  QTRY_VERIFY(map->Readout()->text().startsWith("orbit 5 of 6, exponent "));
  // The chord that leaves that bounce is highlighted over the picture.
  QVERIFY(map->Chords().Picked().has_value());

  QTest::mouseClick(plot, Qt::LeftButton, {}, *pixel);
  QVERIFY(form->model.initial == map->EnsembleStarts()[4]);
  QCOMPARE(form->Document().Orbit().Count(), std::int64_t{30});
  QTRY_VERIFY(!form->HistoryRedraw().Pending());
  QVERIFY(!IsFreshRedraw(*form));
}

void EnsembleTest::aNewTableTakesTheEnsembleAway() {
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  map->AddOrbits(Invariant(20, 50, 8));
  QVERIFY(AllOrbitsCame(*map));
  QCOMPARE(map->Plot()->Ensemble().size(), std::size_t{20 * 50});
  // A new orbit of the same table keeps it; another table takes it away.
  Click(form->Button_SBMReset);
  QCOMPARE(map->Plot()->Ensemble().size(), std::size_t{20 * 50});
  form->ComboBox_SBMKind->setCurrentIndex(1);
  QCOMPARE(map->Plot()->Ensemble().size(), std::size_t{0});
  QVERIFY(!map->Ensemble().has_value());
  // A start rule that draws nothing is refused and changes nothing.
  map->AddOrbits(Invariant(5, 10, 1));
  QVERIFY(AllOrbitsCame(*map));
  Enter(form->Edit_SBMRadius, "0.8");
  ErrorRecorder errors;
  QVERIFY_THROWS_EXCEPTION(Exception, map->AddOrbits(Invariant(5, 10, 1)));
}

void EnsembleTest::theSvgHoldsEveryColour() {
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  map->AddOrbits(Invariant(12, 40, 2));
  QVERIFY(AllOrbitsCame(*map));
  QTemporaryDir dir;
  const QString path = dir.filePath("map.svg");
  map->ExportSvg(path, QSize(800, 600), MapStyle{3, 1});
  const QByteArray svg = FileBytes(path);
  QVERIFY(svg.contains("<svg"));
  for (std::uint32_t k = 0; k < BoundaryMapPlot::kPaletteSize; ++k) {
    const QString colour = QColor::fromRgb(BoundaryMapPlot::OrbitColour(k)).name();
    QVERIFY2(svg.contains(colour.toLatin1()), qPrintable(colour));
  }
}

// The dots of the map's ensemble, as (orbit, u, sin phi) in order: the orbits finish in any
// order.
std::vector<std::tuple<std::uint32_t, float, float>> SortedDots(const BoundaryMapPlot& plot) {
  std::vector<std::tuple<std::uint32_t, float, float>> dots;
  for (const BoundaryMapPlot::EnsembleDot& d : plot.Ensemble()) {
    dots.emplace_back(d.orbit, d.u, d.sinPhi);
  }
  std::stable_sort(dots.begin(), dots.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  return dots;
}

void EnsembleTest::aSessionKeepsTheEnsembleAndReopeningDrawsItAgain() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString path = folder.filePath("ensemble.tarvel");
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(1);  // the Stadium
  BoundaryMapWindow* map = ShowMap(*form);
  // About the present state, which then moves on: the session keeps the state it was about.
  EnsembleSettings settings = Invariant(12, 40, 5);
  settings.rule = EnsembleStartRule::kAroundState;
  settings.spread = 0.05;
  map->AddOrbits(settings);
  QVERIFY(AllOrbitsCame(*map));
  QVERIFY(form->Session().IsModified());
  const std::vector<ParticleState> starts = map->EnsembleStarts();
  const auto dots = SortedDots(*map->Plot());
  QCOMPARE(dots.size(), std::size_t{12 * 40});
  for (int i = 0; i < 3; ++i) {
    Click(form->Button_SBMStep);
  }
  form->Session().SaveSessionTo(path);
  QVERIFY(FileBytes(path).contains("\"rule\": \"around_state\""));

  // Opened in another window, whose map was never shown: the map opens with the same orbits.
  auto other = ShownForm();
  QVERIFY(other);
  other->Session().OpenFile(path);
  BoundaryMapWindow* reopened = other->BoundaryMap();
  QVERIFY(reopened && reopened->isVisible());
  QVERIFY(AllOrbitsCame(*reopened));
  QVERIFY(reopened->EnsembleStarts() == starts);
  QVERIFY(SortedDots(*reopened->Plot()) == dots);
  QVERIFY(!other->Session().IsModified());
  QCOMPARE(other->windowTitle(), QString("ensemble.tarvel — Tarvel"));

  // A session without added orbits takes them away; saving it again writes none.
  other->Session().New();
  QCOMPARE(reopened->Plot()->Ensemble().size(), std::size_t{0});
  QVERIFY(!reopened->Ensemble().has_value());
  other->Session().SaveSessionTo(folder.filePath("plain.tarvel"));
  QVERIFY(!FileBytes(folder.filePath("plain.tarvel")).contains("ensemble"));
}

QTEST_MAIN(EnsembleTest)
#include "ensemble_test.moc"
