#include "model/dynamics/orbit_estimate.h"

#include "model/dynamics/lyapunov.h"
#include "model/search/bounce.h"
#include "runtime/exceptions.h"

OrbitExponentEstimate EstimateOrbitExponent(const Table& table, double radius,
                                            const ParticleState& start, std::int64_t bounces) {
  OrbitExponentEstimate result;
  LyapunovEstimator estimate(table.Walls().data(), radius);
  ParticleState state = start;
  std::int64_t bounce = 1;
  try {
    for (; bounce <= bounces; ++bounce) {
      const Bounce next = NextBounce(table, radius, state);
      if (next.wall < 0) {
        result.ended = "bounce " + std::to_string(bounce) + " reached no wall";
        break;
      }
      estimate.Add(state, next);
      state = next.state;
    }
  } catch (const EMathError& error) {
    result.ended = "bounce " + std::to_string(bounce) + ": " + error.Message();
  }
  result.perLength = estimate.PerLength();
  result.perLengthError = estimate.PerLengthError();
  result.perBounce = estimate.PerBounce();
  result.bounces = estimate.Bounces();
  return result;
}
