#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/geometry/wall.h"
#include "runtime/exceptions.h"

// A table as a file holds it. The walls mean what they mean everywhere else; a hole is searched
// as the wall it is, and only those who end orbits there look at `holes`.
struct TableDescription {
  std::string name;
  std::string about;  // a short description; may be empty
  std::vector<Wall> walls;
  std::vector<bool> holes;  // one for each wall: whether it is a hole
  // One for each wall, or none when no wall has it: the periodic partner (kNoPartner for none,
  // model/tables/wall_partners.h), and whether the wall reflects diffusely.
  std::vector<std::int32_t> periodic = {};
  std::vector<bool> diffuse = {};
};

// A table file that was not taken, or a table that cannot be written as one: one line for each
// thing wrong, each naming the file (when there is one), the wall and what is wrong, e.g.
// "mushroom.json: the end of wall 3 at (0.1, -0.5) and the start of wall 4 at (0.1, -0.49) do not
// meet: they are 0.01 apart". The message is the lines joined by newlines.
class TableFileError : public Exception {
 public:
  explicit TableFileError(std::vector<std::string> lines);
  const std::vector<std::string>& Lines() const noexcept { return lines_; }

 private:
  std::vector<std::string> lines_;
};

inline constexpr const char* kTableFileFormat = "tarvel-table";
inline constexpr int kTableFileVersion = 1;

// The table in a file's text, which must be a table file of this version with walls that form a
// table (model/geometry/table_validation.h); `fileName` only goes into the messages. Throws
// TableFileError and returns nothing when anything is wrong: a field it does not know, a number
// that a double does not hold exactly as an integer or at all, a key given twice. Every problem
// that can be found is told, not only the first: each wall's fields and its checks by itself
// whatever is wrong elsewhere, the checks of the walls together once every wall is sound.
TableDescription ReadTableFile(std::string_view fileName, std::string_view text);

// The same reading without the checks of the walls, alone or together: a file whose every field
// reads (known fields, a kind and side each wall has words for, numbers a double holds) gives its
// walls even when they form no table, for a caller that checks them itself (ValidateTable), as the
// table editor does to mend them. Throws TableFileError for anything else ReadTableFile refuses.
TableDescription ParseTableFile(std::string_view fileName, std::string_view text);

// The text of a table file for the table, one wall a line, each real in the shortest text that
// reads back as the same double, so that reading it gives the same walls bit for bit. Checks
// only what the file could not hold (a wall kind or side it has no word for, a number that is not
// finite, a hole flag for each wall), not that the walls form a table; throws TableFileError.
std::string WriteTableFile(const TableDescription& table);
