#pragma once

#include <cstdint>
#include <span>

#include "model/geometry/wall.h"
#include "tools/orbit/orbit_run.h"
#include "tools/orbit/run_config.h"

// --diffusion: the diffusion coefficient of config.table over the orbits from `starts`, each
// flown for `time`, from <|r(t) - r(0)|^2> = 4 D t (model/dynamics/transport.h).
namespace orbit {

// Writes the header diffusion,error,orbits,time (unless config.header is false) and the one line
// of the estimate to `sink`; an orbit that ends in a floating-point error is left out of it and
// told as a fault line, "orbit 3: message (English)". The orbits run on config.jobs threads;
// orbit k's diffusive walls draw from OrbitSeed(config.seed, config.firstOrbit + k), and the
// figures are added in orbit order, so that the bytes do not depend on the jobs. Returns the
// number of orbits left out.
std::uint64_t RunDiffusion(const RunConfig& config, std::span<const ParticleState> starts,
                           double time, OutputSink& sink);

}  // namespace orbit
