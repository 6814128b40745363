#pragma once

// The instruction sets that the lanes' code is built for, each to be forced in turn: a test runs
// its cases once per set that the processor has, with Highway's dispatch held to that set, so
// that every build of the lanes is compared with the scalar code on this machine.

#include <cstdint>
#include <vector>

#include "hwy/targets.h"

namespace lane_targets {

struct Target {
  const char* name;
  std::int64_t targets;  // what the dispatch may choose from: the set and those below it
  int lanes;             // doubles in one vector of the set
};

inline constexpr Target kAll[] = {
    {"AVX-512", HWY_AVX3 | HWY_AVX2 | HWY_SSE4 | HWY_SCALAR, 8},
    {"AVX2", HWY_AVX2 | HWY_SSE4 | HWY_SCALAR, 4},
    {"SSE4", HWY_SSE4 | HWY_SCALAR, 2},
    {"one lane", HWY_SCALAR, 1},
};

// The sets of kAll that the processor runs; plain code always. Call with no scope open.
inline std::vector<Target> Available() {
  std::vector<Target> found;
  const std::int64_t supported = hwy::SupportedTargets();
  for (const Target& t : kAll) {
    const std::int64_t vectors = t.targets & ~HWY_SCALAR;
    if ((supported & vectors) == vectors) {
      found.push_back(t);
    }
  }
  return found;
}

// Holds Highway's dispatch to one target's sets for a scope.
class Scope {
 public:
  explicit Scope(const Target& target) { hwy::SetSupportedTargetsForTest(target.targets); }
  ~Scope() { hwy::SetSupportedTargetsForTest(0); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace lane_targets
