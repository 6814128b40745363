#include "model/tables/table_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/geometry/table_validation.h"
#include "model/tables/json_text.h"
#include "model/tables/wall_partners.h"

using nlohmann::json;

namespace {

struct KindName {
  std::int32_t kind;
  const char* name;
};
constexpr KindName kKindNames[] = {
    {Segment, "segment"}, {ArcCCW, "arc-ccw"}, {ArcCW, "arc-cw"}, {Ellipse, "ellipse"}};

const char* NameOfKind(std::int32_t kind) {
  for (const KindName& k : kKindNames) {
    if (k.kind == kind) {
      return k.name;
    }
  }
  return nullptr;
}

using FieldList = std::span<const char* const>;

// The fields that a wall of each kind has, besides those of every wall (kWallFields).
FieldList FieldsOf(std::int32_t kind) {
  static constexpr const char* kSegment[] = {"from", "to"};
  static constexpr const char* kEllipse[] = {"centre", "radii"};
  static constexpr const char* kArc[] = {"centre", "radii", "start", "end"};
  switch (kind) {
    case Segment:
      return kSegment;
    case Ellipse:
      return kEllipse;
    default:
      return kArc;
  }
}

constexpr const char* kWallFields[] = {"kind", "side", "hole", "periodic", "reflect"};
constexpr const char* kTopFields[] = {"format", "version", "name", "about", "walls"};

// Shortest text that reads back as the same double. A negative zero keeps its sign only as a
// real ("-0" reads as the integer 0).
std::string RealText(double value) {
  if (value == 0.0 && std::signbit(value)) {
    return "-0.0";
  }
  char text[32];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

// Collects the lines of what is wrong with one table file.
class Reader : public JsonFileReader {
 public:
  using JsonFileReader::JsonFileReader;

  // "wall 3: " within a wall, nothing at the top.
  static std::string Place(int wall) {
    return wall < 0 ? "" : "wall " + std::to_string(wall) + ": ";
  }

  // The double a JSON number holds, or a line saying why not.
  std::optional<double> Real(const json& value, int wall, const std::string& field,
                             const char* expected) {
    return JsonFileReader::Real(value, Place(wall) + QuotedJson(field), expected);
  }

  // Two numbers: a point or a pair of semi-axes.
  bool Pair(const json& value, int wall, const std::string& field, double& a, double& b) {
    const char* expected = "a list of two numbers";
    if (!value.is_array() || value.size() != 2) {
      Add(Place(wall) + QuotedJson(field) + " must be " + expected);
      return false;
    }
    const std::optional<double> first = Real(value[0], wall, field, expected);
    if (!first) {
      return false;
    }
    const std::optional<double> second = Real(value[1], wall, field, expected);
    if (!second) {
      return false;
    }
    a = *first;
    b = *second;
    return true;
  }

  // Fields of `object` that are not among `known`, each a line.
  void Unknown(const json& object, int wall, FieldList known, FieldList more,
               const std::string& whose) {
    for (const auto& [key, value] : object.items()) {
      bool isKnown = false;
      for (FieldList list : {known, more}) {
        for (const char* k : list) {
          isKnown = isKnown || key == k;
        }
      }
      if (!isKnown) {
        Add(Place(wall) + "unknown field " + QuotedJson(key) + whose);
      }
    }
  }

  // Which of a wall's fields were read: its kind and the numbers of its shape, and its side.
  struct WallRead {
    bool shape = false;
    bool side = false;
  };

  // What a wall does besides its shape: whether it is a hole, its periodic partner, whether it
  // reflects diffusely.
  struct WallRole {
    bool hole = false;
    std::int32_t partner = kNoPartner;
    bool diffuse = false;
  };

  // One wall. Every field is read, whatever is wrong with the others, so that each gets its line.
  WallRead ReadWall(const json& w, int index, Wall& wall, WallRole& role) {
    WallRead read;
    role = {};
    if (!w.is_object()) {
      Add(Place(index) + "a wall must be an object");
      return read;
    }
    const auto kindField = w.find("kind");
    if (kindField == w.end()) {
      Add(Place(index) + "\"kind\" is missing");
      return read;
    }
    std::int32_t kind = 0;
    for (const KindName& k : kKindNames) {
      if (kindField->is_string() && kindField->get<std::string>() == k.name) {
        kind = k.kind;
      }
    }
    if (kind == 0) {
      // Without its kind the wall's other fields mean nothing.
      Add(Place(index) + "\"kind\" is " + kindField->dump() +
          ", not one of \"segment\", \"arc-ccw\", \"arc-cw\", \"ellipse\"");
      return read;
    }
    wall = Wall{kind, 0, {0, 0, 0, 0}, 0, 0};
    Unknown(w, index, kWallFields, FieldsOf(kind), " for kind " + QuotedJson(NameOfKind(kind)));

    const auto side = w.find("side");
    if (side == w.end()) {
      Add(Place(index) + "\"side\" is missing");
    } else if (side->is_number_integer() &&
               (side->get<std::int64_t>() == 1 ||
                (!side->is_number_unsigned() && side->get<std::int64_t>() == -1))) {
      wall.side = static_cast<std::int32_t>(side->get<std::int64_t>());
      read.side = true;
    } else {
      Add(Place(index) + "\"side\" must be 1 or -1");
    }

    double* g = wall.geometry;
    double* slots[] = {&wall.startAngle, &wall.endAngle};
    int angle = 0;
    read.shape = true;
    for (const char* field : FieldsOf(kind)) {
      const auto value = w.find(field);
      const std::string name = field;
      if (value == w.end()) {
        Add(Place(index) + QuotedJson(name) + " is missing");
        read.shape = false;
      } else if (name == "from" || name == "centre") {
        read.shape = Pair(*value, index, name, g[0], g[1]) && read.shape;
      } else if (name == "to" || name == "radii") {
        read.shape = Pair(*value, index, name, g[2], g[3]) && read.shape;
      } else if (const std::optional<double> real = Real(*value, index, name, "a number")) {
        *slots[angle] = *real;
      } else {
        read.shape = false;
      }
      if (name == "start" || name == "end") {
        ++angle;
      }
    }

    if (const auto h = w.find("hole"); h != w.end()) {
      if (h->is_boolean()) {
        role.hole = h->get<bool>();
      } else {
        Add(Place(index) + "\"hole\" must be true or false");
      }
    }
    // Whether the partner is a wall of the table, and a match, is checked with all the walls.
    if (const auto k = w.find("periodic"); k != w.end()) {
      if (k->is_number_integer() && !k->is_number_float() && k->get<std::int64_t>() >= 0 &&
          k->get<std::int64_t>() <= INT32_MAX) {
        role.partner = static_cast<std::int32_t>(k->get<std::int64_t>());
      } else {
        Add(Place(index) + "\"periodic\" must be the number of another wall, from 0");
      }
    }
    if (const auto r = w.find("reflect"); r != w.end()) {
      if (r->is_string() && (*r == "diffuse" || *r == "specular")) {
        role.diffuse = *r == "diffuse";
      } else {
        Add(Place(index) + "\"reflect\" must be \"specular\" or \"diffuse\"");
      }
    }
    return read;
  }
};

// Where in the file a text problem lies, as the start of its line: "wall 3: " and the field.
std::string Subject(const std::vector<std::string>& path, std::string& field) {
  std::string place;
  std::size_t rest = 0;
  if (path.size() >= 2 && path[0] == "walls") {
    place = "wall " + path[1] + ": ";
    rest = 2;
  }
  field = path.size() > rest ? QuotedJson(path[rest]) : "";
  return place;
}

std::string TextProblemLine(const JsonTextProblem& p) {
  std::string field;
  const std::string place = Subject(p.path, field);
  switch (p.kind) {
    case JsonTextProblem::kSyntax:
      return "not JSON: " + p.detail;
    case JsonTextProblem::kNumberOverflow:
      return place + (field.empty() ? "the number" : field) + " holds " + p.detail +
             ", beyond the range of a double";
    case JsonTextProblem::kDuplicateKey:
      return place + (field.empty() ? "" : field + ": ") + QuotedJson(p.detail) + " appears twice";
    case JsonTextProblem::kTooDeep:
    default:
      return "not a table file: lists nested more than " + std::to_string(kMaxJsonDepth) + " deep";
  }
}

}  // namespace

TableFileError::TableFileError(std::vector<std::string> lines)
    : Exception(JoinedLines(lines)), lines_(std::move(lines)) {}

namespace {

// A table file's text read into its table; with `validate`, its walls checked as a table too.
TableDescription ReadTable(std::string_view fileName, std::string_view text, bool validate) {
  Reader reader(fileName);
  const StrictJson parsed = ParseStrictJson(text);
  if (parsed.problem) {
    reader.Add(TextProblemLine(*parsed.problem));
    throw TableFileError(std::move(reader.Lines()));
  }
  const json& root = parsed.value;
  if (!reader.Header(root, "table file", kTableFileFormat, kTableFileVersion)) {
    throw TableFileError(std::move(reader.Lines()));
  }

  TableDescription table;
  reader.Unknown(root, -1, kTopFields, {}, "");
  if (const auto name = root.find("name"); name == root.end()) {
    reader.Add("\"name\" is missing");
  } else if (!name->is_string()) {
    reader.Add("\"name\" must be a string");
  } else if (name->get<std::string>().empty()) {
    reader.Add("\"name\" is empty");
  } else {
    table.name = name->get<std::string>();
  }
  if (const auto about = root.find("about"); about != root.end()) {
    if (about->is_string()) {
      table.about = about->get<std::string>();
    } else {
      reader.Add("\"about\" must be a string");
    }
  }
  // Whether every wall was read and is sound by itself, which the checks of the walls together
  // (ends meeting, crossings, sides facing in) need: without a wall, or with one that is not
  // sound, they would only guess, and are left out.
  bool wallsSound = false;
  if (const auto walls = root.find("walls"); walls == root.end()) {
    reader.Add("\"walls\" is missing");
  } else if (!walls->is_array()) {
    reader.Add("\"walls\" must be a list");
  } else {
    wallsSound = true;
    for (std::size_t i = 0; i < walls->size(); ++i) {
      const int index = static_cast<int>(i);
      Wall wall{};
      Reader::WallRole role;
      const Reader::WallRead read = reader.ReadWall((*walls)[i], index, wall, role);
      if (read.shape && validate) {
        // A wall's own checks need only its kind and shape, so they are told whatever else is
        // wrong; a side not read is taken as 1 here, as its line is told already.
        Wall shape = wall;
        shape.side = read.side ? wall.side : 1;
        for (const TableProblem& problem : CheckWall(shape, index)) {
          reader.Add(problem.message);
          wallsSound = false;
        }
      }
      wallsSound = wallsSound && read.shape && read.side;
      table.walls.push_back(wall);
      table.holes.push_back(role.hole);
      table.periodic.push_back(role.partner);
      table.diffuse.push_back(role.diffuse);
    }
  }
  // Old files, and tables without such walls, keep their descriptions of old.
  if (std::ranges::all_of(table.periodic, [](std::int32_t k) { return k == kNoPartner; })) {
    table.periodic.clear();
  }
  if (std::ranges::none_of(table.diffuse, [](bool d) { return d; })) {
    table.diffuse.clear();
  }
  if (wallsSound && validate) {
    for (const TableProblem& problem : ValidateTable(table.walls)) {
      reader.Add(problem.message);
    }
    for (const TableProblem& problem :
         CheckPartners(table.walls, table.periodic, table.holes, table.diffuse)) {
      reader.Add(problem.message);
    }
  }
  if (!reader.Lines().empty()) {
    throw TableFileError(std::move(reader.Lines()));
  }
  return table;
}

}  // namespace

TableDescription ReadTableFile(std::string_view fileName, std::string_view text) {
  return ReadTable(fileName, text, true);
}

TableDescription ParseTableFile(std::string_view fileName, std::string_view text) {
  return ReadTable(fileName, text, false);
}

std::string WriteTableFile(const TableDescription& table) {
  std::vector<std::string> lines;
  std::string walls;
  if (table.holes.size() != table.walls.size()) {
    lines.push_back("the table has " + std::to_string(table.walls.size()) + " walls but " +
                    std::to_string(table.holes.size()) + " hole flags");
  }
  if (!table.periodic.empty() && table.periodic.size() != table.walls.size()) {
    lines.push_back("the table has " + std::to_string(table.walls.size()) + " walls but " +
                    std::to_string(table.periodic.size()) + " periodic partners");
  }
  if (!table.diffuse.empty() && table.diffuse.size() != table.walls.size()) {
    lines.push_back("the table has " + std::to_string(table.walls.size()) + " walls but " +
                    std::to_string(table.diffuse.size()) + " diffusive flags");
  }
  for (std::size_t i = 0; i < table.walls.size(); ++i) {
    const Wall& w = table.walls[i];
    const std::string place = "wall " + std::to_string(i);
    const char* kind = NameOfKind(w.kind);
    if (!kind) {
      lines.push_back(place + " has kind " + std::to_string(w.kind) +
                      ", which a table file has no word for");
      continue;
    }
    if (w.side != 1 && w.side != -1) {
      lines.push_back(place + " has side " + std::to_string(w.side) +
                      ", but a table file holds only 1 or -1");
      continue;
    }
    const double* g = w.geometry;
    const bool arc = w.kind == ArcCCW || w.kind == ArcCW;
    bool finite = true;
    for (double v : {g[0], g[1], g[2], g[3], arc ? w.startAngle : 0.0, arc ? w.endAngle : 0.0}) {
      finite = finite && std::isfinite(v);
    }
    if (!finite) {
      lines.push_back(place + " holds a number that is not finite");
      continue;
    }
    auto pair = [](double a, double b) { return "[" + RealText(a) + ", " + RealText(b) + "]"; };
    std::string line =
        std::string("    {\"kind\": \"") + kind + "\", \"side\": " + std::to_string(w.side);
    if (w.kind == Segment) {
      line += ", \"from\": " + pair(g[0], g[1]) + ", \"to\": " + pair(g[2], g[3]);
    } else {
      line += ", \"centre\": " + pair(g[0], g[1]) + ", \"radii\": " + pair(g[2], g[3]);
      if (arc) {
        line += ", \"start\": " + RealText(w.startAngle) + ", \"end\": " + RealText(w.endAngle);
      }
    }
    if (i < table.holes.size() && table.holes[i]) {
      line += ", \"hole\": true";
    }
    if (i < table.periodic.size() && table.periodic[i] != kNoPartner) {
      line += ", \"periodic\": " + std::to_string(table.periodic[i]);
    }
    if (i < table.diffuse.size() && table.diffuse[i]) {
      line += ", \"reflect\": \"diffuse\"";
    }
    walls += line + (i + 1 < table.walls.size() ? "},\n" : "}\n");
  }
  // Strings must be UTF-8 to be JSON.
  auto text = [&lines](const std::string& value, const char* field) {
    try {
      return json(value).dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
      lines.push_back(std::string("\"") + field + "\" is not UTF-8 text");
      return std::string();
    }
  };
  std::string out = "{\n  \"format\": \"" + std::string(kTableFileFormat) +
                    "\",\n  \"version\": " + std::to_string(kTableFileVersion) +
                    ",\n  \"name\": " + text(table.name, "name") + ",\n";
  if (!table.about.empty()) {
    out += "  \"about\": " + text(table.about, "about") + ",\n";
  }
  out += "  \"walls\": [\n" + walls + "  ]\n}\n";
  if (!lines.empty()) {
    throw TableFileError(std::move(lines));
  }
  return out;
}
