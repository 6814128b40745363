#include "runtime/exceptions.h"

#include "runtime/checked_math.h"

EZeroDivide::EZeroDivide() : EMathError(messages::kZeroDivide) {}
EInvalidOp::EInvalidOp() : EMathError(messages::kInvalidOp) {}
EOverflow::EOverflow() : EMathError(messages::kOverflow) {}

std::string FormatMessage(const char* pattern, const std::string& text) {
  std::string result(pattern);
  if (auto at = result.find("%s"); at != std::string::npos) {
    result.replace(at, 2, text);
  }
  return result;
}

namespace checked {

void RaiseOverflow() {
  throw EOverflow();
}

void RaiseDivision(double numerator) {
  if (numerator == 0.0 || std::isnan(numerator)) {
    throw EInvalidOp();
  }
  throw EZeroDivide();
}

}  // namespace checked
