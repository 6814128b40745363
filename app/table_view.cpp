/*
 * Draws the table, its holes, the particle and its chords into the image's picture, and turns
 * mouse points back into world positions and velocities. FitView sets the mapping in view_ that
 * the drawing and the mouse methods share, so it runs before anything is drawn. PlaceParticle
 * leaves the particle's screen position and handle in the model, where DrawParticle, DrawChord,
 * PickTarget and HandleVelocity find them.
 */
#include "app/table_view.h"

#include <algorithm>
#include <cmath>

#include "app/canvas.h"
#include "app/frame.h"
#include "app/widgets.h"
#include "model/simulation.h"
#include "runtime/checked_math.h"

namespace {

// The margin round a fitted table, as a factor of its size.
constexpr double kFittedMargin = 1.1;

// Shows a redrawn picture, also what was drawn of it when the frame ends early with an error.
class RepaintOnExit {
 public:
  explicit RepaintOnExit(TImage& image) : image_(image) {}
  ~RepaintOnExit() { image_.update(); }
  RepaintOnExit(const RepaintOnExit&) = delete;
  RepaintOnExit& operator=(const RepaintOnExit&) = delete;

 private:
  TImage& image_;
};

}  // namespace

// The window is a square about the centre of the bounds, sized by their longer side. Bounds of 0
// to 4 by 0 to 2 have half = 2.2, so x runs from -0.2 to 4.2 and y from 3.2 at the top down to
// -1.2.
TableView::WorldWindow TableView::FittedWorld(const TableBounds& bounds) {
  const double cx = (bounds.minX + bounds.maxX) / 2.0;
  const double cy = (bounds.minY + bounds.maxY) / 2.0;
  const double size = std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
  const double half = kFittedMargin * (size / 2.0);
  return {cx - half, cy + half, cx + half, cy - half};
}

// Maps world_ onto the largest centred square of the image, so a square world keeps its
// proportions. An image of 640 by 480 gives x from 80 to 560 and y from 0 to 480.
void TableView::FitView() const {
  const int width = view_.image->width();
  const int height = view_.image->height();
  const int side = width < height ? width : height;
  const int hw = width / 2;
  const int hh = height / 2;
  const double half = side / 2.0;
  view_.Identity();
  view_.SetScreen(hw - half, hh - half, hw + half, hh + half);
  view_.SetWorld(world_.left, world_.top, world_.right, world_.bottom);
}

void TableView::Redraw(BilliardModel& model) const {
  FitView();
  Canvas canvas(view_.image->Picture());
  RepaintOnExit repaint(*view_.image);
  Clear(canvas);
  DrawTable(canvas, WallsOf(model));
  DrawHoles(canvas, model);
  PlaceParticle(model, model.current);
  DrawParticle(canvas, model);
}

// Replays the recorded bounces over a cleared picture. A history that no longer fits the model is
// not drawn: only the current state is shown then.
void TableView::RedrawOrbit(BilliardModel& model, const Simulation& simulation) const {
  if (!simulation.MatchesModel()) {
    Redraw(model);
    return;
  }
  FitView();
  Canvas canvas(view_.image->Picture());
  RepaintOnExit repaint(*view_.image);
  Clear(canvas);
  DrawTable(canvas, WallsOf(model));
  DrawHoles(canvas, model);
  // The particle is drawn where the history starts; with no steps taken, nothing follows it.
  PlaceParticle(model, simulation.HistoryStart());
  DrawParticle(canvas, model);
  const auto taken = static_cast<std::size_t>(simulation.BackSteps());
  for (std::size_t k = 0; k < taken; ++k) {
    const HistoryBounce b = simulation.HistoryAt(k);
    // As a tick leaves them: the handle of the state left, the position of the state reached.
    PlaceParticle(model, b.before);
    DrawChord(canvas, model, b.after);
  }
}

void TableView::Clear(Canvas& canvas) const {
  canvas.SetBrushSolid(Qt::white);
  canvas.FillRect(0, 0, view_.image->width(), view_.image->height());
}

void TableView::DrawTable(Canvas& canvas, std::span<const Wall> walls) const {
  canvas.SetPen(Qt::black);
  canvas.SetBrushClear();
  for (const Wall& wall : walls) {
    DrawWall(canvas, view_, wall);
  }
}

void TableView::DrawHoles(Canvas& canvas, const BilliardModel& model) const {
  if (model.table == nullptr || !model.table->HasHoles()) {
    return;
  }
  canvas.SetPen(Qt::red);
  canvas.SetBrushClear();
  const std::span<const Wall> walls = model.table->Walls();
  for (std::size_t i = 0; i < walls.size(); ++i) {
    if (model.table->IsHole(static_cast<std::int32_t>(i))) {
      DrawWall(canvas, view_, walls[i]);
    }
  }
  // DrawParticle and DrawChord set no pen of their own, so the red must not stay.
  canvas.SetPen(Qt::black);
}

// The handle's tip lies opposite to the velocity, behind the particle.
void TableView::PlaceParticle(BilliardModel& model, const ParticleState& state) const {
  model.screenPosition = MappedPoint(state.x, state.y, view_);
  Vector2 handle = MappedVector(-state.vx, -state.vy, view_);
  handle.Add(model.screenPosition);
  model.screenHandle = handle;
}

void TableView::DrawParticle(Canvas& canvas, const BilliardModel& model) const {
  using checked::Finite;
  const double px = model.screenPosition.x;
  const double py = model.screenPosition.y;
  // Only the x radius is used, on both axes: the particle is a circle on the screen.
  const double r = model.radius != 0.0 ? MappedVector(model.radius, model.radius, view_).x : 2.0;
  canvas.SetBrushSolid(Qt::black);
  canvas.Ellipse(Finite(px - r), Finite(py - r), Finite(px + r), Finite(py + r));
  canvas.MoveTo(px, py);
  canvas.LineTo(model.screenHandle.x, model.screenHandle.y);
}

// Moves the stored position to the chord's end but leaves the handle as it was.
void TableView::DrawChord(Canvas& canvas, BilliardModel& model, const ParticleState& to) const {
  canvas.MoveTo(model.screenPosition.x, model.screenPosition.y);
  model.screenPosition = MappedPoint(to.x, to.y, view_);
  canvas.LineTo(model.screenPosition.x, model.screenPosition.y);
}

// The handle wins only when strictly nearer: at equal distances, as with zero velocity, the
// position is picked.
std::int32_t TableView::PickTarget(const BilliardModel& model, int x, int y) {
  // Chebyshev distance: the reach is an open square around each point.
  auto distance = [x, y](const Vector2& p) {
    return std::max(std::abs(p.x - x), std::abs(p.y - y));
  };
  std::int32_t target = DragNothing;
  double best = kPickDistance;
  if (const double d = distance(model.screenPosition); d < best) {
    target = DragPosition;
    best = d;
  }
  if (distance(model.screenHandle) < best) {
    target = DragVelocity;
  }
  return target;
}

Vector2 TableView::WorldPoint(int x, int y) const {
  Vector2 w;
  w.Set(x, y);
  w.UnmapPoint(view_);
  return w;
}

// Inverts PlaceParticle: an offset that unmaps to (-3, 1) gives the velocity (3, -1).
Vector2 TableView::HandleVelocity(const BilliardModel& model, int x, int y) const {
  // The handle follows the mouse: the velocity runs from the mouse point to the particle.
  Vector2 d;
  d.Set(x, y);
  d.Subtract(model.screenPosition);
  // Unmapped as a vector, since an offset between two points must not take in the view's origin.
  d.UnmapVector(view_);
  Vector2 v;
  v.Set(-d.x, -d.y);
  return v;
}
