#include "app/picture/orbit_checkpoint.h"

#include <bit>

#include "app/picture/canvas.h"
#include "app/picture/table_view.h"
#include "app/picture/widgets.h"
#include "model/dynamics/simulation.h"

OrbitCheckpoint::Key OrbitCheckpoint::KeyOf(const TImage& picture, const TableView& view,
                                            const BilliardModel& model,
                                            const Simulation& simulation) {
  const ParticleState& s = simulation.OrbitStart();
  const TableView::WorldWindow& w = view.ShownWorld();
  return {picture.size(),
          picture.Picture().devicePixelRatio(),
          model.walls,
          model.wallCount,
          std::bit_cast<std::uint64_t>(model.radius),
          {std::bit_cast<std::uint64_t>(s.x), std::bit_cast<std::uint64_t>(s.y),
           std::bit_cast<std::uint64_t>(s.vx), std::bit_cast<std::uint64_t>(s.vy)},
          {w.left, w.top, w.right, w.bottom}};
}

bool OrbitCheckpoint::RedrawFromKept(TImage& picture, const TableView& view, BilliardModel& model,
                                     const Simulation& simulation) {
  if (!simulation.MatchesModel()) {
    return false;
  }
  const std::size_t begin = simulation.OrbitBegin();
  const std::size_t chords = static_cast<std::size_t>(simulation.BackSteps()) - begin;
  if (!(KeyOf(picture, view, model, simulation) == key_ && drawn_ <= chords &&
        chords - drawn_ <= kSpan)) {
    return false;
  }
  QImage& image = picture.Picture();
  image = checkpoint_.copy();
  model.screenPosition = position_;
  model.screenHandle = handle_;
  view.FitView();
  Canvas canvas(image);
  canvas.KeepLineArea(false);
  canvas.SetPen(Qt::black);
  view.DrawChords(canvas, model, simulation, begin + drawn_, begin + chords);
  picture.update();
  return true;
}

void OrbitCheckpoint::Keep(const TImage& picture, const TableView& view, const BilliardModel& model,
                           const Simulation& simulation, std::size_t drawn) {
  key_ = Key{};
  checkpoint_ = picture.Picture().copy();
  drawn_ = drawn;
  position_ = model.screenPosition;
  handle_ = model.screenHandle;
  key_ = KeyOf(picture, view, model, simulation);
}

void OrbitCheckpoint::Redraw(TImage& picture, const TableView& view, BilliardModel& model,
                             const Simulation& simulation) {
  const std::size_t begin = simulation.OrbitBegin();
  const auto end = static_cast<std::size_t>(simulation.BackSteps());
  if (!simulation.MatchesModel() || end - begin <= kSpan) {
    view.RedrawOrbit(model, simulation);
    return;
  }
  if (RedrawFromKept(picture, view, model, simulation)) {
    return;
  }
  const std::size_t chords = end - begin;
  key_ = Key{};
  view.RedrawOrbit(model, simulation, KeptAt(chords));
  Keep(picture, view, model, simulation, KeptAt(chords));
  RedrawFromKept(picture, view, model, simulation);
}
