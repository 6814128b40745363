// The state as a line of text (model/files/state_line.h), from arbitrary text. Parsing must give
// a line or throw Exception saying what is not a state, never anything else. A line parsed gives
// finite reals and, with a table, a name with no blanks around it; formatted, it parses back to
// the same name and the same reals to the bit, and formats again to the same text. A line of
// four numbers does the same under a table's name of its own. Anything else traps.
//
// Input: the whole of it is the line.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

#include "fuzz/fuzz_support.h"
#include "model/files/state_line.h"
#include "runtime/exceptions.h"

namespace {

bool SameReals(const StateLine& a, const StateLine& b) {
  using fuzz::SameBits;
  return SameBits(a.radius, b.radius) && SameBits(a.state.x, b.state.x) &&
         SameBits(a.state.y, b.state.y) && SameBits(a.state.vx, b.state.vx) &&
         SameBits(a.state.vy, b.state.vy);
}

bool Finite(const StateLine& line) {
  return std::isfinite(line.radius) && std::isfinite(line.state.x) && std::isfinite(line.state.y) &&
         std::isfinite(line.state.vx) && std::isfinite(line.state.vy);
}

// Formatted under `table` and parsed back: the same line.
void CheckRoundTrip(const std::string& table, const StateLine& line, const std::string& text) {
  const std::string formatted = FormatStateLine(table, line.radius, line.state);
  StateLine back;
  try {
    back = ParseStateLine(formatted);
  } catch (const Exception& e) {
    fuzz::Fail("a formatted line does not parse", text, "formatted as %s: %s",
               fuzz::Quoted(formatted).c_str(), fuzz::Quoted(e.Message()).c_str());
  }
  if (!back.table || *back.table != table)
    fuzz::Fail("the table's name reads back otherwise", text, "formatted as %s",
               fuzz::Quoted(formatted).c_str());
  if (!SameReals(back, line))
    fuzz::Fail("a real reads back otherwise", text, "formatted as %s",
               fuzz::Quoted(formatted).c_str());
  if (FormatStateLine(*back.table, back.radius, back.state) != formatted)
    fuzz::Fail("formatted anew differently", text, "first %s", fuzz::Quoted(formatted).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  StateLine line;
  try {
    line = ParseStateLine(text);
  } catch (const Exception& e) {
    if (typeid(e) != typeid(Exception) || e.Message().rfind("not a state: ", 0) != 0)
      fuzz::Fail("refused otherwise than as not a state", text, "%s: %s", typeid(e).name(),
                 fuzz::Quoted(e.Message()).c_str());
    return 0;
  } catch (const std::exception& e) {
    fuzz::Fail("another exception", text, "%s", e.what());
  }
  if (!Finite(line))
    fuzz::Fail("a real that is not finite", text, "%a %a %a %a %a", line.radius, line.state.x,
               line.state.y, line.state.vx, line.state.vy);
  if (line.table) {
    constexpr std::string_view kBlanks = " \t\r\n";
    if (line.table->empty() || kBlanks.find(line.table->front()) != std::string_view::npos ||
        kBlanks.find(line.table->back()) != std::string_view::npos)
      fuzz::Fail("a table's name empty or with blanks around it", text, "%s",
                 fuzz::Quoted(*line.table).c_str());
    CheckRoundTrip(*line.table, line, text);
  } else {
    if (!fuzz::SameBits(line.radius, 0.0))
      fuzz::Fail("a radius without a table", text, "%a", line.radius);
    CheckRoundTrip("Sinai", line, text);
  }
  return 0;
}
