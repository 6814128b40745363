// What the simulation's history costs per bounce: the bare search of an orbit beside the same
// orbit stepped by a Simulation (search, history entry, model update), on the tables with the
// fewest and the most walls, and the cost of a step back and forward again.
//
//   build/bench/simulation_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include "model/dynamics/simulation.h"
#include "model/search/bounce.h"

namespace {

constexpr ParticleState kSinaiStart{0.5, 0.5, 0.1, 0.05};
constexpr ParticleState kNoHolesStart{0.1, 0.2, 0.0871, 0.0491};

BilliardModel ModelOn(int table, double radius) {
  BilliardModel model;
  model.SelectTable(table);
  model.radius = radius;
  model.current = model.initial = table == 0 ? kSinaiStart : kNoHolesStart;
  return model;
}

void BM_Search(benchmark::State& st) {
  const BilliardModel model = ModelOn(int(st.range(0)), st.range(1) / 100.0);
  ParticleState s = model.current;
  for (auto _ : st) {
    const Bounce b = NextBounce(*model.table, model.radius, s);
    s = b.state;
    benchmark::DoNotOptimize(s);
  }
  st.SetItemsProcessed(st.iterations());
}

void BM_SimulationStep(benchmark::State& st) {
  BilliardModel model = ModelOn(int(st.range(0)), st.range(1) / 100.0);
  Simulation simulation(model);
  for (auto _ : st) {
    benchmark::DoNotOptimize(simulation.Step());
  }
  st.SetItemsProcessed(st.iterations());
}

void BM_StepBackAndForward(benchmark::State& st) {
  BilliardModel model = ModelOn(int(st.range(0)), st.range(1) / 100.0);
  Simulation simulation(model);
  for (int i = 0; i < 1000; ++i) {
    simulation.Step();
  }
  for (auto _ : st) {
    benchmark::DoNotOptimize(simulation.StepBack());
    benchmark::DoNotOptimize(simulation.StepForward());
  }
}

// Sinai and NoHoles, a point and a disc of radius 0.05.
void Arguments(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 6}, {0, 5}})->ArgNames({"table", "radius%"});
}

BENCHMARK(BM_Search)->Apply(Arguments);
BENCHMARK(BM_SimulationStep)->Apply(Arguments);
BENCHMARK(BM_StepBackAndForward)->Apply(Arguments);

}  // namespace
