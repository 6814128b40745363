#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/geometry/wall.h"
#include "tools/orbit/analysis_options.h"

// The command line of tarvel-orbit and its states file.
namespace orbit {

// A command line or states file that the tool does not accept. The message names the bad
// argument or the file's line; it has no program name and no line end.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::uint64_t kMaxJobs = 1024;
// The most starts --sample draws: 32 bytes each, held in memory.
inline constexpr std::uint64_t kMaxSample = 100'000'000;

// The longest line of a states file, its '\n' not counted: far above the four reals of a state
// (each at most 24 characters in the round-trip form), short enough that a file that is no
// states file (/dev/zero, a disk image) is refused at once.
inline constexpr std::size_t kMaxStatesLineBytes = 4096;

struct Options {
  std::size_t table = 0;  // --table: an index of the table choice (model/tables/table_choice.h)
  std::optional<std::string> tableFile;  // --table-file, in place of --table
  double radius = 0.0;
  double field = 0.0;  // --field: the magnetic field B, 0 for straight paths
  ParticleState state{0.5, 0.5, 0.1, 0.05};
  bool stateGiven = false;  // --state was on the command line
  std::uint64_t bounces = 10;
  std::optional<std::string> statesPath;  // --states; "-" is standard input
  std::optional<std::uint64_t> sample;    // --sample N: N starts on the invariant measure
  std::uint64_t seed = 0;                 // --seed: --sample's draws, diffusive walls
  bool stats = false;
  bool birkhoff = false;  // --birkhoff, never with --stats
  bool lyapunov = false;  // --lyapunov, only with --stats
  unsigned jobs = 1;
  AnalysisOptions analysis;         // --periodic or --survival in place of orbits
  std::optional<double> diffusion;  // --diffusion: the time each orbit is flown for D
  bool help = false;                // --help was seen; everything after it is ignored
  bool listTables = false;          // --list-tables was seen; everything after it is ignored
};

// The number of processors this process may run on, at least 1: the default of --jobs.
unsigned DefaultJobs();

// Reads the arguments after the program name, in order; a later option of the same name
// replaces an earlier one. Stops at --help and at --list-tables. Raises UsageError.
Options ParseArguments(std::span<const std::string_view> args, unsigned defaultJobs);

// One initial state per line of `in`, blank lines skipped. `name` names the source in messages.
// Raises UsageError naming the line: one that is not a state or is longer than
// kMaxStatesLineBytes, or the line after which `in` could not be read; a read that fails is never
// taken for the end of the file.
std::vector<ParticleState> ReadStates(std::FILE* in, std::string_view name);

// The text printed by --help.
std::string_view HelpText();

// The text printed by --list-tables: the names that --table takes, one a line.
std::string TableListText();

}  // namespace orbit
