#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/geometry/wall.h"
#include "model/tables/table.h"
#include "tools/orbit/orbit_options.h"
#include "tools/orbit/orbit_run.h"
#include "tools/orbit/run_config.h"

// The process around the runner: the command line and the states file in, standard output and
// standard error out, the exit status. Shared by a single process and by rank 0 of an MPI run.
namespace orbit {

inline constexpr const char* kProgram = "tarvel-orbit";

// Standard output failed (a full disk, a closed pipe with SIGPIPE ignored).
struct WriteFailure {
  int error;
};

// Standard output with a large buffer of its own. Raises WriteFailure.
class StandardOutput : public OutputSink {
 public:
  StandardOutput();

  void Write(std::string_view text) override;
  // Whatever is buffered goes out first, so that on a terminal the error line follows the rows
  // of its orbit.
  void Fault(std::string_view line) override;
  void Flush();
};

// What one run of the tool computes.
struct Job {
  Options options;
  std::optional<Table> table;
  std::optional<std::string> tableText;  // the bytes of --table-file, which MPI ranks share
  std::vector<ParticleState> states;
};

// Each line of a usage error (one or more, without line ends) after the program's name.
void ReportUsageError(std::string_view message);

// Reads the arguments, the table and the states into `job`. When the process ends here, returns
// its exit status: 0 after --help or --list-tables (1 when it cannot be written) or 2 after a
// usage error, each reported.
std::optional<int> LoadJob(std::span<const std::string_view> args, Job& job);

// The run that the job asks for, of its table.
RunConfig ConfigFor(const Job& job);

// Runs a loaded job in this process, its orbits or its analysis, writing to standard output;
// its exit status, with any failure reported.
int RunJob(const Job& job);

// The exit status of a run that failed as a whole, once reported on standard error: a write
// failure, or another error (its text after whatever standard output still takes).
int ReportWriteFailure(const WriteFailure& failure);
int ReportRunFailure(std::string_view what);

// The exit status of a run that completed with `faults` orbits ended by floating-point errors.
inline int ExitStatus(std::uint64_t faults) {
  return faults == 0 ? 0 : 1;
}

}  // namespace orbit
