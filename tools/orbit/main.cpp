// tarvel-orbit: orbits of the built-in billiard tables as CSV, for batch work. See --help.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "model/table_catalogue.h"
#include "tools/orbit/orbit_options.h"
#include "tools/orbit/orbit_run.h"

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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  orbit::Options options;
  std::vector<ParticleState> states;
  try {
    options = orbit::ParseArguments(args, orbit::DefaultJobs());
    if (options.help) {
      const std::string_view help = orbit::HelpText();
      if (std::fwrite(help.data(), 1, help.size(), stdout) != help.size() ||
          std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                     std::strerror(errno));
        return 1;
      }
      return 0;
    }
    if (options.statesPath) {
      states = LoadStates(*options.statesPath);
    } else {
      states.push_back(options.state);
    }
  } catch (const orbit::UsageError& error) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
    return 2;
  }

  static char buffer[1 << 20];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

  orbit::RunConfig config;
  config.table = &BuiltinTable(options.table);
  config.walls = TableCatalogue[options.table].walls;
  config.wallCount = TableCatalogue[options.table].wallCount;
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
