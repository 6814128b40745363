#include "app/errors/error_context.h"

#include <algorithm>
#include <exception>

namespace {

// The open contexts, innermost last; all on the GUI thread.
std::vector<const ErrorContext*>& Open() {
  static std::vector<const ErrorContext*> open;
  return open;
}

// Activities that an exception has left, innermost first (the order in which they unwind).
std::vector<ErrorActivity>& Left() {
  static std::vector<ErrorActivity> left;
  return left;
}

}  // namespace

ErrorActivity ErrorActivity::Typed(Kind kind, QString field, QString typed, double inUse,
                                   const BilliardModel& model) {
  return {kind, std::move(field), std::move(typed), inUse, model, 0, {}, {}};
}

ErrorActivity ErrorActivity::Bounce(const BilliardModel& model, std::int64_t bounce,
                                    QString table) {
  return {Kind::kBounce, {}, {}, 0.0, model, bounce, std::move(table), {}};
}

ErrorActivity ErrorActivity::Redraw(const BilliardModel& model, QString table) {
  return {Kind::kRedraw, {}, {}, 0.0, model, 0, std::move(table), {}};
}

ErrorActivity ErrorActivity::Opening(Kind kind, QString file, const BilliardModel& model,
                                     QString table) {
  return {kind, {}, {}, 0.0, model, 0, std::move(table), std::move(file)};
}

ErrorContext::ErrorContext(ErrorActivity activity)
    : activity_(std::move(activity)), uncaught_(std::uncaught_exceptions()) {
  // Work that begins afresh is not explained by what an earlier, handled, error left.
  if (Open().empty()) {
    Left().clear();
  }
  Open().push_back(this);
}

ErrorContext::~ErrorContext() {
  if (std::uncaught_exceptions() > uncaught_) {
    try {
      Left().push_back(activity_);
    } catch (...) {
      // Without memory the report says less; the unwinding goes on.
    }
  }
  std::erase(Open(), this);
}

std::vector<ErrorActivity> ErrorContext::Take() {
  // The contexts left lay within those still open.
  std::vector<ErrorActivity> activities;
  for (const ErrorContext* open : Open()) {
    activities.push_back(open->activity_);
  }
  activities.insert(activities.end(), Left().rbegin(), Left().rend());
  Left().clear();
  return activities;
}
