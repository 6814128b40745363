// The mushroom's ensemble of 500 orbits of 2,000 bounces on the boundary map, as Add Orbits
// makes it: the starts drawn, the orbits run by two workers and every dot put on the plot in
// the window's thread, from the start until the last orbit is on the map. Then a million dots
// zoomed and panned: the plot drawn again for each step of the wheel or of a drag, and a dot
// found under the pointer, which a hover does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "app/map/boundary_map_plot.h"
#include "app/map/ensemble_run.h"
#include "model/dynamics/ensemble.h"
#include "model/tables/table_choice.h"

namespace {

constexpr std::size_t kMushroom = 11;

void BM_MushroomEnsembleOnTheMap(benchmark::State& state) {
  const Table& table = ChosenTable(kMushroom);
  BoundaryMapPlot plot;
  plot.resize(800, 600);
  EnsembleRun run;
  QObject::connect(&run, &EnsembleRun::OrbitFinished, &plot,
                   [&plot](std::size_t index, std::shared_ptr<const EnsembleOrbit> orbit) {
                     std::vector<BoundaryDots::Point> points;
                     points.reserve(orbit->dots.size());
                     for (const EnsembleOrbit::Dot& d : orbit->dots) {
                       points.push_back({d.u, d.sinPhi});
                     }
                     plot.AddEnsembleOrbit(static_cast<std::uint32_t>(index), points);
                   });
  EnsembleSettings settings;
  settings.orbits = 500;
  settings.bounces = 2000;
  for (auto _ : state) {
    plot.ClearEnsemble();
    run.Start(table, 0.0, StartsOf(table, 0.0, settings), settings.bounces,
              static_cast<unsigned>(state.range(0)));
    while (run.Running()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    benchmark::DoNotOptimize(plot.Ensemble().size());
  }
  state.counters["dots"] = static_cast<double>(plot.Ensemble().size());
  state.SetItemsProcessed(state.iterations() * 500 * 2000);
}
BENCHMARK(BM_MushroomEnsembleOnTheMap)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A million dots of 1,000 orbits spread over the map, on a plot of the window's size.
void FillWithAMillionDots(BoundaryMapPlot& plot) {
  std::uint64_t x = 88172645463325252ull;  // xorshift: the same dots every run
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<float>((x >> 11) * 0x1.0p-53);
  };
  std::vector<BoundaryDots::Point> points(1000);
  for (std::uint32_t orbit = 0; orbit < 1000; ++orbit) {
    for (BoundaryDots::Point& p : points) {
      p = {next(), 2 * next() - 1};
    }
    plot.AddEnsembleOrbit(orbit, points);
  }
}

void BM_ZoomAMillionDots(benchmark::State& state) {
  BoundaryMapPlot plot;
  plot.resize(800, 600);
  FillWithAMillionDots(plot);
  const QPoint at = plot.Frame().plot.center();
  bool in = true;
  for (auto _ : state) {
    // In and out by a notch in turn, at the same point: every step draws every dot again.
    plot.ZoomAt(at, in ? 1.4142135623730951 : 1 / 1.4142135623730951);
    in = !in;
    benchmark::DoNotOptimize(plot.Picture().constBits());
  }
  state.counters["dots"] = static_cast<double>(plot.Ensemble().size());
}
BENCHMARK(BM_ZoomAMillionDots)->Unit(benchmark::kMillisecond);

void BM_PanAMillionDotsZoomed(benchmark::State& state) {
  BoundaryMapPlot plot;
  plot.resize(800, 600);
  FillWithAMillionDots(plot);
  const QPoint at = plot.Frame().plot.center();
  plot.ZoomAt(at, 4.0);
  int step = 0;
  for (auto _ : state) {
    plot.PanBy(QPoint(step % 2 == 0 ? 5 : -5, 0));
    ++step;
    benchmark::DoNotOptimize(plot.Picture().constBits());
  }
}
BENCHMARK(BM_PanAMillionDotsZoomed)->Unit(benchmark::kMillisecond);

void BM_HoverAMillionDots(benchmark::State& state) {
  BoundaryMapPlot plot;
  plot.resize(800, 600);
  FillWithAMillionDots(plot);
  const QRect r = plot.Frame().plot;
  int k = 0;
  for (auto _ : state) {
    const QPoint at(r.left() + (k * 37) % r.width(), r.top() + (k * 53) % r.height());
    ++k;
    benchmark::DoNotOptimize(plot.EnsembleDotNear(at));
  }
}
BENCHMARK(BM_HoverAMillionDots)->Unit(benchmark::kMicrosecond);

}  // namespace
