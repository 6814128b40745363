#include "model/dynamics/billiard_model.h"

#include <algorithm>

void BilliardModel::SelectTable(int index) {
  const int entry = std::clamp(index, 0, kTableCount - 1);
  wallCount = TableCatalogue[entry].wallCount;
  walls = TableCatalogue[entry].walls;
  table = &BuiltinTable(entry);
}

void BilliardModel::SelectTable(const Table& chosen) {
  wallCount = static_cast<std::int32_t>(chosen.Walls().size());
  walls = chosen.Walls().data();
  table = &chosen;
}
