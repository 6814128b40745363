#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "model/tables/table_file.h"

// The table files that come with the program (the folder tables/), compiled in.
struct ShippedTableFile {
  std::string_view fileName;  // e.g. "mushroom.json"
  std::string_view text;
};

// In the order of the shipped table choice: circle, ellipse, stadium, lemon, mushroom, square
// with a hole, Sinai with a hole, the square Lorentz gas of an infinite and of a finite horizon,
// the triangular Lorentz gas, the channel with diffusive walls.
std::span<const ShippedTableFile> ShippedTableFiles();

// The shipped table file at `index` (below ShippedTableFiles().size()), read anew.
TableDescription ShippedTable(std::size_t index);
