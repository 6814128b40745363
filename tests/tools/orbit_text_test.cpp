#include "tools/orbit/orbit_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using numbers::ParseStatus;

TEST(OrbitParseCount, AcceptsPlainDigits) {
  struct Case {
    std::string_view text;
    ParseStatus status;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"0", ParseStatus::kOk, 0},
      {"10", ParseStatus::kOk, 10},
      {"+7", ParseStatus::kOk, 7},
      {"0010", ParseStatus::kOk, 10},
      {"18446744073709551615", ParseStatus::kOk, UINT64_MAX},
      {"18446744073709551616", ParseStatus::kOutOfRange, 0},
      {"", ParseStatus::kNotANumber, 0},
      {"+", ParseStatus::kNotANumber, 0},
      {"-1", ParseStatus::kNotANumber, 0},
      {"-0", ParseStatus::kNotANumber, 0},
      {"1.0", ParseStatus::kNotANumber, 0},
      {"1e3", ParseStatus::kNotANumber, 0},
      {"0x10", ParseStatus::kNotANumber, 0},
      {" 5", ParseStatus::kNotANumber, 0},
      {"5 ", ParseStatus::kNotANumber, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::uint64_t value = 99;
    EXPECT_EQ(orbit::ParseCount(c.text, value), c.status);
    EXPECT_EQ(value, c.status == ParseStatus::kOk ? c.value : 99);
  }
}

TEST(OrbitParseState, ReadsFourFieldsAndNamesTheFirstBadOne) {
  struct Case {
    std::string_view text;
    ParseStatus status;
    int fields;
    int badField;
    std::string_view badText;
  };
  const Case cases[] = {
      {"0.5,0.5,0.1,0.05", ParseStatus::kOk, 4, 0, ""},
      {" 0.5 ,\t0.5, 0.1 ,0.05\r", ParseStatus::kOk, 4, 0, ""},
      {"1,2,3", ParseStatus::kNotANumber, 3, 0, ""},
      {"1,2,3,4,5", ParseStatus::kNotANumber, 5, 0, ""},
      {"", ParseStatus::kNotANumber, 1, 0, ""},
      {"1,2,3,4,", ParseStatus::kNotANumber, 5, 0, ""},
      {"1,,3,4", ParseStatus::kNotANumber, 4, 2, ""},
      {"1,2,x,4", ParseStatus::kNotANumber, 4, 3, "x"},
      {"1,2,3, nan ", ParseStatus::kNotANumber, 4, 4, "nan"},
      {"1e999,2,3,4", ParseStatus::kOutOfRange, 4, 1, "1e999"},
      {"1 2,2,3,4", ParseStatus::kNotANumber, 4, 1, "1 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    ParticleState state{9, 9, 9, 9};
    const orbit::StateParse parse = orbit::ParseState(c.text, state);
    EXPECT_EQ(parse.status, c.status);
    EXPECT_EQ(parse.fields, c.fields);
    EXPECT_EQ(parse.badField, c.badField);
    EXPECT_EQ(parse.badText, c.badText);
    if (c.status == ParseStatus::kOk) {
      EXPECT_EQ(state, (ParticleState{0.5, 0.5, 0.1, 0.05}));
    } else {
      EXPECT_EQ(state, (ParticleState{9, 9, 9, 9}));
    }
  }
}

}  // namespace
