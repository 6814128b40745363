// What a crossing of a periodic wall costs next to a bounce off the same wall as a mirror: the
// unit cell with a disc of radius 0.4, its sides mirrors (a Sinai table) or periodic (the square
// Lorentz gas), each step a search and, for a crossing, the move to the partner.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "model/dynamics/transport.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"

namespace {

Table Cell(bool periodic) {
  const double h = 0.5;
  std::vector<Wall> walls = {{Segment, 1, {-h, -h, h, -h}, 0, 0},
                             {Segment, 1, {h, -h, h, h}, 0, 0},
                             {Segment, 1, {h, h, -h, h}, 0, 0},
                             {Segment, 1, {-h, h, -h, -h}, 0, 0},
                             {Ellipse, -1, {0, 0, 0.4, 0.4}, 0, 0}};
  return Table::Build(
      "cell", walls, {},
      periodic ? std::vector<std::int32_t>{2, 3, 0, 1, kNoPartner} : std::vector<std::int32_t>{});
}

const ParticleState kStart{0.45, -0.45, std::cos(0.3), std::sin(0.3)};

// Per step: the search, and for a crossing the move to the partner and the cell's count.
void Steps(benchmark::State& state) {
  const Table table = Cell(state.range(0) != 0);
  ParticleState s = kStart;
  LatticeCell cell;
  std::int64_t crossings = 0;
  for (auto _ : state) {
    const Bounce b = NextBounce(table, 0.0, s);
    if (table.IsPeriodic(b.wall)) {
      s = AcrossPeriodicWall(table, s, b);
      const LatticeCell step = table.Lattice().step[static_cast<std::size_t>(b.wall)];
      cell.x += step.x;
      cell.y += step.y;
      ++crossings;
    } else {
      s = b.state;
    }
    benchmark::DoNotOptimize(s);
  }
  benchmark::DoNotOptimize(cell);
  state.SetItemsProcessed(state.iterations());
  state.counters["crossings"] =
      benchmark::Counter(static_cast<double>(crossings) / static_cast<double>(state.iterations()));
}

// True bounces of the Lorentz gas, the crossings between them flown through (NextTrueBounce).
void TrueBounces(benchmark::State& state) {
  const Table table = Cell(true);
  ParticleState s = kStart;
  LatticeCell cell;
  for (auto _ : state) {
    s = NextTrueBounce(table, 0.0, s, cell, nullptr).state;
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// 0: the sides are mirrors; 1: they are periodic.
BENCHMARK(Steps)->Arg(0)->Arg(1);
BENCHMARK(TrueBounces);
