// escape_scan: how often an orbit leaves its table through rounding. Runs many orbits from random
// starts inside each catalogue table and watches every chord: an orbit has escaped when the
// search finds no wall ahead (a closed table always has one), or when a chord's end or middle
// lies outside the table, or, for a disc, when its centre comes nearer a wall than the radius.
// Outside means by more than 1e-9, far beyond rounding. Each escape is reported with the state
// it started from, in hexadecimal floating point so that it can be replayed exactly, and the
// escapes are counted by what gave them away.
//
// Random orbits come near a joint of two walls only by chance; --aim-joints instead starts each
// orbit aimed at a joint, chosen in turn, so that its first chord runs through the meeting point
// itself. A point is aimed at the walls' common end; a disc's centre at the point where the curves
// it meets join there: the end of the shifted walls at a smooth joint, their crossing at a corner
// pointing out of the table, and at a corner pointing into it each of the two points where a
// shifted wall meets the circle of the radius about the corner. The speed makes the joint come
// within 0.25 to 0.75 units of time, so that a chord that meets no wall there (and lasts one
// unit) ends outside.
//
//   escape_scan [--orbits 1000] [--bounces 100000] [--radius 0] [--table NAME]... [--threads N]
//               [--seed 1] [--aim-joints]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/geometry/wall_geometry.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"
#include "table_shapes.h"

namespace {

constexpr double kClearlyOutside = 1e-9;

using table_shapes::DistanceToSegment;
using table_shapes::Length;
using table_shapes::Outside;

// Distance from a point to a wall as it stands (the catalogue's ellipses are all circles).
double ToWall(const Wall& w, double x, double y) {
  if (w.kind == Segment) {
    const Point2 p = WallStart(w);
    const Point2 q = WallEnd(w);
    return DistanceToSegment(x, y, p.x, p.y, q.x, q.y);
  }
  const ConicShape c = WallConic(w);
  const double radial = std::fabs(Length(x - c.centre.x, y - c.centre.y) - c.rx);
  if (w.kind == Ellipse) {
    return radial;
  }
  const AngleSpan span = CounterClockwiseSpan(w);
  const double t = std::atan2(y - c.centre.y, x - c.centre.x) * 180 / std::numbers::pi;
  if (std::fmod(std::fmod(t - span.alpha, 360.0) + 360.0, 360.0) <= span.beta - span.alpha) {
    return radial;
  }
  const Point2 p = WallStart(w);
  const Point2 q = WallEnd(w);
  return std::min(Length(x - p.x, y - p.y), Length(x - q.x, y - q.y));
}

double ToBoundary(const Table& t, double x, double y) {
  double d = std::numeric_limits<double>::infinity();
  for (const Wall& w : t.Walls()) {
    d = std::min(d, ToWall(w, x, y));
  }
  return d;
}

// What gave an escape away, in the order in which the checks are made.
enum Reason { kNoWall, kOutside, kOverlap, kError, kReasons };
const char* const kReasonNames[kReasons] = {"no wall ahead", "outside the table",
                                            "disc overlapping a wall", "error"};

struct Escape {
  long orbit;
  long bounce;
  ParticleState from;
  Bounce to;
  Reason why;
  std::string error;
};

struct Tally {
  long bounces = 0;
  long escapes = 0;
  long byReason[kReasons] = {};
  double worstOutside = -std::numeric_limits<double>::infinity();  // of the chords kept
  double worstOverlap = -std::numeric_limits<double>::infinity();
  std::vector<Escape> examples;
};

struct Scan {
  int table;
  double radius;
  long orbits;
  long bounces;
  unsigned seed;
  bool aimJoints;
};

// One end of a wall: the point, the unit normal there towards the particle's side and the unit
// tangent pointing from the end into the wall.
struct End {
  double x, y, nx, ny, tx, ty;
};

std::vector<End> Ends(const Wall& w) {
  if (w.kind != Segment && w.kind != ArcCCW && w.kind != ArcCW) {
    return {};
  }
  std::vector<End> ends;
  for (const WallEndpoint which : {WallEndpoint::First, WallEndpoint::Second}) {
    const WallEndFrame f = EndFrameOf(w, which);
    const double n = Length(f.normal.x, f.normal.y);
    // Into the wall: along the travel at its first end, against it at its second.
    const double into = (which == WallEndpoint::First ? 1 : -1) / Length(f.travel.x, f.travel.y);
    ends.push_back({f.point.x, f.point.y, f.normal.x / n, f.normal.y / n, into * f.travel.x,
                    into * f.travel.y});
  }
  return ends;
}

// The points to aim at: for each joint of two wall ends (each joint once), the point where the
// curves that the ball's centre meets join, as described at the top.
std::vector<std::pair<double, double>> AimPoints(const Table& t, double r) {
  std::vector<End> ends;
  for (const Wall& w : t.Walls()) {
    for (const End& e : Ends(w)) {
      ends.push_back(e);
    }
  }
  std::vector<std::pair<double, double>> aims;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    for (std::size_t j = i + 1; j < ends.size(); ++j) {
      const End& a = ends[i];
      const End& b = ends[j];
      if (Length(a.x - b.x, a.y - b.y) > 1e-9) {
        continue;
      }
      const double cosine = a.nx * b.nx + a.ny * b.ny;
      const bool intoTable = b.tx * a.nx + b.ty * a.ny < -1e-9 && a.tx * b.nx + a.ty * b.ny < -1e-9;
      if (r == 0) {
        aims.push_back({a.x, a.y});
      } else if (intoTable) {
        aims.push_back({a.x + r * a.nx, a.y + r * a.ny});
        aims.push_back({a.x + r * b.nx, a.y + r * b.ny});
      } else {  // smooth (equal normals) or a corner pointing out: at distance r from both walls
        aims.push_back(
            {a.x + r * (a.nx + b.nx) / (1 + cosine), a.y + r * (a.ny + b.ny) / (1 + cosine)});
      }
    }
  }
  return aims;
}

// One orbit; returns false when it escaped, with the escape noted.
bool RunOrbit(const Scan& scan, long orbit, Tally& tally) {
  const Table& table = BuiltinTable(scan.table);
  std::mt19937_64 random(scan.seed * 1000003ull + scan.table * 10000019ull + orbit);
  std::uniform_real_distribution<double> coordinate(-1, 1);
  std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
  ParticleState s;
  do {
    s.x = coordinate(random);
    s.y = coordinate(random);
  } while (!(Outside(scan.table, s.x, s.y) < 0 && ToBoundary(table, s.x, s.y) > scan.radius));
  const auto joints =
      scan.aimJoints ? AimPoints(table, scan.radius) : std::vector<std::pair<double, double>>{};
  if (!joints.empty()) {  // a table of whole ellipses has none
    const auto [jx, jy] = joints[orbit % joints.size()];
    const double arrival = std::uniform_real_distribution<double>(0.25, 0.75)(random);
    s.vx = (jx - s.x) / arrival;
    s.vy = (jy - s.y) / arrival;
  } else {
    const double a = angle(random);
    s.vx = std::cos(a);
    s.vy = std::sin(a);
  }
  const bool disc = scan.radius > 0;
  for (long n = 0; n < scan.bounces; ++n) {
    Bounce b;
    Reason why = kReasons;
    std::string error;
    try {
      b = NextBounce(table, scan.radius, s);
    } catch (const EMathError& e) {
      b = {s, 0, -1, 0, 0};
      why = kError;
      error = e.what();
    }
    ++tally.bounces;
    if (why == kReasons) {
      const ParticleState& e = b.state;
      const double mx = 0.5 * (s.x + e.x);
      const double my = 0.5 * (s.y + e.y);
      const double outside = std::max(Outside(scan.table, e.x, e.y), Outside(scan.table, mx, my));
      const double overlap =
          disc ? scan.radius - std::min(ToBoundary(table, e.x, e.y), ToBoundary(table, mx, my))
               : -std::numeric_limits<double>::infinity();
      if (b.wall < 0) {
        why = kNoWall;
      } else if (outside > kClearlyOutside) {
        why = kOutside;
      } else if (overlap > kClearlyOutside) {
        why = kOverlap;
      } else {
        tally.worstOutside = std::max(tally.worstOutside, outside);
        tally.worstOverlap = std::max(tally.worstOverlap, overlap);
      }
    }
    if (why != kReasons) {
      ++tally.escapes;
      ++tally.byReason[why];
      if (tally.examples.size() < 10) {
        tally.examples.push_back({orbit, n, s, b, why, error});
      }
      return false;
    }
    s = b.state;
  }
  return true;
}

Tally RunScan(const Scan& scan, int threads) {
  std::atomic<long> next{0};
  std::vector<Tally> tallies(threads);
  std::vector<std::thread> workers;
  for (int k = 0; k < threads; ++k) {
    workers.emplace_back([&, k] {
      for (long orbit; (orbit = next++) < scan.orbits;) {
        RunOrbit(scan, orbit, tallies[k]);
      }
    });
  }
  for (std::thread& w : workers) {
    w.join();
  }
  Tally all;
  for (Tally& t : tallies) {
    all.bounces += t.bounces;
    all.escapes += t.escapes;
    for (int k = 0; k < kReasons; ++k) {
      all.byReason[k] += t.byReason[k];
    }
    all.worstOutside = std::max(all.worstOutside, t.worstOutside);
    all.worstOverlap = std::max(all.worstOverlap, t.worstOverlap);
    all.examples.insert(all.examples.end(), t.examples.begin(), t.examples.end());
  }
  std::sort(all.examples.begin(), all.examples.end(),
            [](const Escape& a, const Escape& b) { return a.orbit < b.orbit; });
  return all;
}

void PrintState(const char* label, const ParticleState& s) {
  std::printf("    %s (%a, %a, %a, %a)\n", label, s.x, s.y, s.vx, s.vy);
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: escape_scan [--orbits N] [--bounces N] [--radius R] [--table NAME]...\n"
               "                   [--threads N] [--seed N] [--aim-joints]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  long orbits = 1000;
  long bounces = 100000;
  double radius = 0;
  unsigned seed = 1;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  bool aimJoints = false;
  std::vector<int> tables;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--aim-joints") {
      aimJoints = true;
      continue;
    }
    if (i + 1 >= argc) {
      Usage();
    }
    const char* value = argv[++i];
    if (arg == "--orbits") {
      orbits = std::atol(value);
    } else if (arg == "--bounces") {
      bounces = std::atol(value);
    } else if (arg == "--radius") {
      radius = std::atof(value);
    } else if (arg == "--seed") {
      seed = static_cast<unsigned>(std::atol(value));
    } else if (arg == "--threads") {
      threads = std::max(1, std::atoi(value));
    } else if (arg == "--table") {
      int found = -1;
      for (int t = 0; t < kTableCount; ++t) {
        if (std::strcmp(TableNames[t], value) == 0) {
          found = t;
        }
      }
      if (found < 0) {
        Usage();
      }
      tables.push_back(found);
    } else {
      Usage();
    }
  }
  if (tables.empty()) {
    for (int t = 0; t < kTableCount; ++t) {
      tables.push_back(t);
    }
  }
  std::printf("%ld orbits x %ld bounces per table, radius %g, seed %u, %d threads%s\n", orbits,
              bounces, radius, seed, threads, aimJoints ? ", aimed at the joints" : "");
  long totalEscapes = 0;
  for (int t : tables) {
    const auto start = std::chrono::steady_clock::now();
    const Tally tally = RunScan({t, radius, orbits, bounces, seed, aimJoints}, threads);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-10s %12ld bounces  %6ld escapes  worst outside %.3g", TableNames[t],
                tally.bounces, tally.escapes, tally.worstOutside);
    if (radius > 0) {
      std::printf("  worst overlap %.3g", tally.worstOverlap);
    }
    std::printf("  (%.1f s)\n", seconds);
    if (tally.escapes > 0) {
      std::printf("  by what gave them away:");
      for (int k = 0; k < kReasons; ++k) {
        std::printf("%s %s %ld", k == 0 ? "" : ",", kReasonNames[k], tally.byReason[k]);
      }
      std::printf("\n");
    }
    for (const Escape& e : tally.examples) {
      std::printf("  orbit %ld, bounce %ld: %s%s%s\n", e.orbit, e.bounce, kReasonNames[e.why],
                  e.error.empty() ? "" : ": ", e.error.c_str());
      PrintState("from", e.from);
      PrintState("to  ", e.to.state);
      std::printf("    wall %d, time %a\n", e.to.wall, e.to.time);
    }
    totalEscapes += tally.escapes;
  }
  return totalEscapes == 0 ? 0 : 1;
}
