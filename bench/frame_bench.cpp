// Cost of one animation tick (plain and with fading chords) and of one redraw of the window's
// picture, including the repaint of the widget, at the default size and at 4K; and of the
// boundary map beside it: the tick with the map open (with no dots or a million before it), the
// map's redraw after a resize and the highlighting of the chords of a rectangle.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <memory>

#include "app/map/boundary_map_plot.h"
#include "app/map/boundary_map_window.h"
#include "app/picture/widgets.h"
#include "app/window/tarvel_form.h"

namespace {

std::unique_ptr<TForm_Tarvel> FormWithPicture(int width, int height) {
  auto form = std::make_unique<TForm_Tarvel>();
  form->show();
  QApplication::processEvents();
  const QSize wanted(width, height);
  for (int i = 0; i < 5 && form->Panel_SBMAnim->size() != wanted; ++i) {
    form->resize(form->size() + (wanted - form->Panel_SBMAnim->size()));
    QApplication::processEvents();
  }
  return form;
}

void BM_Tick(benchmark::State& state) {
  auto form = FormWithPicture(int(state.range(0)), int(state.range(1)));
  form->ComboBox_SBMKind->setCurrentIndex(int(state.range(2)));
  for (auto _ : state) {
    form->Timer_SBMTimer(form->Timer_SBM);
    // Delivers the repaint that the tick asked for, as the event loop would.
    QApplication::processEvents();
  }
  state.SetLabel(form->Image_SBM->Picture().width() == state.range(0) ? "" : "size not reached");
}

void BM_Redraw(benchmark::State& state) {
  auto form = FormWithPicture(int(state.range(0)), int(state.range(1)));
  form->ComboBox_SBMKind->setCurrentIndex(int(state.range(2)));
  for (auto _ : state) {
    form->Timer_SBMTimer(form->Edit_SBMPosx);
    QApplication::processEvents();
  }
}

// Sizes, and the tables with the fewest and the most walls.
void Arguments(benchmark::internal::Benchmark* b) {
  for (int table : {0, 6}) {
    b->Args({428, 428, table});
    b->Args({3840, 2160, table});
  }
  b->ArgNames({"w", "h", "table"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Tick)->Apply(Arguments);

// The same with old chords fading: a band of the inked area is faded every tick.
void BM_TickFading(benchmark::State& state) {
  auto form = FormWithPicture(int(state.range(0)), int(state.range(1)));
  form->ComboBox_SBMKind->setCurrentIndex(int(state.range(2)));
  form->CheckBox_SBMFade->setChecked(true);
  // Chords over the whole table first, so that the inked area is what a long run has.
  for (int i = 0; i < 200; ++i) {
    form->Timer_SBMTimer(form->Timer_SBM);
  }
  for (auto _ : state) {
    form->Timer_SBMTimer(form->Timer_SBM);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_TickFading)->Apply(Arguments);

void BM_TickDrawingOnly(benchmark::State& state) {
  auto form = FormWithPicture(int(state.range(0)), int(state.range(1)));
  form->ComboBox_SBMKind->setCurrentIndex(int(state.range(2)));
  for (auto _ : state) {
    form->Timer_SBMTimer(form->Timer_SBM);
  }
}
BENCHMARK(BM_TickDrawingOnly)->Apply(Arguments);
BENCHMARK(BM_Redraw)->Apply(Arguments);

// The map window open beside a form of the default size on `table`, with `dots` bounces taken
// (and drawn into it) first.
BoundaryMapWindow& OpenMap(TForm_Tarvel& form, int table, std::int64_t dots) {
  form.ComboBox_SBMKind->setCurrentIndex(table);
  form.MainMenu_Tarvel->findChild<QAction*>("Show_Tarvel")->trigger();
  BoundaryMapWindow& map = *form.BoundaryMap();
  for (std::int64_t i = 0; i < dots; ++i) {
    form.Document().Orbit().Step();
  }
  QApplication::processEvents();
  return map;
}

// BM_Tick at 428 by 428 with the map open; compare with BM_Tick/w:428/h:428 in the same run.
void BM_TickWithMap(benchmark::State& state) {
  auto form = FormWithPicture(428, 428);
  BoundaryMapWindow& map = OpenMap(*form, int(state.range(0)), state.range(1));
  for (auto _ : state) {
    form->Timer_SBMTimer(form->Timer_SBM);
    QApplication::processEvents();
  }
  state.counters["dots"] = double(map.Plot()->Dots().Size());
}
BENCHMARK(BM_TickWithMap)
    ->ArgsProduct({{0, 6}, {0, 1000000}})
    ->ArgNames({"table", "dots"})
    ->Unit(benchmark::kMicrosecond);

// What the map adds to each bounce, without the picture: the simulation's step alone, told to
// nobody (map 0), and with the map told of it (map 1), which finds the boundary point and draws the
// dot.
void BM_StepWithMap(benchmark::State& state) {
  auto form = FormWithPicture(428, 428);
  BoundaryMapWindow& map = OpenMap(*form, int(state.range(0)), 1000000);
  if (state.range(1) == 0) {
    while (!form->Document().Orbit().Observers().empty()) {
      form->Document().Orbit().RemoveObserver(form->Document().Orbit().Observers().front());
    }
  }
  for (auto _ : state) {
    form->Document().Orbit().Step();
  }
  QApplication::processEvents();
  state.counters["dots"] = double(map.Plot()->Dots().Size());
}
BENCHMARK(BM_StepWithMap)
    ->ArgsProduct({{0, 1, 6}, {0, 1}})
    ->ArgNames({"table", "map"})
    ->Unit(benchmark::kNanosecond);

// A million dots drawn again after a resize, axes and the index of the pixels included.
void BM_MapRedrawAfterResize(benchmark::State& state) {
  auto form = FormWithPicture(428, 428);
  BoundaryMapWindow& map = OpenMap(*form, 0, 1000000);
  const QSize sizes[] = {QSize(int(state.range(0)), int(state.range(1))),
                         QSize(int(state.range(0)) + 16, int(state.range(1)) + 8)};
  int k = 0;
  for (auto _ : state) {
    map.Plot()->resize(sizes[k++ % 2]);
    QApplication::processEvents();
  }
  state.counters["dots"] = double(map.Plot()->Dots().Size());
}
BENCHMARK(BM_MapRedrawAfterResize)
    ->Args({560, 400})
    ->Args({1600, 1000})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMillisecond);

// The whole map as one rectangle over a million dots: the latest chords found and drawn into the
// overlay.
void BM_SelectEveryDot(benchmark::State& state) {
  auto form = FormWithPicture(428, 428);
  BoundaryMapWindow& map = OpenMap(*form, 0, 1000000);
  for (auto _ : state) {
    map.SelectArea(QRectF(0.0, -1.0, 1.0, 2.0));
    QApplication::processEvents();
  }
}
BENCHMARK(BM_SelectEveryDot)->Unit(benchmark::kMillisecond);

// The map's dots found again for the chords of a redraw from the history (Undo, Go To) over a
// million bounces.
void BM_MapReloadsTheDotsOfARedraw(benchmark::State& state) {
  auto form = FormWithPicture(428, 428);
  BoundaryMapWindow& map = OpenMap(*form, 0, 0);
  form->Document().GoTo(1000000);
  QApplication::processEvents();
  for (auto _ : state) {
    form->Document().PictureWasRedrawn();
  }
  state.counters["dots"] = double(map.Plot()->Dots().Size());
}
BENCHMARK(BM_MapReloadsTheDotsOfARedraw)->Unit(benchmark::kMillisecond);

// The same, to the last slice of the reload.
void BM_MapReloadsTheDotsOfARedrawToTheEnd(benchmark::State& state) {
  auto form = FormWithPicture(428, 428);
  BoundaryMapWindow& map = OpenMap(*form, 0, 0);
  form->Document().GoTo(1000000);
  QApplication::processEvents();
  for (auto _ : state) {
    form->Document().PictureWasRedrawn();
    map.FinishReload();
  }
  state.counters["dots"] = double(map.Plot()->Dots().Size());
}
BENCHMARK(BM_MapReloadsTheDotsOfARedrawToTheEnd)->Unit(benchmark::kMillisecond);

// The same, to the last slice of its highlight: what the longest block above spreads out.
void BM_SelectEveryDotToTheEnd(benchmark::State& state) {
  auto form = FormWithPicture(428, 428);
  BoundaryMapWindow& map = OpenMap(*form, 0, 1000000);
  for (auto _ : state) {
    map.SelectArea(QRectF(0.0, -1.0, 1.0, 2.0));
    map.Chords().FinishSelection();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_SelectEveryDotToTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace
