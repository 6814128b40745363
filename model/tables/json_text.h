#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Why a text was not taken as JSON. `path` leads from the top value to the value being read: keys
// of objects, and indices of arrays in decimal.
struct JsonTextProblem {
  enum Kind {
    kSyntax,  // not JSON; `detail` says where and why ("line 1, column 4: ..."), or that the text
              // is UTF-16
    // A number beyond the range of a double: too large, or not zero but so small that it would
    // read as zero (1e-400). `detail` is its text.
    kNumberOverflow,
    kDuplicateKey,  // an object names a key twice; `detail` is the key, `path` the object's
    kTooDeep,       // arrays and objects nested more than kMaxJsonDepth deep
  };
  Kind kind;
  std::vector<std::string> path;
  std::string detail;
};

inline constexpr int kMaxJsonDepth = 32;

// The text read as JSON, more strictly than nlohmann's own reading: a key given twice in one
// object, which nlohmann would let the last one win, is rejected, as are deep nesting, a NUL byte
// anywhere (nlohmann would end the text there), a number that underflows to zero, and UTF-16
// text. Reals are read as the nearest double, whatever the locale.
struct StrictJson {
  nlohmann::json value;                    // null when the text was rejected
  std::optional<JsonTextProblem> problem;  // why it was rejected
};
StrictJson ParseStrictJson(std::string_view text);

// `text` as a JSON string, quoted and escaped, as the lines about a file name its fields; bytes
// that are not UTF-8 are replaced.
std::string QuotedJson(const std::string& text);

// The message of an error of a user file: its lines, joined by newlines.
std::string JoinedLines(const std::vector<std::string>& lines);

// Collects the lines of what is wrong with one user file (a table, a session), each led by the
// file's name, in the words the kinds of file share.
class JsonFileReader {
 public:
  explicit JsonFileReader(std::string_view fileName) : file_(fileName) {}

  const std::string& File() const { return file_; }
  std::vector<std::string>& Lines() { return lines_; }
  void Add(const std::string& what) { lines_.push_back(file_ + ": " + what); }

  // Whether the top value is an object of the `format` (e.g. "tarvel-table") and the `version`,
  // checked in that order, else a line saying why, naming the `kind` ("table file"): a file of
  // another kind or version gets only that line.
  bool Header(const nlohmann::json& root, const char* kind, const char* format, int version);

  // The double that a JSON number stands for exactly: a real as read (finite, since the strict
  // reader rejects overflows), or an integer up to 2^53 in magnitude, where a double still holds
  // every integer. Else a line saying why not: `subject`, a quoted field with whatever
  // places it, "holds" an integer a double does not hold exactly, or "must be" `expected`.
  std::optional<double> Real(const nlohmann::json& value, const std::string& subject,
                             const char* expected);

 private:
  std::string file_;
  std::vector<std::string> lines_;
};
