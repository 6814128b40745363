/*
 * Points a model at the walls of a catalogue table.
 */
#include "model/billiard_model.h"

#include <algorithm>

void BilliardModel::SelectTable(int index) {
  // Out-of-range indexes are clamped: -1 selects table 0.
  const BilliardTable& table = TableCatalogue[std::clamp(index, 0, kTableCount - 1)];
  wallCount = table.wallCount;
  walls = table.walls;
}
