// FormatEditReal against ParseEditReal: every finite double is written with each decimal
// separator and read back, which must give the value to 15 significant digits. The text itself is
// compared with one built here from printf's correctly rounded conversions, and the value read
// back with strtod's reading of printf's 15-digit form.
//
// Input: 8 bytes, the bit pattern of the double; non-finite patterns are skipped.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz/fuzz_support.h"
#include "runtime/exceptions.h"
#include "runtime/numbers.h"

namespace {

// The general format from printf: %.14e for the digits and the decimal exponent after rounding,
// then %f at the precision that keeps 15 significant digits for the fixed range.
std::string ExpectedText(double value, const std::string& separator) {
  if (value == 0.0)
    return "0";
  char scientific[64];
  std::snprintf(scientific, sizeof scientific, "%.14e", std::fabs(value));
  const char* mark = std::strchr(scientific, 'e');
  const int exponent = std::atoi(mark + 1);  // of the leading digit, after rounding

  std::string body;
  if (exponent >= -4 && exponent <= 14) {
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.*f", 14 - exponent, std::fabs(value));
    body = fixed;
  } else {
    body.assign(scientific, static_cast<std::size_t>(mark - scientific));
  }
  if (body.find('.') != std::string::npos) {
    body.erase(body.find_last_not_of('0') + 1);
    if (body.back() == '.')
      body.pop_back();
  }
  if (const std::size_t point = body.find('.'); point != std::string::npos)
    body.replace(point, 1, separator);
  if (exponent < -4 || exponent > 14)
    body += "E" + std::to_string(exponent);
  return (value < 0 ? "-" : "") + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double))
    return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  if (!std::isfinite(value))
    return 0;

  char rounded[64];
  std::snprintf(rounded, sizeof rounded, "%.14e", value);
  const double expected = std::strtod(rounded, nullptr);

  static const char* const kSeparators[] = {".", ",", "\u066B"};
  for (const char* separator : kSeparators) {
    numbers::SetDecimalSeparator(separator);
    const std::string text = numbers::FormatEditReal(value);
    const std::string expectedText = ExpectedText(value, separator);
    if (text != expectedText)
      fuzz::Fail("FormatEditReal wrote another text", text, "for %.17g (%a), expected %s", value,
                 value, fuzz::Quoted(expectedText).c_str());
    try {
      const double back = numbers::ParseEditReal(text);
      if (std::isinf(expected))
        fuzz::Fail("the 15 digits are beyond the range of a double", text, "read back as %.17g",
                   back);
      // 15 digits leave at most 5e-15 relative; reading them into a double adds half an ulp.
      const double tolerance = 5e-15 + std::numeric_limits<double>::epsilon() / 2;
      const bool close =
          value == 0.0 ? back == 0.0 : std::fabs(back - value) <= tolerance * std::fabs(value);
      if (!close || back != expected)
        fuzz::Fail("read back another value", text, "from %.17g (%a): %.17g (%a), expected %.17g",
                   value, value, back, back, expected);
    } catch (const EOverflow&) {
      // The largest doubles round up to 1.79769313486232E308, which is beyond the range of a
      // double: reading it back overflows, as it must.
      if (!std::isinf(expected))
        fuzz::Fail("reading back overflowed", text, "from %.17g (%a)", value, value);
    } catch (const Exception& e) {
      fuzz::Fail("reading back failed", text, "from %.17g (%a): %s", value, value, e.what());
    }
  }
  return 0;
}
