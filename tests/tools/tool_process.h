#pragma once

// Running a built program as a process for the tests: its exit status, standard output and
// standard error, with a given standard input.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_deadline.h"

extern char** environ;

namespace tool_process {

struct Outcome {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scratch folder for one test, removed at its end.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/tarvel-orbit-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    dir_ = made != nullptr ? made : "/tmp";
  }
  ~Scratch() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// The environment of this process with the given "NAME=value" entries set, replacing those of
// the same name.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& set : entries) {
      replaced = replaced || entry.compare(0, set.find('=') + 1, set, 0, set.find('=') + 1) == 0;
    }
    if (!replaced) {
      result.push_back(entry);
    }
  }
  result.insert(result.end(), entries.begin(), entries.end());
  return result;
}

// How long a process may run before the test kills it and fails: the runs of the tests take
// seconds at most, so one that goes on (a deadlock among its threads or its ranks) is a fault.
inline constexpr std::chrono::seconds kProcessLimit{30 * test_deadline::kScale};

// Waits for the process, killing it once it has run for `limit`; false when it was killed.
inline bool WaitWithin(pid_t pid, int& status, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return true;
    }
    if (done < 0) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// Runs argv[0] (a path) with the rest as its arguments, `input` as its standard input; standard
// output goes to `outPath` when one is given, and is then not read back. `environment` entries
// ("NAME=value") are set for it. A process still running after kProcessLimit is killed, and the
// test fails saying so.
inline Outcome Run(std::vector<std::string> argv, const std::string& input = "",
                   const std::string& outPath = "",
                   const std::vector<std::string>& environment = {}) {
  Scratch scratch;
  const std::string in = scratch.Write("stdin", input);
  const std::string out = outPath.empty() ? scratch.Path("stdout") : outPath;
  const std::string err = scratch.Path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> pointers;
  for (std::string& arg : argv) {
    pointers.push_back(arg.data());
  }
  pointers.push_back(nullptr);
  std::vector<std::string> variables = EnvironmentWith(environment);
  std::vector<char*> variablePointers;
  for (std::string& variable : variables) {
    variablePointers.push_back(variable.data());
  }
  variablePointers.push_back(nullptr);
  pid_t pid = 0;
  Outcome outcome;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(),
                                  variablePointers.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << "cannot start " << argv[0];
  if (spawned != 0) {
    return outcome;
  }
  int status = 0;
  if (!WaitWithin(pid, status, kProcessLimit)) {
    ADD_FAILURE() << argv[0] << " was still running after " << kProcessLimit.count()
                  << " s, and was killed";
    status = -1;
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = outPath.empty() ? Slurp(out) : "";
  outcome.err = Slurp(err);
  return outcome;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace tool_process
