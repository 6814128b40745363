// The analyses' costs: one periodic-orbit search from a guess by period (multiple shooting, so
// each damped step solves a system of 2n unknowns), a sweep, and escape ensembles per orbit.
#include <benchmark/benchmark.h>

#include "model/dynamics/escape_statistics.h"
#include "model/dynamics/periodic_orbits.h"
#include "model/tables/table_choice.h"

namespace {

// Guesses of Sinai's table from which searches of every period end somewhere, found or not.
void BM_FindPeriodicOrbit(benchmark::State& state) {
  const Table& sinai = BuiltinTable(0);
  const int period = static_cast<int>(state.range(0));
  int found = 0;
  double s = 0.1;
  for (auto _ : state) {
    s = s < 8.0 ? s + 0.37 : 0.1;
    const PeriodicSearch search = FindPeriodicOrbit(sinai, 0, period, {s, 0.3});
    found += search.orbit.has_value();
    benchmark::DoNotOptimize(search);
  }
  state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FindPeriodicOrbit)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMicrosecond);

void BM_SweepSinaiUpTo4(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(SweepPeriodicOrbits(BuiltinTable(0), 0, 4, {12, 8}));
  }
}
BENCHMARK(BM_SweepSinaiUpTo4)->Unit(benchmark::kMillisecond);

// Kac's ensemble on the Sinai table with a hole, 10^4 orbits from the hole, per orbit.
void BM_EscapeFromTheHole(benchmark::State& state) {
  const Table& table = ChosenTable(*FindTableChoice("sinai-hole"));
  EscapeOptions options;
  options.starts.onHoles = true;
  options.count = 10000;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunEscapeEnsemble(table, 0, options));
  }
  state.SetItemsProcessed(state.iterations() * options.count);
}
BENCHMARK(BM_EscapeFromTheHole)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
