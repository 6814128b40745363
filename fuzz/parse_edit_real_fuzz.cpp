// ParseEditReal on arbitrary text, checked against a recogniser of the same grammar written here
// as a transition table over character classes, with its own way of computing the value.
//
// Input: the first byte picks the decimal separator ("." , "," or the two-byte Arabic one), the
// rest is the text. Any disagreement, any exception other than EConvertError or EOverflow, or a
// wrong message traps.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "runtime/exceptions.h"
#include "runtime/numbers.h"

namespace {

// What the text is made of, one token at a time. The separator is one token however many bytes
// it has.
enum Class { kSpace, kSign, kDigit, kSep, kMark, kOther, kClassCount };

// The states of the reader. kFail is a sink; the others say what has been read so far.
enum State {
  kLead,      // spaces only
  kSigned,    // a sign
  kWhole,     // digits before any separator
  kFraction,  // a separator and the digits after it
  kMarked,    // the exponent mark
  kExpSign,   // the exponent's sign
  kExpDigit,  // the exponent's digits
  kTrail,     // spaces after the number
  kFail,
  kStateCount
};

constexpr State kNext[kStateCount][kClassCount] = {
    //            space     sign      digit      sep        mark     other
    /* kLead */ {kLead, kSigned, kWhole, kFraction, kFail, kFail},
    /* kSigned */ {kFail, kFail, kWhole, kFraction, kFail, kFail},
    /* kWhole */ {kTrail, kFail, kWhole, kFraction, kMarked, kFail},
    /* kFraction */ {kTrail, kFail, kFraction, kFail, kMarked, kFail},
    /* kMarked */ {kTrail, kExpSign, kExpDigit, kFail, kFail, kFail},
    /* kExpSign */ {kTrail, kFail, kExpDigit, kFail, kFail, kFail},
    /* kExpDigit */ {kTrail, kFail, kExpDigit, kFail, kFail, kFail},
    /* kTrail */ {kTrail, kFail, kFail, kFail, kFail, kFail},
    /* kFail */ {kFail, kFail, kFail, kFail, kFail, kFail},
};

constexpr bool kAccepting[kStateCount] = {false, false, true, true, true, true, true, true, false};

// The pieces of an accepted text.
struct Reading {
  bool negative = false;
  std::string whole;
  std::string fraction;
  bool exponentNegative = false;
  std::string exponent;
};

// Runs the table over the text; false when the text is not a real.
bool Recognise(const std::string& text, const std::string& separator, Reading& out) {
  State state = kLead;
  std::size_t i = 0;
  while (i < text.size() && state != kFail) {
    Class cls;
    std::size_t width = 1;
    const char c = text[i];
    if (text.compare(i, separator.size(), separator) == 0) {
      cls = kSep;
      width = separator.size();
    } else if (c == ' ') {
      cls = kSpace;
    } else if (c == '+' || c == '-') {
      cls = kSign;
    } else if (static_cast<unsigned char>(c - '0') < 10) {
      cls = kDigit;
    } else if (c == 'e' || c == 'E') {
      cls = kMark;
    } else {
      cls = kOther;
    }
    const State next = kNext[state][cls];
    if (next == kSigned)
      out.negative = c == '-';
    else if (next == kExpSign)
      out.exponentNegative = c == '-';
    else if (cls == kDigit && next == kWhole)
      out.whole += c;
    else if (cls == kDigit && next == kFraction)
      out.fraction += c;
    else if (cls == kDigit && next == kExpDigit)
      out.exponent += c;
    state = next;
    i += width;
  }
  return kAccepting[state];
}

// The exponent's digits as a number, held at a bound that no input of the fuzzer's lengths can
// bring back into range: with fewer than kMaxText digits before it, a power of ten beyond
// kExponentBound leaves a nonzero value far outside the extended range or far below the smallest
// denormal.
constexpr std::size_t kMaxText = 100'000;
constexpr long kExponentBound = 1'000'000;

long ExponentValue(const std::string& digits) {
  long value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    if (value > kExponentBound)
      return kExponentBound;
  }
  return value;
}

void CheckRejected(const std::string& text, const char* why) {
  try {
    const double value = numbers::ParseEditReal(text);
    fuzz::Fail(why, text, "accepted as %.17g", value);
  } catch (const EConvertError& e) {
    fuzz::CheckMessage(e, "'" + text + "' は浮動小数点数ではありません", text);
  } catch (const EOverflow&) {
    fuzz::Fail(why, text, "raised EOverflow");
  } catch (const Exception& e) {
    fuzz::Fail(why, text, "raised another error: %s", e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxText)
    return 0;
  static const char* const kSeparators[] = {".", ",", "\u066B"};
  const std::string separator = kSeparators[data[0] % 3];
  numbers::SetDecimalSeparator(separator);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  Reading reading;
  if (!Recognise(text, separator, reading)) {
    CheckRejected(text, "the reference rejects the text");
    return 0;
  }

  // The same number in the C locale's notation, with the exponent in a range strtod and strtold
  // read exactly.
  const long exponent = ExponentValue(reading.exponent);
  std::string plain = reading.negative ? "-" : "";
  plain += reading.whole.empty() ? "0" : reading.whole;
  plain += '.';
  plain += reading.fraction;
  plain += reading.exponentNegative ? "e-" : "e";
  plain += std::to_string(exponent);
  const long double extended = std::strtold(plain.c_str(), nullptr);
  const double expected = std::strtod(plain.c_str(), nullptr);

  if (std::isinf(extended)) {
    CheckRejected(text, "the value is beyond the extended range");
    return 0;
  }
  try {
    const double value = numbers::ParseEditReal(text);
    if (std::isinf(expected))
      fuzz::Fail("the value is beyond the range of a double", text, "read as %.17g", value);
    if (!fuzz::SameBits(value, expected))
      fuzz::Fail("the values differ", text, "read as %.17g (%a), expected %.17g (%a)", value, value,
                 expected, expected);
  } catch (const EOverflow& e) {
    if (!std::isinf(expected))
      fuzz::Fail("the value fits a double", text, "raised EOverflow, expected %.17g", expected);
    fuzz::CheckMessage(e, "浮動小数点数のオーバーフロー", text);
  } catch (const EConvertError& e) {
    fuzz::Fail("the reference accepts the text", text, "raised EConvertError: %s", e.what());
  } catch (const Exception& e) {
    fuzz::Fail("the reference accepts the text", text, "raised another error: %s", e.what());
  }
  return 0;
}
