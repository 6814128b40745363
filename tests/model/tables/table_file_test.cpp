// Table files: reading (with every way a file can be refused), writing, and the round trip.
#include "model/tables/table_file.h"

#include "model/tables/wall_partners.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/geometry/table_validation.h"
#include "model/search/bounce.h"
#include "model/tables/table_catalogue.h"

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TARVEL_TEST_TABLES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::uint64_t Bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

// Field by field, reals by their bits: -0 is not 0 here.
void ExpectSameWall(const Wall& a, const Wall& b, const std::string& where) {
  EXPECT_EQ(a.kind, b.kind) << where;
  EXPECT_EQ(a.side, b.side) << where;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Bits(a.geometry[k]), Bits(b.geometry[k])) << where << " geometry " << k;
  }
  EXPECT_EQ(Bits(a.startAngle), Bits(b.startAngle)) << where << " start";
  EXPECT_EQ(Bits(a.endAngle), Bits(b.endAngle)) << where << " end";
}

TableDescription CatalogueEntry(int t) {
  const BilliardTable& table = TableCatalogue[t];
  return {TableNames[t], "", std::vector<Wall>(table.walls, table.walls + table.wallCount),
          std::vector<bool>(table.wallCount, false)};
}

// ---- The round trip ---------------------------------------------------------------------------

TEST(TableFileRoundTrip, CatalogueTablesComeBackBitForBit) {
  for (int t = 0; t < kTableCount; ++t) {
    const TableDescription original = CatalogueEntry(t);
    const std::string text = WriteTableFile(original);
    const TableDescription back = ReadTableFile("catalogue.json", text);
    EXPECT_EQ(back.name, original.name);
    EXPECT_EQ(back.about, "");
    EXPECT_EQ(back.holes, original.holes);
    ASSERT_EQ(back.walls.size(), original.walls.size()) << TableNames[t];
    for (std::size_t i = 0; i < back.walls.size(); ++i) {
      ExpectSameWall(back.walls[i], original.walls[i],
                     std::string(TableNames[t]) + " wall " + std::to_string(i));
    }
    EXPECT_EQ(WriteTableFile(back), text) << TableNames[t];
  }
}

// The walls read back go through the search's path for walls outside the catalogue (prepared
// as they come, corners derived anew) and must still give the catalogue's orbits exactly.
TEST(TableFileRoundTrip, CatalogueOrbitsAreTheSameBounceForBounce) {
  const ParticleState starts[kTableCount] = {
      {0.5, 0.5, 0.3, 0.1731}, {0, 0, 0.3, 0.1731},      {0, 0, 0.3, 0.1731},
      {0, -0.5, 0.3, 0.1731},  {0.1, -0.5, 0.3, 0.1731}, {0.5, -0.5, 0.3, 0.1731},
      {0, 0, 0.3, 0.1731},
  };
  for (int t = 0; t < kTableCount; ++t) {
    const TableDescription back =
        ReadTableFile("catalogue.json", WriteTableFile(CatalogueEntry(t)));
    for (double radius : {0.0, 0.05}) {
      ParticleState a = starts[t];
      ParticleState b = starts[t];
      for (int i = 0; i < 2000; ++i) {
        const Bounce x =
            NextBounce(TableCatalogue[t].walls, TableCatalogue[t].wallCount, radius, a);
        const Bounce y =
            NextBounce(back.walls.data(), static_cast<std::int32_t>(back.walls.size()), radius, b);
        ASSERT_EQ(x.wall, y.wall) << TableNames[t] << " r " << radius << " bounce " << i;
        ASSERT_GE(x.wall, 0) << TableNames[t] << " r " << radius << " bounce " << i;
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

// Reals whose shortest text is long, tiny, or a negative zero, which reads back as a real only
// when written "-0.0". A box with an obstacle made of two arcs at awkward angles.
TEST(TableFileRoundTrip, AwkwardRealsKeepTheirBits) {
  const double third = 1.0 / 3.0;
  const double top = 0.1 + 0.2;  // 0.30000000000000004
  const double bottom = 5e-324;  // the least subnormal
  const double a1 = 12.345678901234567;
  const double a2 = 192.34567890123457;
  const double cx = std::nextafter(1.0 / 6.0, 1.0);
  const TableDescription original{"Awkward",
                                  "",
                                  {
                                      {Segment, 1, {-0.0, bottom, third, bottom}, 0, 0},
                                      {Segment, 1, {third, bottom, third, top}, 0, 0},
                                      {Segment, 1, {third, top, -0.0, top}, 0, 0},
                                      {Segment, 1, {-0.0, top, -0.0, bottom}, 0, 0},
                                      {ArcCCW, -1, {cx, 0.15, 0.05, 0.03125}, a1, a2},
                                      {ArcCCW, -1, {cx, 0.15, 0.05, 0.03125}, a2, a1},
                                  },
                                  {false, false, true, false, false, false}};
  const std::string text = WriteTableFile(original);
  EXPECT_NE(text.find("[-0.0, 5e-324]"), std::string::npos) << text;
  EXPECT_NE(text.find("0.30000000000000004"), std::string::npos) << text;
  const TableDescription back = ReadTableFile("awkward.json", text);
  ASSERT_EQ(back.walls.size(), original.walls.size());
  for (std::size_t i = 0; i < back.walls.size(); ++i) {
    ExpectSameWall(back.walls[i], original.walls[i], "wall " + std::to_string(i));
  }
  EXPECT_TRUE(std::signbit(back.walls[0].geometry[0]));
  EXPECT_EQ(back.holes, original.holes);
}

// ---- Reading ----------------------------------------------------------------------------------

TEST(TableFileRead, ValidFileGivesItsNameAboutWallsAndHoles) {
  const TableDescription t = ReadTableFile("valid.json", Fixture("valid.json"));
  EXPECT_EQ(t.name, "Half disc (radius 1) with a hole and a mirrored obstacle");
  EXPECT_EQ(t.about,
            "Integers and reals, \"quotes\" and \u00e9 in strings, walls listed out of order and "
            "run both ways.");
  const Wall expected[] = {
      {ArcCW, 1, {0, 0, 1, 1}, 180, 0},
      {Segment, -1, {0.5, 0, -1, 0}, 0, 0},
      {Ellipse, -1, {0, 0.5, 0.2, 0.1}, 0, 0},
      {Segment, 1, {0.5, 0, 1, 0}, 0, 0},
  };
  ASSERT_EQ(t.walls.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    ExpectSameWall(t.walls[i], expected[i], "wall " + std::to_string(i));
  }
  EXPECT_EQ(t.holes, (std::vector<bool>{false, false, false, true}));
}

struct RefusedFile {
  const char* file;
  std::vector<std::string> lines;
};

void PrintTo(const RefusedFile& c, std::ostream* os) {
  *os << c.file;
}

class TableFileRefused : public testing::TestWithParam<RefusedFile> {};

TEST_P(TableFileRefused, WithExactlyTheseLines) {
  const RefusedFile& c = GetParam();
  try {
    ReadTableFile(c.file, Fixture(c.file));
    ADD_FAILURE() << c.file << " was read";
  } catch (const TableFileError& e) {
    EXPECT_EQ(e.Lines(), c.lines);
    std::string joined;
    for (const std::string& line : c.lines) {
      joined += (joined.empty() ? "" : "\n") + line;
    }
    EXPECT_EQ(e.Message(), joined);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TableFileRefused,
    testing::Values(
        RefusedFile{"gap.json",
                    {"gap.json: the end of wall 1 at (0.25, -0.01) and the start of wall 2 at "
                     "(0.25, 0) do not meet: they are 0.01 apart"}},
        RefusedFile{"wrong-side.json",
                    {"wrong-side.json: wall 4 has side 1, which faces away from the table's "
                     "inside"}},
        RefusedFile{"crossing.json", {"crossing.json: wall 0 crosses wall 2 at (0.5, 0.5)"}},
        RefusedFile{"disc-through-side.json",
                    {"disc-through-side.json: wall 1 crosses wall 4 at (1, 0.15)"}},
        RefusedFile{"along.json",
                    {"along.json: wall 0 runs along wall 4 at (0, -1)",
                     "along.json: wall 0 touches wall 5 at (0.5, -1)",
                     "along.json: wall 0 touches wall 7 at (-0.5, -1)"}},
        RefusedFile{"figure-eight.json",
                    {"figure-eight.json: walls 0, 2, 3 and 5 meet at (0, 0); a joint joins two "
                     "walls"}},
        RefusedFile{"apart.json",
                    {"apart.json: the loop through wall 1 lies outside the loop through wall 0; "
                     "one loop must enclose all the others"}},
        RefusedFile{"unknown-field.json",
                    {"unknown-field.json: unknown field \"colour\"",
                     "unknown-field.json: wall 0: unknown field \"center\" for kind \"ellipse\"",
                     "unknown-field.json: wall 0: \"centre\" is missing"}},
        RefusedFile{"wrong-version.json",
                    {"wrong-version.json: version 2 is not supported; this program reads "
                     "version 1"}},
        RefusedFile{"wrong-format.json",
                    {"wrong-format.json: not a table file: \"format\" is \"tarvel-session\", "
                     "not \"tarvel-table\""}},
        RefusedFile{"negative-radius.json",
                    {"negative-radius.json: wall 1 has radii (0.25, -0.25), but radii must be "
                     "positive"}},
        RefusedFile{"not-a-number.json",
                    {"not-a-number.json: wall 0: \"to\" must be a list of two numbers",
                     "not-a-number.json: wall 1: \"end\" must be a number"}},
        RefusedFile{"overflow.json",
                    {"overflow.json: wall 1: \"end\" holds 1e400, beyond the range of a double"}},
        RefusedFile{"inexact-integer.json",
                    {"inexact-integer.json: wall 0: \"centre\" holds 9007199254740993, which a "
                     "double does not hold exactly"}},
        RefusedFile{"no-walls.json", {"no-walls.json: the table has no walls"}},
        RefusedFile{"five-problems.json",
                    {"five-problems.json: wall 0: \"side\" must be 1 or -1",
                     "five-problems.json: wall 1: unknown field \"colour\" for kind \"segment\"",
                     "five-problems.json: wall 2 has no length: its \"from\" and \"to\" are the "
                     "same point (1, 1)",
                     "five-problems.json: wall 3 has no length: from \"start\" 90 to \"end\" 90 it "
                     "turns through 0 degrees",
                     "five-problems.json: wall 4 has radii (0.25, -0.25), but radii must be "
                     "positive"}},
        RefusedFile{"not-json.json",
                    {"not-json.json: not JSON: line 4, column 1: syntax error while parsing "
                     "array - unexpected end of input; expected ']'"}},
        RefusedFile{"too-large.json",
                    {"too-large.json: wall 0 reaches x = 1999999, beyond the \u00b11000000 a "
                     "table must fit in"}},
        RefusedFile{"duplicate-key.json", {"duplicate-key.json: wall 0: \"side\" appears twice"}},
        RefusedFile{"arc-past-zero.json",
                    {"arc-past-zero.json: wall 0 passes angle 0 and reaches past 180 on one "
                     "side of it; split it at angle 0"}},
        RefusedFile{"angle-range.json",
                    {"angle-range.json: wall 1 has end angle 540, but angles lie from 0 to 360"}},
        RefusedFile{"missing-fields.json",
                    {"missing-fields.json: \"name\" is missing",
                     "missing-fields.json: \"about\" must be a string",
                     "missing-fields.json: wall 0: \"side\" must be 1 or -1",
                     "missing-fields.json: wall 0: \"radii\" must be a list of two numbers",
                     "missing-fields.json: wall 0: \"end\" is missing",
                     "missing-fields.json: wall 0: \"hole\" must be true or false",
                     "missing-fields.json: wall 1: \"kind\" is \"circle\", not one of "
                     "\"segment\", \"arc-ccw\", \"arc-cw\", \"ellipse\"",
                     "missing-fields.json: wall 2: a wall must be an object"}}),
    [](const testing::TestParamInfo<RefusedFile>& param) {
      std::string name = param.param.file;
      name = name.substr(0, name.find('.'));
      for (char& c : name) {
        c = c == '-' ? '_' : c;
      }
      return name;
    });

// ParseTableFile reads what ReadTableFile reads but leaves the walls' checks to its caller: a file
// refused only for its walls gives them, the validator finds on them the very lines the reader
// told, and they are written back as they were read; a file refused for its reading is refused by
// ParseTableFile too, with the reading's lines.
TEST(TableFileParse, LeavesOnlyTheWallsChecksToItsCaller) {
  // How many of the reader's lines come from reading, before or between those of the walls'
  // checks; 0 for a file refused for its walls alone.
  const struct {
    const char* file;
    std::size_t reading;
  } cases[] = {
      {"gap.json", 0},           {"wrong-side.json", 0},     {"crossing.json", 0},
      {"figure-eight.json", 0},  {"apart.json", 0},          {"negative-radius.json", 0},
      {"no-walls.json", 0},      {"too-large.json", 0},      {"arc-past-zero.json", 0},
      {"angle-range.json", 0},   {"unknown-field.json", 3},  {"not-a-number.json", 2},
      {"five-problems.json", 2}, {"missing-fields.json", 8}, {"not-json.json", 1},
      {"duplicate-key.json", 1}, {"wrong-version.json", 1},
  };
  for (const auto& c : cases) {
    const std::string text = Fixture(c.file);
    std::vector<std::string> told;
    try {
      ReadTableFile(c.file, text);
    } catch (const TableFileError& e) {
      told = e.Lines();
    }
    ASSERT_FALSE(told.empty()) << c.file;
    if (c.reading > 0) {
      // Refused for its reading: with those lines, without the walls' checks (five-problems.json
      // has three).
      try {
        ParseTableFile(c.file, text);
        ADD_FAILURE() << c.file << " was parsed";
      } catch (const TableFileError& e) {
        EXPECT_EQ(e.Lines(), std::vector<std::string>(told.begin(), told.begin() + c.reading))
            << c.file;
      }
      continue;
    }
    const TableDescription table = ParseTableFile(c.file, text);
    EXPECT_EQ(table.holes.size(), table.walls.size()) << c.file;
    std::vector<std::string> found;
    for (const TableProblem& p : ValidateTable(table.walls)) {
      found.push_back(std::string(c.file) + ": " + p.message);
    }
    EXPECT_EQ(found, told) << c.file;
    const TableDescription back = ParseTableFile(c.file, WriteTableFile(table));
    ASSERT_EQ(back.walls.size(), table.walls.size()) << c.file;
    for (std::size_t i = 0; i < table.walls.size(); ++i) {
      ExpectSameWall(back.walls[i], table.walls[i],
                     std::string(c.file) + " wall " + std::to_string(i));
    }
    EXPECT_EQ(back.holes, table.holes) << c.file;
  }
}

// A problem of one wall hides none of another's: each of the five walls has its line, naming the
// file, the wall and its field.
TEST(TableFileRead, EveryWallHasItsLineWhateverIsWrongWithTheOthers) {
  const struct {
    int wall;
    const char* field;
  } expected[] = {{0, "side"}, {1, "colour"}, {2, "from"}, {3, "start"}, {4, "radii"}};
  try {
    ReadTableFile("five-problems.json", Fixture("five-problems.json"));
    ADD_FAILURE() << "five-problems.json was read";
  } catch (const TableFileError& e) {
    ASSERT_EQ(e.Lines().size(), std::size(expected)) << e.Message();
    for (std::size_t i = 0; i < e.Lines().size(); ++i) {
      const std::string& line = e.Lines()[i];
      const std::string wall = "wall " + std::to_string(expected[i].wall);
      EXPECT_TRUE(line.starts_with("five-problems.json: " + wall + " ") ||
                  line.starts_with("five-problems.json: " + wall + ":"))
          << line;
      EXPECT_NE(line.find(expected[i].field), std::string::npos) << line;
    }
  }
}

// What is found with a problem elsewhere: the checks of a wall by itself run whatever is wrong
// with its other fields or the rest of the file; the checks of the walls together run once every
// wall is read and sound, whatever is wrong outside the walls.
TEST(TableFileRead, ProblemsAreToldTogether) {
  const std::string head = "{\"format\": \"tarvel-table\", \"version\": 1, ";
  // The half disc below y = 0, its arc from (1, 0) to (-1, 0), and its diameter, which `from` and
  // `to` make.
  auto halfDisc = [](const char* diameter) {
    return std::string(
               "\"walls\": [{\"kind\": \"arc-cw\", \"side\": 1, \"centre\": [0, 0], "
               "\"radii\": [1, 1], \"start\": 360, \"end\": 180}, {\"kind\": "
               "\"segment\", ") +
           diameter + "}]}";
  };
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      // A wall's side and its length.
      {head + "\"name\": \"n\", \"walls\": [{\"kind\": \"segment\", \"side\": 0, \"from\": "
              "[2, 3], \"to\": [2, 3]}]}",
       {"t.json: wall 0: \"side\" must be 1 or -1",
        "t.json: wall 0 has no length: its \"from\" and \"to\" are the same point (2, 3)"}},
      // Two problems of one wall's shape.
      {head + "\"name\": \"n\", \"walls\": [{\"kind\": \"arc-ccw\", \"side\": 1, \"centre\": "
              "[0, 0], \"radii\": [0, 1], \"start\": 0, \"end\": 400}]}",
       {"t.json: wall 0 has radii (0, 1), but radii must be positive",
        "t.json: wall 0 has end angle 400, but angles lie from 0 to 360"}},
      // Outside the walls: the name and an unknown field, with a gap, or with no walls at all.
      {head + "\"name\": \"\", \"colour\": 1, " +
           halfDisc("\"side\": 1, \"from\": [-1, 0], \"to\": [0.5, 0]"),
       {"t.json: unknown field \"colour\"", "t.json: \"name\" is empty",
        "t.json: the start of wall 0 at (1, 0) and the end of wall 1 at (0.5, 0) do not meet: they "
        "are 0.5 apart"}},
      {head + "\"name\": 2, \"walls\": []}",
       {"t.json: \"name\" must be a string", "t.json: the table has no walls"}},
      // A field of a wall that has nothing to do with its shape: the walls are checked together.
      {head + "\"name\": \"n\", " +
           halfDisc("\"side\": 1, \"from\": [-1, 0], \"to\": [1, 0], \"hole\": 0"),
       {"t.json: wall 1: \"hole\" must be true or false",
        "t.json: wall 1 has side 1, which faces away from the table's inside"}},
      // A wall not read whole: the walls are not checked together, since the loops would be
      // guessed; its neighbour, sound by itself, has no line.
      {head + "\"name\": \"n\", " + halfDisc("\"side\": 1, \"from\": [-1, 0]"),
       {"t.json: wall 1: \"to\" is missing"}},
  };
  for (const auto& [text, lines] : cases) {
    try {
      ReadTableFile("t.json", text);
      ADD_FAILURE() << text << " was read";
    } catch (const TableFileError& e) {
      EXPECT_EQ(e.Lines(), lines) << text;
    }
  }
}

// A gap names the two ends that fail to meet, with the file's own digits, and how far apart they
// are; an end that meets another already is no side of a gap.
TEST(TableFileRead, AGapNamesTheTwoEndsThatDoNotMeet) {
  const std::string head =
      "{\"format\": \"tarvel-table\", \"version\": 1, \"name\": \"n\", \"walls\": [";
  const std::pair<std::string, std::string> cases[] = {
      // Wall 1 starts where wall 0 ends; wall 0's start is nearer to that joint than to wall 1's
      // end, the end that it fails to meet.
      {"{\"kind\": \"segment\", \"side\": 1, \"from\": [0, 0], \"to\": [1, 0]}, "
       "{\"kind\": \"segment\", \"side\": 1, \"from\": [1, 0], \"to\": [0, 2]}]}",
       "t.json: the start of wall 0 at (0, 0) and the end of wall 1 at (0, 2) do not meet: they "
       "are 2 apart"},
      // A gap of 3.1e-9 in a table 2 wide, beyond the 2e-9 within which ends meet: at 12 digits
      // the start would read 999.000000003. The doubles of 999.0000000031 and 999 lie
      // 3.100012690993026e-09 apart.
      {"{\"kind\": \"segment\", \"side\": 1, \"from\": [999.0000000031, 0], \"to\": [1001, 0]}, "
       "{\"kind\": \"arc-ccw\", \"side\": 1, \"centre\": [1000, 0], \"radii\": [1, 1], "
       "\"start\": 0, \"end\": 180}]}",
       "t.json: the start of wall 0 at (999.0000000031, 0) and the end of wall 1 at (999, 0) do "
       "not meet: they are 3.10001e-09 apart"},
  };
  for (const auto& [walls, line] : cases) {
    try {
      ReadTableFile("t.json", head + walls);
      ADD_FAILURE() << walls << " was read";
    } catch (const TableFileError& e) {
      EXPECT_EQ(e.Lines(), std::vector<std::string>{line}) << walls;
    }
  }
}

// Short texts for what needs no file of its own. Walls, where a text has them, make a table, so
// that the text has only the one problem.
TEST(TableFileRead, RefusesTextsThatAreNoTableFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"",
       "t.json: not JSON: line 1, column 1: syntax error while parsing value - unexpected "
       "end of input; expected '[', '{', or a literal"},
      {"[1, 2]", "t.json: not a table file: the text is no JSON object"},
      {"{\"version\": 1}", "t.json: not a table file: \"format\" is missing"},
      {"{\"format\": \"tarvel-table\"}", "t.json: \"version\" is missing"},
      {"{\"format\": \"tarvel-table\", \"version\": 1.0}",
       "t.json: \"version\" must be an integer"},
      {"{\"format\": \"tarvel-table\", \"version\": -1}",
       "t.json: version -1 is not supported; this program reads version 1"},
      {"{\"format\": \"tarvel-table\", \"version\": 1, \"name\": \"\", \"walls\": "
       "[{\"kind\": \"ellipse\", \"side\": 1, \"centre\": [0, 0], \"radii\": [1, 1]}]}",
       "t.json: \"name\" is empty"},
      {"{\"format\": \"tarvel-table\", \"version\": 1, \"name\": 1, \"walls\": "
       "[{\"kind\": \"ellipse\", \"side\": 1, \"centre\": [0, 0], \"radii\": [1, 1]}]}",
       "t.json: \"name\" must be a string"},
      {"{\"format\": \"tarvel-table\", \"version\": 1, \"version\": 1}",
       "t.json: \"version\" appears twice"},
      {"{\"format\": \"tarvel-table\", \"version\": NaN}",
       "t.json: not JSON: line 1, column 39: syntax error while parsing value - invalid "
       "literal; last read: '\"version\": N'"},
      {"{\"format\": \"tarvel-table\", \"version\": 1e999}",
       "t.json: \"version\" holds 1e999, beyond the range of a double"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
       "t.json: not a table file: lists nested more than 32 deep"},
      {"{\"format\": \"tarvel-table\", \"version\": 1, \"name\": \"\xff\"}",
       "t.json: not JSON: line 1, column 51: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\xff'"},
  };
  for (const auto& [text, line] : cases) {
    try {
      ReadTableFile("t.json", text);
      ADD_FAILURE() << text << " was read";
    } catch (const TableFileError& e) {
      EXPECT_EQ(e.Lines(), std::vector<std::string>{line}) << text;
    }
  }
}

// A segment's start and end angles and any field another kind has are unknown to it; sides are
// the integers 1 and -1, not reals or larger integers that wrap round. The walls that are read
// make a table, so that each text has only the one problem.
TEST(TableFileRead, WallFieldsBelongToTheirKind) {
  const std::string head = "{\"format\": \"tarvel-table\", \"version\": 1, \"name\": \"n\", ";
  const std::pair<std::string, std::string> cases[] = {
      {"\"walls\": [{\"kind\": \"segment\", \"side\": 1, \"from\": [0, 0], \"to\": [1, 0], "
       "\"start\": 0}, {\"kind\": \"segment\", \"side\": 1, \"from\": [1, 0], \"to\": [0, 1]}, "
       "{\"kind\": \"segment\", \"side\": 1, \"from\": [0, 1], \"to\": [0, 0]}]}",
       "t.json: wall 0: unknown field \"start\" for kind \"segment\""},
      {"\"walls\": [{\"kind\": \"ellipse\", \"side\": 1.0, \"centre\": [0, 0], \"radii\": [1, "
       "1]}]}",
       "t.json: wall 0: \"side\" must be 1 or -1"},
      {"\"walls\": [{\"kind\": \"ellipse\", \"side\": 18446744073709551615, \"centre\": [0, 0], "
       "\"radii\": [1, 1]}]}",
       "t.json: wall 0: \"side\" must be 1 or -1"},
      {"\"walls\": [{\"side\": 1, \"centre\": [0, 0], \"radii\": [1, 1]}]}",
       "t.json: wall 0: \"kind\" is missing"},
      {"\"walls\": [{\"kind\": \"ellipse\", \"side\": 1, \"centre\": [0, 0, 0], "
       "\"radii\": [1, 1]}]}",
       "t.json: wall 0: \"centre\" must be a list of two numbers"},
      {"\"walls\": 3}", "t.json: \"walls\" must be a list"},
  };
  for (const auto& [rest, line] : cases) {
    try {
      ReadTableFile("t.json", head + rest);
      ADD_FAILURE() << rest << " was read";
    } catch (const TableFileError& e) {
      EXPECT_EQ(e.Lines(), std::vector<std::string>{line}) << rest;
    }
  }
}

// Integers up to 2^53 are exact doubles; beyond, a double would silently hold another number.
TEST(TableFileRead, IntegersAreTakenUpToTwoToTheFiftyThird) {
  const std::string text =
      "{\"format\": \"tarvel-table\", \"version\": 1, \"name\": \"n\", \"walls\": [{\"kind\": "
      "\"ellipse\", \"side\": 1, \"centre\": [0, 0], \"radii\": [RX, 1]}]}";
  auto with = [&text](const std::string& rx) {
    std::string t = text;
    return t.replace(t.find("RX"), 2, rx);
  };
  // Within the integer limit, but the table is then beyond the size limit: a line of its own.
  try {
    ReadTableFile("t.json", with("9007199254740992"));
    ADD_FAILURE();
  } catch (const TableFileError& e) {
    EXPECT_EQ(e.Lines(), std::vector<std::string>{"t.json: wall 0 reaches x = -9.00719925474e+15, "
                                                  "beyond the \u00b11000000 a table must fit in"});
  }
  try {
    ReadTableFile("t.json", with("-9007199254740993"));
    ADD_FAILURE();
  } catch (const TableFileError& e) {
    EXPECT_EQ(e.Lines(), std::vector<std::string>{"t.json: wall 0: \"radii\" holds "
                                                  "-9007199254740993, which a double does not "
                                                  "hold exactly"});
  }
  EXPECT_EQ(ReadTableFile("t.json", with("2")).walls[0].geometry[2], 2.0);
  EXPECT_EQ(ReadTableFile("t.json", with("2e0")).walls[0].geometry[2], 2.0);
}

// ---- Writing ----------------------------------------------------------------------------------

TEST(TableFileWrite, LaysOutOneWallALine) {
  const TableDescription t{"Half \"disc\"",
                           "r = 1",
                           {{Segment, 1, {-1, 0, 1, 0}, 0, 0},
                            {ArcCCW, 1, {0, 0, 1, 1}, 0, 180},
                            {Ellipse, -1, {0, 0.5, 0.2, 0.1}, 0, 0}},
                           {true, false, false}};
  EXPECT_EQ(WriteTableFile(t),
            "{\n"
            "  \"format\": \"tarvel-table\",\n"
            "  \"version\": 1,\n"
            "  \"name\": \"Half \\\"disc\\\"\",\n"
            "  \"about\": \"r = 1\",\n"
            "  \"walls\": [\n"
            "    {\"kind\": \"segment\", \"side\": 1, \"from\": [-1, 0], \"to\": [1, 0], "
            "\"hole\": true},\n"
            "    {\"kind\": \"arc-ccw\", \"side\": 1, \"centre\": [0, 0], \"radii\": [1, 1], "
            "\"start\": 0, \"end\": 180},\n"
            "    {\"kind\": \"ellipse\", \"side\": -1, \"centre\": [0, 0.5], \"radii\": [0.2, "
            "0.1]}\n"
            "  ]\n"
            "}\n");
}

TEST(TableFileWrite, RefusesWhatAFileCannotHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TableDescription t{"\xff",
                           "",
                           {{7, 1, {0, 0, 1, 1}, 0, 0},
                            {Segment, 0, {0, 0, 1, 1}, 0, 0},
                            {ArcCW, 1, {0, 0, 1, 1}, 0, nan},
                            {Segment, 1, {0, 0, 1, 1}, nan, nan}},
                           {false, false, false}};
  try {
    WriteTableFile(t);
    ADD_FAILURE();
  } catch (const TableFileError& e) {
    // A segment's angles are not written, so they need not be finite.
    EXPECT_EQ(e.Lines(), (std::vector<std::string>{
                             "the table has 4 walls but 3 hole flags",
                             "wall 0 has kind 7, which a table file has no word for",
                             "wall 1 has side 0, but a table file holds only 1 or -1",
                             "wall 2 holds a number that is not finite",
                             "\"name\" is not UTF-8 text",
                         }));
  }
}

}  // namespace

namespace {

// The unit square's four sides, each with `extra` fields of its own after its shape.
std::string SquareFile(const std::array<std::string, 4>& extra) {
  const char* sides[] = {"\"from\": [0, 0], \"to\": [1, 0]", "\"from\": [1, 0], \"to\": [1, 1]",
                         "\"from\": [1, 1], \"to\": [0, 1]", "\"from\": [0, 1], \"to\": [0, 0]"};
  std::string text = "{\"format\": \"tarvel-table\", \"version\": 1, \"name\": \"n\", \"walls\": [";
  for (int i = 0; i < 4; ++i) {
    text += std::string(i == 0 ? "" : ", ") + "{\"kind\": \"segment\", \"side\": 1, " + sides[i] +
            extra[static_cast<std::size_t>(i)] + "}";
  }
  return text + "]}";
}

// Periodic partners and diffusive walls: read, written only where present and read back to the
// same description; a table without them keeps its description and its bytes of old.
TEST(TableFileTransport, PeriodicAndDiffusiveWallsReadAndWriteBack) {
  const TableDescription t =
      ReadTableFile("t.json", SquareFile({", \"reflect\": \"diffuse\"", ", \"periodic\": 3",
                                          ", \"reflect\": \"specular\"", ", \"periodic\": 1"}));
  EXPECT_EQ(t.periodic, (std::vector<std::int32_t>{kNoPartner, 3, kNoPartner, 1}));
  EXPECT_EQ(t.diffuse, (std::vector<bool>{true, false, false, false}));
  const std::string text = WriteTableFile(t);
  EXPECT_NE(text.find("\"to\": [1, 0], \"reflect\": \"diffuse\"}"), std::string::npos) << text;
  EXPECT_NE(text.find("\"to\": [1, 1], \"periodic\": 3}"), std::string::npos) << text;
  EXPECT_EQ(text.find("specular"), std::string::npos);
  const TableDescription back = ReadTableFile("t.json", text);
  EXPECT_EQ(back.periodic, t.periodic);
  EXPECT_EQ(back.diffuse, t.diffuse);
  EXPECT_EQ(WriteTableFile(back), text);
  const TableDescription plain = ReadTableFile("t.json", SquareFile({"", "", "", ""}));
  EXPECT_TRUE(plain.periodic.empty());
  EXPECT_TRUE(plain.diffuse.empty());
  EXPECT_EQ(WriteTableFile(plain).find("periodic"), std::string::npos);
}

// Bad values of the new fields and partners that do not match: each told with the file, the
// wall and why; fields beside them that the file does not know stay errors.
TEST(TableFileTransport, BadPartnersAndValuesAreToldWithTheirWalls) {
  const std::pair<std::array<std::string, 4>, std::vector<std::string>> cases[] = {
      {{", \"periodic\": \"2\"", "", "", ""},
       {"t.json: wall 0: \"periodic\" must be the number of another wall, from 0"}},
      {{", \"periodic\": 2.0", "", "", ""},
       {"t.json: wall 0: \"periodic\" must be the number of another wall, from 0"}},
      {{", \"periodic\": -1", "", "", ""},
       {"t.json: wall 0: \"periodic\" must be the number of another wall, from 0"}},
      {{", \"reflect\": \"rough\"", "", "", ""},
       {"t.json: wall 0: \"reflect\" must be \"specular\" or \"diffuse\""}},
      {{", \"periodic\": 2", "", "", ""},
       {"t.json: wall 0: its periodic partner is wall 2, but wall 2 has none"}},
      {{", \"periodic\": 1", ", \"periodic\": 0", "", ""},
       {"t.json: wall 0: it and its periodic partner wall 1 do not match: they are not "
        "parallel"}},
      {{", \"periodic\": 9", "", "", ""},
       {"t.json: wall 0: its periodic partner is wall 9, but the table has walls 0 to 3"}},
      {{", \"periodic\": 2, \"reflect\": \"diffuse\"", "", ", \"periodic\": 0", ""},
       {"t.json: wall 0: it reflects diffusely and is periodic (to wall 2): a periodic wall "
        "does not reflect"}},
      {{", \"periodic\": 2, \"shift\": 1", "", ", \"periodic\": 0", ""},
       {"t.json: wall 0: unknown field \"shift\" for kind \"segment\""}},
  };
  for (const auto& [extra, lines] : cases) {
    const std::string text = SquareFile(extra);
    try {
      ReadTableFile("t.json", text);
      ADD_FAILURE() << text << " was read";
    } catch (const TableFileError& e) {
      EXPECT_EQ(e.Lines(), lines) << text;
    }
  }
}

}  // namespace
