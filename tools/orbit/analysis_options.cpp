#include "tools/orbit/analysis_options.h"

#include <string>

#include "model/dynamics/periodic_orbits.h"
#include "runtime/round_trip_text.h"
#include "tools/orbit/orbit_options.h"
#include "tools/orbit/orbit_text.h"

namespace orbit {
namespace {

using numbers::ParseStatus;

std::string Named(std::string_view option, std::string_view text) {
  return std::string(option) + ": '" + std::string(text) + "'";
}

std::uint64_t Count(std::string_view option, std::string_view text, std::uint64_t least,
                    std::uint64_t most) {
  std::uint64_t value = 0;
  const ParseStatus status = ParseCount(text, value);
  if (status == ParseStatus::kNotANumber || (status == ParseStatus::kOk && value < least)) {
    throw UsageError(Named(option, text) + " is not an integer from " + std::to_string(least));
  }
  if (status == ParseStatus::kOutOfRange || value > most) {
    throw UsageError(Named(option, text) + " is more than " + std::to_string(most));
  }
  return value;
}

double PositiveReal(std::string_view option, std::string_view text) {
  double value = 0.0;
  if (numbers::ParseRoundTripReal(text, value) != ParseStatus::kOk || !(value > 0.0)) {
    throw UsageError(Named(option, text) + " is not a positive decimal number");
  }
  return value;
}

// "A,B" with 0 <= A < B.
std::pair<double, double> Range(std::string_view option, std::string_view text) {
  const std::size_t comma = text.find(',');
  double from = 0.0;
  double to = 0.0;
  const bool read =
      comma != std::string_view::npos &&
      numbers::ParseRoundTripReal(TrimBlanks(text.substr(0, comma)), from) == ParseStatus::kOk &&
      numbers::ParseRoundTripReal(TrimBlanks(text.substr(comma + 1)), to) == ParseStatus::kOk;
  if (!read || !(from >= 0.0 && to > from)) {
    throw UsageError(Named(option, text) + " is not a range A,B of times with 0 <= A < B");
  }
  return {from, to};
}

}  // namespace

bool ParseAnalysisArgument(std::span<const std::string_view> args, std::size_t& i,
                           AnalysisOptions& into) {
  const std::string_view arg = args[i];
  if (arg == "--survival") {
    into.survival = true;
    return true;
  }
  if (arg == "--from-holes") {
    into.fromHoles = true;
    return true;
  }
  if (arg == "--linear-bins") {
    into.linearBins = true;
    return true;
  }
  const bool takesValue = arg == "--periodic" || arg == "--max-time" || arg == "--min-time" ||
                          arg == "--bins" || arg == "--fit";
  if (!takesValue) {
    return false;
  }
  if (i + 1 == args.size()) {
    throw UsageError(std::string(arg) + " needs a value (see --help)");
  }
  const std::string_view value = args[++i];
  if (arg == "--periodic") {
    into.periodic = static_cast<int>(Count(arg, value, 1, kMaxPeriod));
  } else if (arg == "--max-time") {
    into.maxTime = PositiveReal(arg, value);
  } else if (arg == "--min-time") {
    into.minTime = PositiveReal(arg, value);
  } else if (arg == "--bins") {
    into.bins = static_cast<int>(Count(arg, value, 1, kMaxBins));
  } else {
    into.fit = Range(arg, value);
  }
  return true;
}

void CheckAnalysisOptions(const Options& options) {
  const AnalysisOptions& a = options.analysis;
  if (a.periodic && a.survival) {
    throw UsageError("--periodic and --survival cannot be used together");
  }
  if (!a.Any()) {
    if (a.fromHoles || a.fit) {
      throw UsageError(std::string(a.fromHoles ? "--from-holes" : "--fit") +
                       " needs --periodic or --survival");
    }
    return;
  }
  const char* mode = a.periodic ? "--periodic" : "--survival";
  if (options.stats || options.birkhoff || options.lyapunov) {
    throw UsageError(std::string(mode) + " cannot be used with --stats, --birkhoff or --lyapunov");
  }
  if (a.periodic && options.statesPath) {
    throw UsageError("--periodic takes one guess, --state, or --sample K guesses");
  }
  if (a.periodic && (a.fromHoles || a.fit)) {
    throw UsageError(std::string(a.fromHoles ? "--from-holes" : "--fit") + " needs --survival");
  }
  if (a.survival && !options.sample && !options.statesPath) {
    throw UsageError("--survival needs --sample K or --states FILE");
  }
  if (a.survival && a.fromHoles && !options.sample) {
    throw UsageError("--from-holes needs --sample K");
  }
  if (a.survival && !a.linearBins && !(a.minTime < a.maxTime)) {
    throw UsageError("--min-time must be less than --max-time");
  }
  if (a.fit && a.fit->second > a.maxTime) {
    throw UsageError("--fit must end by --max-time");
  }
}

}  // namespace orbit
