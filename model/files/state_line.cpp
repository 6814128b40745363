#include "model/files/state_line.h"

#include <vector>

#include "runtime/exceptions.h"
#include "runtime/round_trip_text.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) {
    return {};
  }
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

double Real(std::string_view field, std::size_t place) {
  double value = 0.0;
  const std::string where =
      "not a state: field " + std::to_string(place) + " '" + std::string(field) + "' is ";
  switch (numbers::ParseRoundTripReal(field, value)) {
    case numbers::ParseStatus::kOk:
      return value;
    case numbers::ParseStatus::kOutOfRange:
      throw Exception(where + "out of the range of a double");
    case numbers::ParseStatus::kNotANumber:
      break;
  }
  throw Exception(where + "not a decimal number");
}

}  // namespace

std::string FormatStateLine(std::string_view table, double radius, const ParticleState& state) {
  std::string line(table);
  for (double value : {radius, state.x, state.y, state.vx, state.vy}) {
    line += ',' + numbers::FormatRoundTripReal(value);
  }
  return line;
}

StateLine ParseStateLine(std::string_view text) {
  text = Trimmed(text);
  std::vector<std::string_view> fields;
  std::vector<std::size_t> starts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    starts.push_back(start);
    fields.push_back(Trimmed(text.substr(start, comma - start)));
    if (comma == std::string_view::npos) {
      break;
    }
    start = comma + 1;
  }
  if (fields.size() != 4 && fields.size() < 6) {
    throw Exception("not a state: expected TABLE,RADIUS,X,Y,VX,VY or X,Y,VX,VY, found " +
                    std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields"));
  }
  StateLine line;
  // Fields are numbered as the form names them: the table is the first however many commas its
  // name holds.
  std::size_t place = 1;
  std::size_t next = 0;
  if (fields.size() > 4) {
    next = fields.size() - 5;
    const std::string_view name = Trimmed(text.substr(0, starts[next] - 1));
    if (name.empty()) {
      throw Exception("not a state: the table's name is empty");
    }
    line.table = std::string(name);
    line.radius = Real(fields[next++], ++place);
    ++place;
  }
  for (double* component : {&line.state.x, &line.state.y, &line.state.vx, &line.state.vy}) {
    *component = Real(fields[next++], place++);
  }
  return line;
}
