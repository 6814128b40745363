#include "runtime/checked_math.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

constexpr double kMax = std::numeric_limits<double>::max();

TEST(CheckedDiv, ZeroDivisorRaisesZeroDivideOrInvalidOp) {
  EXPECT_THROW(checked::Div(1.0, 0.0), EZeroDivide);
  EXPECT_THROW(checked::Div(-1.0, -0.0), EZeroDivide);
  EXPECT_THROW(checked::Div(0.0, 0.0), EInvalidOp);
  EXPECT_THROW(checked::Div(-0.0, 0.0), EInvalidOp);
}

TEST(CheckedDiv, QuotientTooLargeIsAnOverflow) {
  EXPECT_THROW(checked::Div(kMax, 0.5), EOverflow);
  EXPECT_THROW(checked::Div(1.0, std::numeric_limits<double>::denorm_min()), EOverflow);
}

TEST(CheckedDiv, UnderflowIsSilent) {
  EXPECT_EQ(checked::Div(std::numeric_limits<double>::denorm_min(), 4.0), 0.0);
  EXPECT_EQ(checked::Div(6.0, 4.0), 1.5);
}

TEST(CheckedFinite, InfinityAndTheNanOfCancelledInfinitiesAreOverflows) {
  volatile double big = kMax;
  EXPECT_THROW(checked::Finite(big * 2.0), EOverflow);
  EXPECT_THROW(checked::Finite(big * 2.0 - big * 2.0), EOverflow);
  EXPECT_EQ(checked::Finite(big), kMax);
}

TEST(Messages, AreTheFixedTexts) {
  EXPECT_EQ(EZeroDivide().Message(), "0 による浮動小数点数除算");
  EXPECT_EQ(EInvalidOp().Message(), "不正な浮動小数点数演算命令");
  EXPECT_EQ(EOverflow().Message(), "浮動小数点数のオーバーフロー");
  EXPECT_EQ(FormatMessage(messages::kNotAReal, "abc"), "'abc' は浮動小数点数ではありません");
  EXPECT_EQ(FormatMessage(messages::kNotAnInteger, "1.5"), "'1.5' は整数ではありません");
  EXPECT_EQ(FormatMessage(messages::kNotAReal, "%s"), "'%s' は浮動小数点数ではありません");
}

// Each fault keeps its kind, by which its English words are found, beside its own message.
TEST(Messages, EachMathErrorKnowsItsKindAndItsEnglish) {
  const struct {
    EMathError error;
    MathFault kind;
    const char* english;
  } cases[] = {
      {EZeroDivide(), MathFault::kZeroDivide, "floating-point division by zero"},
      {EInvalidOp(), MathFault::kInvalidOp, "invalid floating-point operation"},
      {EOverflow(), MathFault::kOverflow, "floating-point overflow"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.Fault(), c.kind) << c.english;
    EXPECT_STREQ(EnglishOf(c.error.Fault()), c.english);
  }
}

TEST(Messages, MathErrorsShareOneBase) {
  EXPECT_THROW(throw EZeroDivide(), EMathError);
  EXPECT_THROW(throw EOverflow(), Exception);
  EXPECT_THROW(throw EConvertError("x"), Exception);
}

}  // namespace
