#pragma once

// Applies the monkey's actions to the real window as a user would, and after each one checks the
// window against the oracle and against its own invariants: no value of the model or the view
// that is not finite, a picture of the image's size, a drag that ends with its button.

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

#include "monkey_action.h"
#include "monkey_generator.h"
#include "monkey_oracle.h"

class ErrorRecorder;
class TForm_Tarvel;

namespace monkey {

// What the monkey sees of the window when it picks its next action.
Scene SceneOf(const TForm_Tarvel& form);

class Runner {
 public:
  // The oracle starts from the window as it is.
  Runner(TForm_Tarvel& form, ErrorRecorder& errors);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Applies the action and checks the window; false when a check failed, and from then on
  // without applying anything.
  bool Apply(const Action& action);

  // What failed, after which action; empty while every check held.
  QString Failure() const;
  // What failed, without the action.
  QString Violations() const { return violations_.join("; "); }
  // The last actions applied, numbered, as trace lines with what the window showed as comments.
  QStringList LastLines() const { return {recent_.begin(), recent_.end()}; }
  // Every action applied, as a trace that replays them.
  QString Trace() const;

  const Oracle& GetOracle() const { return oracle_; }
  int Applied() const { return static_cast<int>(applied_.size()); }
  int Ticks() const;
  int Messages() const;

 private:
  class FrameWatch;
  struct Applier;

  void Fail(const QString& text) { violations_ << text; }
  void Check();

  TForm_Tarvel& form_;
  ErrorRecorder& errors_;
  Oracle oracle_;
  // Where each message in the error display came from: false for the action, true for a frame
  // that the event loop started on its own.
  std::vector<bool> fromFrame_;
  QStringList violations_;
  std::unique_ptr<FrameWatch> watch_;
  std::vector<Action> applied_;
  std::deque<QString> recent_;
  qsizetype actionStart_ = 0;
  int tableSignals_ = 0;
};

}  // namespace monkey
