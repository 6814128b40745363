// Milliseconds to check that walls form a table (ValidateTable), on valid tables, which are the
// slowest: every stage runs to its end. Polygon/n is a regular n-gon, a fine circle; ZigZag/n a
// rectangle whose top is n - 3 tall thin teeth side by side, so that every wall's box touches
// its neighbours'; Serpentine/n one whose side winds back and forth in (n - 1) / 2 long
// horizontal runs stacked close above each other; Mixed is the size of table that an editor checks
// as it is edited: a rounded rectangle of 84 segments and 4 arcs round 144 obstacles (discs,
// ellipses and half discs of an arc and a segment), 280 walls. Read/Polygon/n reads the n-gon from
// a table file's text, checks included, as File > Open and --table-file do; Build/Polygon/n makes
// the n-gon a Table (checks, loops, joints, corners, the search's prepared walls), as they do next.
//
//   build/bench/validation_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Medians of 5 on the shared 15-core build machine, load average 5.5 to 7, RelWithDebInfo:
//   Polygon/1000 0.78 ms, Polygon/10000 10 ms, Polygon/100000 114 ms;
//   ZigZag/1000 0.79 ms, ZigZag/100000 127 ms; Serpentine/1001 1.1 ms, Serpentine/100001 196 ms;
//   Mixed 0.15 ms; Read/Polygon/100000 328 ms; Build/Polygon/100000 211 ms.
// Comparing every pair, as the checks did before, took (medians of 3, same machine, load 10)
//   Polygon/1000 16 ms, Polygon/10000 1.5 s; ZigZag/1000 13 ms; Serpentine/1001 12 ms;
//   Mixed 2.3 ms; and building a Table of 30000 walls took 19 s, most of it in its corners.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model/geometry/table_validation.h"
#include "model/tables/table.h"
#include "model/tables/table_file.h"

namespace {

Wall SegmentWall(double x1, double y1, double x2, double y2, int side = 1) {
  return {Segment, side, {x1, y1, x2, y2}, 0, 0};
}

std::vector<Wall> Polygon(int n) {
  std::vector<Wall> walls;
  auto x = [n](int k) { return std::cos(2 * std::numbers::pi * (k % n) / n); };
  auto y = [n](int k) { return std::sin(2 * std::numbers::pi * (k % n) / n); };
  for (int k = 0; k < n; ++k) {
    walls.push_back(SegmentWall(x(k), y(k), x(k + 1), y(k + 1)));
  }
  return walls;
}

// Counter-clockwise: along the bottom, up the right side, the teeth from right to left, down
// the left side.
std::vector<Wall> ZigZag(int n) {
  const int teeth = n - 3;
  const double width = 1.0;
  const double step = width / teeth;
  std::vector<Wall> walls = {SegmentWall(0, -1, width, -1), SegmentWall(width, -1, width, 0)};
  double x = width;
  double y = 0;
  for (int k = 0; k < teeth; ++k) {
    const double nx = width - (k + 1) * step;
    const double ny = y == 0 ? 1 : 0;
    walls.push_back(SegmentWall(x, y, k + 1 == teeth ? 0 : nx, ny));
    x = k + 1 == teeth ? 0 : nx;
    y = ny;
  }
  walls.push_back(SegmentWall(x, y, 0, -1));
  return walls;
}

// Clockwise, the table on the right: up the left side, then the winding right side from the top
// down, each run across and a short step down.
std::vector<Wall> Serpentine(int n) {
  const int runs = (n - 1) / 2;
  const double gap = 1.0 / (2 * runs);
  std::vector<Wall> walls = {SegmentWall(-1, 0, -1, 1)};
  double x = -1;
  double y = 1;
  for (int k = 0; k < runs; ++k) {
    const double nx = k % 2 == 0 ? 1.0 : 0.0;
    walls.push_back(SegmentWall(x, y, nx, y));
    const double ny = k + 1 == runs ? 0.0 : y - 2 * gap;
    walls.push_back(SegmentWall(nx, y, nx, ny));
    x = nx;
    y = ny;
  }
  walls.push_back(SegmentWall(x, y, -1, 0));
  for (Wall& w : walls) {
    w.side = -1;
  }
  return walls;
}

std::vector<Wall> Mixed() {
  std::vector<Wall> walls;
  // A square from -1 to 1 with corners rounded by 0.2, each side in 21 segments.
  constexpr int kPieces = 21;
  const double corner = 0.2;
  const double straight = 2 - 2 * corner;
  for (int side = 0; side < 4; ++side) {
    const double t = side * std::numbers::pi / 2;
    const double c = std::round(std::cos(t));
    const double s = std::round(std::sin(t));
    // The side at distance 1 in direction (c, s), run in direction (-s, c).
    for (int k = 0; k < kPieces; ++k) {
      const double u1 = -straight / 2 + straight * k / kPieces;
      const double u2 = -straight / 2 + straight * (k + 1) / kPieces;
      walls.push_back(SegmentWall(c - s * u1, s + c * u1, c - s * u2, s + c * u2));
    }
    const double start = 90.0 * side;
    const double cx = (c - s) * (1 - corner);
    const double cy = (s + c) * (1 - corner);
    walls.push_back({ArcCCW, 1, {cx, cy, corner, corner}, start, start + 90});
  }
  // 12 x 12 places: discs, ellipses and half discs (two walls each) in turn.
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 12; ++j) {
      const double cx = -0.77 + 0.14 * i;
      const double cy = -0.77 + 0.14 * j;
      switch ((i + j) % 3) {
        case 0:
          walls.push_back({Ellipse, -1, {cx, cy, 0.04, 0.04}, 0, 0});
          break;
        case 1:
          walls.push_back({Ellipse, -1, {cx, cy, 0.05, 0.03}, 0, 0});
          break;
        default:
          walls.push_back({ArcCCW, -1, {cx, cy, 0.04, 0.04}, 0, 180});
          walls.push_back({Segment, -1, {cx - 0.04, cy, cx + 0.04, cy}, 0, 0});
          break;
      }
    }
  }
  return walls;
}

void Validate(benchmark::State& st, const std::vector<Wall>& walls) {
  if (!ValidateTable(walls).empty()) {
    st.SkipWithError("the table is not valid");
    return;
  }
  for (auto _ : st) {
    benchmark::DoNotOptimize(ValidateTable(walls));
  }
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(walls.size()));
}

void BM_Polygon(benchmark::State& st) {
  Validate(st, Polygon(static_cast<int>(st.range(0))));
}
BENCHMARK(BM_Polygon)
    ->Name("Polygon")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_ZigZag(benchmark::State& st) {
  Validate(st, ZigZag(static_cast<int>(st.range(0))));
}
BENCHMARK(BM_ZigZag)->Name("ZigZag")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Serpentine(benchmark::State& st) {
  Validate(st, Serpentine(static_cast<int>(st.range(0))));
}
BENCHMARK(BM_Serpentine)->Name("Serpentine")->Arg(1001)->Arg(100001)->Unit(benchmark::kMillisecond);

void BM_Mixed(benchmark::State& st) {
  Validate(st, Mixed());
}
BENCHMARK(BM_Mixed)->Name("Mixed")->Unit(benchmark::kMillisecond);

void BM_ReadPolygon(benchmark::State& st) {
  TableDescription table{"polygon", "", Polygon(static_cast<int>(st.range(0))), {}};
  table.holes.assign(table.walls.size(), false);
  const std::string text = WriteTableFile(table);
  for (auto _ : st) {
    benchmark::DoNotOptimize(ReadTableFile("polygon.json", text));
  }
}
BENCHMARK(BM_ReadPolygon)->Name("Read/Polygon")->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BuildPolygon(benchmark::State& st) {
  const std::vector<Wall> walls = Polygon(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    benchmark::DoNotOptimize(Table::Build("polygon", walls));
  }
}
BENCHMARK(BM_BuildPolygon)->Name("Build/Polygon")->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
