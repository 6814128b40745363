#include "tools/orbit/orbit_kernels.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>

#include "model/lyapunov.h"
#include "model/simulation.h"
#include "tools/orbit/orbit_tally.h"

namespace orbit {
namespace {

// Bounces between two looks at the stop flag in the summary loop.
constexpr std::uint64_t kStopStride = std::uint64_t{1} << 16;

// Bounces searched in a row before they are tallied. The orbit is one long chain of dependent
// searches; kept apart from it, the tally runs at full speed instead of crowding the chain's
// speculative work, which a mispredicted branch throws away.
constexpr std::size_t kTallyBlock = 256;

}  // namespace

OrbitFault FaultAt(std::uint64_t bounce, const EMathError& error) {
  return OrbitFault{bounce, error.Message()};
}

std::string FaultLine(std::uint64_t orbit, const OrbitFault& fault) {
  return "orbit " + std::to_string(orbit) + ", bounce " + std::to_string(fault.bounce) + ": " +
         fault.message;
}

OrbitSummary SummariseOrbit(const RunConfig& config, const ParticleState& initial,
                            std::optional<OrbitFault>& fault, const std::atomic<bool>* stop) {
  OrbitTally tally = OrbitTally::Start(initial);
  std::optional<LyapunovEstimator> exponent;
  if (config.lyapunov) {
    // The walls that the search bounces off, whose numbers the tangent dynamics read.
    exponent.emplace(config.table != nullptr ? config.table->Walls().data() : config.walls,
                     config.radius);
  }
  std::uint64_t done = 0;
  ParticleState state = initial;
  fault.reset();
  std::array<Bounce, kTallyBlock> block;
  // Only a table with holes is looked at after each search: the loop of the search without
  // them stays the bare chain of bounces.
  const bool holes = config.holes && config.table != nullptr;
  bool left = false;
  double elapsed = 0.0;
  try {
    while (done < config.bounces && !left) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
        break;
      }
      const std::uint64_t strideEnd = done + std::min(config.bounces - done, kStopStride);
      while (done < strideEnd && !left) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(strideEnd - done, kTallyBlock));
        const ParticleState blockStart = state;
        std::size_t found = 0;
        std::exception_ptr searchError;
        try {
          if (holes) {
            for (; found < want && !left; ++found) {
              block[found] = Search(config, state);
              state = block[found].state;
              left = config.table->IsHole(block[found].wall);
            }
          } else {
            for (; found < want; ++found) {
              block[found] = Search(config, state);
              state = block[found].state;
            }
          }
        } catch (const EMathError&) {
          searchError = std::current_exception();
        }
        // The bounces before a failed search count, unless the tally itself fails first; then
        // the search's error is raised again, for the bounce after them.
        if (exponent) {
          // A bounce counts in both or in neither: the tally's sum is kept until the tangent
          // dynamics have taken the bounce too.
          for (std::size_t i = 0; i < found; ++i) {
            OrbitTally next = tally;
            next.Add(block[i]);
            exponent->Add(i == 0 ? blockStart : block[i - 1].state, block[i]);
            tally = next;
            ++done;
          }
        } else {
          for (std::size_t i = 0; i < found; ++i) {
            tally.Add(block[i]);
            ++done;
          }
        }
        if (holes) {
          // Apart from the tally: an orbit whose tally fails shows no exit, nor its time.
          for (std::size_t i = 0; i < found; ++i) {
            elapsed = AddFlight(elapsed, block[i].time);
          }
        }
        if (searchError) {
          std::rethrow_exception(searchError);
        }
      }
    }
  } catch (const EMathError& error) {
    fault = FaultAt(done + 1, error);
  }
  OrbitSummary summary = tally.Summary(done);
  if (left && !fault) {
    summary.holeBounce = done;
    summary.holeTime = elapsed;
  }
  if (exponent) {
    summary.lyapunovPerBounce = exponent->PerBounce();
    summary.lyapunovPerLength = exponent->PerLength();
  }
  return summary;
}

}  // namespace orbit
