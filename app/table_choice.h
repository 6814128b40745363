#pragma once

#include <cstdint>
#include <deque>

#include "model/table.h"
#include "model/table_file.h"
#include "model/wall.h"

class QComboBox;

// The tables that the window offers besides the built-in catalogue: shipped tables and tables of
// files, each kept whole, as entries of the table choice after the catalogue's. Their tables stay
// where they are for as long as the window lives, so that the model can point at them.
class TableChoices {
 public:
  struct Choice {
    TableDescription table;
    Table built;   // the same walls, which the model points at and searches
    bool shipped;  // one of the program's own, known by its name; else of a file
  };

  // The entry of the combo box for the table: an equal one already offered, or a new one at the
  // end, named by the table's name. Throws TableError for walls that make no table.
  int Add(QComboBox& combo, TableDescription table, bool shipped);
  // The table at an entry of the combo box; null for the catalogue's entries and beyond the end.
  const Choice* At(int comboIndex) const;
  // The table whose walls the model points at; null for a catalogue table.
  const Choice* Using(const Wall* walls) const;

 private:
  std::deque<Choice> choices_;  // a deque: adding one moves none
};
