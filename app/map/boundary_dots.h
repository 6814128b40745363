#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "model/geometry/wall.h"

// The bounces shown on the boundary map, oldest first: each as its point of the map's square
// (s / L and sin phi, single precision being far finer than a pixel) and the state it left in,
// from which its chord is found again. Kept in chunks that never move, so that adding a dot costs
// the same at any count and a million of them take 40 MB.
class BoundaryDots {
 public:
  struct Point {
    float u;  // s / L, 0..1
    float sinPhi;
  };

  // The most dots kept; later bounces are not shown.
  static constexpr std::size_t kCapacity = std::size_t{1} << 22;

  // False, adding nothing, when full.
  bool Add(Point point, const ParticleState& after) {
    if (size_ == kCapacity) {
      return false;
    }
    const std::size_t chunk = size_ / kChunk;
    if (chunk == chunks_.size()) {
      chunks_.push_back(std::make_unique_for_overwrite<Chunk>());
    }
    Chunk& c = *chunks_[chunk];
    c.points[size_ % kChunk] = point;
    c.states[size_ % kChunk] = after;
    ++size_;
    return true;
  }

  void Clear() {
    chunks_.clear();
    size_ = 0;
  }

  std::size_t Size() const { return size_; }
  bool Full() const { return size_ == kCapacity; }

  Point PointAt(std::size_t k) const { return chunks_[k / kChunk]->points[k % kChunk]; }
  const ParticleState& StateAt(std::size_t k) const {
    return chunks_[k / kChunk]->states[k % kChunk];
  }

  // Calls visit(k, point) for every dot, oldest first, a chunk's points in one run.
  template <class Visit>
  void ForEachPoint(Visit&& visit) const {
    std::size_t k = 0;
    for (const std::unique_ptr<Chunk>& chunk : chunks_) {
      const std::size_t n = size_ - k < kChunk ? size_ - k : kChunk;
      for (std::size_t i = 0; i < n; ++i, ++k) {
        visit(k, chunk->points[i]);
      }
    }
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 16;
  struct Chunk {
    Point points[kChunk];
    ParticleState states[kChunk];
  };

  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::size_t size_ = 0;
};
