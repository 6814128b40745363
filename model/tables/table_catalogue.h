#pragma once

#include <array>
#include <cstdint>

#include "model/geometry/wall.h"

// One built-in table: its walls in order. Where two walls are reached at the same time, the one
// listed first is bounced off.
struct BilliardTable {
  std::int32_t wallCount;
  const Wall* walls;
};

inline constexpr int kTableCount = 7;

// The seven built-in tables, in the order of the table choice: Sinai, Stadium, RoundRect,
// Annular, Triangle, Petaloid, NoHoles.
extern const std::array<BilliardTable, kTableCount> TableCatalogue;

// The names shown for the catalogue's entries, in the same order.
extern const std::array<const char*, kTableCount> TableNames;
