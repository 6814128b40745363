// The table editor checks the table after every edit, so a check must stay well within the 100
// ms that an edit may take, for tables of a few hundred walls: the validator alone on tables of
// 500 walls, one loop of segments or a ring of obstacles in a box, and an edit of the editor's
// document, which copies the table, checks it and places its problems.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/editor/table_edit_document.h"
#include "app/editor/table_edits.h"
#include "model/geometry/table_validation.h"

namespace {

// A regular polygon of `count` sides round the unit circle, counter-clockwise.
TableDescription Polygon(int count) {
  TableDescription table = editor::EmptyTable("polygon");
  std::vector<Point2> corners;
  for (int i = 0; i < count; ++i) {
    const double t = 2.0 * std::numbers::pi * i / count;
    corners.push_back({std::cos(t), std::sin(t)});
  }
  for (int i = 0; i < count; ++i) {
    const Wall wall = editor::SegmentWall(corners[i], corners[(i + 1) % count]);
    editor::AddWalls(table, {&wall, 1});
  }
  return table;
}

// A square box holding `count` - 4 small round obstacles on a grid.
TableDescription BoxOfObstacles(int count) {
  TableDescription table = editor::EmptyTable("obstacles");
  const Point2 corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    const Wall wall = editor::SegmentWall(corners[i], corners[(i + 1) % 4]);
    editor::AddWalls(table, {&wall, 1});
  }
  const int obstacles = count - 4;
  const int side = static_cast<int>(std::ceil(std::sqrt(obstacles)));
  const double pitch = 2.0 / (side + 1);
  for (int k = 0; k < obstacles; ++k) {
    const Point2 centre{-1 + pitch * (1 + k % side), -1 + pitch * (1 + k / side)};
    const Wall circle = editor::CircleWall(centre, 0.3 * pitch, -1);
    editor::AddWalls(table, {&circle, 1});
  }
  return table;
}

void CheckOf(benchmark::State& state, const TableDescription& table) {
  if (!ValidateTable(table.walls).empty()) {
    state.SkipWithError("the table is not valid");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ValidateTable(table.walls));
  }
}

void BM_ValidatePolygon(benchmark::State& state) {
  CheckOf(state, Polygon(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ValidatePolygon)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_ValidateObstacles(benchmark::State& state) {
  CheckOf(state, BoxOfObstacles(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ValidateObstacles)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// A vertex of the polygon moved back and forth, as a drag moves it: each move one edit.
void BM_EditorMovesAVertex(benchmark::State& state) {
  TableEditDocument document(Polygon(static_cast<int>(state.range(0))));
  const Point2 corner = editor::EndPoint(document.Table().walls[0], WallEndpoint::First);
  const std::vector<editor::EndOfWall> ends = editor::EndsNear(document.Table(), corner, 1e-12);
  bool out = false;
  for (auto _ : state) {
    out = !out;
    const Point2 to{corner.x * (out ? 1.001 : 1.0), corner.y};
    document.Apply("Move vertex", [&](TableDescription& t) { editor::MoveEnds(t, ends, to); });
  }
  if (!document.Valid()) {
    state.SkipWithError("the moved polygon is not valid");
  }
}
BENCHMARK(BM_EditorMovesAVertex)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
