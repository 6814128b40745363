#pragma once

#include "model/dynamics/billiard_model.h"
#include "model/search/bounce.h"

// The search in the form the tests ask it of a window's model: model.table searched with
// model.radius. Writes only `result`, and only when the search succeeds, so that a test can see
// that a search that raised left its result alone.
inline void FindNextBounce(const BilliardModel& model, const ParticleState& state,
                           ParticleState& result) {
  result = NextBounce(*model.table, model.radius, state).state;
}
