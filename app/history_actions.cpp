#include "app/history_actions.h"

#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "app/boundary_map_window.h"
#include "app/canvas.h"
#include "app/hole_readout.h"
#include "app/tarvel_form.h"
#include "app/widgets.h"
#include "runtime/exceptions.h"

namespace {

void StopAnimation(TForm_Tarvel& form) {
  if (form.Timer_SBM->isActive()) {
    form.Button_SBMAnimClick(nullptr);
  }
}

// The picture of the orbit in use at a bounce a little before the current one, kept with the
// window, so that steps back (and Go To) near it draw only the chords since rather than all of
// a long orbit. Chords are black over white whatever their order, and the history of an orbit
// is its start's, so the picture is valid for as long as the start, the table, the radius and
// the picture's geometry stay.
class OrbitCheckpoint : public QObject {
 public:
  // Chords drawn from the checkpoint at most; a new one is made half this far back.
  static constexpr std::size_t kSpan = 4096;

  explicit OrbitCheckpoint(QObject* parent) : QObject(parent) {}

  static OrbitCheckpoint& Of(TForm_Tarvel& form) {
    // Without meta-object of its own (no Q_OBJECT), a child is told by its type alone.
    for (QObject* child : form.children()) {
      if (auto* own = dynamic_cast<OrbitCheckpoint*>(child)) {
        return *own;
      }
    }
    return *new OrbitCheckpoint(&form);
  }

  void Redraw(TForm_Tarvel& form) {
    const Simulation& simulation = form.simulation;
    const std::size_t begin = simulation.OrbitBegin();
    const auto end = static_cast<std::size_t>(simulation.BackSteps());
    if (!simulation.MatchesModel() || end - begin <= kSpan) {
      form.tableView.RedrawOrbit(form.model, simulation);
      return;
    }
    const Key key = KeyOf(form);
    const std::size_t chords = end - begin;
    QImage& picture = form.Image_SBM->Picture();
    if (!(key == key_ && drawn_ <= chords && chords - drawn_ <= kSpan)) {
      key_ = Key{};
      drawn_ = chords - kSpan / 2;
      form.tableView.RedrawOrbit(form.model, simulation, drawn_);
      checkpoint_ = picture.copy();
      position_ = form.model.screenPosition;
      handle_ = form.model.screenHandle;
      key_ = key;
    } else {
      picture = checkpoint_.copy();
      form.model.screenPosition = position_;
      form.model.screenHandle = handle_;
    }
    form.tableView.FitView();
    Canvas canvas(picture);
    canvas.KeepLineArea(false);
    canvas.SetPen(Qt::black);
    form.tableView.DrawChords(canvas, form.model, simulation, begin + drawn_, end);
    form.Image_SBM->update();
  }

 private:
  struct Key {
    QSize size;
    qreal ratio = 0;
    const Wall* walls = nullptr;
    std::int32_t wallCount = 0;
    std::uint64_t radius = 0;
    std::uint64_t start[4] = {0, 0, 0, 0};
    friend bool operator==(const Key& a, const Key& b) {
      return a.size == b.size && a.ratio == b.ratio && a.walls == b.walls &&
             a.wallCount == b.wallCount && a.radius == b.radius &&
             std::equal(std::begin(a.start), std::end(a.start), std::begin(b.start));
    }
  };

  static Key KeyOf(const TForm_Tarvel& form) {
    const ParticleState& s = form.simulation.OrbitStart();
    const QImage& picture = form.Image_SBM->Picture();
    return {form.Image_SBM->size(),
            picture.devicePixelRatio(),
            form.model.walls,
            form.model.wallCount,
            std::bit_cast<std::uint64_t>(form.model.radius),
            {std::bit_cast<std::uint64_t>(s.x), std::bit_cast<std::uint64_t>(s.y),
             std::bit_cast<std::uint64_t>(s.vx), std::bit_cast<std::uint64_t>(s.vy)}};
  }

  Key key_;  // of the checkpoint; the empty key matches no window with a picture
  QImage checkpoint_;
  std::size_t drawn_ = 0;  // chords of the orbit in the checkpoint
  Vector2 position_;
  Vector2 handle_;
};

// The state reached, in the edits and in the picture redrawn from the history, which now shows
// the chords of the orbit in use that the history holds; the boundary map shows their dots.
void ShowReached(TForm_Tarvel& form) {
  form.ShowCurrentState();
  OrbitCheckpoint::Of(form).Redraw(form);
  const Simulation& simulation = form.simulation;
  form.Label_SBMHole->Show(simulation.Exit());
  form.chordsDrawn =
      simulation.MatchesModel()
          ? simulation.BackSteps() - static_cast<std::int64_t>(simulation.OrbitBegin())
          : 0;
  if (form.boundaryMap) {
    form.boundaryMap->PictureRedrawn();
  }
  // The orbit's chords may lie anywhere on the picture: all of it fades from here.
  form.fade.Restart(form.Image_SBM->rect());
  form.ShowRunState();
}

// Why the history reaches back no further than it does.
std::string WhyItBeginsThere(const Simulation& simulation, BackLimit limit) {
  switch (limit) {
    case BackLimit::kDropped:
      return "the history keeps only the last " + std::to_string(simulation.Capacity()) + " steps.";
    case BackLimit::kBegunThere:
      return "the orbit was opened there, and a session file keeps no bounces before it.";
    case BackLimit::kNone:
    case BackLimit::kOrbitBegins:
    default:
      return "the orbit begins there.";
  }
}

bool NextIsABounce(const Simulation& simulation) {
  return simulation.ForwardSteps() > 0 &&
         !simulation.HistoryAt(static_cast<std::size_t>(simulation.BackSteps())).byHand;
}

}  // namespace

void UndoStep(TForm_Tarvel& form) {
  StopAnimation(form);
  Simulation& simulation = form.simulation;
  if (!simulation.StepBack()) {
    const BackLimit limit = simulation.WhyNoStepBack();
    if (limit == BackLimit::kOrbitBegins || limit == BackLimit::kNone) {
      throw Exception("Nothing to undo: the orbit begins here.");
    }
    throw Exception("Undo stops at bounce " + std::to_string(simulation.Count()) + ": " +
                    WhyItBeginsThere(simulation, limit));
  }
  ShowReached(form);
}

void RepeatStep(TForm_Tarvel& form) {
  StopAnimation(form);
  Simulation& simulation = form.simulation;
  if (!simulation.MatchesModel() || simulation.ForwardSteps() == 0) {
    throw Exception("Nothing to repeat: no step has been undone.");
  }
  if (!NextIsABounce(simulation)) {
    simulation.StepForward();
    form.ShowCurrentState();
    form.Timer_SBMTimer(form.Panel_SBMAnim);
    return;
  }
  // A bounce again draws its chord over the picture, as its tick did.
  const HistoryBounce b = simulation.HistoryAt(static_cast<std::size_t>(simulation.BackSteps()));
  simulation.StepForward();
  form.ShowCurrentState();
  TableView& view = form.tableView;
  view.FitView();
  Canvas canvas(form.Image_SBM->Picture());
  view.DrawTable(canvas, WallsOf(form.model));
  view.DrawHoles(canvas, form.model);
  view.PlaceParticle(form.model, b.before);
  view.DrawChord(canvas, form.model, b.after);
  form.Image_SBM->UpdateAtScreenPace(canvas.LastLineArea());
  ++form.chordsDrawn;
  form.Label_SBMHole->Show(simulation.Exit());
  // Those who follow the bounces hear of it as of a tick's; the search finds its normal again.
  if (!simulation.Observers().empty()) {
    const BilliardModel& m = form.model;
    const BounceRecord record{b.index, b.before, NextBounce(*m.table, m.radius, b.before)};
    for (BounceObserver* observer : simulation.Observers()) {
      observer->BounceTaken(record);
    }
  }
  form.fade.Include(canvas.LastLineArea().boundingRect());
  form.ShowRunState();
}

void GoToBounce(TForm_Tarvel& form, std::int64_t bounce) {
  StopAnimation(form);
  Simulation& simulation = form.simulation;
  const std::int64_t count = simulation.Count();
  if (bounce < 0) {
    throw Exception("Go To: " + std::to_string(bounce) + " is not a bounce; enter 0 or more.");
  }
  if (bounce < count) {
    const auto inOrbit =
        simulation.BackSteps() - static_cast<std::int64_t>(simulation.OrbitBegin());
    if (count - bounce > inOrbit) {
      throw Exception("Go To bounce " + std::to_string(bounce) + ": the history reaches back to " +
                      "bounce " + std::to_string(count - inOrbit) + "; " +
                      WhyItBeginsThere(simulation, simulation.WhyHistoryBegins()));
    }
    while (simulation.Count() > bounce) {
      simulation.StepBack();
    }
  } else if (bounce > count) {
    if (bounce - count > kMaxGoToStride) {
      throw Exception("Go To bounce " + std::to_string(bounce) + ": that is more than " +
                      std::to_string(kMaxGoToStride) + " bounces ahead; go there in parts.");
    }
    try {
      while (simulation.Count() < bounce) {
        if (const std::optional<HoleExit> exit = simulation.Exit()) {
          throw Exception("Go To bounce " + std::to_string(bounce) +
                          ": the particle left the table through a hole at bounce " +
                          std::to_string(exit->bounces) + ".");
        }
        if (NextIsABounce(simulation)) {
          simulation.StepForward();
        } else {
          simulation.Step();
        }
      }
    } catch (...) {
      // A fault on the way: the bounces taken so far stay, and are shown.
      ShowReached(form);
      throw;
    }
  }
  ShowReached(form);
}

QString RepeatCaption(const TForm_Tarvel& form) {
  const Simulation& simulation = form.simulation;
  if (!simulation.MatchesModel() || simulation.ForwardSteps() == 0) {
    return "&Repeat <command>";
  }
  return NextIsABounce(simulation) ? "&Repeat Step" : "&Repeat State Change";
}
