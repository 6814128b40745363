// Session files: what is written reads back to the bit, a session taken mid-orbit goes on with
// the very orbit, and every kind of wrong file is refused with lines that name the file, the
// field and what is wrong.

#include "model/files/session_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/dynamics/simulation.h"
#include "model/tables/shipped_tables.h"
#include "model/tables/table_catalogue.h"
#include "model/tables/table_choice.h"

namespace {

Session SessionAt(const BilliardModel& model, const Simulation& simulation, SessionTable table) {
  Session s;
  s.table = std::move(table);
  s.radius = model.radius;
  s.initial = model.initial;
  s.current = model.current;
  s.bounces = simulation.Count();
  s.elapsed = simulation.Elapsed();
  return s;
}

std::uint64_t Bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

TEST(SessionFile, WritesTheFormThatTheHelpShows) {
  Session s;
  s.table = {"Sinai", std::nullopt};
  s.initial = s.current = {0.5, 0.5, 0.1, 0.05};
  EXPECT_EQ(WriteSessionFile(s),
            "{\n"
            "  \"format\": \"tarvel-session\",\n"
            "  \"version\": 1,\n"
            "  \"table\": \"Sinai\",\n"
            "  \"radius\": 0.0,\n"
            "  \"initial\": [0.5, 0.5, 0.1, 0.05],\n"
            "  \"current\": [0.5, 0.5, 0.1, 0.05],\n"
            "  \"bounces\": 0,\n"
            "  \"elapsed\": 0.0,\n"
            "  \"wait\": 10\n"
            "}\n");
}

TEST(SessionFile, EveryRealReadsBackToTheBit) {
  const double awkward[] = {-0.0,
                            std::numeric_limits<double>::denorm_min(),
                            0.1,
                            1.0 / 3.0,
                            -2.5e-300,
                            1e300,
                            123456789012345680.0,  // shortest text is an integer beyond 2^53
                            std::numeric_limits<double>::max(),
                            -1.0};
  for (double v : awkward) {
    SCOPED_TRACE(v);
    Session s;
    s.table = {"Annular", std::nullopt};
    s.radius = v;
    s.initial = {v, -v, 0.7, v};
    s.current = {0.25, v, v, -0.0};
    s.elapsed = v < 0 ? 0.0 : v;
    s.bounces = std::numeric_limits<std::int64_t>::max();
    s.window.wait = std::numeric_limits<std::int32_t>::max();
    const Session back = ReadSessionFile("s.tarvel", WriteSessionFile(s));
    EXPECT_TRUE(back == s);
    EXPECT_EQ(Bits(back.radius), Bits(v));
    EXPECT_EQ(Bits(back.current.vy), Bits(-0.0));
  }
}

TEST(SessionFile, TablesOfTheProgramByNameAndTablesOfFilesWhole) {
  // A shipped table by its name, and one of them embedded whole, holes and all.
  const std::string shippedName = ChosenTable(kTableCount + 6).Name();
  Session named;
  named.table = {shippedName, std::nullopt};
  EXPECT_TRUE(ReadSessionFile("s.tarvel", WriteSessionFile(named)) == named);
  EXPECT_EQ(FindTableChoice(shippedName), std::optional<std::size_t>(kTableCount + 6));
  EXPECT_EQ(FindTableChoice("Petaloid"), std::optional<std::size_t>(5));

  std::vector<TableDescription> tables;
  for (std::size_t i = 0; i < ShippedTableFiles().size(); ++i) {
    tables.push_back(ShippedTable(i));
  }
  // A triangle whose corners have no short decimal form, one side a hole.
  const double a = 1.0 / 3.0, b = -2.0 / 7.0, c = 0.1 + 0.2;
  tables.push_back({"from a file \"quoted\"",
                    "",
                    {{Segment, 1, {-c, b, c, b}, 0, 0},
                     {Segment, 1, {c, b, a, c}, 0, 0},
                     {Segment, 1, {a, c, -c, b}, 0, 0}},
                    {false, true, false}});
  for (const TableDescription& t : tables) {
    SCOPED_TRACE(t.name);
    Session embedded;
    embedded.table = {"", t};
    const Session back = ReadSessionFile("s.tarvel", WriteSessionFile(embedded));
    EXPECT_TRUE(back == embedded);
    ASSERT_TRUE(back.table.embedded);
    EXPECT_EQ(back.table.embedded->holes, t.holes);
  }
}

TEST(SessionFile, ASessionTakenMidOrbitGoesOnWithTheVeryOrbit) {
  for (int table : {0, 3, 5}) {
    SCOPED_TRACE(table);
    BilliardModel model;
    model.SelectTable(table);
    model.radius = table == 3 ? 0.0 : 0.03;
    model.current = model.initial = {0.05, -0.4, 0.3141592653589793, 0.2718281828459045};
    Simulation simulation(model);
    for (int i = 0; i < 777; ++i) {
      simulation.Step();
    }
    const Session saved = SessionAt(model, simulation, {TableNames[table], std::nullopt});
    const Session opened = ReadSessionFile("mid.tarvel", WriteSessionFile(saved));

    BilliardModel other;
    const auto named = FindTableChoice(opened.table.name);
    ASSERT_TRUE(named);
    other.SelectTable(static_cast<int>(*named));
    other.radius = opened.radius;
    other.initial = opened.initial;
    other.current = opened.current;
    Simulation resumed(other);
    resumed.BeginOrbitAt(opened.bounces, opened.elapsed);
    for (int i = 0; i < 2000; ++i) {
      const BounceRecord a = simulation.Step();
      const BounceRecord b = resumed.Step();
      ASSERT_EQ(a.index, b.index);
      ASSERT_EQ(Bits(a.bounce.state.x), Bits(b.bounce.state.x)) << i;
      ASSERT_EQ(Bits(a.bounce.state.y), Bits(b.bounce.state.y)) << i;
      ASSERT_EQ(Bits(a.bounce.state.vx), Bits(b.bounce.state.vx)) << i;
      ASSERT_EQ(Bits(a.bounce.state.vy), Bits(b.bounce.state.vy)) << i;
      ASSERT_EQ(Bits(simulation.Elapsed()), Bits(resumed.Elapsed())) << i;
    }
  }
}

// A valid session's text with one field replaced (or removed, for an empty value) or added.
std::string With(const std::string& field, const std::string& value) {
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"format", "\"tarvel-session\""},
      {"version", "1"},
      {"table", "\"Sinai\""},
      {"radius", "0"},
      {"initial", "[0.5, 0.5, 0.1, 0.05]"},
      {"current", "[0.5, 0.5, 0.1, 0.05]"},
      {"bounces", "12"},
      {"elapsed", "3.5"},
      {"wait", "10"}};
  std::string text = "{";
  bool replaced = false;
  for (const auto& [name, original] : fields) {
    const bool here = name == field;
    replaced = replaced || here;
    if (here && value.empty()) {
      continue;
    }
    text += (text.size() > 1 ? ", " : "") + ("\"" + name + "\": ") + (here ? value : original);
  }
  if (!replaced) {
    text += ", \"" + field + "\": " + value;
  }
  return text + "}";
}

struct Refused {
  const char* what;
  std::string text;
  std::vector<std::string> lines;
};

TEST(SessionFile, RefusesWhatIsNotASessionOfThisVersionWithLinesThatSayWhy) {
  const std::string table = R"({"format": "tarvel-table", "version": 1, "name": "gap", "walls": [
      {"kind": "segment", "side": 1, "from": [-1, -1], "to": [1, -1]},
      {"kind": "segment", "side": 1, "from": [1, -1], "to": [0, 1]},
      {"kind": "segment", "side": 1, "from": [0, 1], "to": [-1, -0.9]}]})";
  const Refused cases[] = {
      {"not an object", "[1, 2]", {"r.tarvel: not a session file: the text is no JSON object"}},
      {"no format", "{\"version\": 1}", {"r.tarvel: not a session file: \"format\" is missing"}},
      {"a table file",
       With("format", "\"tarvel-table\""),
       {"r.tarvel: not a session file: \"format\" is \"tarvel-table\", not \"tarvel-session\""}},
      {"version 2",
       With("version", "2"),
       {"r.tarvel: version 2 is not supported; this program reads version 1"}},
      {"version as text", With("version", "\"1\""), {"r.tarvel: \"version\" must be an integer"}},
      {"missing radius", With("radius", ""), {"r.tarvel: \"radius\" is missing"}},
      {"unknown field", With("speed", "1"), {"r.tarvel: unknown field \"speed\""}},
      {"radius as text", With("radius", "\"0\""), {"r.tarvel: \"radius\" must be a number"}},
      {"inexact radius",
       With("radius", "9007199254740993"),
       {"r.tarvel: \"radius\" holds 9007199254740993, which a double does not hold exactly"}},
      {"overflowing radius",
       With("radius", "1e999"),
       {"r.tarvel: \"radius\" holds 1e999, beyond the range of a double"}},
      {"radius twice", "{\"radius\": 0, \"radius\": 1}", {"r.tarvel: \"radius\" appears twice"}},
      {"three numbers",
       With("initial", "[1, 2, 3]"),
       {"r.tarvel: \"initial\" must be a list of four numbers [x, y, vx, vy]"}},
      {"a word in the state",
       With("current", "[1, 2, 3, \"4\"]"),
       {"r.tarvel: \"current\" must be a list of four numbers [x, y, vx, vy]"}},
      {"negative bounces",
       With("bounces", "-1"),
       {"r.tarvel: \"bounces\" must be a whole number from 0 to 9223372036854775807"}},
      {"fractional bounces",
       With("bounces", "1.5"),
       {"r.tarvel: \"bounces\" must be a whole number from 0 to 9223372036854775807"}},
      {"negative elapsed",
       With("elapsed", "-0.5"),
       {"r.tarvel: \"elapsed\" must be a number of 0 or more"}},
      {"wait too long",
       With("wait", "2147483648"),
       {"r.tarvel: \"wait\" must be a whole number of milliseconds from 0 to 2147483647"}},
      {"fade as a number", With("fade", "1"), {"r.tarvel: \"fade\" must be true or false"}},
      {"unknown table",
       With("table", "\"Billiard\""),
       {"r.tarvel: \"table\" is \"Billiard\", not a table of this program (" + KnownTableNames() +
        ")"}},
      {"table as a number",
       With("table", "3"),
       {"r.tarvel: \"table\" must be a table's name or a table file's object"}},
      {"embedded table with an unknown field",
       With("table", R"({"format": "tarvel-table", "version": 1, "name": "x", "walls": [],
                        "colour": 1})"),
       {"r.tarvel: \"table\": unknown field \"colour\"",
        "r.tarvel: \"table\": the table has no walls"}},
      {"embedded table with a gap",
       With("table", table),
       {"r.tarvel: \"table\": the start of wall 0 at (-1, -1) and the end of wall 2 at (-1, -0.9) "
        "do not meet: they are 0.1 apart"}},
      {"duplicate key in the table",
       With("table", R"({"name": "a", "name": "b"})"),
       {"r.tarvel: in \"table\": \"name\" appears twice"}},
      {"everything wrong at once",
       R"({"format": "tarvel-session", "version": 1, "table": "Sinai", "radius": [],
           "initial": [0, 0, 0, 0], "wait": -1, "extra": null})",
       {"r.tarvel: unknown field \"extra\"", "r.tarvel: \"radius\" must be a number",
        "r.tarvel: \"current\" is missing", "r.tarvel: \"bounces\" is missing",
        "r.tarvel: \"elapsed\" is missing",
        "r.tarvel: \"wait\" must be a whole number of milliseconds from 0 to 2147483647"}},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadSessionFile("r.tarvel", c.text);
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const SessionFileError& e) {
      EXPECT_EQ(e.Lines(), c.lines);
    }
  }
  // The reader's own words for text that is not JSON, after the file's name.
  try {
    ReadSessionFile("r.tarvel", "{\"format\": tarvel}");
    ADD_FAILURE();
  } catch (const SessionFileError& e) {
    ASSERT_EQ(e.Lines().size(), 1u);
    EXPECT_EQ(e.Lines()[0].rfind("r.tarvel: not JSON: line 1, column ", 0), 0u) << e.Message();
  }
}

// A choice added later is written only when it is set, and read when it is there.
TEST(SessionFile, TheFadeIsWrittenOnlyWhenSetAndReadWhenThere) {
  Session s;
  s.table = {"Sinai", std::nullopt};
  s.initial = s.current = {0.5, 0.5, 0.1, 0.05};
  const std::string plain = WriteSessionFile(s);
  EXPECT_EQ(plain.find("fade"), std::string::npos);
  EXPECT_FALSE(ReadSessionFile("s.tarvel", plain).window.fade);
  s.window.fade = true;
  const std::string faded = WriteSessionFile(s);
  EXPECT_NE(faded.find("  \"wait\": 10,\n  \"fade\": true\n}"), std::string::npos) << faded;
  const Session back = ReadSessionFile("s.tarvel", faded);
  EXPECT_TRUE(back.window.fade);
  EXPECT_TRUE(back == s);
  s.window.fade = false;
  EXPECT_FALSE(back == s);
  EXPECT_FALSE(ReadSessionFile("s.tarvel", With("fade", "false")).window.fade);
}

TEST(SessionFile, WritingRefusesWhatAFileCannotHold) {
  Session s;
  s.table = {"Sinai", std::nullopt};
  s.radius = std::numeric_limits<double>::infinity();
  s.bounces = -3;
  s.window.wait = -1;
  try {
    WriteSessionFile(s);
    ADD_FAILURE();
  } catch (const SessionFileError& e) {
    EXPECT_EQ(e.Lines(),
              (std::vector<std::string>{"\"radius\" is not finite", "\"bounces\" is negative",
                                        "\"wait\" is negative"}));
  }
}

TEST(SessionFile, TheFormatOfAFileTellsSessionsFromTables) {
  EXPECT_EQ(FileFormatOf(With("table", "\"Sinai\"")), "tarvel-session");
  EXPECT_EQ(FileFormatOf(ShippedTableFiles()[0].text), "tarvel-table");
  EXPECT_EQ(FileFormatOf("{\"format\": 1}"), std::nullopt);
  EXPECT_EQ(FileFormatOf("not json"), std::nullopt);
  EXPECT_EQ(FileFormatOf("[\"format\"]"), std::nullopt);
}

}  // namespace
