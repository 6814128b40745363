#include <benchmark/benchmark.h>

#include "model/bounce.h"

static void BM_SinaiBounce(benchmark::State& st) {
  ParticleState s{0.5, 0.5, 0.1, 0.05};
  const BilliardTable& t = TableCatalogue[0];
  for (auto _ : st) {
    s = NextBounce(t.walls, t.wallCount, 0.0, s).state;
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SinaiBounce);
