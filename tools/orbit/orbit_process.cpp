#include "tools/orbit/orbit_process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/table.h"
#include "model/table_catalogue.h"

namespace orbit {
namespace {

std::vector<ParticleState> LoadStates(const std::string& path) {
  if (path == "-") {
    return ReadStates(stdin, "standard input");
  }
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    throw UsageError("--states: cannot open '" + path + "': " + std::strerror(errno));
  }
  try {
    std::vector<ParticleState> states = ReadStates(file, path);
    std::fclose(file);
    return states;
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

}  // namespace

StandardOutput::StandardOutput() {
  static char buffer[1 << 20];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void StandardOutput::Write(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    throw WriteFailure{errno};
  }
}

void StandardOutput::Fault(std::string_view line) {
  Flush();
  std::fprintf(stderr, "%s: %.*s\n", kProgram, static_cast<int>(line.size()), line.data());
}

void StandardOutput::Flush() {
  if (std::fflush(stdout) != 0) {
    throw WriteFailure{errno};
  }
}

std::optional<int> LoadJob(std::span<const std::string_view> args, Job& job) {
  try {
    job.options = ParseArguments(args, DefaultJobs());
    if (job.options.help) {
      const std::string_view help = HelpText();
      if (std::fwrite(help.data(), 1, help.size(), stdout) != help.size() ||
          std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                     std::strerror(errno));
        return 1;
      }
      return 0;
    }
    if (job.options.statesPath) {
      job.states = LoadStates(*job.options.statesPath);
    } else {
      job.states.push_back(job.options.state);
    }
  } catch (const UsageError& error) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
    return 2;
  }
  return std::nullopt;
}

RunConfig ConfigFor(const Options& options) {
  RunConfig config;
  config.table = &BuiltinTable(options.table);
  config.walls = TableCatalogue[options.table].walls;
  config.wallCount = TableCatalogue[options.table].wallCount;
  config.radius = options.radius;
  config.bounces = options.bounces;
  config.stats = options.stats;
  config.birkhoff = options.birkhoff;
  config.lyapunov = options.lyapunov;
  config.jobs = options.jobs;
  return config;
}

int ReportWriteFailure(const WriteFailure& failure) {
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
               std::strerror(failure.error));
  return 1;
}

int ReportRunFailure(std::string_view what) {
  // Not a floating-point error of one orbit: the run as a whole failed.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %.*s\n", kProgram, static_cast<int>(what.size()), what.data());
  return 1;
}

}  // namespace orbit
