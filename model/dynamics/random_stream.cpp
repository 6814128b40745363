#include "model/dynamics/random_stream.h"

#include <algorithm>
#include <iterator>

namespace {

std::uint64_t RotateLeft(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

std::uint64_t SplitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

RandomStream::RandomStream(std::uint64_t seed) {
  for (std::uint64_t& word : s_) {
    word = SplitMix64(seed);
  }
}

RandomStream RandomStream::ForIndex(std::uint64_t seed, std::uint64_t index) {
  std::uint64_t mixed = SplitMix64(seed) ^ index;
  return RandomStream(SplitMix64(mixed));
}

RandomStream RandomStream::FromState(const std::uint64_t (&state)[4]) {
  RandomStream stream;
  std::copy(std::begin(state), std::end(state), stream.s_.begin());
  return stream;
}

std::uint64_t RandomStream::Next() {
  const std::uint64_t result = RotateLeft(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = RotateLeft(s_[3], 45);
  return result;
}
