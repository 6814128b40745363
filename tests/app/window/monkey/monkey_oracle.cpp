#include "monkey_oracle.h"

#include <exception>

#include "monkey_action.h"
#include "runtime/exceptions.h"
#include "runtime/numbers.h"

namespace monkey {

namespace {

const QString kActive = QStringLiteral("Active");
const QString kDisable = QStringLiteral("Disable");

// The outcome of reading a text as an edit does: the value, or the message of the error.
struct Parsed {
  std::optional<double> value;
  QString message;
};

template <typename F>
Parsed ParseAs(F parse, const QString& text) {
  try {
    return {static_cast<double>(parse(text.toStdString())), {}};
  } catch (const std::exception& error) {
    return {std::nullopt, QString::fromUtf8(error.what())};
  }
}

}  // namespace

const QStringList& MathMessages() {
  static const QStringList texts = {QString::fromUtf8(messages::kZeroDivide),
                                    QString::fromUtf8(messages::kInvalidOp),
                                    QString::fromUtf8(messages::kOverflow)};
  return texts;
}

void Oracle::BeginAction() {
  allowed_ = MathMessages();
  dueMessages_ = 0;
  redraws_ = false;
}

bool Oracle::ClickAnim(bool gone) {
  if (gone && !state_.running) {
    return false;
  }
  // The click toggles the timer and names what the next click does.
  state_.running = !state_.running;
  state_.caption = state_.running ? kDisable : kActive;
  return !state_.running;
}

void Oracle::ClickStep() {
  // Step ends stopped, and the caption follows the timer.
  state_.running = false;
  state_.caption = kActive;
}

void Oracle::ClickReset() {
  redraws_ = true;
}

Entry Oracle::Return(int edit, const QString& text) {
  if (edit == kWaitEdit) {
    const Parsed parsed = ParseAs(numbers::ParseInt, text);
    if (parsed.value && *parsed.value >= 0) {
      // Only the interval changes: no redraw, and no message at all.
      allowed_.clear();
      state_.interval = static_cast<int>(*parsed.value);
      return {parsed.value};
    }
    Reject(parsed.value
               ? QString::fromStdString(FormatMessage(messages::kNotAWait, text.toStdString()))
               : parsed.message);
    return {};
  }
  const Parsed parsed = ParseAs(numbers::ParseEditReal, text);
  if (!parsed.value) {
    // Its one message, nothing stored and no redraw.
    Reject(parsed.message);
    return {};
  }
  redraws_ = true;
  if (edit == 0) {
    state_.radius = *parsed.value;
  }
  return {parsed.value, edit > 0 && !state_.running};
}

void Oracle::Reject(const QString& message) {
  allowed_ = {message};
  dueMessages_ = 1;
}

void Oracle::TableChanged(bool signalled) {
  redraws_ = signalled;
}

void Oracle::EndAction(int ownMessages) {
  // An error in a redraw that the action ran stops a running animation.
  if (redraws_ && ownMessages > 0) {
    state_.running = false;
    state_.caption = kActive;
  }
}

void Oracle::FrameFailed() {
  state_.running = false;
  state_.caption = kActive;
}

void Oracle::ParticleLeft() {
  state_.running = false;
  state_.caption = kActive;
}

}  // namespace monkey
