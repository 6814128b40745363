#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

// The options of tarvel-orbit's two analyses in place of orbits: periodic orbits (--periodic)
// and escape statistics (--survival). See tools/orbit/orbit_analysis.h. Their guesses or starts
// are the options' --sample K and --seed S.
namespace orbit {

struct Options;

struct AnalysisOptions {
  std::optional<int> periodic;  // --periodic N: orbits of period N
  bool survival = false;        // --survival: the survival curve of the escape times
  bool fromHoles = false;       // --from-holes: the starts on the holes
  double maxTime = 1e4;         // --max-time T
  double minTime = 1.0;         // --min-time T: the first edge of logarithmic bins
  int bins = 40;                // --bins N
  bool linearBins = false;      // --linear-bins: bins from 0 of equal width
  std::optional<std::pair<double, double>> fit;  // --fit A,B

  bool Any() const { return periodic.has_value() || survival; }
};

inline constexpr int kMaxBins = 100000;

// When args[i] is an option of the analyses, reads it (and its value, moving i on to it) into
// `into` and returns true. Raises UsageError.
bool ParseAnalysisArgument(std::span<const std::string_view> args, std::size_t& i,
                           AnalysisOptions& into);

// The analyses' options against the rest of the command line. Raises UsageError.
void CheckAnalysisOptions(const Options& options);

}  // namespace orbit
