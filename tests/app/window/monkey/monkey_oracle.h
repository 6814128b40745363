#pragma once

// What the window is due to do under the monkey's actions, predicted from the actions alone:
// whether the animation runs and what the Anim button says, the radius and the timer interval,
// what a Return in an edit stores or which message it raises. Only the physics decides whether a
// redraw or a tick fails; the runner observes that and tells the oracle, since an error there
// stops a running animation.

#include <QString>
#include <QStringList>
#include <optional>

namespace monkey {

// The part of the window's state that the actions decide.
struct Predicted {
  bool running = false;
  QString caption = "Active";  // of the Anim button
  double radius = 0.0;
  int interval = 10;  // of the timer, in milliseconds
};

// What a Return in an edit is due to do.
struct Entry {
  std::optional<double> value;  // what the model (or the timer) takes; none when rejected
  bool initialFollows = false;  // a state value taken while stopped goes into initial as well
};

class Oracle {
 public:
  explicit Oracle(Predicted start = {}) : state_(std::move(start)) {}

  const Predicted& State() const { return state_; }

  // --- One action: its beginning, the user's steps in the order they reach the window, its end.

  void BeginAction();
  // Returns whether the click stops the animation. With the particle `gone` through a hole, a
  // click that would start it changes nothing (the hole's readout says why).
  bool ClickAnim(bool gone);
  void ClickStep();
  void ClickReset();
  // A Return in the edit at `edit` (its place on the page) while it holds `text`.
  Entry Return(int edit, const QString& text);
  // The table's combo box changed its choice; `signalled` when it told the window so.
  void TableChanged(bool signalled);
  // The action's own handlers raised `ownMessages` messages.
  void EndAction(int ownMessages);

  // A frame that the event loop started on its own (a tick, a resize) raised an error.
  void FrameFailed();
  // A tick (of the timer or of Step) found the particle gone through a hole of the table, which
  // stops the animation as Disable does.
  void ParticleLeft();

  // --- What the action may raise itself (not counting the frames of the event loop).

  // The messages it may raise: the floating-point faults of a redraw, unless it raised something
  // else of its own.
  const QStringList& AllowedMessages() const { return allowed_; }
  // How many messages it must raise; 0 for any number.
  int DueMessages() const { return dueMessages_; }

 private:
  void Reject(const QString& message);

  Predicted state_;
  QStringList allowed_;
  int dueMessages_ = 0;
  bool redraws_ = false;  // the action runs a redraw of its own, whose error stops the animation
};

// The messages of the floating-point faults, which any redraw or search may raise.
const QStringList& MathMessages();

}  // namespace monkey
