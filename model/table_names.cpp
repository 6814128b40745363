#include "model/table_names.h"

#include "model/shipped_tables.h"
#include "model/table_catalogue.h"

std::string ShippedTableName(std::size_t index) {
  return ShippedTable(index).name;
}

std::optional<NamedTable> FindNamedTable(std::string_view name) {
  for (std::size_t i = 0; i < TableNames.size(); ++i) {
    if (name == TableNames[i]) {
      return NamedTable{NamedTable::kCatalogue, i};
    }
  }
  for (std::size_t i = 0; i < ShippedTableFiles().size(); ++i) {
    if (name == ShippedTableName(i)) {
      return NamedTable{NamedTable::kShipped, i};
    }
  }
  return std::nullopt;
}

std::string KnownTableNames() {
  std::string names;
  for (const char* name : TableNames) {
    names += std::string(name) + ", ";
  }
  return names + "or the name of a shipped table";
}
