#pragma once

#include <cstdint>
#include <string_view>

#include "model/geometry/wall.h"
#include "runtime/round_trip_text.h"

// The text that tarvel-orbit reads: counts from arguments and states from arguments and from a
// states file. Reals are read in the round-trip form (runtime/round_trip_text.h). Independent of
// the locale throughout.
namespace orbit {

// A count: decimal digits with an optional leading '+'; no '-' at all, no exponent.
numbers::ParseStatus ParseCount(std::string_view text, std::uint64_t& value);

// Outcome of reading "x,y,vx,vy": which field failed (1..4) and how, or the field count.
struct StateParse {
  numbers::ParseStatus status = numbers::ParseStatus::kOk;
  int fields = 4;            // the number of comma-separated fields found
  int badField = 0;          // 1-based index of the first field that is not a number, 0 when none
  std::string_view badText;  // that field, trimmed
};

// Four reals separated by commas; blanks (spaces, tabs) around each field are allowed.
StateParse ParseState(std::string_view text, ParticleState& state);

// Spaces, tabs and a carriage return (of a CRLF line end) removed from both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace orbit
