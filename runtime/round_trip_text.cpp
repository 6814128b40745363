#include "runtime/round_trip_text.h"

#include <charconv>
#include <cstddef>
#include <system_error>

namespace numbers {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the run of digits starting at `at`.
std::size_t DigitRun(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) {
    ++end;
  }
  return end - at;
}

// Whether the text is of the decimal form that ParseRoundTripReal accepts; `nonZero` tells
// whether any digit of the significand is not 0.
bool IsDecimal(std::string_view text, bool& nonZero) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    ++at;
  }
  const std::size_t intStart = at;
  const std::size_t intDigits = DigitRun(text, at);
  at += intDigits;
  std::size_t fracDigits = 0;
  std::size_t fracStart = at;
  if (at < text.size() && text[at] == '.') {
    fracStart = ++at;
    fracDigits = DigitRun(text, at);
    at += fracDigits;
  }
  if (intDigits + fracDigits == 0) {
    return false;
  }
  nonZero = false;
  for (std::size_t i = 0; i < intDigits; ++i) {
    nonZero = nonZero || text[intStart + i] != '0';
  }
  for (std::size_t i = 0; i < fracDigits; ++i) {
    nonZero = nonZero || text[fracStart + i] != '0';
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      ++at;
    }
    const std::size_t expDigits = DigitRun(text, at);
    if (expDigits == 0) {
      return false;
    }
    at += expDigits;
  }
  return at == text.size();
}

}  // namespace

ParseStatus ParseRoundTripReal(std::string_view text, double& value) {
  bool nonZero = false;
  if (!IsDecimal(text, nonZero)) {
    return ParseStatus::kNotANumber;
  }
  // std::from_chars takes the same decimal form without a leading '+'.
  if (text.front() == '+') {
    text.remove_prefix(1);
  }
  double parsed = 0.0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    return ParseStatus::kOutOfRange;
  }
  if (ec != std::errc() || end != text.data() + text.size()) {
    return ParseStatus::kNotANumber;
  }
  // A non-zero decimal that rounds to zero lost everything it said.
  if (nonZero && parsed == 0.0) {
    return ParseStatus::kOutOfRange;
  }
  value = parsed;
  return ParseStatus::kOk;
}

char* AppendRoundTripReal(char* out, double value) {
  return std::to_chars(out, out + kMaxRoundTripRealChars, value).ptr;
}

std::string FormatRoundTripReal(double value) {
  char buffer[kMaxRoundTripRealChars];
  return std::string(buffer, AppendRoundTripReal(buffer, value));
}

}  // namespace numbers
