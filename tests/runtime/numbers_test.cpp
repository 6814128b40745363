#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/exceptions.h"

namespace {

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The messages as the user reads them, written out here so that a wrong template shows.
std::string NotAReal(const std::string& text) {
  return "'" + text + "' は浮動小数点数ではありません";
}
std::string NotAnInteger(const std::string& text) {
  return "'" + text + "' は整数ではありません";
}
const std::string kOverflowMessage = "浮動小数点数のオーバーフロー";

// What a conversion did: accepted the text, or raised an exception of a named class.
struct Outcome {
  std::string raised;  // empty when accepted
  std::string message;
  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend void PrintTo(const Outcome& o, std::ostream* os) {
    *os << (o.raised.empty() ? "accepted" : o.raised + " \"" + o.message + "\"");
  }
};

template <typename Conversion>
Outcome OutcomeOf(Conversion convert) {
  try {
    convert();
  } catch (const EConvertError& e) {
    return {"EConvertError", e.Message()};
  } catch (const EOverflow& e) {
    return {"EOverflow", e.Message()};
  } catch (const Exception& e) {
    return {"Exception", e.Message()};
  }
  return {};
}

Outcome RealRejected(const std::string& text) {
  return {"EConvertError", NotAReal(text)};
}
Outcome IntRejected(const std::string& text) {
  return {"EConvertError", NotAnInteger(text)};
}
Outcome Overflowed() {
  return {"EOverflow", kOverflowMessage};
}

// Every test that changes the decimal separator puts the previous one back, so no test sees
// another test's separator.
template <typename Base>
class RestoresSeparator : public Base {
 protected:
  void TearDown() override { numbers::SetDecimalSeparator(saved_); }

 private:
  std::string saved_ = numbers::DecimalSeparator();
};

struct Separator {
  const char* name;
  const char* text;
};
const Separator kDot{"Dot", "."};
const Separator kComma{"Comma", ","};

// The text with every "." written as the given separator.
std::string WithSeparator(std::string text, const std::string& separator) {
  for (std::size_t at = text.find('.'); at != std::string::npos;
       at = text.find('.', at + separator.size())) {
    text.replace(at, 1, separator);
  }
  return text;
}

// Test names from the cases' own names.
const auto kByName = [](const auto& generated) { return std::string(generated.param.name); };

// ---- FormatEditReal -----------------------------------------------------------------------

struct FormatCase {
  const char* name;
  double value;
  const char* text;  // with "." for the separator
};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name << " -> " << c.text;
}
void PrintTo(const Separator& s, std::ostream* os) {
  *os << '"' << s.text << '"';
}

const FormatCase kFormatCases[] = {
    // The documented examples.
    {"Zero", 0.0, "0"},
    {"Half", 0.5, "0.5"},
    {"FiveHundredths", 0.05, "0.05"},
    {"OneThird", 1.0 / 3.0, "0.333333333333333"},
    {"TenThousandth", 0.0001, "0.0001"},
    {"HundredThousandthIsScientific", 0.00001, "1E-5"},
    {"NegativeSmall", -0.00000015, "-1.5E-7"},
    {"TenToTheFifteen", 1e15, "1E15"},
    {"TenToTheTwenty", 1e20, "1E20"},
    // Non-finite values.
    {"Infinity", kInf, "INF"},
    {"NegativeInfinity", -kInf, "-INF"},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    {"NegativeNaN", -std::numeric_limits<double>::quiet_NaN(), "-NAN"},
    // Zero of either sign, integers, the edges of the fixed range.
    {"NegativeZero", -0.0, "0"},
    {"One", 1.0, "1"},
    {"MinusTwoAndAHalf", -2.5, "-2.5"},
    {"Hundred", 100.0, "100"},
    {"TwelveAndAHalf", 12.5, "12.5"},
    {"TenToTheFourteen", 1e14, "100000000000000"},
    {"FifteenNines", 999999999999999.0, "999999999999999"},
    {"FractionWithLargeInteger", 12345678.875, "12345678.875"},
    {"ThreeZerosAfterThePoint", 0.000123, "0.000123"},
    {"JustBelowTheFixedRange", 0.000099, "9.9E-5"},
    {"TwoThirdsRoundsUp", 2.0 / 3.0, "0.666666666666667"},
    {"SixteenDigitsRoundToFifteen", 0.001234567890123456, "0.00123456789012346"},
    {"BinaryNoiseRoundsAway", 0.1 + 0.2, "0.3"},
    // Rounding to 15 digits carrying into a new leading digit.
    {"CarryToOne", 0.9999999999999999, "1"},
    {"CarryToHundred", 99.99999999999999, "100"},
    {"CarryIntoScientific", 9.999999999999999e14, "1E15"},
    {"CarryIntoFixed", 9.9999999999999999e-5, "0.0001"},
    // Scientific notation with many digits, and the extremes of the double range.
    {"LargeWithDigits", 123456789012345678.0, "1.23456789012346E17"},
    {"Largest", kMax, "1.79769313486232E308"},
    {"SmallestNormal", std::numeric_limits<double>::min(), "2.2250738585072E-308"},
    {"SmallestDenormal", kDenormMin, "4.94065645841247E-324"},
    {"NegativeExponentHundreds", -1.5e-100, "-1.5E-100"},
};

class FormatEditRealTest
    : public RestoresSeparator<::testing::TestWithParam<std::tuple<FormatCase, Separator>>> {};

TEST_P(FormatEditRealTest, WritesTheGeneralFormatWithFifteenDigits) {
  const auto& [c, separator] = GetParam();
  numbers::SetDecimalSeparator(separator.text);
  EXPECT_EQ(numbers::FormatEditReal(c.value), WithSeparator(c.text, separator.text));
}

INSTANTIATE_TEST_SUITE_P(Examples, FormatEditRealTest,
                         ::testing::Combine(::testing::ValuesIn(kFormatCases),
                                            ::testing::Values(kDot, kComma)),
                         [](const auto& generated) {
                           return std::string(std::get<0>(generated.param).name) +
                                  std::get<1>(generated.param).name;
                         });

class SeparatorTest : public RestoresSeparator<::testing::Test> {};

TEST_F(SeparatorTest, IsADotUntilSetAndAnEmptyOneMeansADot) {
  EXPECT_EQ(numbers::DecimalSeparator(), ".");
  numbers::SetDecimalSeparator(",");
  EXPECT_EQ(numbers::DecimalSeparator(), ",");
  EXPECT_EQ(numbers::FormatEditReal(0.5), "0,5");
  numbers::SetDecimalSeparator("");
  EXPECT_EQ(numbers::DecimalSeparator(), ".");
  EXPECT_EQ(numbers::FormatEditReal(0.5), "0.5");
}

TEST_F(SeparatorTest, MayBeSeveralBytesLong) {
  const std::string arabic = "\u066B";  // ARABIC DECIMAL SEPARATOR, two bytes in UTF-8
  numbers::SetDecimalSeparator(arabic);
  EXPECT_EQ(numbers::FormatEditReal(-1.25), "-1" + arabic + "25");
  EXPECT_EQ(numbers::FormatEditReal(1.5e-7), "1" + arabic + "5E-7");
  EXPECT_EQ(numbers::ParseEditReal("-1" + arabic + "25"), -1.25);
  EXPECT_EQ(OutcomeOf([] { numbers::ParseEditReal("1.25"); }), RealRejected("1.25"));
}

// ---- ParseEditReal ------------------------------------------------------------------------

struct RealCase {
  const char* name;
  std::string text;  // with "." for the separator
  double value;
};

void PrintTo(const RealCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

const RealCase kAcceptedReals[] = {
    {"Zero", "0", 0.0},
    {"Half", "0.5", 0.5},
    {"Integer", "42", 42.0},
    {"PlusSign", "+2", 2.0},
    {"MinusSign", "-2", -2.0},
    {"SpacesAround", " 1.5e-3 ", 0.0015},
    {"ManySpacesAround", "    7   ", 7.0},
    {"CapitalExponent", "1.5E-3", 0.0015},
    {"ExponentWithPlus", "2e+3", 2000.0},
    {"NegativeWithExponent", "-2.5e2", -250.0},
    {"LoneSeparator", ".", 0.0},
    {"SignAndLoneSeparator", "-.", 0.0},
    {"LoneSeparatorWithExponent", ".e", 0.0},
    {"NoFraction", "5.", 5.0},
    {"NoIntegerPart", ".25", 0.25},
    {"ExponentWithoutDigits", "1e", 1.0},
    {"ExponentSignWithoutDigits", "1e+", 1.0},
    {"ExponentMinusWithoutDigits", "3e-", 3.0},
    {"LeadingAndTrailingZeros", "00012.50", 12.5},
    {"ExponentWithLeadingZeros", "1e0000000000000000000000005", 1e5},
    // Correct rounding to the nearest double.
    {"OneTenth", "0.1", 0.1},
    {"ThirtyDigits", "123456789012345678901234567890", 1.2345678901234568e29},
    {"TieRoundsToEven", "9007199254740993", 9007199254740992.0},
    {"AboveTieRoundsUp", "9007199254740993.0000000001", 9007199254740994.0},
    {"FifteenDigitsOfAThird", "0.333333333333333", 0.333333333333333},
    // The edges of the double range.
    {"TenToThe308", "1e308", 1e308},
    {"Largest", "1.7976931348623157e308", kMax},
    {"RoundsDownToLargest", "1.7976931348623158e308", kMax},
    {"JustShortOfHalfwayAboveLargest", "1.797693134862315807937289714053e308", kMax},
    {"SmallestNormal", "2.2250738585072014e-308", std::numeric_limits<double>::min()},
    {"SmallestDenormal", "4.9406564584124654e-324", kDenormMin},
    {"HalfDenormalRoundsUp", "2.4703282292062328e-324", kDenormMin},
    {"BelowHalfDenormalIsZero", "2.4703282292062327e-324", 0.0},
    {"UnderflowIsZero", "1e-400", 0.0},
    {"NegativeUnderflowIsZero", "-1e-400", 0.0},
    {"HugeNegativeExponent", "1e-99999999999999999999", 0.0},
    {"ZeroWithHugeExponent", "0e99999999999999999999", 0.0},
    // Long digit strings whose exponent brings them back into range.
    {"LongFractionTimesHugePower", "0." + std::string(4999, '0') + "1e5000", 1.0},
    {"LongIntegerTimesTinyPower", "1" + std::string(400, '0') + "e-400", 1.0},
};

const RealCase kRejectedReals[] = {
    {"Empty", "", 0},
    {"Spaces", "   ", 0},
    {"LoneMinus", "-", 0},
    {"LonePlus", "+", 0},
    {"TwoSigns", "+-1", 0},
    {"DoubleMinus", "--1", 0},
    {"SpaceAfterSign", "- 1", 0},
    {"SpaceInside", "1 2", 0},
    {"SpaceBeforeFraction", "1 .5", 0},
    {"TrailingLetter", "1.5x", 0},
    {"Letters", "abc", 0},
    {"ExponentOnly", "e5", 0},
    {"SignAndExponentOnly", "-e5", 0},
    {"FractionalExponent", "1e5.5", 0},
    {"TwoSeparators", "1..2", 0},
    {"TwoExponentSigns", "1e++5", 0},
    {"SpaceInExponent", "1e 5", 0},
    {"CommaInDotLocale", "0,5", 0},
    {"Tab", "\t1", 0},
    {"TrailingTab", "1\t", 0},
    {"TrailingNewline", "1\n", 0},
    {"Hexadecimal", "0x10", 0},
    {"Infinity", "INF", 0},
    {"NaN", "nan", 0},
    // Beyond the extended range (largest about 1.19E4932): not a number at all.
    {"BeyondExtended", "1e5000", 0},
    {"JustBeyondExtended", "1.2e4932", 0},
    {"NegativeBeyondExtended", "-1e5000", 0},
    {"HugeExponent", "1e99999999999999999999", 0},
    {"HugeExponentLongMantissa", std::string(300, '9') + "e4700", 0},
};

// Above the largest double but within the extended range: a number that cannot be stored.
const RealCase kOverflowingReals[] = {
    {"TenToThe400", "1e400", 0},
    {"NegativeTenToThe400", "-1e400", 0},
    {"JustAboveLargest", "1.8e308", 0},
    {"JustPastHalfwayAboveLargest", "1.797693134862315807937289714054e308", 0},
    {"TenToThe4932", "1e4932", 0},
    {"FourHundredDigits", "1" + std::string(400, '0'), 0},
};

class ParseEditRealTest : public RestoresSeparator<::testing::TestWithParam<RealCase>> {};
using ParseEditRealAccepts = ParseEditRealTest;
using ParseEditRealRejects = ParseEditRealTest;
using ParseEditRealOverflows = ParseEditRealTest;

TEST_P(ParseEditRealAccepts, TheNearestDouble) {
  EXPECT_EQ(numbers::ParseEditReal(GetParam().text), GetParam().value);
}

TEST_P(ParseEditRealAccepts, TheSameWithACommaSeparator) {
  numbers::SetDecimalSeparator(",");
  EXPECT_EQ(numbers::ParseEditReal(WithSeparator(GetParam().text, ",")), GetParam().value);
}

TEST_P(ParseEditRealRejects, WithTheTextInTheMessage) {
  const std::string& text = GetParam().text;
  EXPECT_EQ(OutcomeOf([&] { numbers::ParseEditReal(text); }), RealRejected(text));
}

TEST_P(ParseEditRealOverflows, WithTheOverflowMessage) {
  EXPECT_EQ(OutcomeOf([&] { numbers::ParseEditReal(GetParam().text); }), Overflowed());
}

INSTANTIATE_TEST_SUITE_P(Grammar, ParseEditRealAccepts, ::testing::ValuesIn(kAcceptedReals),
                         kByName);
INSTANTIATE_TEST_SUITE_P(Grammar, ParseEditRealRejects, ::testing::ValuesIn(kRejectedReals),
                         kByName);
INSTANTIATE_TEST_SUITE_P(Range, ParseEditRealOverflows, ::testing::ValuesIn(kOverflowingReals),
                         kByName);

TEST(ParseEditReal, SignOfTheResult) {
  EXPECT_FALSE(std::signbit(numbers::ParseEditReal("0.5")));
  EXPECT_TRUE(std::signbit(numbers::ParseEditReal("-0.5")));
  EXPECT_TRUE(std::signbit(numbers::ParseEditReal("-1e-400")));
}

class ParseEditRealCommaTest : public RestoresSeparator<::testing::Test> {
 protected:
  void SetUp() override { numbers::SetDecimalSeparator(","); }
};

TEST_F(ParseEditRealCommaTest, TakesTheCommaAndRejectsTheDot) {
  EXPECT_EQ(numbers::ParseEditReal("0,5"), 0.5);
  EXPECT_EQ(numbers::ParseEditReal(","), 0.0);
  EXPECT_EQ(numbers::ParseEditReal(" -1,5e3 "), -1500.0);
  for (const std::string text : {"0.5", ".", "1.5e3", "0,5,", "1,2,3"}) {
    EXPECT_EQ(OutcomeOf([&] { numbers::ParseEditReal(text); }), RealRejected(text)) << text;
  }
}

// ---- FormatEditReal then ParseEditReal ----------------------------------------------------

// Doubles across the whole range: fixed mantissas at every decimal exponent, and random bit
// patterns from a fixed seed (the same values on every run).
std::vector<double> RoundTripValues() {
  std::vector<double> values;
  for (int exponent = -323; exponent <= 307; ++exponent) {
    for (const double mantissa : {1.0, 1.2345678901234567, 9.876543210987654, 9.999999999999999}) {
      values.push_back(mantissa * std::pow(10.0, exponent));
      values.push_back(-mantissa * std::pow(10.0, exponent));
    }
  }
  std::mt19937_64 bits(20240607);
  while (values.size() < 8000) {
    const std::uint64_t pattern = bits();
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    if (std::isfinite(value))
      values.push_back(value);
  }
  return values;
}

class RoundTripTest : public RestoresSeparator<::testing::TestWithParam<Separator>> {};

TEST_P(RoundTripTest, KeepsFifteenSignificantDigits) {
  numbers::SetDecimalSeparator(GetParam().text);
  for (const double value : RoundTripValues()) {
    const std::string text = numbers::FormatEditReal(value);
    const double back = numbers::ParseEditReal(text);
    // Rounding to 15 digits moves a value by at most half a unit of the 15th digit, which is
    // 5E-15 of the value; the nearest double to that decimal is at most half a denormal away.
    ASSERT_LE(std::fabs(back - value), 5e-15 * std::fabs(value) + kDenormMin / 2)
        << value << " written as " << text;
    if (std::fabs(value) >= std::numeric_limits<double>::min()) {
      // The 15-digit decimal is a fixed point: it survives another round unchanged.
      ASSERT_EQ(numbers::FormatEditReal(back), text) << value;
      ASSERT_EQ(numbers::ParseEditReal(numbers::FormatEditReal(back)), back) << value;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Separators, RoundTripTest, ::testing::Values(kDot, kComma), kByName);

// ---- ParseInt -----------------------------------------------------------------------------

struct IntCase {
  const char* name;
  std::string text;
  std::int32_t value;
};

void PrintTo(const IntCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

const IntCase kAcceptedInts[] = {
    {"Zero", "0", 0},
    {"Twenty", "20", 20},
    {"LeadingSpaces", "   20", 20},
    {"Plus", "+20", 20},
    {"Minus", "-20", -20},
    {"MinusZero", " -0", 0},
    {"Dollar", "$14", 20},
    {"LowerX", "x14", 20},
    {"UpperX", "X14", 20},
    {"ZeroLowerX", "0x14", 20},
    {"ZeroUpperX", "0X14", 20},
    {"LowerHexDigits", "$ff", 255},
    {"UpperHexDigits", "0xFF", 255},
    {"MixedHexDigits", "x1aB", 0x1AB},
    {"NegativeHex", "-$14", -20},
    {"SpacesSignHex", "  +0x10", 16},
    {"LeadingZeros", "000000000000000000000042", 42},
    {"HexLeadingZeros", "$0000000000000000000001", 1},
    {"Largest", "2147483647", 2147483647},
    {"Smallest", "-2147483648", std::numeric_limits<std::int32_t>::min()},
    {"LargestHex", "$7FFFFFFF", 2147483647},
    {"SmallestHex", "-$80000000", std::numeric_limits<std::int32_t>::min()},
    {"NegativeLargestHex", "-0x7fffffff", -2147483647},
};

const IntCase kRejectedInts[] = {
    {"Empty", "", 0},
    {"Spaces", "  ", 0},
    {"LoneMinus", "-", 0},
    {"LonePlus", "+", 0},
    {"TrailingSpace", "20 ", 0},
    {"SpaceInside", "2 0", 0},
    {"SpaceAfterSign", "- 1", 0},
    {"TwoSigns", "+-1", 0},
    {"DoubleMinus", "--1", 0},
    {"Tab", "\t20", 0},
    {"DecimalPoint", "1.5", 0},
    {"Comma", "1,5", 0},
    {"Exponent", "1e3", 0},
    {"Letters", "abc", 0},
    {"TrailingLetter", "20a", 0},
    {"LoneDollar", "$", 0},
    {"LoneZeroX", "0x", 0},
    {"LoneX", "x", 0},
    {"NotAHexDigit", "$g", 0},
    {"TrailingNonHex", "0x1g", 0},
    {"SignAfterPrefix", "$-14", 0},
    {"PrefixTwice", "0x0x1", 0},
    {"OneAboveLargest", "2147483648", 0},
    {"OneBelowSmallest", "-2147483649", 0},
    {"HexOneAboveLargest", "$80000000", 0},
    {"HexAllOnes", "0xFFFFFFFF", 0},
    {"HexOneBelowSmallest", "-$80000001", 0},
    {"ManyDigits", "99999999999999999999999999", 0},
    {"ManyHexDigits", "$" + std::string(40, 'F'), 0},
    {"OneWithThirtyZeros", "1" + std::string(30, '0'), 0},
};

class ParseIntTest : public ::testing::TestWithParam<IntCase> {};
using ParseIntAccepts = ParseIntTest;
using ParseIntRejects = ParseIntTest;

TEST_P(ParseIntAccepts, TheValue) {
  EXPECT_EQ(numbers::ParseInt(GetParam().text), GetParam().value);
}

TEST_P(ParseIntRejects, WithTheTextInTheMessage) {
  const std::string& text = GetParam().text;
  EXPECT_EQ(OutcomeOf([&] { numbers::ParseInt(text); }), IntRejected(text));
}

INSTANTIATE_TEST_SUITE_P(Grammar, ParseIntAccepts, ::testing::ValuesIn(kAcceptedInts), kByName);
INSTANTIATE_TEST_SUITE_P(Grammar, ParseIntRejects, ::testing::ValuesIn(kRejectedInts), kByName);

TEST(ParseInt, EveryValueOfAWideSampleReadsBackInBothBases) {
  std::mt19937 bits(7);
  for (int i = 0; i < 2000; ++i) {
    const auto value = static_cast<std::int32_t>(bits());
    ASSERT_EQ(numbers::ParseInt(std::to_string(value)), value);
    const std::int64_t wide = value;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
    char hex[32];
    std::snprintf(hex, sizeof hex, "%s$%llX", wide < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude));
    ASSERT_EQ(numbers::ParseInt(hex), value) << hex;
  }
}

}  // namespace
