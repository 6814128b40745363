#pragma once

#include <cstdint>
#include <string_view>

#include "model/wall.h"

// The text forms of the orbit tool: how reals and counts are read from arguments and from a
// states file, and how reals are written into the CSV. Independent of the locale throughout.
namespace orbit {

enum class ParseStatus {
  kOk,
  kNotANumber,  // not of the accepted form
  kOutOfRange,  // of the form, but beyond what the target type holds
};

// A decimal real as the C locale writes it: an optional sign ('+' or '-'), digits with an
// optional '.' and fraction (at least one digit in all, so "5." and ".5" are numbers), and an
// optional exponent 'e' or 'E' with an optional sign and at least one digit. Nothing else: no
// blanks, no hexadecimal, no "inf" or "nan". A value too large for a double, or a non-zero value
// so small that it would read as zero, is out of range.
ParseStatus ParseReal(std::string_view text, double& value);

// A count: decimal digits with an optional leading '+'; no '-' at all, no exponent.
ParseStatus ParseCount(std::string_view text, std::uint64_t& value);

// Outcome of reading "x,y,vx,vy": which field failed (1..4) and how, or the field count.
struct StateParse {
  ParseStatus status = ParseStatus::kOk;
  int fields = 4;            // the number of comma-separated fields found
  int badField = 0;          // 1-based index of the first field that is not a number, 0 when none
  std::string_view badText;  // that field, trimmed
};

// Four reals separated by commas; blanks (spaces, tabs) around each field are allowed.
StateParse ParseState(std::string_view text, ParticleState& state);

// Spaces, tabs and a carriage return (of a CRLF line end) removed from both ends.
std::string_view TrimBlanks(std::string_view text);

// Room that AppendReal and AppendCount may use.
inline constexpr int kMaxRealChars = 32;
inline constexpr int kMaxCountChars = 24;

// The shortest text that reads back to exactly `value`, '.' as the separator. Returns the end.
char* AppendReal(char* out, double value);
char* AppendCount(char* out, std::uint64_t value);
char* AppendInt(char* out, std::int64_t value);

}  // namespace orbit
