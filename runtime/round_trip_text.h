#pragma once

#include <string>
#include <string_view>

// Reals as text that keeps every digit, for files and command lines: written in the shortest
// form that reads back to the same double, read in the decimal form of the C locale, '.' as the
// separator whatever the user's locale. The edits of the window have conversions of their own
// (runtime/numbers.h: FormatEditReal, ParseEditReal), with 15 digits and the locale's separator.
namespace numbers {

enum class ParseStatus {
  kOk,
  kNotANumber,  // not of the accepted form
  kOutOfRange,  // of the form, but beyond what the target type holds
};

// A decimal real as the C locale writes it: an optional sign ('+' or '-'), digits with an
// optional '.' and fraction (at least one digit in all, so "5." and ".5" are numbers), and an
// optional exponent 'e' or 'E' with an optional sign and at least one digit. Nothing else: no
// blanks, no hexadecimal, no "inf" or "nan". A value too large for a double, or a non-zero value
// so small that it would read as zero, is out of range. `value` is set only on kOk.
ParseStatus ParseRoundTripReal(std::string_view text, double& value);

// Room that AppendRoundTripReal may use.
inline constexpr int kMaxRoundTripRealChars = 32;

// The shortest text that ParseRoundTripReal reads back to exactly `value`, as std::to_chars
// writes it: "0.1", "-0", "1e-05", "1e+21". For finite values only (the model holds no others).
// Writes at `out` and returns the end.
char* AppendRoundTripReal(char* out, double value);

// The same as a string.
std::string FormatRoundTripReal(double value);

}  // namespace numbers
