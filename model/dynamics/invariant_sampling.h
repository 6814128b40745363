#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/dynamics/random_stream.h"
#include "model/geometry/wall.h"
#include "model/tables/table.h"

// Starts drawn from the billiard's invariant measure ds d(sin phi): a point on the boundary
// uniform in arc length, and the sine of the angle from the normal uniform in -1..1.
//
// For a disc the boundary is the curve its centre sees: each wall moved by the radius towards the
// table (a circle of radius R becomes one of R - r inside it, R + r about an obstacle, so that its
// length element is (1 - r kappa) ds with kappa signed, positive where the wall bends round the
// table), the arcs of radius r about the corners that jut into the table, and nothing where the
// disc does not fit. Each start is on that curve, at the wall, leaving inwards at unit speed:
// its velocity is cos phi n + sin phi t, n the unit normal to the table's side and t = (-ny, nx),
// as BoundaryMap::StateAt turns it.
//
// The generator is written out (xoshiro256** seeded through splitmix64, doubles from the top 53
// bits), so that a seed gives the same starts on every machine and in every program that calls
// this. Throws Exception when the disc fits nowhere on the boundary.
std::vector<ParticleState> SampleInvariantMeasure(const Table& table, double radius,
                                                  std::size_t count, std::uint64_t seed);

// The part of the boundary that starts are drawn on: a set of walls, with the arcs about the
// corners between them (for a disc; half an arc, the half beside its wall, where only one of the
// two walls meeting there is in the set), and a range of sin phi, uniform within it.
struct SampleRegion {
  enum class Walls { kEvery, kNoHoles, kHoles, kListed };
  Walls walls = Walls::kEvery;
  std::vector<std::int32_t> listed;  // the walls of kListed
  double sinLow = -1.0;
  double sinHigh = 1.0;
};

// The same measure on a region, drawn by index: start `index` of `seed` comes from a stream of
// its own (RandomStream::ForIndex), a function of the two alone, so that threads that share out
// the indices get the starts that one thread gets. The geometry is SampleInvariantMeasure's; its
// sequence is not, since that function's starts follow each other in a single stream.
class InvariantSampler {
 public:
  // Keeps a view of the table's walls: the table must outlive the sampler. std::invalid_argument
  // for a region that names a wall the table lacks, a range of sin phi not within -1..1 or
  // empty, or a region of no length.
  InvariantSampler(const Table& table, double radius, const SampleRegion& region);
  // Throws Exception when the disc fits nowhere on the region.
  ParticleState Draw(std::uint64_t seed, std::uint64_t index) const;

 private:
  struct Boundary;
  std::shared_ptr<const Boundary> boundary_;
};
