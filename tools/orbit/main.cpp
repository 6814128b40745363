// tarvel-orbit: orbits of billiard tables as CSV, for batch work. See --help.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/orbit/orbit_options.h"
#include "tools/orbit/orbit_run.h"
#include "tools/orbit/orbit_table.h"

namespace {

constexpr const char* kProgram = "tarvel-orbit";

// Standard output failed (a full disk, a closed pipe with SIGPIPE ignored).
struct WriteFailure {
  int error;
};

class StandardOutput : public orbit::OutputSink {
 public:
  void Write(std::string_view text) override {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
      throw WriteFailure{errno};
    }
  }

  // Whatever is buffered goes out first, so that on a terminal the error line follows the rows
  // of its orbit.
  void Fault(std::string_view line) override {
    Flush();
    std::fprintf(stderr, "%s: %.*s\n", kProgram, static_cast<int>(line.size()), line.data());
  }

  void Flush() {
    if (std::fflush(stdout) != 0) {
      throw WriteFailure{errno};
    }
  }
};

std::vector<ParticleState> LoadStates(const std::string& path) {
  if (path == "-") {
    return orbit::ReadStates(stdin, "standard input");
  }
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    throw orbit::UsageError("--states: cannot open '" + path + "': " + std::strerror(errno));
  }
  try {
    std::vector<ParticleState> states = orbit::ReadStates(file, path);
    std::fclose(file);
    return states;
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

// Writes text to standard output and flushes it: false when that fails.
bool WriteAll(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

// Each line of a usage error after the program's name.
void ReportUsageError(std::string_view message) {
  for (;;) {
    const std::size_t end = message.find('\n');
    const std::string_view line = message.substr(0, end);
    std::fprintf(stderr, "%s: %.*s\n", kProgram, static_cast<int>(line.size()), line.data());
    if (end == std::string_view::npos) {
      return;
    }
    message.remove_prefix(end + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  orbit::Options options;
  std::vector<ParticleState> states;
  std::optional<Table> table;
  try {
    options = orbit::ParseArguments(args, orbit::DefaultJobs());
    if (options.help || options.listTables) {
      const std::string text =
          options.help ? std::string(orbit::HelpText()) : orbit::TableListText();
      if (!WriteAll(text)) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                     std::strerror(errno));
        return 1;
      }
      return 0;
    }
    table = orbit::TableFor(options);
    if (options.statesPath) {
      states = LoadStates(*options.statesPath);
    } else {
      states.push_back(options.state);
    }
  } catch (const orbit::UsageError& error) {
    ReportUsageError(error.what());
    return 2;
  }

  static char buffer[1 << 20];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

  orbit::RunConfig config;
  config.table = &*table;
  config.walls = table->Walls().data();
  config.wallCount = static_cast<std::int32_t>(table->Walls().size());
  config.holes = table->HasHoles();
  config.radius = options.radius;
  config.bounces = options.bounces;
  config.stats = options.stats;
  config.birkhoff = options.birkhoff;
  config.lyapunov = options.lyapunov;
  config.jobs = options.jobs;
  StandardOutput output;
  try {
    const std::uint64_t faults = orbit::RunOrbits(config, states, output);
    output.Flush();
    return faults == 0 ? 0 : 1;
  } catch (const WriteFailure& failure) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                 std::strerror(failure.error));
    return 1;
  } catch (const std::exception& error) {
    // Not a floating-point error of one orbit: the run as a whole failed.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
    return 1;
  }
}
