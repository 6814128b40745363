// The JSON text of user files: what the strict reader refuses that nlohmann alone would take, and
// that every real the program writes reads back.
#include "model/tables/json_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/tables/table_file.h"
#include "runtime/round_trip_text.h"

namespace {

using namespace std::string_literals;

const std::string kTable =
    "{\"format\": \"tarvel-table\", \"version\": 1, \"name\": \"disc\", \"walls\": [\n"
    "  {\"kind\": \"ellipse\", \"side\": 1, \"centre\": [0, 0], \"radii\": [1, 1]}]}\n";

// The lines of ReadTableFile's refusal of `text`; none when it reads.
std::vector<std::string> TableLines(const std::string& text) {
  try {
    ReadTableFile("t.json", text);
  } catch (const TableFileError& e) {
    return e.Lines();
  }
  return {};
}

// nlohmann takes a NUL for the end of the text: a table with anything after one was read.
TEST(StrictJson, ANulByteAnywhereIsRefusedNamingWhereItIs) {
  ASSERT_EQ(TableLines(kTable), std::vector<std::string>{});
  const struct {
    std::string text;
    std::string line;
  } cases[] = {
      {kTable + "\0garbage"s, "t.json: not JSON: line 3, column 1: a NUL byte (byte " +
                                  std::to_string(kTable.size()) +
                                  " from 0), which JSON text never holds"},
      {kTable + "\0"s, "t.json: not JSON: line 3, column 1: a NUL byte (byte " +
                           std::to_string(kTable.size()) + " from 0), which JSON text never holds"},
      {"{\"format\": \"tarvel-table\"\0, \"version\": 1}"s,
       "t.json: not JSON: line 1, column 26: a NUL byte (byte 25 from 0), which JSON text "
       "never holds"},
      {"{\"name\": \"a\0b\"}"s,
       "t.json: not JSON: line 1, column 12: a NUL byte (byte 11 from 0), which JSON text "
       "never holds"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TableLines(c.text), std::vector<std::string>{c.line}) << c.text;
  }
}

// UTF-16 of the table with or without a byte order mark, from its ASCII text.
std::string Utf16(const std::string& ascii, bool little, bool mark) {
  std::string out = mark ? (little ? "\xff\xfe"s : "\xfe\xff"s) : ""s;
  for (const char c : ascii) {
    out += little ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

TEST(StrictJson, Utf16TextIsToldAsSuchWithWhatToDo) {
  for (const bool little : {true, false}) {
    for (const bool mark : {true, false}) {
      const std::string encoding = little ? "UTF-16LE" : "UTF-16BE";
      EXPECT_EQ(TableLines(Utf16(kTable, little, mark)),
                std::vector<std::string>{"t.json: not JSON: the file is UTF-16 text (" + encoding +
                                         "), which the program does not read: save it as UTF-8"})
          << encoding << (mark ? " with" : " without") << " a byte order mark";
    }
  }
  // UTF-8's own mark is no problem.
  EXPECT_EQ(TableLines("\xef\xbb\xbf" + kTable), std::vector<std::string>{});
}

// A number of the radii's first place, and the refusal's line if any.
std::vector<std::string> WithRadius(const std::string& number) {
  std::string text = kTable;
  text.replace(text.find("[1, 1]"), 6, "[" + number + ", 1]");
  return TableLines(text);
}

TEST(StrictJson, ANonZeroNumberThatWouldReadAsZeroIsRefusedAsOneTooLargeIs) {
  for (const std::string number : {"1e-400", "-1e-400", "0.0001e-330", "1.5E-999", "10e-325"}) {
    EXPECT_EQ(WithRadius(number),
              std::vector<std::string>{"t.json: wall 0: \"radii\" holds " + number +
                                       ", beyond the range of a double"});
  }
  EXPECT_EQ(WithRadius("1e999"), std::vector<std::string>{"t.json: wall 0: \"radii\" holds 1e999, "
                                                          "beyond the range of a double"});
  // Zero written in any way is zero; the smallest subnormal is no underflow.
  for (const char* zero : {"0e-400", "0.000e-999", "-0.0e5"}) {
    const StrictJson parsed = ParseStrictJson("[" + std::string(zero) + "]");
    ASSERT_FALSE(parsed.problem) << zero;
    EXPECT_EQ(parsed.value[0].get<double>(), 0.0) << zero;
  }
  const StrictJson tiny = ParseStrictJson("[5e-324, 2.4703282292062328e-324]");
  ASSERT_FALSE(tiny.problem);
  EXPECT_EQ(tiny.value[0].get<double>(), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.value[1].get<double>(), std::numeric_limits<double>::denorm_min());
}

// The program writes reals in the shortest text that reads back to them: never one that the
// readers would now refuse, so that every file it wrote still opens. Doubles of every exponent,
// subnormals and the extremes among them (zeros are written apart, "-0.0" keeping the sign).
TEST(StrictJson, EveryRealThatTheProgramWritesReadsBackToItsBits) {
  std::vector<double> values = {
      std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(), std::numeric_limits<double>::min() / 3,
      std::numeric_limits<double>::max()};
  std::mt19937_64 random(30);
  while (values.size() < 20000) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value) && value != 0.0) {
      values.push_back(value);
    }
  }
  for (int exponent = 1; exponent < 60; ++exponent) {  // the subnormals' every scale
    values.push_back(std::ldexp(1.0, -1074 + exponent) * 1.5);
  }
  for (const double value : values) {
    const std::string text = numbers::FormatRoundTripReal(value);
    const StrictJson parsed = ParseStrictJson("[" + text + "]");
    ASSERT_FALSE(parsed.problem) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(parsed.value[0].get<double>()),
              std::bit_cast<std::uint64_t>(value))
        << text;
    double again = 0.0;
    ASSERT_EQ(numbers::ParseRoundTripReal(text, again), numbers::ParseStatus::kOk) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(again), std::bit_cast<std::uint64_t>(value)) << text;
  }
}

}  // namespace
