#include "app/picture/orbit_checkpoint.h"

#include <bit>

#include "app/picture/canvas.h"
#include "app/picture/table_view.h"
#include "app/picture/widgets.h"
#include "model/dynamics/simulation.h"

OrbitCheckpoint::Key OrbitCheckpoint::KeyOf(const TImage& picture, const BilliardModel& model,
                                            const Simulation& simulation) {
  const ParticleState& s = simulation.OrbitStart();
  return {picture.size(),
          picture.Picture().devicePixelRatio(),
          model.walls,
          model.wallCount,
          std::bit_cast<std::uint64_t>(model.radius),
          {std::bit_cast<std::uint64_t>(s.x), std::bit_cast<std::uint64_t>(s.y),
           std::bit_cast<std::uint64_t>(s.vx), std::bit_cast<std::uint64_t>(s.vy)}};
}

void OrbitCheckpoint::Redraw(TImage& picture, const TableView& view, BilliardModel& model,
                             const Simulation& simulation) {
  const std::size_t begin = simulation.OrbitBegin();
  const auto end = static_cast<std::size_t>(simulation.BackSteps());
  if (!simulation.MatchesModel() || end - begin <= kSpan) {
    view.RedrawOrbit(model, simulation);
    return;
  }
  const Key key = KeyOf(picture, model, simulation);
  const std::size_t chords = end - begin;
  QImage& image = picture.Picture();
  if (!(key == key_ && drawn_ <= chords && chords - drawn_ <= kSpan)) {
    key_ = Key{};
    drawn_ = chords - kSpan / 2;
    view.RedrawOrbit(model, simulation, drawn_);
    checkpoint_ = image.copy();
    position_ = model.screenPosition;
    handle_ = model.screenHandle;
    key_ = key;
  } else {
    image = checkpoint_.copy();
    model.screenPosition = position_;
    model.screenHandle = handle_;
  }
  view.FitView();
  Canvas canvas(image);
  canvas.KeepLineArea(false);
  canvas.SetPen(Qt::black);
  view.DrawChords(canvas, model, simulation, begin + drawn_, end);
  picture.update();
}
