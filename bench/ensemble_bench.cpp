// The mushroom's ensemble of 500 orbits of 2,000 bounces on the boundary map, as Add Orbits
// makes it: the starts drawn, the orbits run by two workers and every dot put on the plot in
// the window's thread, from the start until the last orbit is on the map.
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

}  // namespace
