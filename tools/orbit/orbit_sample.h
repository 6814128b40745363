#pragma once

#include <vector>

#include "model/geometry/wall.h"
#include "model/tables/table.h"
#include "tools/orbit/orbit_options.h"

namespace orbit {

// The starts of --sample N --seed S on the table at the options' radius: the window's sampler
// (model/dynamics/invariant_sampling.h). A disc that fits nowhere raises UsageError.
std::vector<ParticleState> SampledStates(const Options& options, const Table& table);

}  // namespace orbit
