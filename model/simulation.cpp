#include "model/simulation.h"

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Equal to the bit, so that -0.0 and 0.0, from which a search may go different ways, differ.
bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SameBits(const ParticleState& a, const ParticleState& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.vx, b.vx) && SameBits(a.vy, b.vy);
}

}  // namespace

double AddFlight(double elapsed, double time) {
  const double sum = elapsed + time;
  return std::isfinite(sum) ? sum : std::numeric_limits<double>::max();
}

Simulation::Simulation(BilliardModel& model, std::size_t capacity)
    : model_(model), capacity_(capacity < 1 ? 1 : capacity) {
  chunks_.resize((capacity_ + kChunk - 1) / kChunk);
  BeginOrbit();
}

bool Simulation::MatchesModel() const {
  return model_.table == table_ && model_.walls == walls_ && model_.wallCount == wallCount_ &&
         SameBits(model_.radius, radius_) && SameBits(model_.current, StateAt(position_));
}

void Simulation::BeginOrbit() {
  table_ = model_.table;
  walls_ = model_.walls;
  wallCount_ = model_.wallCount;
  radius_ = model_.radius;
  first_ = end_ = position_ = 0;
  origin_ = model_.current;
  originElapsed_ = elapsed_ = 0.0;
}

Simulation::Entry& Simulation::At(std::int64_t index) {
  const std::size_t slot = static_cast<std::size_t>(index) % capacity_;
  std::unique_ptr<Entry[]>& chunk = chunks_[slot / kChunk];
  if (!chunk) {
    chunk = std::make_unique_for_overwrite<Entry[]>(kChunk);
  }
  return chunk[slot % kChunk];
}

const Simulation::Entry& Simulation::At(std::int64_t index) const {
  const std::size_t slot = static_cast<std::size_t>(index) % capacity_;
  return chunks_[slot / kChunk][slot % kChunk];
}

const ParticleState& Simulation::StateAt(std::int64_t position) const {
  return position == first_ ? origin_ : At(position - 1).after;
}

double Simulation::ElapsedAt(std::int64_t position) const {
  return position == first_ ? originElapsed_ : At(position - 1).elapsed;
}

void Simulation::Take(const BounceRecord& record) {
  // Where the entry goes is allocated first: a failure there takes nothing.
  Entry& entry = At(position_);
  end_ = position_;
  if (static_cast<std::size_t>(end_ - first_) == capacity_) {
    // The oldest bounce leaves the history; where it ended, the history now begins.
    const Entry& oldest = At(first_);
    origin_ = oldest.after;
    originElapsed_ = oldest.elapsed;
    ++first_;
  }
  elapsed_ = AddFlight(elapsed_, record.bounce.time);
  entry = {record.bounce.state, record.bounce.time, elapsed_, record.bounce.wall,
           record.bounce.corner};
  end_ = position_ = position_ + 1;
  model_.current = record.bounce.state;
}

bool Simulation::StepBack() {
  if (!MatchesModel()) {
    BeginOrbit();
    return false;
  }
  if (position_ == first_) {
    return false;
  }
  model_.next = model_.current;
  --position_;
  model_.current = StateAt(position_);
  elapsed_ = ElapsedAt(position_);
  return true;
}

bool Simulation::StepForward() {
  if (!MatchesModel()) {
    BeginOrbit();
    return false;
  }
  if (position_ == end_) {
    return false;
  }
  ++position_;
  model_.current = model_.next = StateAt(position_);
  elapsed_ = ElapsedAt(position_);
  return true;
}

void Simulation::Reset() {
  model_.current = model_.initial;
  BeginOrbit();
}

void Simulation::SetStateComponent(double ParticleState::*component, double value, bool running) {
  model_.current.*component = value;
  if (!running) {
    model_.initial.*component = value;
  }
  BeginOrbit();
}

void Simulation::SelectTable(int index) {
  model_.SelectTable(index);
  BeginOrbit();
}

void Simulation::SelectTable(const Table& table) {
  model_.SelectTable(table);
  BeginOrbit();
}

std::optional<HoleExit> Simulation::Exit() const {
  // The model's table is alive by its contract; the one of the orbit only when it is the same.
  const Table* table = model_.table;
  if (table == nullptr || !table->HasHoles() || position_ == first_ || !MatchesModel()) {
    return std::nullopt;
  }
  const std::int32_t wall = At(position_ - 1).wall;
  if (!table->IsHole(wall)) {
    return std::nullopt;
  }
  return HoleExit{wall, position_, elapsed_};
}

void Simulation::SetRadius(double radius) {
  model_.radius = radius;
  BeginOrbit();
}

HistoryBounce Simulation::HistoryAt(std::size_t k) const {
  if (k >= HistorySize()) {
    throw std::out_of_range("a bounce beyond the history");
  }
  const std::int64_t index = first_ + static_cast<std::int64_t>(k);
  const Entry& e = At(index);
  return {index, StateAt(index), e.after, e.time, e.wall, e.corner};
}
