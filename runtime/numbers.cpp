#include "runtime/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/exceptions.h"

namespace numbers {

namespace {

std::string& Separator() {
  static std::string separator = ".";
  return separator;
}

// Significant digits that FormatEditReal writes.
constexpr int kDigits = 15;

// Decimal exponents E (value = 0.d1d2... x 10^E) written in fixed notation.
constexpr int kFixedMin = -3;
constexpr int kFixedMax = 15;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int DecimalDigit(char c) {
  return IsDigit(c) ? c - '0' : -1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads the text from the front. Every step either takes what it expects or leaves the position.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  // The next character, or '\0' at the end (which no step takes).
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Advance() { ++pos_; }

  void SkipSpaces() {
    while (!AtEnd() && text_[pos_] == ' ')
      ++pos_;
  }
  bool Take(char c) {
    if (AtEnd() || text_[pos_] != c)
      return false;
    ++pos_;
    return true;
  }
  bool Take(std::string_view s) {
    if (text_.substr(pos_, s.size()) != s)
      return false;
    pos_ += s.size();
    return true;
  }
  // The run of decimal digits from here, possibly empty.
  std::string_view TakeDigits() {
    const std::size_t start = pos_;
    while (!AtEnd() && IsDigit(text_[pos_]))
      ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // -1, +1 for a sign taken, 0 when there is none (which reads as +).
  int TakeSign() {
    if (Take('-'))
      return -1;
    if (Take('+'))
      return +1;
    return 0;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

[[noreturn]] void NotAReal(const std::string& text) {
  throw EConvertError(FormatMessage(messages::kNotAReal, text));
}

[[noreturn]] void NotAnInteger(const std::string& text) {
  throw EConvertError(FormatMessage(messages::kNotAnInteger, text));
}

// An exponent beyond this many decimal places is out of every range that matters here, so the
// digits of the exponent are accumulated only up to it and can never overflow.
constexpr std::int64_t kExponentCap = 1'000'000'000;

// Decimal exponents (value = 0.d1d2... x 10^E) outside which the value is decided without
// converting: above, it is beyond even the extended range (largest about 1.19E4932); below, it
// is nearer to 0 than half the smallest denormal double (about 4.9E-324).
constexpr std::int64_t kBeyondExtended = 4940;
constexpr std::int64_t kBelowDenormal = -400;

}  // namespace

const std::string& DecimalSeparator() {
  return Separator();
}
void SetDecimalSeparator(std::string separator) {
  Separator() = separator.empty() ? "." : std::move(separator);
}

std::string FormatEditReal(double value) {
  if (std::isnan(value))
    return std::signbit(value) ? "-NAN" : "NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "INF";
  if (value == 0.0)
    return "0";

  // The magnitude correctly rounded to 15 significant digits, as d.dddddddddddddde[+-]x. The
  // rounding may carry into a new leading digit (9.999999999999999E14 becomes 1.0e+15), so the
  // exponent is read from the rounded digits and never derived from the value itself.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                     std::chars_format::scientific, kDigits - 1);
  const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string digits(1, scientific[0]);
  if (e > 2)
    digits.append(scientific.substr(2, e - 2));
  std::string_view exponentText = scientific.substr(e + 1);
  if (!exponentText.empty() && exponentText[0] == '+')
    exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // From d.ddd x 10^x to 0.dddd x 10^E.
  exponent += 1;
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();

  const int n = static_cast<int>(digits.size());
  const std::string& separator = DecimalSeparator();
  std::string text = value < 0 ? "-" : "";
  if (exponent >= kFixedMin && exponent <= kFixedMax) {
    if (exponent <= 0) {
      text += '0';
      text += separator;
      text.append(static_cast<std::size_t>(-exponent), '0');
      text += digits;
    } else if (n <= exponent) {
      text += digits;
      text.append(static_cast<std::size_t>(exponent - n), '0');
    } else {
      text.append(digits, 0, static_cast<std::size_t>(exponent));
      text += separator;
      text.append(digits, static_cast<std::size_t>(exponent));
    }
  } else {
    text += digits[0];
    if (n > 1) {
      text += separator;
      text.append(digits, 1);
    }
    text += 'E';
    text += std::to_string(exponent - 1);
  }
  return text;
}

double ParseEditReal(const std::string& text) {
  Scanner scan(text);
  scan.SkipSpaces();
  const bool negative = scan.TakeSign() < 0;

  const std::string_view integerDigits = scan.TakeDigits();
  std::string_view fractionDigits;
  const bool separator = scan.Take(DecimalSeparator());
  if (separator)
    fractionDigits = scan.TakeDigits();
  // A lone separator counts as a number (it reads as 0); a sign alone does not.
  if (integerDigits.empty() && !separator)
    NotAReal(text);

  std::int64_t exponent = 0;
  if (scan.Take('E') || scan.Take('e')) {
    const bool exponentNegative = scan.TakeSign() < 0;
    for (const char c : scan.TakeDigits()) {
      if (exponent < kExponentCap)
        exponent = exponent * 10 + (c - '0');
    }
    if (exponentNegative)
      exponent = -exponent;
  }
  scan.SkipSpaces();
  if (!scan.AtEnd())
    NotAReal(text);

  // The value is digits x 10^power with an integer of significant digits, free of leading and
  // trailing zeros: a text with no separator and no decimal point, which strtod reads the same
  // in every C locale.
  std::string digits;
  digits.reserve(integerDigits.size() + fractionDigits.size());
  digits.append(integerDigits);
  digits.append(fractionDigits);
  std::int64_t power = exponent - static_cast<std::int64_t>(fractionDigits.size());
  const std::size_t firstSignificant = digits.find_first_not_of('0');
  if (firstSignificant == std::string::npos)
    return negative ? -0.0 : 0.0;
  digits.erase(0, firstSignificant);
  const std::size_t lastSignificant = digits.find_last_not_of('0');
  power += static_cast<std::int64_t>(digits.size() - lastSignificant - 1);
  digits.erase(lastSignificant + 1);

  const std::int64_t leadingExponent = power + static_cast<std::int64_t>(digits.size());
  if (leadingExponent > kBeyondExtended)
    NotAReal(text);
  if (leadingExponent < kBelowDenormal)
    return negative ? -0.0 : 0.0;

  const std::string canonical = digits + "e" + std::to_string(power);
  // strtod rounds correctly to the nearest double; underflow gives a denormal or 0 silently.
  const double magnitude = std::strtod(canonical.c_str(), nullptr);
  if (std::isinf(magnitude)) {
    // Too large for a double. Within the extended range (long double here: the x87 80-bit
    // format) the text is a number that cannot be stored; beyond it, not a number at all.
    if (std::isinf(std::strtold(canonical.c_str(), nullptr)))
      NotAReal(text);
    throw EOverflow();
  }
  return negative ? -magnitude : magnitude;
}

std::int32_t ParseInt(const std::string& text) {
  Scanner scan(text);
  scan.SkipSpaces();
  const bool negative = scan.TakeSign() < 0;

  // "0x" is tried before the decimal digits, so that its 0 is not read as a decimal number.
  const bool hexadecimal =
      scan.Take('$') || scan.Take('x') || scan.Take('X') || scan.Take("0x") || scan.Take("0X");
  const std::uint32_t base = hexadecimal ? 16 : 10;

  // The magnitude may reach 2^31 (for -2147483648); anything larger is out of range whatever
  // follows, and accumulation stops growing there, so long digit strings cannot overflow.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  std::uint64_t magnitude = 0;
  std::size_t digitCount = 0;
  for (;;) {
    const int digit = hexadecimal ? HexDigit(scan.Peek()) : DecimalDigit(scan.Peek());
    if (digit < 0)
      break;
    scan.Advance();
    ++digitCount;
    if (magnitude <= kLimit)
      magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
  }
  if (digitCount == 0 || !scan.AtEnd())
    NotAnInteger(text);
  // The hexadecimal forms obey the same signed range as the decimal one: $7FFFFFFF is the
  // largest, -$80000000 the smallest, and $80000000 or $FFFFFFFF are rejected.
  if (magnitude > (negative ? kLimit : kLimit - 1))
    NotAnInteger(text);
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                  : static_cast<std::int32_t>(magnitude);
}

}  // namespace numbers
