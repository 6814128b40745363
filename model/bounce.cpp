#include "model/bounce.h"

Bounce NextBounce(const Wall*, std::int32_t, double, const ParticleState& state) {
  return {{state.x + state.vx, state.y + state.vy, state.vx, state.vy}, 1.0, -1, 0.0, 0.0};
}

void FindNextBounce(const BilliardModel& model, const ParticleState& state, ParticleState& result) {
  result = NextBounce(model.walls, model.wallCount, model.radius, state).state;
}
