#pragma once

#include <cstdint>
#include <string>

// The number conversions of the edits: how a real is written into an edit and how the text of an
// edit is read back. Both sides use the same decimal separator, the user's locale's. Files and
// command lines use the round-trip form instead (runtime/round_trip_text.h), which keeps every
// digit and is the same in every locale.
namespace numbers {

// The decimal separator used by FormatEditReal and ParseEditReal; "." until the application sets
// the locale's. Not thread-safe to change; the window sets it once at start-up.
const std::string& DecimalSeparator();
void SetDecimalSeparator(std::string separator);

// General format with 15 significant digits: fixed notation for decimal exponents -3..15
// (0.0001, 1E15 is the first scientific one), scientific otherwise (1E-5, -1.5E-7), no trailing
// zeros, "INF", "-INF", "NAN", "-NAN" for the non-finite values.
std::string FormatEditReal(double value);

// Text to real: optional leading spaces, an optional sign, digits with an optional separator and
// fraction (a lone separator reads as 0), an optional exponent whose digits may be absent,
// optional trailing spaces. Rejected text raises EConvertError; a value beyond the range of a
// double but within the extended range raises EOverflow, one beyond even that is rejected text.
double ParseEditReal(const std::string& text);

// Text to a signed 32-bit integer: optional leading spaces, an optional sign, decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X", nothing after the digits. Rejected text
// and values outside the 32-bit range raise EConvertError.
std::int32_t ParseInt(const std::string& text);

}  // namespace numbers
