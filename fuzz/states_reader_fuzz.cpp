// The states file of tarvel-orbit (--states, orbit::ReadStates), from arbitrary bytes. Reading
// must give states or throw orbit::UsageError, never anything else, and agree with a reading of
// its own, line by line: lines split at '\n', those of spaces, tabs and carriage returns only
// skipped, a line longer than orbit::kMaxStatesLineBytes refused, every other line one state as the
// window's state line reads four numbers (model/files/state_line.h). States read are those, in
// order, to the bit; a refusal names the first line that is not a state, as "fuzz.csv:N: ", in a
// message of one line. States read, written back one a line in the round-trip form, read again the
// same. Anything else traps.
//
// Input: the whole of it is the file's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "model/files/state_line.h"
#include "runtime/exceptions.h"
#include "runtime/round_trip_text.h"
#include "tools/orbit/orbit_options.h"

namespace {

struct Reading {
  std::vector<ParticleState> states;
  std::size_t badLine = 0;  // the first line that is not a state, from 1; 0 when none
};

Reading Expected(std::string_view text) {
  Reading reading;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.size() > orbit::kMaxStatesLineBytes) {
      reading.badLine = number;
      return reading;
    }
    if (line.find_first_not_of(" \t\r") == std::string_view::npos)
      continue;
    try {
      const StateLine parsed = ParseStateLine(line);
      if (!parsed.table) {
        reading.states.push_back(parsed.state);
        continue;
      }
    } catch (const Exception&) {
    }
    reading.badLine = number;
    return reading;
  }
  return reading;
}

bool SameStates(const std::vector<ParticleState>& a, const std::vector<ParticleState>& b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    using fuzz::SameBits;
    if (!SameBits(a[i].x, b[i].x) || !SameBits(a[i].y, b[i].y) || !SameBits(a[i].vx, b[i].vx) ||
        !SameBits(a[i].vy, b[i].vy))
      return false;
  }
  return true;
}

// The reader on `text` as a file: the states, or the message of its UsageError.
std::vector<ParticleState> Read(std::string text, std::optional<std::string>& error) {
  // fmemopen may refuse an empty buffer.
  std::FILE* in = text.empty() ? std::tmpfile() : fmemopen(text.data(), text.size(), "r");
  if (in == nullptr)
    fuzz::Fail("cannot open the bytes as a file", text, "%s", "");
  std::vector<ParticleState> states;
  try {
    states = orbit::ReadStates(in, "fuzz.csv");
  } catch (const orbit::UsageError& e) {
    error = e.what();
  } catch (const std::exception& e) {
    std::fclose(in);
    fuzz::Fail("another exception", text, "%s", e.what());
  }
  std::fclose(in);
  return states;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Reading expected = Expected(text);
  std::optional<std::string> error;
  const std::vector<ParticleState> states = Read(text, error);

  if (expected.badLine != 0) {
    if (!error)
      fuzz::Fail("a line that is not a state is taken", text, "line %zu", expected.badLine);
    const std::string place = "fuzz.csv:" + std::to_string(expected.badLine) + ": ";
    if (error->rfind(place, 0) != 0 || error->find('\n') != std::string::npos)
      fuzz::Fail("the refusal names another line", text, "%s, expected line %zu",
                 fuzz::Quoted(*error).c_str(), expected.badLine);
    return 0;
  }
  if (error)
    fuzz::Fail("states are refused", text, "%s", fuzz::Quoted(*error).c_str());
  if (!SameStates(states, expected.states))
    fuzz::Fail("other states", text, "%zu read, %zu expected", states.size(),
               expected.states.size());

  std::string written;
  for (const ParticleState& s : states) {
    written += numbers::FormatRoundTripReal(s.x) + "," + numbers::FormatRoundTripReal(s.y) + "," +
               numbers::FormatRoundTripReal(s.vx) + "," + numbers::FormatRoundTripReal(s.vy) + "\n";
  }
  std::optional<std::string> again;
  if (!SameStates(Read(written, again), states) || again)
    fuzz::Fail("written back, read otherwise", text, "written as %s",
               fuzz::Quoted(written).c_str());
  return 0;
}
