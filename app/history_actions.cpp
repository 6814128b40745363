#include "app/history_actions.h"

#include <QPushButton>
#include <QTimer>
#include <string>

#include "app/canvas.h"
#include "app/tarvel_form.h"
#include "app/widgets.h"
#include "runtime/exceptions.h"

namespace {

void StopAnimation(TForm_Tarvel& form) {
  if (form.Timer_SBM->isActive()) {
    form.Button_SBMAnimClick(nullptr);
  }
}

// The state reached, in the edits and in the picture redrawn from the history.
void ShowReached(TForm_Tarvel& form) {
  form.ShowCurrentState();
  form.tableView.RedrawOrbit(form.model, form.simulation);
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
  view.PlaceParticle(form.model, b.before);
  view.DrawChord(canvas, form.model, b.after);
  form.Image_SBM->update(canvas.LastLineArea());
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
