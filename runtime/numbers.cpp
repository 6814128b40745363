#include "runtime/numbers.h"

#include <cstdio>

#include "runtime/exceptions.h"

namespace numbers {

namespace {
std::string& Separator() {
  static std::string separator = ".";
  return separator;
}
}  // namespace

const std::string& DecimalSeparator() { return Separator(); }
void SetDecimalSeparator(std::string separator) {
  Separator() = separator.empty() ? "." : std::move(separator);
}

std::string FormatReal(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  return buffer;
}

double ParseReal(const std::string& text) {
  throw EConvertError(FormatMessage(messages::kNotAReal, text));
}

std::int32_t ParseInt(const std::string& text) {
  throw EConvertError(FormatMessage(messages::kNotAnInteger, text));
}

}  // namespace numbers
