#include "app/table_choice.h"

#include <QComboBox>
#include <cstring>

#include "model/table_catalogue.h"

namespace {

bool SameTable(const TableDescription& a, const TableDescription& b) {
  if (a.name != b.name || a.about != b.about || a.holes != b.holes ||
      a.walls.size() != b.walls.size()) {
    return false;
  }
  // Walls are plain numbers without padding: equal bytes are equal walls, to the bit.
  return a.walls.empty() ||
         std::memcmp(a.walls.data(), b.walls.data(), a.walls.size() * sizeof(Wall)) == 0;
}

}  // namespace

int TableChoices::Add(QComboBox& combo, TableDescription table, bool shipped) {
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    if (choices_[i].shipped == shipped && SameTable(choices_[i].table, table)) {
      return kTableCount + static_cast<int>(i);
    }
  }
  const QString name = QString::fromStdString(table.name);
  Table built = Table::Build(table.name, table.walls);
  choices_.push_back({std::move(table), std::move(built), shipped});
  combo.addItem(name);
  return kTableCount + static_cast<int>(choices_.size()) - 1;
}

const TableChoices::Choice* TableChoices::At(int comboIndex) const {
  const int i = comboIndex - kTableCount;
  return i >= 0 && i < static_cast<int>(choices_.size()) ? &choices_[static_cast<std::size_t>(i)]
                                                         : nullptr;
}

const TableChoices::Choice* TableChoices::Using(const Wall* walls) const {
  for (const Choice& c : choices_) {
    if (!c.built.Walls().empty() && c.built.Walls().data() == walls) {
      return &c;
    }
  }
  return nullptr;
}
