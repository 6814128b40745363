#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "model/geometry/wall.h"
#include "tools/orbit/run_config.h"

// Running tarvel-orbit: every orbit's CSV in orbit order, computed on worker threads.
namespace orbit {

// Receives the runner's output, always on the calling thread of RunOrbits and in orbit order.
// An exception thrown here stops the run and leaves RunOrbits.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Bytes of standard output.
  virtual void Write(std::string_view text) = 0;
  // One error line ("orbit 3, bounce 7: message"), without a line end.
  virtual void Fault(std::string_view line) = 0;
};

// Writes the header (unless config.header is false) and then every orbit, in order, to `sink`,
// numbered from config.firstOrbit; the bytes do not depend on config.jobs. Memory stays bounded
// whatever the number of bounces. Returns the number of orbits that ended in a floating-point
// error.
std::uint64_t RunOrbits(const RunConfig& config, std::span<const ParticleState> initial,
                        OutputSink& sink);

}  // namespace orbit
