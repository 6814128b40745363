// table_soak: orbits on random valid tables, watched for escapes. Each table of the seed's
// sequence (tests/support/random_tables.h) is written as a table file and read back, and kept
// only when the project's validator takes it; the rejects are counted, by what went into the
// tables. On each kept table, orbits for a point and for a small disc (of 1e-3 to 2e-2 of the
// table's size) run through the scalar search and through the vector lanes, from random starts
// and from starts aimed at the joints and at the walls, each orbit's velocity turned round half
// way. Every bounce is held to an account of the walls independent of the model's geometry
// (tests/support/escape_watch.h): a wall ahead, on the wall it names, the speed kept, the chord
// through no wall and inside, the disc clear of the walls. Each failure is kept as a seed, a
// table file and an orbit file, in the --keep folder, for tests/model/search/table_soak_test.cpp
// to replay once moved into tests/model/fixtures/soak/.
//
//   table_soak [--tables 1000] [--seconds 0] [--seed 1] [--first 0] [--orbits 8]
//              [--bounces 2000] [--threads N] [--keep build/soak/seeds] [--no-reversal]
//
// The last line sums up; the exit status is 1 when anything escaped or failed.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "escape_watch.h"
#include "model/search/bounce.h"
#include "random_tables.h"
#include "runtime/exceptions.h"
#include "runtime/round_trip_text.h"
#include "table_soak.h"

namespace {

using random_tables::kFeatureCount;
using table_soak::Search;

struct Options {
  long tables = 1000;
  double seconds = 0.0;  // 0: no limit
  std::uint64_t seed = 1;
  long first = 0;
  int orbits = 8;  // for each search and radius
  long bounces = 2000;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::filesystem::path keep = "build/soak/seeds";
  bool reversal = true;
};

// Seeds kept at most of one table, and in all: a fault that shows everywhere needs no thousand.
constexpr int kSeedsPerTable = 2;
constexpr int kSeedsInAll = 100;

struct FeatureTally {
  long accepted = 0;
  long rejected = 0;
  long failed = 0;
};

struct Totals {
  long tried = 0;
  long accepted = 0;
  long rejected = 0;
  long failedTables = 0;
  long seedsKept = 0;
  long noDiscRoom = 0;  // tables whose disc found no start
  table_soak::Tally orbits;
  FeatureTally byFeature[kFeatureCount];
  std::vector<std::string> rejections;  // the first few, with their tables
};

class Soak {
 public:
  explicit Soak(const Options& options) : options_(options) {}

  void RunTable(long index) {
    const table_soak::TableOutcome run = table_soak::SoakTable(
        options_.seed, index, options_.orbits, options_.bounces, options_.reversal);
    const random_tables::GeneratedTable& g = run.generated;
    if (!run.accepted) {
      std::lock_guard lock(mutex_);
      ++totals_.tried;
      ++totals_.rejected;
      ForFeatures(g.features, [](FeatureTally& f) { ++f.rejected; });
      if (totals_.rejections.size() < 8) {
        totals_.rejections.push_back("table " + std::to_string(index) + " (" +
                                     random_tables::FeatureList(g.features) +
                                     "): " + run.rejection);
      }
      return;
    }
    const std::vector<table_soak::Failure>& failures = run.failures;
    std::lock_guard lock(mutex_);
    ++totals_.tried;
    ++totals_.accepted;
    totals_.noDiscRoom += !run.discRoom;
    totals_.orbits.Add(run.tally);
    ForFeatures(g.features, [&](FeatureTally& f) {
      ++f.accepted;
      f.failed += !failures.empty();
    });
    if (failures.empty()) {
      return;
    }
    ++totals_.failedTables;
    int kept = 0;
    for (const table_soak::Failure& f : failures) {
      std::string name = "s" + std::to_string(options_.seed) + "-t" + std::to_string(index) + "-" +
                         (f.radius > 0 ? "disc" : "point") + "-" +
                         table_soak::SearchName(f.search) + "-" + std::to_string(kept);
      std::string keptAs;
      if (kept < kSeedsPerTable && totals_.seedsKept < kSeedsInAll) {
        table_soak::Seed seed{
            name,
            g.description,
            f.radius,
            f.search,
            f.from,
            20,
            std::string(escape_watch::FaultName(f.finding.fault)) + ": " + f.finding.detail};
        keptAs = ", kept as " + table_soak::WriteSeed(options_.keep, seed).string();
        ++kept;
        ++totals_.seedsKept;
      }
      std::printf("table %ld (%s), radius %s, %s search, bounce %ld from %s: %s: %s%s\n", index,
                  random_tables::FeatureList(g.features).c_str(),
                  escape_watch::Hex(f.radius).c_str(), table_soak::SearchName(f.search), f.bounce,
                  escape_watch::Describe(f.from).c_str(), escape_watch::FaultName(f.finding.fault),
                  f.finding.detail.c_str(), keptAs.c_str());
    }
    std::fflush(stdout);
  }

  const Totals& Result() const { return totals_; }

 private:
  template <class F>
  void ForFeatures(unsigned features, F f) {
    for (int bit = 0; bit < kFeatureCount; ++bit) {
      if (features & (1u << bit)) {
        f(totals_.byFeature[bit]);
      }
    }
  }

  const Options& options_;
  std::mutex mutex_;
  Totals totals_;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: table_soak [--tables N] [--seconds S] [--seed N] [--first N] [--orbits N]\n"
               "                  [--bounces N] [--threads N] [--keep FOLDER] [--no-reversal]\n");
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-reversal") {
      o.reversal = false;
      continue;
    }
    if (i + 1 >= argc) {
      Usage();
    }
    const char* value = argv[++i];
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    if (arg == "--keep") {
      o.keep = value;
      continue;
    }
    if (end == value || *end != '\0' || number < 0) {
      Usage();
    }
    if (arg == "--tables") {
      o.tables = static_cast<long>(number);
    } else if (arg == "--seconds") {
      o.seconds = number;
    } else if (arg == "--seed") {
      o.seed = static_cast<std::uint64_t>(number);
    } else if (arg == "--first") {
      o.first = static_cast<long>(number);
    } else if (arg == "--orbits") {
      o.orbits = std::max(1, static_cast<int>(number));
    } else if (arg == "--bounces") {
      o.bounces = std::max(1L, static_cast<long>(number));
    } else if (arg == "--threads") {
      o.threads = std::max(1, static_cast<int>(number));
    } else {
      Usage();
    }
  }
  return o;
}

// Replays a kept seed: bounce by bounce through the scalar search, telling where each went and
// what the watch finds, then through the seed's own search for the verdict.
int Replay(const std::filesystem::path& orbitFile) {
  const table_soak::Seed seed = table_soak::ReadSeed(orbitFile);
  const std::optional<Table> table = table_soak::Accept(seed.table);
  if (!table) {
    std::printf("the validator refuses the table\n");
    return 1;
  }
  const escape_watch::TableWatch watch(table->Walls(), seed.radius);
  std::printf("%s: %zu walls, size %s, tolerance %s, radius %s, %s search; kept for: %s\n",
              seed.name.c_str(), table->Walls().size(), escape_watch::Hex(watch.Size()).c_str(),
              escape_watch::Hex(watch.Tolerance()).c_str(), escape_watch::Hex(seed.radius).c_str(),
              table_soak::SearchName(seed.search), seed.found.c_str());
  const ParticleState& k = seed.state;
  const std::string state =
      numbers::FormatRoundTripReal(k.x) + "," + numbers::FormatRoundTripReal(k.y) + "," +
      numbers::FormatRoundTripReal(k.vx) + "," + numbers::FormatRoundTripReal(k.vy);
  std::printf(
      "as the tool runs it: tarvel-orbit --table-file %s --radius %s --state %s --bounces 2\n",
      (orbitFile.parent_path() / (seed.name + ".table.json")).c_str(),
      numbers::FormatRoundTripReal(seed.radius).c_str(), state.c_str());
  ParticleState s = seed.state;
  for (long n = 0; n < seed.bounces; ++n) {
    Bounce b{};
    try {
      b = NextBounce(*table, seed.radius, s);
    } catch (const EMathError& e) {
      std::printf("bounce %ld from %s: %s\n", n, escape_watch::Describe(s).c_str(), e.what());
      return 1;
    }
    const escape_watch::Finding f = watch.Check(s, b);
    std::printf("bounce %ld from %s\n  to %s wall %d%s time %s clearance %s%s%s\n", n,
                escape_watch::Describe(s).c_str(), escape_watch::Describe(b.state).c_str(), b.wall,
                b.corner ? " (corner)" : "", escape_watch::Hex(b.time).c_str(),
                b.wall >= 0
                    ? escape_watch::Hex(watch.Clearance(b.wall, {b.state.x, b.state.y})).c_str()
                    : "-",
                f ? "\n  " : "",
                f ? (std::string(escape_watch::FaultName(f.fault)) + ": " + f.detail).c_str() : "");
    if (f) {
      break;
    }
    s = b.state;
  }
  // The verdict is the seed's own search's: the lanes' search where it was kept from the lanes.
  table_soak::Tally tally;
  const std::vector<table_soak::Failure> failures = table_soak::Replay(seed, tally);
  for (const table_soak::Failure& f : failures) {
    std::printf("%s search, bounce %ld from %s: %s: %s\n", table_soak::SearchName(f.search),
                f.bounce, escape_watch::Describe(f.from).c_str(),
                escape_watch::FaultName(f.finding.fault), f.finding.detail.c_str());
  }
  std::printf("%s\n", failures.empty() ? "replays clean" : "fails");
  return failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--replay") {
    return Replay(argv[2]);
  }
  const Options options = Parse(argc, argv);
  std::printf(
      "random tables from %ld, seed %llu: up to %ld tables%s, %d orbits x %ld bounces "
      "per search and radius, %d threads%s\n",
      options.first, static_cast<unsigned long long>(options.seed), options.tables,
      options.seconds > 0 ? (" or " + std::to_string(options.seconds) + " s").c_str() : "",
      options.orbits, options.bounces, options.threads,
      options.reversal ? ", turned round half way" : "");
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  Soak soak(options);
  std::atomic<long> next{0};
  std::vector<std::thread> workers;
  for (int k = 0; k < options.threads; ++k) {
    workers.emplace_back([&] {
      for (long n; (n = next++) < options.tables;) {
        if (options.seconds > 0 && elapsed() > options.seconds) {
          break;
        }
        soak.RunTable(options.first + n);
      }
    });
  }
  for (std::thread& w : workers) {
    w.join();
  }
  const Totals& t = soak.Result();
  std::printf("\n%-12s %9s %9s %9s\n", "feature", "tables", "rejected", "failed");
  for (int bit = 0; bit < kFeatureCount; ++bit) {
    const FeatureTally& f = t.byFeature[bit];
    std::printf("%-12s %9ld %9ld %9ld\n", random_tables::FeatureName(bit), f.accepted + f.rejected,
                f.rejected, f.failed);
  }
  for (const std::string& r : t.rejections) {
    std::printf("rejected: %s\n", r.c_str());
  }
  if (t.orbits.failures > 0) {
    std::printf("failures by kind:");
    for (int k = 1; k < escape_watch::kFaults; ++k) {
      if (t.orbits.byFault[k] > 0) {
        std::printf(" %s %ld;", escape_watch::FaultName(static_cast<escape_watch::Fault>(k)),
                    t.orbits.byFault[k]);
      }
    }
    std::printf("\n");
  }
  const double rejectShare = t.tried > 0 ? 100.0 * t.rejected / t.tried : 0.0;
  std::printf(
      "random tables: %ld tried, %ld rejected (%.1f%%), %ld orbits, %ld bounces (%ld "
      "in the lanes, %ld of them redone by the scalar search), %ld failures in %ld tables, %ld "
      "seeds kept, %ld "
      "points unsure, %ld tables without room for the disc, %.0f s\n",
      t.tried, t.rejected, rejectShare, t.orbits.orbits, t.orbits.bounces, t.orbits.laneBounces,
      t.orbits.redone, t.orbits.failures, t.failedTables, t.seedsKept, t.orbits.unsure,
      t.noDiscRoom, elapsed());
  return t.orbits.failures == 0 ? 0 : 1;
}
