/*
 * Puts compiled-in table texts through the same reader as files from disk.
 */
#include "model/tables/shipped_tables.h"

TableDescription ShippedTable(std::size_t index) {
  const ShippedTableFile& file = ShippedTableFiles()[index];
  return ReadTableFile(file.fileName, file.text);
}
