#include "tools/orbit/orbit_text.h"

#include <charconv>
#include <system_error>

namespace orbit {
namespace {

using numbers::ParseStatus;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Length of the run of digits starting at `at`.
std::size_t DigitRun(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) {
    ++end;
  }
  return end - at;
}

}  // namespace

ParseStatus ParseCount(std::string_view text, std::uint64_t& value) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty() || DigitRun(text, 0) != text.size()) {
    return ParseStatus::kNotANumber;
  }
  std::uint64_t parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec == std::errc::result_out_of_range) {
    return ParseStatus::kOutOfRange;
  }
  if (ec != std::errc() || end != text.data() + text.size()) {
    return ParseStatus::kNotANumber;
  }
  value = parsed;
  return ParseStatus::kOk;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

StateParse ParseState(std::string_view text, ParticleState& state) {
  StateParse result;
  std::string_view fields[4];
  int count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view field = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (count < 4) {
      fields[count] = TrimBlanks(field);
    }
    ++count;
    if (comma == std::string_view::npos) {
      break;
    }
    start = comma + 1;
  }
  result.fields = count;
  if (count != 4) {
    result.status = ParseStatus::kNotANumber;
    return result;
  }
  double values[4];
  for (int i = 0; i < 4; ++i) {
    const ParseStatus status = numbers::ParseRoundTripReal(fields[i], values[i]);
    if (status != ParseStatus::kOk) {
      result.status = status;
      result.badField = i + 1;
      result.badText = fields[i];
      return result;
    }
  }
  state = ParticleState{values[0], values[1], values[2], values[3]};
  return result;
}

}  // namespace orbit
