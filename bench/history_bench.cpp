// What the history's uses cost over long orbits: the redraw of an orbit from the history (as
// Undo does) beside the same redraw keeping each chord's repaint area (as the redraw did before),
// one Undo, and an SVG of the orbit.
//
//   QT_QPA_PLATFORM=offscreen build/bench/history_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <memory>

#include "app/files/export.h"
#include "app/picture/canvas.h"
#include "app/picture/widgets.h"
#include "app/window/tarvel_form.h"

namespace {

// A shown window at 428 x 428 whose history holds `bounces` bounces of a Sinai orbit.
std::unique_ptr<TForm_Tarvel> FormWithOrbit(std::int64_t bounces) {
  auto form = std::make_unique<TForm_Tarvel>();
  form->show();
  QApplication::processEvents();
  const QSize wanted(428, 428);
  for (int i = 0; i < 5 && form->Panel_SBMAnim->size() != wanted; ++i) {
    form->resize(form->size() + (wanted - form->Panel_SBMAnim->size()));
    QApplication::processEvents();
  }
  for (std::int64_t i = 0; i < bounces; ++i) {
    form->Document().Orbit().Step();
  }
  return form;
}

void BM_RedrawOrbit(benchmark::State& state) {
  auto form = FormWithOrbit(state.range(0));
  for (auto _ : state) {
    form->Drawing().RedrawOrbit(form->model, form->Document().Orbit());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The redraw as it was: each chord's line also builds the region of its repaint.
void BM_RedrawOrbitKeepingLineAreas(benchmark::State& state) {
  auto form = FormWithOrbit(state.range(0));
  const TableView& view = form->Drawing();
  for (auto _ : state) {
    view.FitView();
    Canvas canvas(form->Image_SBM->Picture());
    view.Clear(canvas);
    view.DrawTable(canvas, WallsOf(form->model));
    view.PlaceParticle(form->model, form->Document().Orbit().OrbitStart());
    view.DrawParticle(canvas, form->model);
    const auto taken = static_cast<std::size_t>(form->Document().Orbit().BackSteps());
    for (std::size_t k = form->Document().Orbit().OrbitBegin(); k < taken; ++k) {
      const HistoryBounce b = form->Document().Orbit().HistoryAt(k);
      view.PlaceParticle(form->model, b.before);
      view.DrawChord(canvas, form->model, b.after);
    }
    form->Image_SBM->update();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UndoAndRepeat(benchmark::State& state) {
  auto form = FormWithOrbit(state.range(0));
  for (auto _ : state) {
    form->Document().Undo();
    form->Document().Repeat();
  }
}

void BM_Svg(benchmark::State& state) {
  auto form = FormWithOrbit(state.range(0));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    WriteSvg(form->Document(), *form->Image_SBM, buffer);
    bytes = svg.size();
  }
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RedrawOrbit)->Apply(Sizes);
BENCHMARK(BM_RedrawOrbitKeepingLineAreas)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoAndRepeat)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Svg)->Apply(Sizes);

}  // namespace
