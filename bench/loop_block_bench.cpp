// The longest time the event loop goes unserved while the window redraws a long orbit: Undo with
// no picture kept to start from, Go To far from it, and a resize, over a million chords. A
// zero-interval timer beats at every pass of the loop; the longest gap between its beats, from
// the interaction posted until the picture is complete, is the time reported.
//
//   QT_QPA_PLATFORM=offscreen taskset -c 3,4 build/bench/loop_block_bench
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/picture/orbit_redraw.h"
#include "app/window/tarvel_form.h"

namespace {

constexpr QSize kSize(428, 428);

void ResizePictureTo(TForm_Tarvel& form, QSize wanted) {
  for (int i = 0; i < 5 && form.Panel_SBMAnim->size() != wanted; ++i) {
    form.resize(form.size() + (wanted - form.Panel_SBMAnim->size()));
    QApplication::processEvents();
  }
}

// A shown window whose history holds `bounces` bounces of a Sinai orbit, all on the picture.
std::unique_ptr<TForm_Tarvel> FormWithOrbit(std::int64_t bounces) {
  auto form = std::make_unique<TForm_Tarvel>();
  form->show();
  QApplication::processEvents();
  ResizePictureTo(*form, kSize);
  for (std::int64_t i = 0; i < bounces; ++i) {
    form->Document().Orbit().Step();
  }
  return form;
}

// Whether what the interaction began has been drawn to the end.
bool Settled(TForm_Tarvel& form) {
  return !form.HistoryRedraw().Pending();
}

// The longest gap between passes of the event loop, in seconds, while `interaction` runs from the
// loop and the window then settles.
double LongestBlock(TForm_Tarvel& form, const std::function<void()>& interaction, double& total) {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer beat;
  beat.setInterval(0);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  bool done = false;
  QTimer::singleShot(0, &form, [&] {
    interaction();
    done = true;
  });
  clock.start();
  beat.start();
  while (!done || !Settled(form)) {
    QApplication::processEvents(QEventLoop::AllEvents);
  }
  // The pass after the last piece of work ends its gap.
  QApplication::processEvents(QEventLoop::AllEvents);
  total = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
  return static_cast<double>(longest) * 1e-9;
}

// Undo with no picture kept near: a resize before each (not timed) drops what was kept.
void BM_LongestBlockUndo(benchmark::State& state) {
  auto form = FormWithOrbit(state.range(0));
  int k = 0;
  double total = 0.0;
  double totals = 0.0;
  for (auto _ : state) {
    ResizePictureTo(*form, k++ % 2 == 0 ? kSize : kSize + QSize(2, 2));
    state.SetIterationTime(LongestBlock(
        *form, [&] { form->Document().Undo(); }, total));
    form->Document().Repeat();
    totals += total;
  }
  state.counters["total_ms"] = 1e3 * totals / static_cast<double>(state.iterations());
}

// Go To back and forth between bounces far enough apart that neither starts from the other's
// picture.
void BM_LongestBlockGoTo(benchmark::State& state) {
  auto form = FormWithOrbit(state.range(0));
  const std::int64_t far = state.range(0);
  const std::int64_t near = far - 5000;
  int k = 0;
  double total = 0.0;
  double totals = 0.0;
  for (auto _ : state) {
    const std::int64_t to = k++ % 2 == 0 ? near : far;
    state.SetIterationTime(LongestBlock(
        *form, [&] { form->Document().GoTo(to); }, total));
    totals += total;
  }
  state.counters["total_ms"] = 1e3 * totals / static_cast<double>(state.iterations());
}

// The window resized with a long orbit on the picture.
void BM_LongestBlockResize(benchmark::State& state) {
  auto form = FormWithOrbit(state.range(0));
  int k = 0;
  double total = 0.0;
  double totals = 0.0;
  for (auto _ : state) {
    const QSize to = kSize + (k++ % 2 == 0 ? QSize(8, 4) : QSize(0, 0));
    state.SetIterationTime(LongestBlock(
        *form, [&] { ResizePictureTo(*form, to); }, total));
    totals += total;
  }
  state.counters["total_ms"] = 1e3 * totals / static_cast<double>(state.iterations());
}

BENCHMARK(BM_LongestBlockUndo)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongestBlockGoTo)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongestBlockResize)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
