#include "runtime/exceptions.h"

#include "runtime/checked_math.h"

namespace {

struct FaultWords {
  const char* message;
  const char* english;
};

FaultWords WordsOf(MathFault fault) {
  switch (fault) {
    case MathFault::kZeroDivide:
      return {messages::kZeroDivide, messages::kZeroDivideEnglish};
    case MathFault::kInvalidOp:
      return {messages::kInvalidOp, messages::kInvalidOpEnglish};
    case MathFault::kOverflow:
      break;
  }
  return {messages::kOverflow, messages::kOverflowEnglish};
}

}  // namespace

EMathError::EMathError(MathFault fault) : Exception(WordsOf(fault).message), fault_(fault) {}

const char* EnglishOf(MathFault fault) {
  return WordsOf(fault).english;
}

EZeroDivide::EZeroDivide() : EMathError(MathFault::kZeroDivide) {}
EInvalidOp::EInvalidOp() : EMathError(MathFault::kInvalidOp) {}
EOverflow::EOverflow() : EMathError(MathFault::kOverflow) {}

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
