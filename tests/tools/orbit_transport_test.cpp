// tarvel-orbit on tables with periodic and diffusive walls: the summaries' cell and displacement,
// one orbit for one seed whatever the jobs, and --diffusion.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/dynamics/transport.h"
#include "model/tables/table_choice.h"
#include "tools/orbit/orbit_diffusion.h"
#include "tools/orbit/orbit_options.h"
#include "tools/orbit/orbit_process.h"
#include "tools/orbit/orbit_run.h"

namespace {

struct Capture : orbit::OutputSink {
  std::string out;
  std::vector<std::string> faults;
  void Write(std::string_view text) override { out.append(text); }
  void Fault(std::string_view line) override { faults.emplace_back(line); }
};

// The job as the tool makes it of its command line, on a shipped table.
orbit::Job JobOn(std::string_view table, std::vector<std::string_view> more) {
  std::vector<std::string_view> args = {"--table", table};
  args.insert(args.end(), more.begin(), more.end());
  orbit::Job job;
  job.options = orbit::ParseArguments(args, 1);
  job.table = ChosenTable(job.options.table);
  return job;
}

std::vector<ParticleState> Starts(const Table& table, int count, std::uint64_t seed) {
  RandomSource random(seed);
  std::vector<ParticleState> starts;
  for (int k = 0; k < count; ++k) {
    starts.push_back(EquilibriumStart(table, random));
  }
  return starts;
}

std::string Output(const orbit::Job& job, const std::vector<ParticleState>& starts) {
  Capture capture;
  const orbit::RunConfig config = orbit::ConfigFor(job);
  if (job.options.diffusion) {
    orbit::RunDiffusion(config, starts, *job.options.diffusion, capture);
  } else {
    orbit::RunOrbits(config, starts, capture);
  }
  EXPECT_TRUE(capture.faults.empty());
  return capture.out;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) {
    fields.push_back(f);
  }
  return fields;
}

// The summary's cell and displacement agree: the displacement less the cell's lattice vector is
// where the orbit ended in its cell less where it began, and that lies within the cell.
TEST(OrbitTransport, SummariesEndWithTheCellAndTheDisplacement) {
  orbit::Job job = JobOn("lorentz-square-finite", {"--stats", "--bounces", "2000"});
  const Table& table = *job.table;
  const std::vector<ParticleState> starts = Starts(table, 20, 1);
  std::stringstream out(Output(job, starts));
  std::string line;
  std::getline(out, line);
  EXPECT_EQ(line,
            "orbit,bounces,mean_free_path,mean_abs_sin,escaped,cell_x,cell_y,displacement_x,"
            "displacement_y");
  int moved = 0;
  for (std::size_t k = 0; std::getline(out, line); ++k) {
    const std::vector<std::string> f = Fields(line);
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[1], "2000");
    const double cx = std::stod(f[5]);
    const double cy = std::stod(f[6]);
    const double endX = starts[k].x + std::stod(f[7]) - cx;
    const double endY = starts[k].y + std::stod(f[8]) - cy;
    EXPECT_LE(std::fabs(endX), 0.5 + 1e-9);
    EXPECT_LE(std::fabs(endY), 0.5 + 1e-9);
    moved += (cx != 0 || cy != 0) ? 1 : 0;
  }
  EXPECT_GT(moved, 15);  // some 700 crossings each: almost every orbit has left its cell
  // A table without periodic walls keeps the summaries of old.
  orbit::Job plain = JobOn("Sinai", {"--stats", "--bounces", "10"});
  EXPECT_EQ(Output(plain, {{0.5, 0.5, 0.1, 0.05}}).substr(0, 50),
            "orbit,bounces,mean_free_path,mean_abs_sin,escaped\n");
}

// Diffusive walls: one seed gives the same rows and summaries for every --jobs, another seed
// other orbits; --diffusion the same bytes for every --jobs.
TEST(OrbitTransport, OneSeedOneOrbitForEveryJobs) {
  const Table& channel = ChosenTable(*FindTableChoice("diffusive-channel"));
  const std::vector<ParticleState> starts = Starts(channel, 40, 2);
  for (const std::vector<std::string_view>& form :
       {std::vector<std::string_view>{"--bounces", "300"},
        std::vector<std::string_view>{"--bounces", "3000", "--stats"},
        std::vector<std::string_view>{"--diffusion", "200"}}) {
    std::vector<std::string_view> seven = form;
    seven.insert(seven.end(), {"--seed", "7"});
    std::vector<std::string_view> sevenJobs = seven;
    sevenJobs.insert(sevenJobs.end(), {"--jobs", "3"});
    std::vector<std::string_view> eight = form;
    eight.insert(eight.end(), {"--seed", "8", "--jobs", "3"});
    const std::string one = Output(JobOn("diffusive-channel", seven), starts);
    EXPECT_EQ(one, Output(JobOn("diffusive-channel", sevenJobs), starts)) << form[0];
    EXPECT_NE(one, Output(JobOn("diffusive-channel", eight), starts)) << form[0];
  }
}

// --diffusion on the triangular Lorentz gas: the estimate of the model's own EstimateDiffusion,
// in its line, and the options it refuses.
TEST(OrbitTransport, DiffusionLineIsTheEstimate) {
  orbit::Job job = JobOn("lorentz-triangular", {"--diffusion", "100", "--jobs", "2"});
  const std::vector<ParticleState> starts = Starts(*job.table, 200, 3);
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> l;
    std::stringstream in(Output(job, starts));
    for (std::string s; std::getline(in, s);) {
      l.push_back(s);
    }
    return l;
  }();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "diffusion,error,orbits,time");
  const DiffusionEstimate d = EstimateDiffusion(*job.table, 0.0, starts, 100.0, 0);
  const std::vector<std::string> f = Fields(lines[1]);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(std::stod(f[0]), d.coefficient);
  EXPECT_EQ(std::stod(f[1]), d.error);
  EXPECT_EQ(f[2], "200");
  EXPECT_EQ(f[3], "100");
  for (const auto& [args, message] :
       std::vector<std::pair<std::vector<std::string_view>, std::string>>{
           {{"--diffusion", "0"}, "--diffusion must be a time above 0, not 0"},
           {{"--diffusion", "10", "--stats"}, "--diffusion cannot go with --stats"},
           {{"--seed", "-1"}, ""}}) {
    try {
      orbit::ParseArguments(args, 1);
      ADD_FAILURE() << args[0] << " taken";
    } catch (const orbit::UsageError& error) {
      if (!message.empty()) {
        EXPECT_EQ(std::string(error.what()), message);
      }
    }
  }
  EXPECT_EQ(orbit::ParseArguments({{"--seed", "18446744073709551615"}}, 1).seed, UINT64_MAX);
}

}  // namespace
