#include "tools/orbit/orbit_ranks.h"

namespace orbit {
namespace {

// The first orbit of rank `rank`: every rank has orbits / ranks of them, and the last
// orbits % ranks ranks one more.
std::uint64_t FirstOrbit(std::uint64_t orbits, unsigned rank, unsigned ranks) {
  const std::uint64_t share = orbits / ranks;
  const std::uint64_t larger = orbits % ranks;  // the ranks with one orbit more
  const std::uint64_t smaller = ranks - larger;
  return share * rank + (rank > smaller ? rank - smaller : 0);
}

}  // namespace

OrbitBlock RankBlock(std::uint64_t orbits, unsigned rank, unsigned ranks) {
  return {FirstOrbit(orbits, rank, ranks), FirstOrbit(orbits, rank + 1, ranks)};
}

}  // namespace orbit
