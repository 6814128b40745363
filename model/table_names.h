#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The tables that the program has without a file, by the names that sessions, the clipboard and
// the command line use: the built-in tables by their catalogue names ("Sinai"), the shipped
// tables by their files' "name" ("Circle (radius 1)").
struct NamedTable {
  enum Kind { kCatalogue, kShipped };
  Kind kind;
  std::size_t index;  // into TableCatalogue or ShippedTableFiles()
};

std::optional<NamedTable> FindNamedTable(std::string_view name);

// The "name" of the shipped table at `index`.
std::string ShippedTableName(std::size_t index);

// The names one could give, for messages: "Sinai, Stadium, ... or the name of a shipped table".
std::string KnownTableNames();
