#pragma once

#include <cstdint>

// How a run over several processes (the ranks of an MPI job) shares out the orbits.
namespace orbit {

// The orbits [first, last) of one rank.
struct OrbitBlock {
  std::uint64_t first = 0;
  std::uint64_t last = 0;

  std::uint64_t Count() const { return last - first; }
};

// The block of rank `rank` (0 <= rank < ranks) of `orbits`: the blocks follow each other in rank
// order and cover every orbit once. They are balanced by bounces: every orbit asks for the same
// number, so each block holds floor or ceil of orbits / ranks of them, and the smaller blocks go
// to the lower ranks, rank 0 first, which also writes everybody's output.
OrbitBlock RankBlock(std::uint64_t orbits, unsigned rank, unsigned ranks);

}  // namespace orbit
