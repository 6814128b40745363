// The table choice (built-in tables, then the shipped ones) and tables loaded from files: a
// built-in table written as a file and loaded is searched as the built-in table, bit for bit.

#include "model/tables/table_choice.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "model/search/bounce.h"
#include "model/tables/shipped_tables.h"
#include "model/tables/table_catalogue.h"

namespace {

// Comparing representations is stricter than ==: 0.0 and -0.0 differ here, while a NaN matches a
// NaN with the same bits.
std::uint64_t Bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// A scratch folder, removed at the end.
class Scratch {
 public:
  Scratch() {
    // mkdtemp replaces the six X's in place and returns its argument, so this must be a writable
    // array and not a pointer to a literal. The name is copied into dir_ before the array goes out
    // of scope.
    char pattern[] = "/tmp/tarvel-table-choice-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    dir_ = made != nullptr ? made : "/tmp";
  }
  ~Scratch() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so a caller can load the returned path at once. Binary mode keeps the text byte for
    // byte.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

// Copies the walls out of the catalogue's array and gives each one a hole flag of false. The flags
// must be as many as the walls, or WriteTableFile refuses the description.
TableDescription CatalogueEntry(int t) {
  const BilliardTable& table = TableCatalogue[t];
  return {TableNames[t], "", std::vector<Wall>(table.walls, table.walls + table.wallCount),
          std::vector<bool>(table.wallCount, false)};
}

TEST(TableChoice, TheBuiltinTablesThenTheShippedOnesWithTheirHoles) {
  ASSERT_EQ(TableChoiceCount(), kTableCount + ShippedTableFiles().size());
  for (int t = 0; t < kTableCount; ++t) {
    // Addresses are compared, so the choice must hand out the very object BuiltinTable returns; an
    // equal copy would fail.
    EXPECT_EQ(&ChosenTable(t), &BuiltinTable(t));
    EXPECT_EQ(TableChoiceKey(t), TableNames[t]);
  }
  for (std::size_t i = 0; i < ShippedTableFiles().size(); ++i) {
    const TableDescription file = ShippedTable(i);
    // Shipped tables follow the built-in ones: with seven built-in tables, shipped file 4 is
    // choice 11.
    const Table& table = ChosenTable(kTableCount + i);
    EXPECT_EQ(table.Name(), file.name);
    // Stops the test on a mismatch, since the loop below uses file.walls.size() to index both
    // tables.
    ASSERT_EQ(table.Walls().size(), file.walls.size());
    for (std::size_t w = 0; w < file.walls.size(); ++w) {
      EXPECT_EQ(table.IsHole(static_cast<std::int32_t>(w)), file.holes[w]) << file.name << w;
    }
    EXPECT_EQ(TableChoiceKey(kTableCount + i) + ".json", ShippedTableFiles()[i].fileName);
    // Built once: the same table each time.
    EXPECT_EQ(&ChosenTable(kTableCount + i), &table);
  }
  // The count is one past the last valid index, so it is the smallest index that must throw.
  EXPECT_THROW(ChosenTable(TableChoiceCount()), std::out_of_range);
}

TEST(TableChoice, IsFoundByKeyOrByTheTablesOwnName) {
  EXPECT_EQ(FindTableChoice("Sinai"), 0u);
  EXPECT_EQ(FindTableChoice("NoHoles"), 6u);
  EXPECT_EQ(FindTableChoice("mushroom"), 11u);
  EXPECT_EQ(FindTableChoice("Mushroom (cap radius 1, stem 0.5 x 1)"), 11u);
  EXPECT_EQ(FindTableChoice("sinai-hole"), 13u);
  // Matching is exact: a change of case, a part of the full name, the file's extension or a
  // trailing space each prevent a match.
  for (const char* unknown : {"", "sinai", "Mushroom", "mushroom.json", "Sinai "}) {
    EXPECT_FALSE(FindTableChoice(unknown).has_value()) << unknown;
  }
}

// Written as a file, read back and built, each built-in table is searched on the same path as
// the built-in one (tame) and gives its orbits bit for bit, with a point and with a disc.
TEST(TableFromFile, EveryBuiltinTableGivesTheBuiltinOrbitsBitForBit) {
  Scratch scratch;
  // One start per table, in catalogue order. Each position lies inside its table and off the
  // obstacles: Sinai's (0.5, 0.5) is about 0.71 from the centre of an obstacle of radius 0.25,
  // which leaves room for the disc of 0.05 too.
  const ParticleState starts[kTableCount] = {
      {0.5, 0.5, 0.3, 0.1731}, {0, 0, 0.3, 0.1731},      {0, 0, 0.3, 0.1731},
      {0, -0.5, 0.3, 0.1731},  {0.1, -0.5, 0.3, 0.1731}, {0.5, -0.5, 0.3, 0.1731},
      {0, 0, 0.3, 0.1731},
  };
  for (int t = 0; t < kTableCount; ++t) {
    const std::string path =
        scratch.Write(std::string(TableNames[t]) + ".json", WriteTableFile(CatalogueEntry(t)));
    const Table loaded = LoadTableFile(path, "file.json");
    const Table& builtin = BuiltinTable(t);
    EXPECT_EQ(loaded.Name(), builtin.Name());
    EXPECT_EQ(loaded.Tame(), builtin.Tame());
    EXPECT_FALSE(loaded.HasHoles());
    EXPECT_EQ(loaded.Corners().size(), builtin.Corners().size());
    for (double radius : {0.0, 0.05}) {
      ParticleState a = starts[t];
      ParticleState b = starts[t];
      // Each table is fed its own previous result, so a difference in even the last bit would
      // carry into later bounces. The assertions stop at the first bounce that differs, where the
      // cause is.
      for (int i = 0; i < 2000; ++i) {
        const Bounce x = NextBounce(builtin, radius, a);
        const Bounce y = NextBounce(loaded, radius, b);
        ASSERT_EQ(x.wall, y.wall) << TableNames[t] << " r " << radius << " bounce " << i;
        ASSERT_EQ(x.corner, y.corner) << TableNames[t] << " r " << radius << " bounce " << i;
        for (auto [u, v] : {std::pair{x.state.x, y.state.x}, std::pair{x.state.y, y.state.y},
                            std::pair{x.state.vx, y.state.vx}, std::pair{x.state.vy, y.state.vy},
                            std::pair{x.time, y.time}, std::pair{x.normalX, y.normalX},
                            std::pair{x.normalY, y.normalY}}) {
          ASSERT_EQ(Bits(u), Bits(v)) << TableNames[t] << " r " << radius << " bounce " << i;
        }
        a = x.state;
        b = y.state;
      }
    }
  }
}

// The lines of the TableFileError that loading raises, or none when it loads.
std::vector<std::string> LoadLines(const std::string& path, const std::string& shown) {
  // Only TableFileError is turned into lines; another exception type escapes and fails the calling
  // test.
  try {
    LoadTableFile(path, shown);
  } catch (const TableFileError& error) {
    return error.Lines();
  }
  return {};
}

TEST(TableFromFile, AFileThatCannotBeReadOrHoldsNoTableIsRefusedNamingIt) {
  Scratch scratch;
  EXPECT_EQ(LoadLines(scratch.Dir() + "/missing.json", "missing.json"),
            std::vector<std::string>{"missing.json: cannot be read: " +
                                     std::string(std::strerror(ENOENT))});
  // On Linux a folder can be opened read-only and it is the read that fails, with EISDIR, so this
  // covers an error raised after opening.
  EXPECT_EQ(
      LoadLines(scratch.Dir(), "folder"),
      std::vector<std::string>{"folder: cannot be read: " + std::string(std::strerror(EISDIR))});
  // The format, version and name are in order, leaving the empty wall list as the one problem. The
  // file is empty.json but the expected line says shown.json: messages use the name passed in, not
  // the path.
  const std::string empty = scratch.Write(
      "empty.json", R"({"format": "tarvel-table", "version": 1, "name": "x", "walls": []})");
  EXPECT_EQ(LoadLines(empty, "shown.json"),
            std::vector<std::string>{"shown.json: the table has no walls"});
  // A file with a hole keeps it.
  const std::string holed = scratch.Write("holed.json", std::string(ShippedTableFiles()[5].text));
  const Table table = LoadTableFile(holed, "holed.json");
  // Checking a hole and its neighbour shows that the flag stays with its own wall instead of
  // spreading to the next.
  EXPECT_TRUE(table.IsHole(2));
  EXPECT_FALSE(table.IsHole(3));
}

}  // namespace
