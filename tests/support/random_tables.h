#pragma once

// Random tables meant to be valid, for soaking the bounce search: polygons convex and not (star
// shaped, with many sides), corners rounded by arcs and sides bulged out or in, circles,
// ellipses and small polygons as obstacles, walls near degenerate (sides very short, neighbours
// nearly in line, arcs very flat, corners very acute), in any order and either way round, at
// scales from 1e-6 to 3e5 (tables up to some 8e5 across, within the +-1e6 a table must fit in)
// and far from the origin. Each is drawn in a frame of unit size and then scaled and moved, its
// segments' ends set to its arcs' ends as the model works them out, so that the joints meet to
// the bit where they can.
//
// Nothing here checks the tables: the project's validator decides which are kept (reading each
// as a table file), and the reject rate says whether the generator is sound.

#include <cstdint>
#include <string>

#include "model/tables/table_file.h"

namespace random_tables {

// Numbers of their own, so that a seed gives the same tables with any standard library:
// SplitMix64.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  double Uniform(double lo = 0.0, double hi = 1.0);  // in [lo, hi)
  double LogUniform(double lo, double hi);           // log-uniform in [lo, hi)
  int Below(int n);                                  // 0 .. n-1
  bool Chance(double p) { return Uniform() < p; }

 private:
  std::uint64_t state_;
};

// What went into a table, one bit each.
enum Feature : unsigned {
  kConvex = 1u << 0,        // a convex polygon
  kStar = 1u << 1,          // a star-shaped polygon, convex or not
  kEllipseTable = 1u << 2,  // a whole ellipse (or circle) round the table
  kManySides = 1u << 3,     // 40 sides or more
  kRounded = 1u << 4,       // corners rounded by arcs, in or out
  kBulged = 1u << 5,        // sides replaced by arcs bulging out or in
  kFlatArc = 1u << 6,       // an arc whose sagitta is below 1e-4 of its chord
  kShortSide = 1u << 7,     // a side of 1e-7 to 1e-3 of its neighbour's length
  kNearlyInLine = 1u << 8,  // neighbours within 1e-4 radians of a line
  kAcute = 1u << 9,         // a spike or notch of a few degrees or less
  kObstacles = 1u << 10,    // circles, ellipses or polygons inside
  kShuffled = 1u << 11,     // walls in a random order, each either way round
  kFar = 1u << 12,          // moved more than 10 times its size from the origin
  kTiny = 1u << 13,         // scaled below 1e-3
  kHuge = 1u << 14,         // scaled above 1e3
};
inline constexpr int kFeatureCount = 15;
const char* FeatureName(int bit);
// The names of the features present, joined by '+'.
std::string FeatureList(unsigned features);

struct GeneratedTable {
  unsigned features = 0;
  double scale = 1.0;  // of the frame of unit size
  TableDescription description;
};

// The index-th table of the seed's sequence: the same table for the same seed and index,
// whatever else was drawn.
GeneratedTable Generate(std::uint64_t seed, std::uint64_t index);

}  // namespace random_tables
