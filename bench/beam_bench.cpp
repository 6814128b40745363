// Cost of a frame of a beam: the model's step of every particle and its spread, and the beam
// window's whole frame, its drawing and the repaint of the picture and the plot included, early
// on (the beam still one narrow path) and once it has spread over the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <cmath>
#include <memory>

#include "app/beam/beam_window.h"
#include "model/dynamics/beam.h"
#include "model/tables/table.h"

namespace {

constexpr ParticleState kSeed{0.5, 0.5, 0.1, 0.05};

double FrameTime() {
  return BeamWindow::kPathPerFrame / std::hypot(kSeed.vx, kSeed.vy);
}

// Arguments: particles, frames run before the measurement (600 spread the beam over Sinai's
// table).
void BM_BeamAdvanceAndSpread(benchmark::State& state) {
  BeamSettings settings;
  settings.count = static_cast<std::int32_t>(state.range(0));
  Beam beam(BuiltinTable(0), 0.0, kSeed, settings);
  for (int i = 0; i < state.range(1); ++i) {
    beam.Advance(FrameTime());
  }
  for (auto _ : state) {
    beam.Advance(FrameTime());
    benchmark::DoNotOptimize(beam.Spread());
  }
  state.counters["spread"] = beam.Spread();
}
BENCHMARK(BM_BeamAdvanceAndSpread)
    ->ArgNames({"particles", "warm"})
    ->Args({10000, 0})
    ->Args({10000, 600})
    ->Unit(benchmark::kMillisecond);

void BM_BeamWindowFrame(benchmark::State& state) {
  auto window = std::make_unique<BeamWindow>([] { return BeamSeed{&BuiltinTable(0), 0.0, kSeed}; });
  window->SetRunning(false);
  window->Spin_BeamCount->setValue(static_cast<int>(state.range(0)));  // restarts the beam
  window->show();
  QApplication::processEvents();
  for (int i = 0; i < state.range(1); ++i) {
    window->Frame();
  }
  QApplication::processEvents();
  for (auto _ : state) {
    window->Frame();
    // Delivers the repaints that the frame asked for, as the event loop would.
    QApplication::processEvents();
  }
  state.counters["spread"] = window->CurrentBeam()->Spread();
  state.SetLabel(window->CurrentBeam()->Settings().count == state.range(0) ? "" : "count not set");
}
BENCHMARK(BM_BeamWindowFrame)
    ->ArgNames({"particles", "warm"})
    ->Args({100, 0})
    ->Args({10000, 0})
    ->Args({10000, 600})
    ->Unit(benchmark::kMillisecond);

}  // namespace
