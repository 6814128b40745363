// tarvel-orbit's analyses: --periodic and --survival parsed and checked against the rest of the
// command line, their CSV as the model computes it to every digit, the same for any --jobs, and
// Kac's mean return time through the tool.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "model/dynamics/periodic_orbits.h"
#include "model/tables/table_catalogue.h"
#include "runtime/round_trip_text.h"
#include "tool_process.h"
#include "tools/orbit/orbit_analysis.h"
#include "tools/orbit/orbit_options.h"

namespace {

using orbit::Options;
using orbit::UsageError;
using tool_process::Lines;

Options Parse(std::vector<std::string_view> args) {
  return orbit::ParseArguments(args, 1);
}

tool_process::Outcome Tool(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), TARVEL_ORBIT_EXE);
  return tool_process::Run(args, input);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) {
      return fields;
    }
    start = comma + 1;
  }
}

double Real(const std::string& text) {
  double value = 0;
  EXPECT_EQ(numbers::ParseRoundTripReal(text, value), numbers::ParseStatus::kOk) << text;
  return value;
}

// The value fields of the summary line "# name,...".
std::vector<double> Summary(const std::string& out, const std::string& name) {
  for (const std::string& line : Lines(out)) {
    if (line.starts_with("# " + name + ",")) {
      std::vector<std::string> fields = Fields(line.substr(2));
      std::vector<double> values;
      for (std::size_t i = 1; i < fields.size(); ++i) {
        values.push_back(Real(fields[i]));
      }
      return values;
    }
  }
  ADD_FAILURE() << "no summary line " << name;
  return {};
}

TEST(AnalysisOptions, AreReadAndCheckedAgainstTheRest) {
  const Options periodic = Parse({"--periodic", "3", "--sample", "20", "--seed", "5"});
  EXPECT_EQ(periodic.analysis.periodic, 3);
  EXPECT_EQ(periodic.sample, 20u);
  EXPECT_EQ(periodic.seed, 5u);
  const Options survival = Parse({"--survival", "--sample", "9", "--from-holes", "--max-time", "50",
                                  "--fit", "2,40", "--bins", "7", "--linear-bins"});
  EXPECT_TRUE(survival.analysis.survival);
  EXPECT_TRUE(survival.analysis.fromHoles);
  EXPECT_EQ(survival.analysis.maxTime, 50);
  EXPECT_EQ(survival.analysis.bins, 7);
  EXPECT_TRUE(survival.analysis.linearBins);
  ASSERT_TRUE(survival.analysis.fit);
  EXPECT_EQ(survival.analysis.fit->first, 2);
  EXPECT_EQ(survival.analysis.fit->second, 40);
  EXPECT_FALSE(Parse({"--stats"}).analysis.Any());

  const std::vector<std::vector<std::string_view>> refused = {
      {"--periodic", "0"},
      {"--periodic", "51"},
      {"--periodic"},
      {"--periodic", "2", "--stats"},
      {"--periodic", "2", "--survival", "--sample", "3"},
      {"--periodic", "2", "--sample", "3", "--state", "0,0,1,0"},
      {"--periodic", "2", "--states", "x.csv"},
      {"--periodic", "2", "--from-holes"},
      {"--fit", "1,2"},
      {"--survival"},
      {"--survival", "--states", "x.csv", "--from-holes"},
      {"--survival", "--sample", "3", "--fit", "5"},
      {"--survival", "--sample", "3", "--fit", "5,2"},
      {"--survival", "--sample", "3", "--fit", "5,2e4"},
      {"--survival", "--sample", "3", "--max-time", "-1"},
      {"--survival", "--sample", "3", "--min-time", "1e5"},
      {"--survival", "--sample", "0"},
  };
  for (const std::vector<std::string_view>& args : refused) {
    EXPECT_THROW(Parse(args), UsageError) << args.front() << " " << args.size();
  }
}

// The guess is the state's next bounce: from (0.5, 0.01) heading right, the right side near
// (1, 0.01), by the orbit between the disc and that side, of trace 14.
TEST(PeriodicTool, OneGuessGivesTheModelsOrbitToEveryDigit) {
  const tool_process::Outcome run =
      Tool({"--periodic", "2", "--state", "Sinai,0,0.5,0.01,1,0.002"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0] + "\n", orbit::PeriodicHeader(2));
  EXPECT_EQ(Fields(lines[0]).size(), 7u + 5 * 2);

  const Table& sinai = BuiltinTable(0);
  const PeriodicSearch search =
      FindPeriodicOrbit(sinai, 0, 2, *GuessFromState(sinai, 0, ParticleState{0.5, 0.01, 1, 0.002}));
  ASSERT_TRUE(search.orbit);
  EXPECT_EQ(lines[1] + "\n", orbit::PeriodicLine(*search.orbit, 2));
  const std::vector<std::string> fields = Fields(lines[1]);
  EXPECT_EQ(fields[0], "2");
  EXPECT_EQ(fields[1], "hyperbolic");
  EXPECT_NEAR(Real(fields[2]), 14, 1e-12);
  EXPECT_EQ(Real(fields[2]), search.orbit->trace);  // every digit
  EXPECT_EQ(fields[6], "0");

  // No orbit (a triangle has none of period 2, which would meet two sides head-on): the header
  // alone, and why on standard error.
  const tool_process::Outcome none =
      Tool({"--periodic", "2", "--table", "Triangle", "--state", "0,-0.5,0.3,1"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(Lines(none.out).size(), 1u);
  EXPECT_NE(none.err.find("no periodic orbit of period 2"), std::string::npos) << none.err;
}

// From sampled guesses, Sinai's orbits of period 2: two bouncing-ball families and the four
// between the disc and a side, each once; a shorter period leaves its bounces' fields empty.
TEST(PeriodicTool, SampledGuessesGiveEachOrbitOnceForAnyJobs) {
  const tool_process::Outcome one =
      Tool({"--periodic", "2", "--table", "Sinai", "--sample", "300", "--jobs", "1"});
  const tool_process::Outcome three =
      Tool({"--periodic", "2", "--table", "Sinai", "--sample", "300", "--jobs", "3"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, three.out);
  const std::vector<std::string> lines = Lines(one.out);
  ASSERT_EQ(lines.size(), 1u + 6);
  int families = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    ASSERT_EQ(fields.size(), 17u);
    families += fields[6] == "1";
  }
  EXPECT_EQ(families, 2);

  const tool_process::Outcome longer =
      Tool({"--periodic", "4", "--table", "circle", "--sample", "40"});
  for (const std::string& line : Lines(longer.out)) {
    EXPECT_EQ(Fields(line).size(), 7u + 5 * 4) << line;
  }
  EXPECT_NE(longer.out.find("\n2,parabolic,"), std::string::npos);
  EXPECT_NE(longer.out.find(",,,,,,,,,,\n"), std::string::npos);  // two bounces left empty
}

// Started on the square's hole, the orbits come back after pi A / w = 10 pi on average: the
// tool's mean and Kac's value agree within three errors, and its bins count every orbit.
TEST(SurvivalTool, KacsReturnTimeAndBinsThatCountEveryOrbit) {
  const tool_process::Outcome run =
      Tool({"--survival", "--table", "square-hole", "--sample", "20000", "--from-holes",
            "--max-time", "1e6", "--linear-bins", "--bins", "50", "--fit", "20,200"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<double> mean = Summary(run.out, "mean_time");
  const std::vector<double> kac = Summary(run.out, "kac_time");
  ASSERT_EQ(mean.size(), 2u);
  ASSERT_EQ(kac.size(), 1u);
  EXPECT_NEAR(kac[0], 10 * std::numbers::pi, 1e-12);
  EXPECT_NEAR(mean[0], kac[0], 3 * mean[1]);
  EXPECT_EQ(Summary(run.out, "power_law_slope").size(), 4u);

  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines[0], "from,to,escaped,surviving,survival");
  long escaped = 0;
  long before = 20000;
  for (std::size_t i = 1; i <= 50; ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    ASSERT_EQ(fields.size(), 5u) << lines[i];
    const long here = std::stol(fields[2]);
    const long surviving = std::stol(fields[3]);
    EXPECT_EQ(surviving, before - here) << lines[i];
    EXPECT_EQ(Real(fields[4]), surviving / 20000.0);
    escaped += here;
    before = surviving;
  }
  EXPECT_EQ(escaped, 20000);  // none still in the square after 10^6
  EXPECT_EQ(before, 0);
  EXPECT_EQ(Summary(run.out, "censored"), std::vector<double>{0});
}

// Given states: one aimed at the hole leaves at t = 25, one along y = 0.5 never does.
TEST(SurvivalTool, GivenStatesEscapeOrAreCensored) {
  const tool_process::Outcome run = Tool({"--survival", "--table", "square-hole", "--states", "-",
                                          "--max-time", "90", "--linear-bins", "--bins", "3"},
                                         "0,0.9,1,-0.275\n0,0.5,1,0\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "0,30,1,1,0.5");
  EXPECT_EQ(lines[2], "30,60,0,1,0.5");
  EXPECT_EQ(lines[3], "60,90,0,1,0.5");
  EXPECT_EQ(Summary(run.out, "censored"), std::vector<double>{1});
  EXPECT_EQ(Summary(run.out, "escaped"), std::vector<double>{1});

  const tool_process::Outcome noHoles = Tool({"--survival", "--table", "circle", "--sample", "5"});
  EXPECT_EQ(noHoles.status, 2);
  EXPECT_TRUE(noHoles.out.empty());
  EXPECT_NE(noHoles.err.find("no holes"), std::string::npos);
}

TEST(AnalysisHelp, NamesBothAnalyses) {
  const std::string_view help = orbit::HelpText();
  for (const char* word : {"--periodic N", "--survival", "--sample K", "--from-holes", "--fit A,B",
                           "elliptic", "parabolic", "hyperbolic", "kac_time"}) {
    EXPECT_NE(help.find(word), std::string_view::npos) << word;
  }
}

}  // namespace
