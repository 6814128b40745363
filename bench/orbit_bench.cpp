// Throughput of tarvel-orbit's runner: bounces per second with --stats for one orbit and for
// many orbits on several workers, and rows per second of the per-bounce CSV. The sink discards
// the text, so that the figures are those of the computation and the formatting.
//
// Summaries/<table>/jobs:<n>/lanes:<0|1> set the orbits side by side in vector lanes against
// one at a time, in the same process; run them interleaved on a busy machine:
//
//   build/bench/orbit_bench --benchmark_filter=Summaries --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/search/bounce.h"
#include "model/tables/table_catalogue.h"
#include "table_shapes.h"
#include "tools/orbit/orbit_run.h"

namespace {

struct Discard : orbit::OutputSink {
  std::uint64_t bytes = 0;
  void Write(std::string_view text) override { bytes += text.size(); }
  void Fault(std::string_view) override {}
};

orbit::RunConfig Sinai(std::uint64_t bounces, bool stats, unsigned jobs, bool lyapunov = false) {
  orbit::RunConfig config;
  config.table = &BuiltinTable(0);
  config.walls = TableCatalogue[0].walls;
  config.wallCount = TableCatalogue[0].wallCount;
  config.bounces = bounces;
  config.stats = stats;
  config.jobs = jobs;
  config.lyapunov = lyapunov;
  return config;
}

// Starts spread over the Sinai table, outside its obstacle.
std::vector<ParticleState> Starts(std::size_t count) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> position(-0.95, 0.95);
  std::uniform_real_distribution<double> velocity(-1.0, 1.0);
  std::vector<ParticleState> states;
  while (states.size() < count) {
    const ParticleState s{position(random), position(random), velocity(random), velocity(random)};
    if (s.x * s.x + s.y * s.y > 0.09) {
      states.push_back(s);
    }
  }
  return states;
}

// The search alone along the default orbit, for comparison with what the runner adds.
void BM_SinaiSearchAlone(benchmark::State& st) {
  const Table& t = BuiltinTable(0);
  ParticleState s{0.5, 0.5, 0.1, 0.05};
  for (auto _ : st) {
    s = NextBounce(t, 0.0, s).state;
    benchmark::DoNotOptimize(s);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_SinaiSearchAlone);

// --stats, one orbit from the default state: items are bounces. With the argument 1, --lyapunov
// as well, for the cost of the tangent dynamics beside the search.
void BM_SingleOrbitStats(benchmark::State& st) {
  constexpr std::uint64_t kBounces = 1 << 22;
  const orbit::RunConfig config = Sinai(kBounces, true, 1, st.range(0) != 0);
  const std::vector<ParticleState> states = {{0.5, 0.5, 0.1, 0.05}};
  for (auto _ : st) {
    Discard sink;
    benchmark::DoNotOptimize(orbit::RunOrbits(config, states, sink));
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBounces));
}
BENCHMARK(BM_SingleOrbitStats)
    ->ArgName("lyapunov")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// --stats, 60 orbits (four per worker at 15 workers): items are bounces over all orbits. The
// second argument 1 adds --lyapunov.
void BM_ManyOrbitsStats(benchmark::State& st) {
  constexpr std::uint64_t kBounces = 1 << 20;
  const unsigned jobs = static_cast<unsigned>(st.range(0));
  const std::vector<ParticleState> states = Starts(60);
  const orbit::RunConfig config = Sinai(kBounces, true, jobs, st.range(1) != 0);
  for (auto _ : st) {
    Discard sink;
    benchmark::DoNotOptimize(orbit::RunOrbits(config, states, sink));
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBounces * states.size()));
}
BENCHMARK(BM_ManyOrbitsStats)
    ->ArgNames({"jobs", "lyapunov"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({15, 0})
    ->Args({1, 1})
    ->Args({15, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every bounce as a CSV row: items are rows, bytes the text written.
void BM_Rows(benchmark::State& st) {
  constexpr std::uint64_t kBounces = 1 << 16;
  const unsigned jobs = static_cast<unsigned>(st.range(0));
  const std::size_t orbits = static_cast<std::size_t>(st.range(1));
  const std::vector<ParticleState> states = Starts(orbits);
  const orbit::RunConfig config = Sinai(kBounces, false, jobs);
  std::uint64_t bytes = 0;
  for (auto _ : st) {
    Discard sink;
    benchmark::DoNotOptimize(orbit::RunOrbits(config, states, sink));
    bytes += sink.bytes;
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBounces * orbits));
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_Rows)
    ->Args({1, 1})
    ->Args({1, 60})
    ->Args({15, 60})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 120 orbits spread over the table, as the tool runs them with --stats: items are bounces.
void Summaries(benchmark::State& st, int table, unsigned jobs, bool lanes) {
  constexpr std::uint64_t kBounces = 1 << 18;
  std::mt19937 random(777);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<ParticleState> states;
  while (states.size() < 120) {
    const ParticleState s{unit(random), unit(random), unit(random), unit(random)};
    if (table_shapes::Outside(table, s.x, s.y) < -0.02) {
      states.push_back(s);
    }
  }
  orbit::RunConfig config;
  config.table = &BuiltinTable(table);
  config.walls = TableCatalogue[table].walls;
  config.wallCount = TableCatalogue[table].wallCount;
  config.bounces = kBounces;
  config.stats = true;
  config.jobs = jobs;
  config.lanes = lanes;
  for (auto _ : st) {
    Discard sink;
    benchmark::DoNotOptimize(orbit::RunOrbits(config, states, sink));
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBounces * states.size()));
}

const bool kRegistered = [] {
  for (int table : {0, 1, 6}) {  // Sinai, Stadium, NoHoles
    for (unsigned jobs : {1u, 2u, 15u}) {
      for (bool lanes : {false, true}) {
        const std::string name = std::string("Summaries/") + TableNames[table] +
                                 "/jobs:" + std::to_string(jobs) + "/lanes:" + (lanes ? "1" : "0");
        benchmark::RegisterBenchmark(name.c_str(), Summaries, table, jobs, lanes)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  return true;
}();

}  // namespace
