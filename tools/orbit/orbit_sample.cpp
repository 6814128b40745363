#include "tools/orbit/orbit_sample.h"

#include <string>

#include "model/dynamics/invariant_sampling.h"
#include "runtime/exceptions.h"

namespace orbit {

std::vector<ParticleState> SampledStates(const Options& options, const Table& table) {
  try {
    return SampleInvariantMeasure(table, options.radius, options.sample.value_or(0), options.seed);
  } catch (const Exception& error) {
    throw UsageError("--sample: " + error.Message());
  }
}

}  // namespace orbit
