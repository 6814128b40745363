#include "tools/orbit/orbit_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>

#include "model/lyapunov.h"
#include "model/simulation.h"
#include "runtime/checked_math.h"

namespace orbit {
namespace {

// Bounces between two looks at the stop flag in the summary loop.
constexpr std::uint64_t kStopStride = std::uint64_t{1} << 16;

// |(x, y)| for finite components. The plain square root serves while the sum of squares is
// safely normal; otherwise hypot avoids the overflow or underflow of the squares.
double Norm(double x, double y) {
  const double squares = x * x + y * y;
  if (squares >= 0x1p-900 && squares <= 0x1p1000) [[likely]] {
    return std::sqrt(squares);
  }
  return std::hypot(x, y);
}

// |sin| of the angle between (vx, vy), of length speed, and the normal (nx, ny).
double AbsSin(double vx, double vy, double speed, double nx, double ny) {
  const double normal = Norm(nx, ny);
  const double lengths = speed * normal;
  double sine;
  if (lengths >= 0x1p-900 && lengths <= 0x1p1000) [[likely]] {
    sine = std::fabs(vx * ny - vy * nx) / lengths;
  } else {
    // Through the unit vectors, so that the cross product can neither overflow nor vanish.
    const double ux = checked::Div(vx, speed);
    const double uy = checked::Div(vy, speed);
    const double mx = checked::Div(nx, normal);
    const double my = checked::Div(ny, normal);
    sine = std::fabs(ux * my - uy * mx);
  }
  return std::min(sine, 1.0);
}

// Kahan summation: the means of orbits of billions of bounces keep their digits. The new total
// is checked before it is stored, so a sum that would overflow raises EOverflow and stays as it
// was.
struct CompensatedSum {
  double total = 0.0;
  double carry = 0.0;

  void Add(double value) {
    const double adjusted = value - carry;
    const double next = checked::Finite(total + adjusted);
    carry = (next - total) - adjusted;
    total = next;
  }
  double Value() const { return total - carry; }
};

// The statistics of one orbit, gathered bounce by bounce in the orbit's order.
class OrbitTally {
 public:
  explicit OrbitTally(const ParticleState& initial) : speed_(Norm(initial.vx, initial.vy)) {}

  // The bounce that follows those added so far. Raises EOverflow where the chord or its sum
  // would overflow, and then adds nothing.
  void Add(const Bounce& bounce) {
    const double chord = checked::Finite(speed_ * bounce.time);
    const double outSpeed = Norm(bounce.state.vx, bounce.state.vy);
    if (bounce.wall >= 0) {
      const double sine =
          AbsSin(bounce.state.vx, bounce.state.vy, outSpeed, bounce.normalX, bounce.normalY);
      chords_.Add(chord);
      sines_.Add(sine);
      ++hits_;
    } else {
      chords_.Add(chord);
      escaped_ = true;
    }
    speed_ = outSpeed;
  }

  OrbitSummary Summary(std::uint64_t bounces) const {
    OrbitSummary summary;
    summary.bounces = bounces;
    summary.escaped = escaped_;
    if (bounces > 0) {
      summary.meanFreePath = chords_.Value() / static_cast<double>(bounces);
    }
    if (hits_ > 0) {
      summary.meanAbsSin = sines_.Value() / static_cast<double>(hits_);
    }
    return summary;
  }

 private:
  CompensatedSum chords_;
  CompensatedSum sines_;
  std::uint64_t hits_ = 0;
  bool escaped_ = false;
  double speed_;  // of the particle before the next bounce
};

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
  OrbitTally tally(initial);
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
