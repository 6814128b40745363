#include "model/tables/json_text.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "runtime/file_text.h"

namespace {

using nlohmann::json;

// Whether a JSON number's significand has a digit other than 0: its text up to an exponent.
bool HasNonZeroDigit(std::string_view number) {
  const std::string_view significand = number.substr(0, number.find_first_of("eE"));
  return significand.find_first_of("123456789") != std::string_view::npos;
}

// Where the first NUL byte of the text is, if any, said as the syntax errors say where: nlohmann
// takes a NUL for the end of the text, and would take what comes before it alone.
std::optional<std::string> NulByteAt(std::string_view text) {
  const std::size_t at = text.find('\0');
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view before = text.substr(0, at);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = lineStart == std::string_view::npos ? at + 1 : at - lineStart;
  return "line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": a NUL byte (byte " + std::to_string(at) + " from 0), which JSON text never holds";
}

// Builds the document as nlohmann's own reader would, keeping the path to the value being read
// and the keys each open object has seen.
class StrictBuilder : public nlohmann::json_sax<json> {
 public:
  explicit StrictBuilder(StrictJson& out) : out_(out) {}

  bool null() override { return Put(json(nullptr)); }
  bool boolean(bool value) override { return Put(json(value)); }
  bool number_integer(number_integer_t value) override { return Put(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Put(json(value)); }
  bool number_float(number_float_t value, const string_t& text) override {
    // nlohmann reads 1e-400 as 0; like a number too large, it is beyond what a double holds,
    // as the command line says of it too (numbers::ParseRoundTripReal).
    if (value == 0.0 && HasNonZeroDigit(text)) {
      Fail(JsonTextProblem::kNumberOverflow, text, true);
      return false;
    }
    return Put(json(value));
  }
  bool string(string_t& value) override { return Put(json(std::move(value))); }
  bool binary(binary_t& value) override { return Put(json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return Open(json::object()); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& key) override {
    Frame& top = open_.back();
    if (!top.keys.insert(key).second) {
      Fail(JsonTextProblem::kDuplicateKey, key, false);
      return false;
    }
    top.key = std::move(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string& lastToken,
                   const nlohmann::detail::exception& error) override {
    if (error.id == 406) {  // out_of_range: a number that overflows a double
      Fail(JsonTextProblem::kNumberOverflow, lastToken, true);
      return false;
    }
    // "[json.exception.parse_error.101] parse error at line 1, column 4: ...": the part from
    // "line" on says it all.
    std::string what = error.what();
    const std::size_t line = what.find("line ");
    Fail(JsonTextProblem::kSyntax, line == std::string::npos ? what : what.substr(line), true);
    return false;
  }

 private:
  struct Frame {
    json* node;
    std::string key;             // of the value being read, in an object
    std::set<std::string> keys;  // seen so far, in an object
  };

  // Where the next value goes: the top, an array's end or an object's current key.
  json* Slot() {
    if (open_.empty()) {
      return &out_.value;
    }
    Frame& top = open_.back();
    if (top.node->is_array()) {
      top.node->push_back(nullptr);
      return &top.node->back();
    }
    return &(*top.node)[top.key];
  }

  bool Put(json value) {
    *Slot() = std::move(value);
    return true;
  }

  bool Open(json empty) {
    if (static_cast<int>(open_.size()) == kMaxJsonDepth) {
      Fail(JsonTextProblem::kTooDeep, "", true);
      return false;
    }
    json* slot = Slot();
    *slot = std::move(empty);
    open_.push_back({slot, {}, {}});
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }

  // `within`: the path includes the value being read in the innermost object or array, not
  // just the container.
  void Fail(JsonTextProblem::Kind kind, std::string detail, bool within) {
    JsonTextProblem problem{kind, {}, std::move(detail)};
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const Frame& f = open_[i];
      if (i + 1 == open_.size() && !within) {
        break;
      }
      if (f.node->is_array()) {
        // The element being read: the last one while a container inside it is open, else the
        // next one.
        const std::size_t size = f.node->size();
        problem.path.push_back(std::to_string(i + 1 < open_.size() ? size - 1 : size));
      } else if (!f.key.empty() || f.keys.count(f.key) != 0) {
        problem.path.push_back(f.key);
      }
    }
    out_.problem = std::move(problem);
  }

  StrictJson& out_;
  std::vector<Frame> open_;
};

// A JSON number as the double it stands for exactly; nothing for an integer a double would
// round, or for a value that is no number.
std::optional<double> ExactReal(const json& value) {
  constexpr std::uint64_t kExactIntegerLimit = std::uint64_t{1} << 53;
  if (value.is_number_float()) {
    return value.get<double>();
  }
  if (value.is_number_unsigned()) {
    const std::uint64_t integer = value.get<std::uint64_t>();
    return integer <= kExactIntegerLimit ? std::optional(static_cast<double>(integer))
                                         : std::nullopt;
  }
  if (value.is_number_integer()) {
    const std::int64_t integer = value.get<std::int64_t>();
    const bool exact =
        integer <= std::int64_t{kExactIntegerLimit} && integer >= -std::int64_t{kExactIntegerLimit};
    return exact ? std::optional(static_cast<double>(integer)) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

StrictJson ParseStrictJson(std::string_view text) {
  StrictJson result;
  // UTF-16 first: its every other byte is a NUL.
  if (const std::optional<std::string_view> utf16 = Utf16EncodingOf(text.substr(0, 4))) {
    result.problem = JsonTextProblem{JsonTextProblem::kSyntax, {}, Utf16Advice(*utf16)};
    return result;
  }
  if (std::optional<std::string> nul = NulByteAt(text)) {
    result.problem = JsonTextProblem{JsonTextProblem::kSyntax, {}, std::move(*nul)};
    return result;
  }
  StrictBuilder builder(result);
  const bool ok = json::sax_parse(text.data(), text.data() + text.size(), &builder);
  if (!ok || result.problem) {
    result.value = nullptr;
  }
  return result;
}

std::string QuotedJson(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string message;
  for (const std::string& line : lines) {
    message += (message.empty() ? "" : "\n") + line;
  }
  return message;
}

bool JsonFileReader::Header(const json& root, const char* kind, const char* format, int version) {
  const std::string notOne = std::string("not a ") + kind + ": ";
  if (!root.is_object()) {
    Add(notOne + "the text is no JSON object");
    return false;
  }
  const std::size_t before = lines_.size();
  const auto formatField = root.find("format");
  if (formatField == root.end()) {
    Add(notOne + "\"format\" is missing");
  } else if (!formatField->is_string() || formatField->get<std::string>() != format) {
    Add(notOne + "\"format\" is " + formatField->dump() + ", not \"" + format + "\"");
  } else if (const auto versionField = root.find("version"); versionField == root.end()) {
    Add("\"version\" is missing");
  } else if (!versionField->is_number_integer()) {
    Add("\"version\" must be an integer");
  } else if (!versionField->is_number_unsigned() ||
             versionField->get<std::uint64_t>() != static_cast<std::uint64_t>(version)) {
    Add("version " + versionField->dump() + " is not supported; this program reads version " +
        std::to_string(version));
  }
  return lines_.size() == before;
}

std::optional<double> JsonFileReader::Real(const json& value, const std::string& subject,
                                           const char* expected) {
  const std::optional<double> real = ExactReal(value);
  if (!real) {
    // Reals are always exact: what is left of the numbers are integers beyond a double's.
    Add(subject + (value.is_number()
                       ? " holds " + value.dump() + ", which a double does not hold exactly"
                       : std::string(" must be ") + expected));
  }
  return real;
}
