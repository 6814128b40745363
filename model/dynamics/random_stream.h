#pragma once

#include <array>
#include <cstdint>

// A seeded stream of random numbers written out in full, so that one seed gives the same numbers
// on every machine, in every program and whatever the threads: xoshiro256** (Blackman and Vigna),
// its four words of state filled from the seed by splitmix64, as the generator's authors advise.
// The starts drawn from the invariant measure and the reflections of diffusive walls draw from it.
class RandomStream {
 public:
  explicit RandomStream(std::uint64_t seed = 0);
  // A stream of its own for draw `index` of `seed`, so that each draw depends on these alone.
  static RandomStream ForIndex(std::uint64_t seed, std::uint64_t index);
  // The state given as it is, for checking the generator against its published outputs.
  static RandomStream FromState(const std::uint64_t (&state)[4]);

  std::uint64_t Next();
  // Uniform on [0, 1): the top 53 bits as the fraction of a double, a multiple of 2^-53.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }

  friend bool operator==(const RandomStream&, const RandomStream&) = default;

 private:
  std::array<std::uint64_t, 4> s_{};
};

// splitmix64: the next output of the counter `state`, which it advances.
std::uint64_t SplitMix64(std::uint64_t& state);
