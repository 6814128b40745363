// Cost of one animation tick (plain and with fading chords) and of one redraw of the window's
// picture, including the repaint of the widget, at the default size and at 4K.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <memory>

#include "app/tarvel_form.h"
#include "app/widgets.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
