#pragma once

#include <cmath>

#include "runtime/exceptions.h"

// Checked real arithmetic. The floating-point status flags cannot be trusted after optimisation
// (the compiler may move a division past the flag test), so every operation that can fail is
// checked explicitly: a fault raises EZeroDivide, EInvalidOp or EOverflow and no NaN or infinity
// is ever stored. The checks are single predictable branches on the fast path.
namespace checked {

[[noreturn]] void RaiseOverflow();
[[noreturn]] void RaiseDivision(double numerator);

// The value itself, or EOverflow. Model values are always finite, so a result of +, - and * that
// is not finite overflowed on the way: an infinity, or the NaN of infinity minus infinity.
inline double Finite(double value) {
  if (!std::isfinite(value)) [[unlikely]] {
    RaiseOverflow();
  }
  return value;
}

// n / d. A zero divisor is a division by zero, or an invalid operation when n is 0 too (0/0);
// a finite quotient too large for a double is an overflow.
inline double Div(double numerator, double divisor) {
  if (divisor == 0.0) [[unlikely]] {
    RaiseDivision(numerator);
  }
  return Finite(numerator / divisor);
}

}  // namespace checked
