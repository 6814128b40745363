#include "tools/orbit/orbit_table.h"

#include <string>

#include "model/tables/table_choice.h"
#include "model/tables/table_file.h"

namespace orbit {

std::optional<std::string> TableFileText(const Options& options) {
  if (!options.tableFile) {
    return std::nullopt;
  }
  try {
    return ReadTableText(*options.tableFile, *options.tableFile);
  } catch (const TableFileError& error) {
    throw UsageError(error.Message());
  }
}

Table TableFor(const Options& options, const std::optional<std::string>& fileText) {
  if (!options.tableFile) {
    return ChosenTable(options.table);
  }
  try {
    return TableOf(ReadTableFile(*options.tableFile, fileText.value()));
  } catch (const TableFileError& error) {
    throw UsageError(error.Message());
  }
}

}  // namespace orbit
