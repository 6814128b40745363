// ParseInt on arbitrary text, checked against a recogniser of the same grammar written here as an
// explicit state machine, with the value computed by strtoll on the digits it collected.
//
// Any disagreement, any exception other than EConvertError, or a wrong message traps.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "runtime/exceptions.h"
#include "runtime/numbers.h"

namespace {

struct Reading {
  bool negative = false;
  int base = 10;
  std::string digits;
};

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One character at a time, no look-ahead: a leading 0 is a decimal digit until an x or X makes
// it the start of the prefix "0x".
bool Recognise(const std::string& text, Reading& out) {
  enum { kLead, kSigned, kZero, kDecimal, kPrefix, kHex } state = kLead;
  for (const char c : text) {
    switch (state) {
      case kLead:
        if (c == ' ')
          break;
        if (c == '+' || c == '-') {
          out.negative = c == '-';
          state = kSigned;
          break;
        }
        [[fallthrough]];
      case kSigned:
        if (c == '$' || c == 'x' || c == 'X') {
          state = kPrefix;
        } else if (c == '0') {
          state = kZero;
        } else if (c >= '1' && c <= '9') {
          out.digits += c;
          state = kDecimal;
        } else {
          return false;
        }
        break;
      case kZero:
        if (c == 'x' || c == 'X') {
          state = kPrefix;
          break;
        }
        out.digits += '0';
        state = kDecimal;
        [[fallthrough]];
      case kDecimal:
        if (c < '0' || c > '9')
          return false;
        out.digits += c;
        break;
      case kPrefix:
      case kHex:
        if (!IsHex(c))
          return false;
        out.base = 16;
        out.digits += c;
        state = kHex;
        break;
    }
  }
  if (state == kZero)
    out.digits += '0';  // nothing was collected before it
  return state == kZero || state == kDecimal || state == kHex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string rejected = "'" + text + "' は整数ではありません";

  Reading reading;
  bool accept = Recognise(text, reading);
  long long expected = 0;
  if (accept) {
    // More than 12 significant digits are out of range in either base; fewer fit a long long
    // whatever they are, so strtoll never clamps.
    const std::size_t first = reading.digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : reading.digits.substr(first);
    if (significant.size() > 12) {
      accept = false;
    } else {
      errno = 0;
      expected = std::strtoll(significant.c_str(), nullptr, reading.base);
      if (errno != 0)
        fuzz::Fail("strtoll failed", text, "on %s", significant.c_str());
      if (reading.negative)
        expected = -expected;
      accept = expected >= -2147483648LL && expected <= 2147483647LL;
    }
  }

  try {
    const std::int32_t value = numbers::ParseInt(text);
    if (!accept)
      fuzz::Fail("the reference rejects the text", text, "accepted as %d", value);
    if (value != expected)
      fuzz::Fail("the values differ", text, "read as %d, expected %lld", value, expected);
  } catch (const EConvertError& e) {
    if (accept)
      fuzz::Fail("the reference accepts the text", text, "raised EConvertError, expected %lld",
                 expected);
    fuzz::CheckMessage(e, rejected, text);
  } catch (const Exception& e) {
    fuzz::Fail("unexpected error", text, "raised %s", e.what());
  }
  return 0;
}
