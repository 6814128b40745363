#include "runtime/round_trip_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using numbers::ParseStatus;

std::string Format(double value) {
  char buffer[numbers::kMaxRoundTripRealChars];
  return std::string(buffer, numbers::AppendRoundTripReal(buffer, value));
}

struct RealCase {
  std::string_view text;
  ParseStatus status;
  double value;  // when accepted
};

TEST(ParseRoundTripReal, AcceptsDecimalsAndRejectsEverythingElse) {
  constexpr double kUntouched = 42.0;
  const RealCase cases[] = {
      {"0", ParseStatus::kOk, 0.0},
      {"-0", ParseStatus::kOk, -0.0},
      {"0.5", ParseStatus::kOk, 0.5},
      {"-0.25", ParseStatus::kOk, -0.25},
      {"+2", ParseStatus::kOk, 2.0},
      {"5.", ParseStatus::kOk, 5.0},
      {".5", ParseStatus::kOk, 0.5},
      {"1e-05", ParseStatus::kOk, 1e-05},
      {"-5.5e-17", ParseStatus::kOk, -5.5e-17},
      {"1E+3", ParseStatus::kOk, 1000.0},
      {"007", ParseStatus::kOk, 7.0},
      {"0e-999", ParseStatus::kOk, 0.0},
      {"4.9406564584124654e-324", ParseStatus::kOk, std::numeric_limits<double>::denorm_min()},
      {"1.7976931348623157e308", ParseStatus::kOk, std::numeric_limits<double>::max()},
      {"", ParseStatus::kNotANumber, 0},
      {"+", ParseStatus::kNotANumber, 0},
      {"-", ParseStatus::kNotANumber, 0},
      {".", ParseStatus::kNotANumber, 0},
      {"e5", ParseStatus::kNotANumber, 0},
      {"1e", ParseStatus::kNotANumber, 0},
      {"1e+", ParseStatus::kNotANumber, 0},
      {"1.5.2", ParseStatus::kNotANumber, 0},
      {"1e5.5", ParseStatus::kNotANumber, 0},
      {"--1", ParseStatus::kNotANumber, 0},
      {"+-1", ParseStatus::kNotANumber, 0},
      {"0x10", ParseStatus::kNotANumber, 0},
      {"0x1p3", ParseStatus::kNotANumber, 0},
      {"inf", ParseStatus::kNotANumber, 0},
      {"-inf", ParseStatus::kNotANumber, 0},
      {"Infinity", ParseStatus::kNotANumber, 0},
      {"nan", ParseStatus::kNotANumber, 0},
      {"NAN", ParseStatus::kNotANumber, 0},
      {" 1", ParseStatus::kNotANumber, 0},
      {"1 ", ParseStatus::kNotANumber, 0},
      {"1,5", ParseStatus::kNotANumber, 0},
      {"1f", ParseStatus::kNotANumber, 0},
      {"1e309", ParseStatus::kOutOfRange, 0},
      {"-1e309", ParseStatus::kOutOfRange, 0},
      {"1e-400", ParseStatus::kOutOfRange, 0},
      {"-2e-324", ParseStatus::kOutOfRange, 0},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    double value = kUntouched;
    EXPECT_EQ(numbers::ParseRoundTripReal(c.text, value), c.status);
    if (c.status == ParseStatus::kOk) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value));
    } else {
      EXPECT_EQ(value, kUntouched);
    }
  }
}

TEST(FormatRoundTripReal, WritesTheShortestRoundTripForm) {
  const std::pair<double, std::string_view> cases[] = {
      {0.0, "0"},       {-0.0, "-0"}, {0.1, "0.1"},    {-0.25, "-0.25"},
      {1e-05, "1e-05"}, {5.0, "5"},   {1e21, "1e+21"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(Format(value), text);
    EXPECT_EQ(numbers::FormatRoundTripReal(value), text);
  }
}

TEST(FormatRoundTripReal, ReadsBackToTheSameDouble) {
  std::mt19937_64 random(20240601);
  std::vector<double> values = {std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(),
                                1.0 / 3.0,
                                -0.0,
                                std::nextafter(1.0, 2.0)};
  while (values.size() < 20000) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) {
      values.push_back(value);
    }
  }
  for (double value : values) {
    const std::string text = Format(value);
    double back = 0.0;
    ASSERT_EQ(numbers::ParseRoundTripReal(text, back), ParseStatus::kOk) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    ASSERT_EQ(text.find_first_not_of("0123456789+-.e"), std::string::npos) << text;
  }
}

}  // namespace
