#include "table_soak.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/search/bounce.h"
#include "model/search/bounce_lanes.h"
#include "runtime/exceptions.h"

namespace table_soak {

namespace {

using escape_watch::Fault;
using escape_watch::Finding;
using escape_watch::Point;
using escape_watch::TableWatch;
using escape_watch::Where;

constexpr const char* kOrbitFormat = "tarvel-soak-orbit";
constexpr int kOrbitVersion = 1;
constexpr const char* kTableSuffix = ".table.json";
constexpr const char* kOrbitSuffix = ".orbit.json";

bool Identical(const Bounce& a, const Bounce& b) {
  const double x[] = {a.state.x, a.state.y, a.state.vx, a.state.vy, a.time, a.normalX, a.normalY};
  const double y[] = {b.state.x, b.state.y, b.state.vx, b.state.vy, b.time, b.normalX, b.normalY};
  return a.wall == b.wall && a.corner == b.corner && std::memcmp(x, y, sizeof x) == 0;
}

std::string Told(const Bounce& b) {
  return escape_watch::Describe(b.state) + " wall " + std::to_string(b.wall) +
         (b.corner ? " (corner)" : "") + " time " + escape_watch::Hex(b.time) + " normal (" +
         escape_watch::Hex(b.normalX) + ", " + escape_watch::Hex(b.normalY) + ")";
}

// The next bounce by the scalar search, or the fault it raised.
struct Searched {
  Bounce bounce{};
  std::string error;  // empty when the search succeeded
};

Searched Scalar(const Table& table, double radius, const ParticleState& s) {
  Searched out;
  try {
    out.bounce = NextBounce(table, radius, s);
  } catch (const EMathError& e) {
    out.error = e.what();
  }
  return out;
}

void Count(Tally& tally, const Finding& finding) {
  ++tally.failures;
  ++tally.byFault[static_cast<int>(finding.fault)];
}

// One step of an orbit: the bounce checked; a failure is noted and ends the orbit.
bool Step(const TableWatch& watch, Search search, long n, const ParticleState& s,
          const Searched& found, Tally& tally, std::vector<Failure>& failures) {
  ++tally.bounces;
  Finding finding;
  if (!found.error.empty()) {
    finding = {Fault::kError, found.error};
  } else {
    int unsure = 0;
    finding = watch.Check(s, found.bounce, &unsure);
    tally.unsure += unsure;
  }
  if (finding) {
    Count(tally, finding);
    failures.push_back({search, watch.Radius(), s, n, finding});
    return false;
  }
  return true;
}

void TurnRound(ParticleState& s) {
  s.vx = -s.vx;
  s.vy = -s.vy;
}

std::vector<Failure> RunScalar(const Table& table, const TableWatch& watch,
                               std::span<const ParticleState> starts, long bounces, long reverseAt,
                               Tally& tally) {
  std::vector<Failure> failures;
  for (const ParticleState& start : starts) {
    ++tally.orbits;
    ParticleState s = start;
    for (long n = 0; n < bounces; ++n) {
      if (reverseAt > 0 && n == reverseAt) {
        TurnRound(s);
      }
      const Searched found = Scalar(table, watch.Radius(), s);
      if (!Step(watch, Search::kScalar, n, s, found, tally, failures)) {
        break;
      }
      s = found.bounce.state;
    }
  }
  return failures;
}

std::vector<Failure> RunLanes(const Table& table, const bounce_lanes::LaneTable& lanes,
                              const TableWatch& watch, std::span<const ParticleState> starts,
                              long bounces, long reverseAt, Tally& tally) {
  std::vector<Failure> failures;
  std::vector<ParticleState> states(starts.begin(), starts.end());
  tally.orbits += static_cast<long>(states.size());
  std::vector<Bounce> found(states.size());
  const auto redo = std::make_unique<bool[]>(states.size());
  for (long n = 0; n < bounces && !states.empty(); ++n) {
    if (reverseAt > 0 && n == reverseAt) {
      for (ParticleState& s : states) {
        TurnRound(s);
      }
    }
    const std::size_t count = states.size();
    bounce_lanes::SearchLanes(lanes, states, {found.data(), count}, {redo.get(), count});
    std::vector<ParticleState> going;
    for (std::size_t i = 0; i < count; ++i) {
      const ParticleState& s = states[i];
      Searched scalar = Scalar(table, watch.Radius(), s);
      ++tally.laneBounces;
      if (redo[i]) {
        ++tally.redone;
      } else if (!scalar.error.empty() || !Identical(found[i], scalar.bounce)) {
        const Finding finding{
            Fault::kLanesDiffer,
            scalar.error.empty()
                ? "lane " + Told(found[i]) + "; scalar " + Told(scalar.bounce)
                : "the scalar search fails (" + scalar.error + "), the lane is not marked"};
        ++tally.bounces;
        Count(tally, finding);
        failures.push_back({Search::kLanes, watch.Radius(), s, n, finding});
        continue;
      } else {
        scalar.bounce = found[i];
      }
      if (Step(watch, Search::kLanes, n, s, scalar, tally, failures)) {
        going.push_back(scalar.bounce.state);
      }
    }
    states = std::move(going);
  }
  return failures;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error(path.string() + ": cannot be opened");
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written beside the file and renamed over it, so that a reader never sees half a file.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path partial = path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      throw std::runtime_error(partial.string() + ": cannot be written");
    }
  }
  std::filesystem::rename(partial, path);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

const char* SearchName(Search search) {
  return search == Search::kLanes ? "lanes" : "scalar";
}

void Tally::Add(const Tally& other) {
  orbits += other.orbits;
  bounces += other.bounces;
  laneBounces += other.laneBounces;
  redone += other.redone;
  unsure += other.unsure;
  failures += other.failures;
  for (int k = 0; k < escape_watch::kFaults; ++k) {
    byFault[k] += other.byFault[k];
  }
}

std::vector<ParticleState> Starts(const TableWatch& watch, int count,
                                  random_tables::Random& random) {
  const double size = watch.Size();
  const double radius = watch.Radius();
  const escape_watch::Box box = watch.Bounds();
  const int walls = static_cast<int>(watch.Curves().size());
  const double margin = std::max(1e-6 * size, 10.0 * watch.Tolerance());
  auto clearPoint = [&](Point& p) {
    for (int attempt = 0; attempt < 400; ++attempt) {
      p = {random.Uniform(box.minX, box.maxX), random.Uniform(box.minY, box.maxY)};
      if (watch.Locate(p) == Where::kInside && watch.LeastClearance(p) > margin) {
        return true;
      }
    }
    return false;
  };
  // Where a disc's centre meets the walls at the end `u` (0 or 1) of wall i: beside each wall,
  // or where their shifted curves meet (a corner pointing out of the table, a smooth joint).
  auto jointAim = [&](int i, double u) {
    const Point at = watch.PointOn(i, u);
    const Point n1 = watch.NormalAt(i, u);
    Point n2 = n1;
    for (int j = 0; j < walls; ++j) {
      for (const double end : {0.0, 1.0}) {
        const Point other = watch.PointOn(j, end);
        if (j != i && std::hypot(other.x - at.x, other.y - at.y) <= 10.0 * watch.Tolerance()) {
          n2 = watch.NormalAt(j, end);
        }
      }
    }
    const double cosine = n1.x * n2.x + n1.y * n2.y;
    const int way = random.Below(3);
    const Point n = way == 0 ? n1
                    : way == 1 || cosine < -0.9
                        ? n2
                        : Point{(n1.x + n2.x) / (1.0 + cosine), (n1.y + n2.y) / (1.0 + cosine)};
    return Point{at.x + radius * n.x, at.y + radius * n.y};
  };
  std::vector<ParticleState> starts;
  for (int k = 0; k < count; ++k) {
    Point p;
    if (!clearPoint(p)) {
      break;
    }
    const int kind = k % 3;
    if (kind == 0) {
      const double speed = size * random.LogUniform(0.1, 10.0);
      const double a = random.Uniform(0.0, 2.0 * 3.141592653589793);
      starts.push_back({p.x, p.y, speed * std::cos(a), speed * std::sin(a)});
      continue;
    }
    const int i = random.Below(walls);
    Point target;
    if (kind == 1) {
      target = jointAim(i, random.Chance(0.5) ? 0.0 : 1.0);
    } else {
      const double u = random.Uniform();
      const Point at = watch.PointOn(i, u);
      const Point n = watch.NormalAt(i, u);
      target = {at.x + radius * n.x, at.y + radius * n.y};
    }
    const double arrival = random.Uniform(0.25, 0.75);
    const ParticleState s{p.x, p.y, (target.x - p.x) / arrival, (target.y - p.y) / arrival};
    if (s.vx != 0.0 || s.vy != 0.0) {
      starts.push_back(s);
    }
  }
  return starts;
}

std::vector<Failure> RunOrbits(const Table& table, const TableWatch& watch, Search search,
                               std::span<const ParticleState> starts, long bounces, long reverseAt,
                               Tally& tally) {
  if (search == Search::kLanes) {
    const bounce_lanes::LaneTable lanes(table, watch.Radius());
    if (lanes.Usable()) {
      return RunLanes(table, lanes, watch, starts, bounces, reverseAt, tally);
    }
  }
  return RunScalar(table, watch, starts, bounces, reverseAt, tally);
}

std::optional<Table> Accept(const TableDescription& description, std::string* why) {
  try {
    const TableDescription read = ReadTableFile(description.name, WriteTableFile(description));
    return Table::Build(read.name, read.walls, read.holes);
  } catch (const TableFileError& e) {
    if (why != nullptr) {
      *why = e.Lines().empty() ? e.what() : e.Lines().front();
    }
  } catch (const TableError& e) {
    if (why != nullptr) {
      *why = e.Problems().empty() ? e.what() : e.Problems().front().message;
    }
  }
  return std::nullopt;
}

TableOutcome SoakTable(std::uint64_t seed, long index, int orbits, long bounces, bool reversal) {
  TableOutcome out;
  out.generated = random_tables::Generate(seed, static_cast<std::uint64_t>(index));
  const std::optional<Table> table = Accept(out.generated.description, &out.rejection);
  if (!table) {
    return out;
  }
  out.accepted = true;
  random_tables::Random random(seed * 0x9e3779b97f4a7c15ull + static_cast<std::uint64_t>(index));
  const double size = TableWatch(table->Walls(), 0.0).Size();
  const long reverseAt = reversal ? bounces / 2 : 0;
  for (const double radius : {0.0, size * random.LogUniform(1e-3, 2e-2)}) {
    const TableWatch watch(table->Walls(), radius);
    const std::vector<ParticleState> starts = Starts(watch, 2 * orbits, random);
    out.discRoom = out.discRoom && !starts.empty();
    const std::span<const ParticleState> all(starts);
    const std::size_t half = starts.size() / 2;
    for (const Search search : {Search::kScalar, Search::kLanes}) {
      const auto some = search == Search::kScalar ? all.first(half) : all.subspan(half);
      const std::vector<Failure> found =
          RunOrbits(*table, watch, search, some, bounces, reverseAt, out.tally);
      out.failures.insert(out.failures.end(), found.begin(), found.end());
    }
  }
  return out;
}

std::filesystem::path WriteSeed(const std::filesystem::path& folder, const Seed& seed) {
  std::filesystem::create_directories(folder);
  const std::string tableName = seed.name + kTableSuffix;
  WriteText(folder / tableName, WriteTableFile(seed.table));
  nlohmann::ordered_json orbit;
  orbit["format"] = kOrbitFormat;
  orbit["version"] = kOrbitVersion;
  orbit["table"] = tableName;
  orbit["radius"] = seed.radius;
  orbit["search"] = SearchName(seed.search);
  orbit["state"] = {seed.state.x, seed.state.y, seed.state.vx, seed.state.vy};
  orbit["bounces"] = seed.bounces;
  orbit["found"] = seed.found;
  const std::filesystem::path path = folder / (seed.name + kOrbitSuffix);
  WriteText(path, orbit.dump(2) + "\n");
  return path;
}

Seed ReadSeed(const std::filesystem::path& orbitFile) {
  const std::string where = orbitFile.string() + ": ";
  auto fail = [&](const std::string& what) { throw std::runtime_error(where + what); };
  nlohmann::json orbit;
  try {
    orbit = nlohmann::json::parse(ReadText(orbitFile));
  } catch (const nlohmann::json::parse_error& e) {
    fail(std::string("not JSON: ") + e.what());
  }
  if (!orbit.is_object()) {
    fail("not a JSON object");
  }
  static const std::set<std::string> kFields = {"format", "version", "table",   "radius",
                                                "search", "state",   "bounces", "found"};
  for (const auto& [key, value] : orbit.items()) {
    if (!kFields.count(key)) {
      fail("unknown field \"" + key + "\"");
    }
  }
  for (const std::string& key : kFields) {
    if (!orbit.contains(key)) {
      fail("\"" + key + "\" is missing");
    }
  }
  if (orbit["format"] != kOrbitFormat || orbit["version"] != kOrbitVersion) {
    fail(std::string("not a version ") + std::to_string(kOrbitVersion) + " " + kOrbitFormat +
         " file");
  }
  const nlohmann::json& state = orbit["state"];
  if (!orbit["table"].is_string() || !orbit["radius"].is_number() || !orbit["found"].is_string() ||
      !orbit["bounces"].is_number_integer() || !state.is_array() || state.size() != 4 ||
      !std::all_of(state.begin(), state.end(), [](const auto& v) { return v.is_number(); })) {
    fail("a field holds the wrong kind of value");
  }
  Seed seed;
  const std::string name = orbitFile.filename().string();
  seed.name =
      EndsWith(name, kOrbitSuffix) ? name.substr(0, name.size() - strlen(kOrbitSuffix)) : name;
  const std::string tableName = orbit["table"].get<std::string>();
  seed.table = ReadTableFile(tableName, ReadText(orbitFile.parent_path() / tableName));
  seed.radius = orbit["radius"].get<double>();
  const std::string search = orbit["search"].get<std::string>();
  if (search != "scalar" && search != "lanes") {
    fail("\"search\" is \"" + search + "\", neither \"scalar\" nor \"lanes\"");
  }
  seed.search = search == "lanes" ? Search::kLanes : Search::kScalar;
  seed.state = {state[0].get<double>(), state[1].get<double>(), state[2].get<double>(),
                state[3].get<double>()};
  seed.bounces = orbit["bounces"].get<long>();
  if (seed.bounces < 1) {
    fail("\"bounces\" must be 1 or more");
  }
  seed.found = orbit["found"].get<std::string>();
  return seed;
}

std::vector<std::filesystem::path> SeedsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> seeds;
  if (!std::filesystem::is_directory(folder)) {
    return seeds;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && EndsWith(entry.path().filename().string(), kOrbitSuffix)) {
      seeds.push_back(entry.path());
    }
  }
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

std::vector<Failure> Replay(const Seed& seed, Tally& tally) {
  std::string why;
  const std::optional<Table> table = Accept(seed.table, &why);
  if (!table) {
    throw std::runtime_error(seed.name + ": the validator refuses the table: " + why);
  }
  const TableWatch watch(table->Walls(), seed.radius);
  const ParticleState starts[] = {seed.state};
  return RunOrbits(*table, watch, seed.search, starts, seed.bounces, 0, tally);
}

}  // namespace table_soak
