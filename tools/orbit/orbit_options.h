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

struct Options {
  std::size_t table = 0;  // --table: an index of the table choice (model/tables/table_choice.h)
  std::optional<std::string> tableFile;  // --table-file, in place of --table
  double radius = 0.0;
  ParticleState state{0.5, 0.5, 0.1, 0.05};
  bool stateGiven = false;  // --state was on the command line
  std::uint64_t bounces = 10;
  std::optional<std::string> statesPath;  // --states; "-" is standard input
  bool stats = false;
  bool birkhoff = false;  // --birkhoff, never with --stats
  bool lyapunov = false;  // --lyapunov, only with --stats
  unsigned jobs = 1;
  AnalysisOptions analysis;  // --periodic or --survival in place of orbits
  bool help = false;         // --help was seen; everything after it is ignored
  bool listTables = false;   // --list-tables was seen; everything after it is ignored
};

// The number of processors this process may run on, at least 1: the default of --jobs.
unsigned DefaultJobs();

// Reads the arguments after the program name, in order; a later option of the same name
// replaces an earlier one. Stops at --help and at --list-tables. Raises UsageError.
Options ParseArguments(std::span<const std::string_view> args, unsigned defaultJobs);

// One initial state per line of `in`, blank lines skipped. `name` names the source in messages.
// Raises UsageError naming the line.
std::vector<ParticleState> ReadStates(std::FILE* in, std::string_view name);

// The text printed by --help.
std::string_view HelpText();

// The text printed by --list-tables: the names that --table takes, one a line.
std::string TableListText();

}  // namespace orbit
