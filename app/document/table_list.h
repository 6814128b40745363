#pragma once

#include <deque>
#include <string>
#include <vector>

#include "model/tables/table.h"

// The tables of the window's table choice, in the order of its combo box: the model's table
// choice (the seven built-in tables, then the shipped ones; model/tables/table_choice.h), then the
// tables opened from files, which the list owns. A table once in the list lives as long as the
// list, so that a model may go on pointing to it.
class TableList {
 public:
  // The built-in and shipped tables.
  int Count() const;
  // The table of item `index`; below 0 (no item chosen) it is the first table. An index of no
  // item raises std::out_of_range.
  const Table& At(int index) const;

  // Takes the table read from the file at `path` (best an absolute path): a new item at the end,
  // or, for a file opened before, that item's table replaced. Returns the item's index. An empty
  // path (a table of no file, as a session's own) matches nothing: its item is always new.
  int Add(const std::string& path, Table table);

  // The item whose table is `table` (the very object, as a model points to it); -1 for none.
  int IndexOf(const Table* table) const;
  // Whether item `index` is one of the program's own tables (built in or shipped), which are
  // known by their names; the others come from files.
  static bool IsKnownByName(int index);

 private:
  struct Opened {
    std::string path;
    const Table* table;
  };
  std::deque<Table> owned_;  // every table ever added; a deque never moves them
  std::vector<Opened> opened_;
};
