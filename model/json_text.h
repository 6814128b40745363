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
    kSyntax,          // not JSON; `detail` says where and why ("line 1, column 4: ...")
    kNumberOverflow,  // a number beyond the range of a double; `detail` is its text
    kDuplicateKey,    // an object names a key twice; `detail` is the key, `path` the object's
    kTooDeep,         // arrays and objects nested more than kMaxJsonDepth deep
  };
  Kind kind;
  std::vector<std::string> path;
  std::string detail;
};

inline constexpr int kMaxJsonDepth = 32;

// The text read as JSON, more strictly than nlohmann's own reading: a key given twice in one
// object, which nlohmann would let the last one win, is rejected, as is deep nesting. Reals are
// read as the nearest double, whatever the locale.
struct StrictJson {
  nlohmann::json value;                    // null when the text was rejected
  std::optional<JsonTextProblem> problem;  // why it was rejected
};
StrictJson ParseStrictJson(std::string_view text);
