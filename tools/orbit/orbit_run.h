#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/bounce.h"
#include "model/table.h"
#include "model/wall.h"

// Computing orbits for tarvel-orbit: the per-orbit kernels and the parallel runner that writes
// their CSV in orbit order.
namespace orbit {

// The bounce search. The tool always passes NextBounce, the window's own search; tests pass
// stand-ins to reach paths that the real tables cannot.
using SearchFunction = Bounce (*)(const Wall* walls, std::int32_t wallCount, double radius,
                                  const ParticleState& state);

struct RunConfig {
  const Table* table = nullptr;  // when set, searched by NextBounce in place of walls and search
  const Wall* walls = nullptr;
  std::int32_t wallCount = 0;
  double radius = 0.0;
  std::uint64_t bounces = 10;  // per orbit
  bool stats = false;          // one summary line per orbit instead of one row per bounce
  unsigned jobs = 1;           // worker threads
  SearchFunction search = &NextBounce;
  std::size_t blockRows = 1024;  // rows per block of output, the unit of work and of memory
};

// One search of the configuration's table, or of its walls by its search function.
inline Bounce Search(const RunConfig& config, const ParticleState& state) {
  return config.table != nullptr
             ? NextBounce(*config.table, config.radius, state)
             : config.search(config.walls, config.wallCount, config.radius, state);
}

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

// What --stats reports for one orbit.
struct OrbitSummary {
  std::uint64_t bounces = 0;  // bounces completed
  double meanFreePath = 0.0;  // mean of |v| * t over the bounces; 0 with none
  double meanAbsSin = 0.0;  // mean |sin| of outgoing velocity vs normal over wall hits; 0 with none
  bool escaped = false;     // some bounce reached no wall
};

// A floating-point error that ended an orbit at the given bounce (from 1).
struct OrbitFault {
  std::uint64_t bounce = 0;
  std::string message;
};

// Runs one orbit of config.bounces bounces from `initial` and summarises it. On a floating-point
// error `fault` is set and the summary covers the bounces before it.
OrbitSummary SummariseOrbit(const RunConfig& config, const ParticleState& initial,
                            std::optional<OrbitFault>& fault);

// The CSV header line, line end included.
std::string_view CsvHeader(bool stats);

// Writes the header and then every orbit, in order, to `sink`; the bytes do not depend on
// config.jobs. Memory stays bounded whatever the number of bounces. Returns the number of orbits
// that ended in a floating-point error.
std::uint64_t RunOrbits(const RunConfig& config, std::span<const ParticleState> initial,
                        OutputSink& sink);

}  // namespace orbit
