#pragma once

// Orbits on a table watched bounce by bounce (escape_watch.h), through the scalar search and
// through the lanes' search, and the seeds kept of those that fail: the table file and a small
// file of the orbit (the state of the failing bounce, the radius and the search), to be replayed.
//
// An orbit file, beside its table file:
//   {"format": "tarvel-soak-orbit", "version": 1, "table": "NAME.table.json", "radius": 0,
//    "search": "scalar" or "lanes", "state": [x, y, vx, vy], "bounces": 20,
//    "found": "what went wrong"}
// Reals keep every digit; an unknown field is an error.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "escape_watch.h"
#include "model/geometry/wall.h"
#include "model/tables/table.h"
#include "model/tables/table_file.h"
#include "random_tables.h"

namespace table_soak {

enum class Search { kScalar, kLanes };
const char* SearchName(Search search);

struct Failure {
  Search search;
  double radius;
  ParticleState from;  // the state of the bounce that went wrong
  long bounce;         // its number in the orbit
  escape_watch::Finding finding;
};

struct Tally {
  long orbits = 0;
  long bounces = 0;
  long laneBounces = 0;  // bounces searched in the lanes
  long redone = 0;       // of those, left to the scalar search
  long unsure = 0;       // points whose side no ray could tell
  long failures = 0;
  long byFault[escape_watch::kFaults] = {};

  void Add(const Tally& other);
};

// Up to `count` starts: inside the table and clear of every wall by more than the radius (and a
// margin), a third of them moving at random, a third aimed at a wall's end (a joint), a third at
// a point of a wall, to arrive in a quarter to three quarters of a unit of time; the speed is
// the table's size per unit of time, within a factor of ten. Fewer where the table leaves little
// room for the disc.
std::vector<ParticleState> Starts(const escape_watch::TableWatch& watch, int count,
                                  random_tables::Random& random);

// Runs each orbit for `bounces` bounces, watching each, and ends it at its first failure, which
// it returns. With `reverseAt` > 0, each orbit's velocity is turned round after that many
// bounces: the particle then lies on the wall it just left, moving into it. The lanes' search
// runs the orbits side by side, gives the scalar search what it marks, and holds every other
// bounce to the scalar search's to the bit; on a table it cannot search, the scalar search runs.
std::vector<Failure> RunOrbits(const Table& table, const escape_watch::TableWatch& watch,
                               Search search, std::span<const ParticleState> starts, long bounces,
                               long reverseAt, Tally& tally);

// The table's description as a Table, read back from its file's text as a user's file is, or
// nothing when the validator refuses it (with its first problem in `why`).
std::optional<Table> Accept(const TableDescription& description, std::string* why = nullptr);

// One table of the seed's sequence soaked: generated, read back as a file, and if the validator
// takes it, `orbits` orbits through each search for a point and for a disc (of 1e-3 to 2e-2 of
// the table's size), each of `bounces` bounces, turned round half way with `reversal`.
struct TableOutcome {
  random_tables::GeneratedTable generated;
  bool accepted = false;
  std::string rejection;  // the validator's first problem
  bool discRoom = true;   // whether the disc found a start
  Tally tally;
  std::vector<Failure> failures;
};
TableOutcome SoakTable(std::uint64_t seed, long index, int orbits, long bounces, bool reversal);

struct Seed {
  std::string name;  // the files are NAME.table.json and NAME.orbit.json
  TableDescription table;
  double radius = 0.0;
  Search search = Search::kScalar;
  ParticleState state{};
  long bounces = 20;
  std::string found;
};

// Writes the seed's two files into the folder (made if missing); returns the orbit file's path.
std::filesystem::path WriteSeed(const std::filesystem::path& folder, const Seed& seed);
// Reads an orbit file and the table file it names; throws std::runtime_error saying what is
// wrong, or TableFileError for the table.
Seed ReadSeed(const std::filesystem::path& orbitFile);
// The orbit files in a folder, by name (none for a folder that does not exist).
std::vector<std::filesystem::path> SeedsIn(const std::filesystem::path& folder);

// Replays a seed: its state for its bounces through its search, with its radius; the failures.
std::vector<Failure> Replay(const Seed& seed, Tally& tally);

}  // namespace table_soak
