// tarvel-orbit as an MPI job of three ranks against the same run in one process: the bytes of
// standard output, the tool's lines on standard error and the exit status.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/exceptions.h"
#include "tests/tools/tool_process.h"

namespace {

using tool_process::Outcome;
using tool_process::Scratch;

Outcome RunAlone(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {TARVEL_ORBIT_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return tool_process::Run(argv, input);
}

Outcome RunRanks(int ranks, const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {TARVEL_MPIEXEC, "--oversubscribe", "-n", std::to_string(ranks)};
  if (geteuid() == 0) {
    argv.push_back("--allow-run-as-root");
  }
  argv.push_back(TARVEL_ORBIT_EXE);
  argv.insert(argv.end(), args.begin(), args.end());
  // MPI's libraries keep memory to the end of the process: under AddressSanitizer leaks are not
  // looked for in the ranks. Every other fault still ends them.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::vector<std::string> environment = {std::string("ASAN_OPTIONS=") +
                                                (asan != nullptr ? std::string(asan) + ":" : "") +
                                                "detect_leaks=0"};
  return tool_process::Run(argv, input, "", environment);
}

// The job's standard error is the tool's, followed, after a non-zero status, by mpirun's own
// notice of it in lines of dashes.
void ExpectSameErrors(const std::string& alone, const std::string& job) {
  ASSERT_GE(job.size(), alone.size()) << job;
  EXPECT_EQ(job.substr(0, alone.size()), alone);
  const std::string rest = job.substr(alone.size());
  EXPECT_TRUE(rest.empty() || rest.rfind("-----", 0) == 0) << rest;
}

// States across the Sinai table; every seventh has no velocity, and its first search divides 0
// by 0.
std::string States(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const double x = -0.9 + 1.8 * i / count;
    const double y = 0.95 - 1.7 * i / count;
    const bool still = i % 7 == 3;
    text +=
        std::to_string(x) + "," + std::to_string(y) + "," +
        (still ? "0,0" : std::to_string(0.3 + 0.01 * i) + "," + std::to_string(-0.7 + 0.02 * i)) +
        "\n";
  }
  return text;
}

TEST(OrbitMpi, AJobOfThreeRanksWritesWhatOneProcessWrites) {
  Scratch scratch;
  const std::string many = scratch.Write("many.csv", States(50));
  const std::string two = scratch.Write("two.csv", "0.5,0.5,0.1,0.05\n0.5,0.5,0,0\n");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
  };
  const Case cases[] = {
      // Rows and summaries of many orbits, some failing, with each rank's own threads.
      {{"--states", many, "--bounces", "300"}, "", 1},
      {{"--states", many, "--bounces", "2000", "--stats", "--jobs", "2"}, "", 1},
      {{"--table", "NoHoles", "--radius", "0.05", "--states", many, "--bounces", "200"}, "", 1},
      {{"--table", "Stadium", "--states", "-", "--bounces", "500", "--stats"}, States(40), 1},
      // Fewer orbits than ranks: rank 0 has none, and the failing orbit is rank 2's.
      {{"--states", two, "--bounces", "100"}, "", 1},
      {{"--states", two, "--bounces", "100", "--stats"}, "", 1},
      // One orbit, none at all, and a run without errors.
      {{"--table", "RoundRect", "--bounces", "50"}, "", 0},
      {{"--states", "-", "--stats"}, "\n", 0},
      {{"--states", "-", "--bounces", "64"}, "0.5,0.5,0.1,0.05\n-0.5,0.5,0.2,0.1\n", 0},
      // A shipped table with holes, whose summaries say where orbits left it; the table list.
      {{"--table", "sinai-hole", "--states", many, "--bounces", "500", "--stats"}, "", 1},
      {{"--list-tables"}, "", 0},
      // A usage error, reported once.
      {{"--bounces", "-1"}, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome alone = RunAlone(c.args, c.input);
    const Outcome job = RunRanks(3, c.args, c.input);
    EXPECT_EQ(alone.status, c.status);
    EXPECT_EQ(job.status, alone.status);
    EXPECT_TRUE(job.out == alone.out) << "standard output differs: " << job.out.size() << " bytes, "
                                      << alone.out.size() << " alone";
    ExpectSameErrors(alone.err, job.err);
  }
}

TEST(OrbitMpi, FaultLinesOfEveryRankComeInOrbitOrder) {
  // 21 orbits over three ranks, the failing ones (3, 10, 17) one in each block.
  const Outcome alone = RunAlone({"--states", "-", "--bounces", "40"}, States(21));
  const Outcome job = RunRanks(3, {"--states", "-", "--bounces", "40"}, States(21));
  const std::string fault = std::string(": ") + messages::kInvalidOp + " (" +
                            messages::kInvalidOpEnglish +
                            "). Why: The velocity is zero: the particle does not move, and the "
                            "search for its next bounce off a curved wall divides by its speed.\n";
  EXPECT_EQ(alone.err, "tarvel-orbit: orbit 3, bounce 1" + fault +
                           "tarvel-orbit: orbit 10, bounce 1" + fault +
                           "tarvel-orbit: orbit 17, bounce 1" + fault);
  ExpectSameErrors(alone.err, job.err);
  EXPECT_EQ(job.status, 1);
  EXPECT_TRUE(job.out == alone.out);
}

}  // namespace
