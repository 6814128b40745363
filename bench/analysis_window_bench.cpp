// The windows of periodic orbits and escape statistics: a repaint of the picture's dirty part
// with many periodic orbits marked over it (the layer drawn once, then copied), against drawing
// the orbits afresh; and the escape ensemble run in blocks by the window's worker against the
// model's own run of the same ensemble.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <cmath>

#include "app/analysis/escape_run.h"
#include "app/analysis/orbit_marks.h"
#include "app/picture/widgets.h"
#include "model/dynamics/escape_statistics.h"
#include "model/tables/table_choice.h"

namespace {

// `count` orbits of `period` bounces round the unit circle, each turned a little from the last.
std::vector<MarkedOrbit> Polygons(int count, int period) {
  std::vector<MarkedOrbit> orbits;
  for (int k = 0; k < count; ++k) {
    MarkedOrbit orbit{{}, {}, static_cast<OrbitStability>(k % 3)};
    for (int j = 0; j < period; ++j) {
      const double angle = 6.283185307179586 * (j + k / double(count)) / period;
      orbit.points.emplace_back(std::cos(angle), std::sin(angle));
    }
    orbits.push_back(std::move(orbit));
  }
  return orbits;
}

// A repaint of a 40 by 40 pixel part, as a tick's chord asks for, with `range(0)` orbits of
// period 6 marked.
void BM_RepaintWithPeriodicMarks(benchmark::State& state) {
  TImage image;
  image.AssignPicture(QImage(800, 800, QImage::Format_RGB32));
  ViewTransform view;
  view.SetWorld(-1.2, 1.2, 1.2, -1.2);
  view.SetScreen(0, 0, 800, 800);
  PictureOrbitMarks marks(image, view);
  marks.SetOrbits(Polygons(static_cast<int>(state.range(0)), 6), std::nullopt);
  QImage target(800, 800, QImage::Format_ARGB32_Premultiplied);
  const QRect dirty(380, 380, 40, 40);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.setClipRect(dirty);
    marks.PaintOver(painter, dirty);
  }
}
// The same repaint just after the orbits changed: the layer drawn afresh, as every repaint drew
// the orbits before they were kept in a layer.
void BM_RepaintAfterTheMarksChanged(benchmark::State& state) {
  TImage image;
  image.AssignPicture(QImage(800, 800, QImage::Format_RGB32));
  ViewTransform view;
  view.SetWorld(-1.2, 1.2, 1.2, -1.2);
  view.SetScreen(0, 0, 800, 800);
  PictureOrbitMarks marks(image, view);
  const std::vector<MarkedOrbit> orbits = Polygons(static_cast<int>(state.range(0)), 6);
  QImage target(800, 800, QImage::Format_ARGB32_Premultiplied);
  const QRect dirty(380, 380, 40, 40);
  for (auto _ : state) {
    marks.SetOrbits(orbits, std::nullopt);
    QPainter painter(&target);
    painter.setClipRect(dirty);
    marks.PaintOver(painter, dirty);
  }
}
BENCHMARK(BM_RepaintAfterTheMarksChanged)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_RepaintWithPeriodicMarks)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The escape ensemble of 20,000 orbits on the holed Sinai table: the window's worker, in blocks
// (range 1), and the model's one run (range 0), both on two threads.
void BM_EscapeEnsemble(benchmark::State& state) {
  const Table* table = &ChosenTable(*FindTableChoice("sinai-hole"));
  EscapeOptions options;
  options.count = 20000;
  options.maxTime = 1000;
  options.threads = 2;
  EscapeRun run;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(RunEscapeEnsemble(*table, 0, options).samples.size());
      continue;
    }
    run.Start(*table, 0, options);
    while (run.Running()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
  }
  state.SetItemsProcessed(state.iterations() * options.count);
}
BENCHMARK(BM_EscapeEnsemble)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
