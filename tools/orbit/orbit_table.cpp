#include "tools/orbit/orbit_table.h"

#include <string>

#include "model/tables/table_choice.h"
#include "model/tables/table_file.h"

namespace orbit {

Table TableFor(const Options& options) {
  if (!options.tableFile) {
    return ChosenTable(options.table);
  }
  try {
    return LoadTableFile(*options.tableFile, *options.tableFile);
  } catch (const TableFileError& error) {
    throw UsageError(error.Message());
  }
}

}  // namespace orbit
