// The random-table soak in small (bench/table_soak runs it at length): the generator's tables
// are mostly valid and show every feature they are drawn with; a fixed run of them keeps every
// orbit inside, through the scalar search and the lanes, for a point and for a disc; the seeds
// kept of failures read back as written, and those in fixtures/soak/ replay clean. Seeds in
// fixtures/soak/open/ are of faults not yet mended: they must read, and are not replayed.

#include "table_soak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "random_tables.h"
#include "test_deadline.h"

namespace {

using random_tables::FeatureList;
using table_soak::Failure;
using table_soak::Search;

// The run's seed; the tables of another may hit the faults whose seeds are kept open.
constexpr std::uint64_t kSeed = 7;
#ifdef TARVEL_SANITIZED
constexpr int kTablesGenerated = 120;
constexpr int kTablesRun = 12;
constexpr long kBounces = 100;
#else
constexpr int kTablesGenerated = 300;
constexpr int kTablesRun = 80;
constexpr long kBounces = 200;
#endif
constexpr int kOrbits = 4;  // for each search and radius

const std::filesystem::path kSeeds = TARVEL_SOAK_SEEDS;

std::string Told(const Failure& f) {
  return std::string(table_soak::SearchName(f.search)) + " search, radius " +
         escape_watch::Hex(f.radius) + ", bounce " + std::to_string(f.bounce) + " from " +
         escape_watch::Describe(f.from) + ": " + escape_watch::FaultName(f.finding.fault) + ": " +
         f.finding.detail;
}

TEST(RandomTables, AreMostlyValidAndShowEveryFeature) {
  test_deadline::Set(std::chrono::seconds(20), "random tables generated and validated");
  int rejected = 0;
  int featured[random_tables::kFeatureCount] = {};
  double smallest = std::numeric_limits<double>::infinity();
  double largest = 0.0;
  std::size_t mostWalls = 0;
  for (int i = 0; i < kTablesGenerated; ++i) {
    const random_tables::GeneratedTable g = random_tables::Generate(kSeed, i);
    std::string why;
    if (!table_soak::Accept(g.description, &why)) {
      ++rejected;
      continue;
    }
    for (int bit = 0; bit < random_tables::kFeatureCount; ++bit) {
      featured[bit] += (g.features >> bit) & 1u;
    }
    smallest = std::min(smallest, g.scale);
    largest = std::max(largest, g.scale);
    mostWalls = std::max(mostWalls, g.description.walls.size());
  }
  // A generator of mostly refused tables would soak little; about 3 in 100 are refused.
  EXPECT_LE(rejected, kTablesGenerated / 12);
  for (int bit = 0; bit < random_tables::kFeatureCount; ++bit) {
    EXPECT_GE(featured[bit], 2) << random_tables::FeatureName(bit);
  }
  EXPECT_LT(smallest, 1e-4);
  EXPECT_GT(largest, 1e4);
  EXPECT_GE(mostWalls, 100u);
}

TEST(RandomTables, AreTheSameForTheSameSeedAndIndex) {
  auto same = [](const random_tables::GeneratedTable& a, const random_tables::GeneratedTable& b) {
    return a.description.walls.size() == b.description.walls.size() &&
           std::memcmp(a.description.walls.data(), b.description.walls.data(),
                       a.description.walls.size() * sizeof(Wall)) == 0;
  };
  EXPECT_TRUE(same(random_tables::Generate(kSeed, 11), random_tables::Generate(kSeed, 11)));
  EXPECT_FALSE(same(random_tables::Generate(kSeed, 11), random_tables::Generate(kSeed, 12)));
  EXPECT_FALSE(same(random_tables::Generate(kSeed, 11), random_tables::Generate(kSeed + 1, 11)));
}

TEST(RandomTableSoak, KeepsEveryOrbitOfAFixedRunInside) {
  test_deadline::Set(std::chrono::seconds(20), "orbits on random tables");
  table_soak::Tally all;
  int run = 0;
  for (int i = 0; i < kTablesRun; ++i) {
    const table_soak::TableOutcome t = table_soak::SoakTable(kSeed, i, kOrbits, kBounces, false);
    if (!t.accepted) {
      continue;
    }
    ++run;
    all.Add(t.tally);
    for (const Failure& f : t.failures) {
      ADD_FAILURE() << "table " << i << " (" << FeatureList(t.generated.features)
                    << "): " << Told(f);
    }
  }
  // Every table kept ran its orbits to the end, a share of them in the lanes.
  EXPECT_GE(run, kTablesRun * 9 / 10);
  EXPECT_EQ(all.failures, 0);
  EXPECT_EQ(all.bounces, all.orbits * kBounces);
  EXPECT_GE(all.orbits, run * 4L * kOrbits * 9 / 10);
  EXPECT_GT(all.laneBounces - all.redone, all.bounces / 5);
}

// A folder of its own under the system's temporary one, removed at the end.
class SeedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process and the test in the name: ctest runs tests side by side.
    folder_ = std::filesystem::temp_directory_path() /
              ("tarvel-soak-seeds-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

TEST_F(SeedFolder, KeptSeedsReadBackAsWritten) {
  table_soak::Seed seed;
  seed.name = "kept";
  seed.table = random_tables::Generate(kSeed, 3).description;
  seed.radius = 0x1.23456789abcdep-7;
  seed.search = Search::kLanes;
  seed.state = {-0.0, 0x1.fffffffffffffp-3, -0x1.0000000000001p+2, 1e-300};
  seed.bounces = 7;
  seed.found = "chord through a wall: \"quoted\"";
  const std::filesystem::path path = table_soak::WriteSeed(folder_, seed);
  EXPECT_EQ(table_soak::SeedsIn(folder_), std::vector<std::filesystem::path>{path});

  const table_soak::Seed back = table_soak::ReadSeed(path);
  EXPECT_EQ(back.name, seed.name);
  EXPECT_EQ(back.radius, seed.radius);
  EXPECT_EQ(back.search, seed.search);
  EXPECT_EQ(std::memcmp(&back.state, &seed.state, sizeof seed.state), 0);  // -0 kept
  EXPECT_EQ(back.bounces, seed.bounces);
  EXPECT_EQ(back.found, seed.found);
  ASSERT_EQ(back.table.walls.size(), seed.table.walls.size());
  EXPECT_EQ(std::memcmp(back.table.walls.data(), seed.table.walls.data(),
                        seed.table.walls.size() * sizeof(Wall)),
            0);
}

TEST_F(SeedFolder, AnOrbitFileWithAnUnknownFieldOrAnotherFormatIsRefused) {
  table_soak::Seed seed;
  seed.name = "kept";
  seed.table = random_tables::Generate(kSeed, 3).description;
  const std::filesystem::path path = table_soak::WriteSeed(folder_, seed);
  auto rewrite = [&](const std::string& from, const std::string& to) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.replace(text.find(from), from.size(), to);
    std::ofstream(path, std::ios::trunc) << text;
  };
  rewrite("\"bounces\"", "\"bounce\"");
  EXPECT_THROW(table_soak::ReadSeed(path), std::runtime_error);
  rewrite("\"bounce\"", "\"bounces\"");
  EXPECT_NO_THROW(table_soak::ReadSeed(path));
  rewrite("tarvel-soak-orbit", "tarvel-table");
  EXPECT_THROW(table_soak::ReadSeed(path), std::runtime_error);
}

// The square from -1 to 1, as a table file gives it.
TableDescription Square() {
  TableDescription square{"square", "", {}, std::vector<bool>(4, false)};
  const double corners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  for (int k = 0; k < 4; ++k) {
    square.walls.push_back(
        {Segment, 1, {corners[k][0], corners[k][1], corners[k + 1][0], corners[k + 1][1]}, 0, 0});
  }
  return square;
}

TEST_F(SeedFolder, AReplayRunsTheKeptStateThroughItsSearchAndTellsWhatFails) {
  for (const Search search : {Search::kScalar, Search::kLanes}) {
    table_soak::Seed seed;
    seed.name = "square";
    seed.table = Square();
    seed.search = search;
    seed.radius = 0.1;
    seed.state = {0.3, -0.2, 0.7, 0.45};
    seed.bounces = 25;
    table_soak::Tally tally;
    EXPECT_TRUE(
        table_soak::Replay(table_soak::ReadSeed(table_soak::WriteSeed(folder_, seed)), tally)
            .empty())
        << table_soak::SearchName(search);
    EXPECT_EQ(tally.bounces, 25) << table_soak::SearchName(search);
    // From outside, moving in: the first chord runs outside the table.
    seed.state = {3.0, 0.2, -1.0, 0.1};
    const std::vector<Failure> failures = table_soak::Replay(seed, tally);
    ASSERT_EQ(failures.size(), 1u) << table_soak::SearchName(search);
    EXPECT_EQ(failures[0].bounce, 0) << table_soak::SearchName(search);
    EXPECT_EQ(failures[0].search, search);
  }
}

TEST(RandomTableSoak, KeptSeedsReplayCleanAndTheOpenOnesRead) {
  test_deadline::Set(std::chrono::seconds(20), "kept seeds replayed");
  const std::vector<std::filesystem::path> mended = table_soak::SeedsIn(kSeeds);
  const std::vector<std::filesystem::path> open = table_soak::SeedsIn(kSeeds / "open");
  EXPECT_FALSE(mended.empty() && open.empty()) << "no seeds in " << kSeeds;
  for (const std::filesystem::path& path : mended) {
    const table_soak::Seed seed = table_soak::ReadSeed(path);
    table_soak::Tally tally;
    for (const Failure& f : table_soak::Replay(seed, tally)) {
      ADD_FAILURE() << seed.name << " (kept for " << seed.found << "): " << Told(f);
    }
    EXPECT_EQ(tally.bounces, seed.bounces) << seed.name;
  }
  for (const std::filesystem::path& path : open) {
    EXPECT_NO_THROW(table_soak::ReadSeed(path)) << path;
  }
}

}  // namespace
