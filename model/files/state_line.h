#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/geometry/wall.h"

// The particle's state as one line of text, as the window copies it to the clipboard and
// tarvel-orbit takes it with --state: "TABLE,RADIUS,X,Y,VX,VY" (for example
// "Sinai,0,0.5,0.5,0.1,0.05"), or only "X,Y,VX,VY". Reals in the round-trip form
// (runtime/round_trip_text.h): every digit, '.' in every locale. A table's name may hold commas:
// the last five fields are the numbers.
struct StateLine {
  std::optional<std::string> table;  // given with the radius, or neither
  double radius = 0.0;
  ParticleState state{0, 0, 0, 0};
};

std::string FormatStateLine(std::string_view table, double radius, const ParticleState& state);

// Blanks (spaces, tabs, line ends) around the line and around each field are allowed. Text that
// is not such a line raises Exception naming the field and what is wrong with it.
StateLine ParseStateLine(std::string_view text);
