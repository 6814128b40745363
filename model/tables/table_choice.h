#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/tables/table.h"
#include "model/tables/table_file.h"

// The tables that can be chosen by name, in the order of the table choice: the seven built-in
// tables (indices 0..6, as BuiltinTable) and the shipped tables after them (model/
// shipped_tables.h), each with its holes.

// How many: the built-in tables and the shipped ones.
std::size_t TableChoiceCount();

// The table at `index` (below TableChoiceCount()), built at first use; std::out_of_range beyond.
const Table& ChosenTable(std::size_t index);

// The name by which a command line names it: a built-in table's name ("Sinai"), or a shipped
// table's file name without ".json" ("mushroom"). Each Table's own Name() is the one shown in
// the window ("Mushroom (cap radius 1, stem 0.5 x 1)").
std::string TableChoiceKey(std::size_t index);

// The index of the table named `name` by its key or by its own name; none when no table has it.
std::optional<std::size_t> FindTableChoice(std::string_view name);

// The names one could give, for messages: "Sinai, Stadium, ..., circle, ..." (the keys).
std::string KnownTableNames();

// The table that a description gives: its name, walls and holes. Throws TableError.
Table TableOf(const TableDescription& description);
// The description of a table: its name, walls and holes (a Table keeps no "about").
TableDescription DescriptionOf(const Table& table);

// The bytes of the table file at `path`, read whole, unchecked. Throws TableFileError, its
// message naming the file as `shownName`, when the file cannot be read or holds more than
// kMaxFileTextBytes (runtime/file_text.h).
std::string ReadTableText(const std::string& path, std::string_view shownName);

// The table in the file at `path`, read whole (ReadTableText) and checked (ReadTableFile), its
// messages naming the file as `shownName`. Throws TableFileError, also when the file cannot be
// read.
Table LoadTableFile(const std::string& path, std::string_view shownName);
