#include "model/files/session_file.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/tables/json_text.h"
#include "model/tables/table_choice.h"
#include "runtime/round_trip_text.h"

using nlohmann::json;

namespace {

// Collects the lines of what is wrong with one session file.
class Reader : public JsonFileReader {
 public:
  using JsonFileReader::JsonFileReader;

  std::optional<double> Real(const json& value, const char* field, const char* expected) {
    return JsonFileReader::Real(value, QuotedJson(field), expected);
  }

  std::optional<double> NonNegativeReal(const json& value, const char* field) {
    const char* expected = "a number of 0 or more";
    std::optional<double> real = Real(value, field, expected);
    if (real && !(*real >= 0.0)) {
      Add(QuotedJson(field) + " must be " + expected);
      return std::nullopt;
    }
    return real;
  }

  std::optional<ParticleState> State(const json& value, const char* field) {
    const char* expected = "a list of four numbers [x, y, vx, vy]";
    if (!value.is_array() || value.size() != 4) {
      Add(QuotedJson(field) + " must be " + expected);
      return std::nullopt;
    }
    double components[4];
    for (std::size_t i = 0; i < 4; ++i) {
      const std::optional<double> real = Real(value[i], field, expected);
      if (!real) {
        return std::nullopt;
      }
      components[i] = *real;
    }
    return ParticleState{components[0], components[1], components[2], components[3]};
  }

  // A whole number from 0 to `most`.
  std::optional<std::int64_t> Count(const json& value, const char* field, std::int64_t most,
                                    const char* unit) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(most)) {
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    Add(QuotedJson(field) + " must be a whole number" + unit + " from 0 to " +
        std::to_string(most));
    return std::nullopt;
  }
};

// A real as the file writes it: every digit, and always read back as a real.
std::string RealText(double value) {
  std::string text = numbers::FormatRoundTripReal(value);
  if (text.find_first_of(".eE") == std::string::npos) {
    text += ".0";
  }
  return text;
}

std::string StateText(const ParticleState& s) {
  return "[" + RealText(s.x) + ", " + RealText(s.y) + ", " + RealText(s.vx) + ", " +
         RealText(s.vy) + "]";
}

bool Finite(const ParticleState& s) {
  return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.vx) && std::isfinite(s.vy);
}

// Checks what a file could not hold; a line for each, into `lines`.
using Problems = std::vector<std::string>;

void ReadTable(Reader& reader, const json& value, Session& session) {
  if (value.is_string()) {
    const std::string name = value.get<std::string>();
    if (!FindTableChoice(name)) {
      reader.Add("\"table\" is " + QuotedJson(name) + ", not a table of this program (" +
                 KnownTableNames() + ")");
    }
    session.table = {name, std::nullopt};
  } else if (value.is_object()) {
    // The table file's own reading, its lines naming the session's file and its field.
    try {
      session.table = {"", ReadTableFile(reader.File() + ": \"table\"", value.dump())};
    } catch (const TableFileError& error) {
      for (const std::string& line : error.Lines()) {
        reader.Lines().push_back(line);
      }
    }
  } else {
    reader.Add("\"table\" must be a table's name or a table file's object");
  }
}

std::string TableText(const Session& session, Problems& problems) {
  if (!session.table.embedded) {
    return QuotedJson(session.table.name);
  }
  std::string text;
  try {
    text = WriteTableFile(*session.table.embedded);
  } catch (const TableFileError& error) {
    for (const std::string& line : error.Lines()) {
      problems.push_back("the table: " + line);
    }
    return "null";
  }
  // Indented one level more, as the value of a field.
  std::string indented;
  for (std::size_t i = 0; i < text.size(); ++i) {
    indented += text[i];
    if (text[i] == '\n' && i + 1 < text.size()) {
      indented += "  ";
    }
  }
  if (!indented.empty() && indented.back() == '\n') {
    indented.pop_back();
  }
  return indented;
}

std::string RealFieldText(double value, const char* field, Problems& problems) {
  if (!std::isfinite(value)) {
    problems.push_back(QuotedJson(field) + " is not finite");
    return "0.0";
  }
  return RealText(value);
}

std::string StateFieldText(const ParticleState& state, const char* field, Problems& problems) {
  if (!Finite(state)) {
    problems.push_back(QuotedJson(field) + " holds a number that is not finite");
    return "null";
  }
  return StateText(state);
}

// The fields after "format" and "version", in the order they are written. A field read wrongly
// adds its lines to the reader and leaves the session's member as it was. An optional field
// whose value is its default is left out (`written` says whether it is not), so that a session
// that uses no later choice reads in a program that knows none.
struct Field {
  const char* name;
  bool optional;
  void (*read)(Reader&, const json&, Session&);
  std::string (*write)(const Session&, Problems&);
  bool (*written)(const Session&) = nullptr;  // none: always
};

constexpr Field kFields[] = {
    {"table", false, ReadTable, TableText},
    {"radius", false,
     [](Reader& r, const json& v, Session& s) {
       s.radius = r.Real(v, "radius", "a number").value_or(s.radius);
     },
     [](const Session& s, Problems& p) { return RealFieldText(s.radius, "radius", p); }},
    {"initial", false,
     [](Reader& r, const json& v, Session& s) {
       s.initial = r.State(v, "initial").value_or(s.initial);
     },
     [](const Session& s, Problems& p) { return StateFieldText(s.initial, "initial", p); }},
    {"current", false,
     [](Reader& r, const json& v, Session& s) {
       s.current = r.State(v, "current").value_or(s.current);
     },
     [](const Session& s, Problems& p) { return StateFieldText(s.current, "current", p); }},
    {"bounces", false,
     [](Reader& r, const json& v, Session& s) {
       s.bounces =
           r.Count(v, "bounces", std::numeric_limits<std::int64_t>::max(), "").value_or(s.bounces);
     },
     [](const Session& s, Problems& p) {
       if (s.bounces < 0) {
         p.push_back("\"bounces\" is negative");
       }
       return std::to_string(s.bounces);
     }},
    {"elapsed", false,
     [](Reader& r, const json& v, Session& s) {
       s.elapsed = r.NonNegativeReal(v, "elapsed").value_or(s.elapsed);
     },
     [](const Session& s, Problems& p) {
       if (s.elapsed < 0.0) {
         p.push_back("\"elapsed\" is negative");
       }
       return RealFieldText(s.elapsed, "elapsed", p);
     }},
    {"wait", false,
     [](Reader& r, const json& v, Session& s) {
       s.window.wait = static_cast<std::int32_t>(
           r.Count(v, "wait", std::numeric_limits<std::int32_t>::max(), " of milliseconds")
               .value_or(s.window.wait));
     },
     [](const Session& s, Problems& p) {
       if (s.window.wait < 0) {
         p.push_back("\"wait\" is negative");
       }
       return std::to_string(s.window.wait);
     }},
    {"fade", true,
     [](Reader& r, const json& v, Session& s) {
       if (v.is_boolean()) {
         s.window.fade = v.get<bool>();
       } else {
         r.Add("\"fade\" must be true or false");
       }
     },
     [](const Session&, Problems&) { return std::string("true"); },
     [](const Session& s) { return s.window.fade; }},
};

// Where in the file a text problem lies: "in \"table\" / \"walls\" / 3: ", or nothing at the top.
std::string PlaceOf(const std::vector<std::string>& path) {
  if (path.empty()) {
    return "";
  }
  std::string place = "in ";
  for (std::size_t i = 0; i < path.size(); ++i) {
    const bool index =
        !path[i].empty() && path[i].find_first_not_of("0123456789") == std::string::npos;
    place += (i == 0 ? "" : " / ") + (index ? path[i] : QuotedJson(path[i]));
  }
  return place + ": ";
}

std::string TextProblemLine(const JsonTextProblem& p) {
  switch (p.kind) {
    case JsonTextProblem::kSyntax:
      return "not JSON: " + p.detail;
    case JsonTextProblem::kNumberOverflow: {
      std::vector<std::string> within = p.path;
      const std::string field = within.empty() ? "a number" : QuotedJson(within.back());
      if (!within.empty()) {
        within.pop_back();
      }
      return PlaceOf(within) + field + " holds " + p.detail + ", beyond the range of a double";
    }
    case JsonTextProblem::kDuplicateKey:
      return PlaceOf(p.path) + QuotedJson(p.detail) + " appears twice";
    case JsonTextProblem::kTooDeep:
    default:
      return "not a session file: lists nested more than " + std::to_string(kMaxJsonDepth) +
             " deep";
  }
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SameBits(const ParticleState& a, const ParticleState& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.vx, b.vx) && SameBits(a.vy, b.vy);
}

bool SameWall(const Wall& a, const Wall& b) {
  return a.kind == b.kind && a.side == b.side && SameBits(a.geometry[0], b.geometry[0]) &&
         SameBits(a.geometry[1], b.geometry[1]) && SameBits(a.geometry[2], b.geometry[2]) &&
         SameBits(a.geometry[3], b.geometry[3]) && SameBits(a.startAngle, b.startAngle) &&
         SameBits(a.endAngle, b.endAngle);
}

bool SameTable(const TableDescription& a, const TableDescription& b) {
  if (a.name != b.name || a.about != b.about || a.holes != b.holes ||
      a.walls.size() != b.walls.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.walls.size(); ++i) {
    if (!SameWall(a.walls[i], b.walls[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool operator==(const SessionTable& a, const SessionTable& b) {
  if (a.embedded.has_value() != b.embedded.has_value()) {
    return false;
  }
  return a.embedded ? SameTable(*a.embedded, *b.embedded) : a.name == b.name;
}

bool operator==(const Session& a, const Session& b) {
  return a.table == b.table && SameBits(a.radius, b.radius) && SameBits(a.initial, b.initial) &&
         SameBits(a.current, b.current) && a.bounces == b.bounces &&
         SameBits(a.elapsed, b.elapsed) && a.window == b.window;
}

SessionFileError::SessionFileError(std::vector<std::string> lines)
    : Exception(JoinedLines(lines)), lines_(std::move(lines)) {}

Session ReadSessionFile(std::string_view fileName, std::string_view text) {
  Reader reader(fileName);
  const StrictJson parsed = ParseStrictJson(text);
  if (parsed.problem) {
    reader.Add(TextProblemLine(*parsed.problem));
    throw SessionFileError(std::move(reader.Lines()));
  }
  const json& root = parsed.value;
  if (!reader.Header(root, "session file", kSessionFileFormat, kSessionFileVersion)) {
    throw SessionFileError(std::move(reader.Lines()));
  }

  for (const auto& [key, value] : root.items()) {
    bool known = key == "format" || key == "version";
    for (const Field& field : kFields) {
      known = known || key == field.name;
    }
    if (!known) {
      reader.Add("unknown field " + QuotedJson(key));
    }
  }
  Session session;
  for (const Field& field : kFields) {
    const auto value = root.find(field.name);
    if (value != root.end()) {
      field.read(reader, *value, session);
    } else if (!field.optional) {
      reader.Add(QuotedJson(field.name) + " is missing");
    }
  }
  if (!reader.Lines().empty()) {
    throw SessionFileError(std::move(reader.Lines()));
  }
  return session;
}

std::string WriteSessionFile(const Session& session) {
  Problems problems;
  std::string out = "{\n  \"format\": \"" + std::string(kSessionFileFormat) +
                    "\",\n  \"version\": " + std::to_string(kSessionFileVersion);
  for (const Field& field : kFields) {
    if (field.written == nullptr || field.written(session)) {
      out += ",\n  " + QuotedJson(field.name) + ": " + field.write(session, problems);
    }
  }
  out += "\n}\n";
  if (!problems.empty()) {
    throw SessionFileError(std::move(problems));
  }
  return out;
}

std::optional<std::string> FileFormatOf(std::string_view text) {
  const StrictJson parsed = ParseStrictJson(text);
  if (!parsed.value.is_object()) {
    return std::nullopt;
  }
  const auto format = parsed.value.find("format");
  if (format == parsed.value.end() || !format->is_string()) {
    return std::nullopt;
  }
  return format->get<std::string>();
}
