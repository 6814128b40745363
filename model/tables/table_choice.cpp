/*
 * Joins the built-in and the shipped tables into one numbered choice, and converts between tables,
 * their descriptions and files. Indices below kTableCount go to the catalogue; the rest, less
 * kTableCount, go to the shipped files. A file from disk passes through ReadTableText,
 * ReadTableFile and TableOf in turn.
 */
#include "model/tables/table_choice.h"

#include <stdexcept>
#include <vector>

#include "model/tables/shipped_tables.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"
#include "runtime/file_text.h"

namespace {

// The first call reads and builds the whole set, so one shipped file that fails makes the call
// throw for whichever table was asked for.
const std::vector<Table>& ShippedTables() {
  static const std::vector<Table> tables = [] {
    std::vector<Table> built;
    for (std::size_t i = 0; i < ShippedTableFiles().size(); ++i) {
      built.push_back(TableOf(ShippedTable(i)));
    }
    return built;
  }();
  return tables;
}

}  // namespace

std::size_t TableChoiceCount() {
  return kTableCount + ShippedTableFiles().size();
}

const Table& ChosenTable(std::size_t index) {
  if (index < kTableCount) {
    return BuiltinTable(static_cast<int>(index));
  }
  return ShippedTables().at(index - kTableCount);
}

std::string TableChoiceKey(std::size_t index) {
  if (index < kTableCount) {
    return TableNames[index];
  }
  std::string_view file = ShippedTableFiles()[index - kTableCount].fileName;
  if (file.ends_with(".json")) {
    file.remove_suffix(5);
  }
  return std::string(file);
}

std::optional<std::size_t> FindTableChoice(std::string_view name) {
  for (std::size_t i = 0; i < TableChoiceCount(); ++i) {
    // The key is compared first, so "Sinai" is found without building a table. A name that matches
    // no earlier key has those tables built for their own names. The lowest index wins.
    if (name == TableChoiceKey(i) || name == ChosenTable(i).Name()) {
      return i;
    }
  }
  return std::nullopt;
}

std::string KnownTableNames() {
  std::string names;
  for (std::size_t i = 0; i < TableChoiceCount(); ++i) {
    names += i == 0 ? "" : ", ";
    names += TableChoiceKey(i);
  }
  return names;
}

// Build checks the walls again, so a description that was only parsed, or put together in code, is
// held to the same rules.
Table TableOf(const TableDescription& description) {
  Table table = Table::Build(description.name, description.walls, description.holes,
                             description.periodic, description.diffuse);
  table.SetAbout(description.about);
  return table;
}

TableDescription DescriptionOf(const Table& table) {
  TableDescription d;
  d.name = table.Name();
  d.about = table.About();
  d.walls.assign(table.Walls().begin(), table.Walls().end());
  // Hole flags are written for each wall, since WriteTableFile demands as many flags as walls;
  // partners and diffusive flags may stay empty when no wall has them.
  for (std::size_t i = 0; i < d.walls.size(); ++i) {
    const auto wall = static_cast<std::int32_t>(i);
    d.holes.push_back(table.IsHole(wall));
    if (table.HasPeriodicWalls()) {
      d.periodic.push_back(table.PartnerOf(wall));
    }
    if (table.HasDiffuseWalls()) {
      d.diffuse.push_back(table.IsDiffuse(wall));
    }
  }
  return d;
}

std::string ReadTableText(const std::string& path, std::string_view shownName) {
  try {
    return ReadFileText(path, shownName);
  } catch (const FileUnreadable& error) {
    // Turned into the error type of a bad table file, so that callers handle unreadable and
    // malformed files alike.
    throw TableFileError({error.Message()});
  }
}

Table LoadTableFile(const std::string& path, std::string_view shownName) {
  return TableOf(ReadTableFile(shownName, ReadTableText(path, shownName)));
}
