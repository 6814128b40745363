#include "app/document/table_list.h"

#include <stdexcept>
#include <utility>

#include "model/tables/table_choice.h"

namespace {

int ChoiceCount() {
  return static_cast<int>(TableChoiceCount());
}

}  // namespace

int TableList::Count() const {
  return ChoiceCount() + static_cast<int>(opened_.size());
}

const Table& TableList::At(int index) const {
  if (index < ChoiceCount()) {
    return ChosenTable(static_cast<std::size_t>(index < 0 ? 0 : index));
  }
  return *opened_.at(static_cast<std::size_t>(index - ChoiceCount())).table;
}

int TableList::Add(const std::string& path, Table table) {
  owned_.push_back(std::move(table));
  const Table* added = &owned_.back();
  for (std::size_t i = 0; i < opened_.size() && !path.empty(); ++i) {
    if (opened_[i].path == path) {
      opened_[i].table = added;
      return ChoiceCount() + static_cast<int>(i);
    }
  }
  opened_.push_back({path, added});
  return Count() - 1;
}

bool TableList::IsKnownByName(int index) {
  return index >= 0 && index < ChoiceCount();
}

int TableList::IndexOf(const Table* table) const {
  for (int i = 0; i < ChoiceCount(); ++i) {
    if (&ChosenTable(static_cast<std::size_t>(i)) == table) {
      return i;
    }
  }
  for (std::size_t i = 0; i < opened_.size(); ++i) {
    if (opened_[i].table == table) {
      return ChoiceCount() + static_cast<int>(i);
    }
  }
  return -1;
}
