#include "tools/orbit/orbit_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/tables/table_catalogue.h"
#include "model/tables/table_choice.h"

namespace {

constexpr unsigned kDefaultJobs = 7;

orbit::Options Parse(std::vector<std::string_view> args) {
  return orbit::ParseArguments(args, kDefaultJobs);
}

// The message of the UsageError that the arguments raise, or "" when they are accepted.
std::string Rejection(std::vector<std::string_view> args) {
  try {
    Parse(args);
  } catch (const orbit::UsageError& error) {
    return error.what();
  }
  return "";
}

TEST(OrbitArguments, DefaultsWithoutArguments) {
  const orbit::Options options = Parse({});
  EXPECT_EQ(options.table, 0u);
  EXPECT_FALSE(options.tableFile.has_value());
  EXPECT_FALSE(options.listTables);
  EXPECT_EQ(options.radius, 0.0);
  EXPECT_EQ(options.state, (ParticleState{0.5, 0.5, 0.1, 0.05}));
  EXPECT_FALSE(options.stateGiven);
  EXPECT_EQ(options.bounces, 10u);
  EXPECT_FALSE(options.statesPath.has_value());
  EXPECT_FALSE(options.stats);
  EXPECT_FALSE(options.lyapunov);
  EXPECT_EQ(options.jobs, kDefaultJobs);
  EXPECT_FALSE(options.help);
}

TEST(OrbitArguments, EveryTableByItsShownName) {
  for (int i = 0; i < kTableCount; ++i) {
    EXPECT_EQ(Parse({"--table", TableNames[i]}).table, std::size_t(i)) << TableNames[i];
  }
}

// After the built-in tables, the shipped ones: by the name of their file without ".json", or by
// their own name; the built-in "Stadium" and the shipped "stadium" are two tables.
TEST(OrbitArguments, TheShippedTablesByTheirKeysAndTheirOwnNames) {
  const char* keys[] = {"circle",
                        "ellipse",
                        "stadium",
                        "lemon",
                        "mushroom",
                        "square-hole",
                        "sinai-hole",
                        "lorentz-square-infinite",
                        "lorentz-square-finite",
                        "lorentz-triangular",
                        "diffusive-channel"};
  ASSERT_EQ(std::size(keys), TableChoiceCount() - kTableCount);
  for (std::size_t k = 0; k < std::size(keys); ++k) {
    const std::size_t index = kTableCount + k;
    EXPECT_EQ(Parse({"--table", keys[k]}).table, index) << keys[k];
    EXPECT_EQ(TableChoiceKey(index), keys[k]);
    const std::string& own = ChosenTable(index).Name();
    EXPECT_EQ(Parse({"--table", own}).table, index) << own;
  }
  EXPECT_EQ(Parse({"--table", "Stadium"}).table, 1u);
  EXPECT_EQ(Parse({"--table", "stadium"}).table, 9u);
  EXPECT_EQ(orbit::TableListText(),
            "Sinai\nStadium\nRoundRect\nAnnular\nTriangle\nPetaloid\nNoHoles\ncircle\nellipse\n"
            "stadium\nlemon\nmushroom\nsquare-hole\nsinai-hole\nlorentz-square-infinite\n"
            "lorentz-square-finite\nlorentz-triangular\ndiffusive-channel\n");
}

TEST(OrbitArguments, AcceptedCommandLines) {
  struct Case {
    std::vector<std::string_view> args;
    std::function<bool(const orbit::Options&)> holds;
    const char* what;
  };
  const Case cases[] = {
      {{"--radius", "0.1"}, [](auto& o) { return o.radius == 0.1; }, "radius"},
      {{"--radius", "-5.5e-17"}, [](auto& o) { return o.radius == -5.5e-17; }, "negative radius"},
      {{"--state", "1,-2,3e-3,+4"},
       [](auto& o) {
         return o.state == ParticleState{1, -2, 3e-3, 4} && o.stateGiven;
       },
       "state"},
      {{"--state", "Annular,0.25,1,-2,3e-3,+4"},
       [](auto& o) {
         return o.table == 3 && o.radius == 0.25 && o.state == ParticleState{1, -2, 3e-3, 4} &&
                o.stateGiven;
       },
       "state with table and radius, as the window copies it"},
      {{"--state", "Circle (radius 1),0,0,0,1,0"},
       [](auto& o) { return o.table == 7 && o.stateGiven; },
       "state naming a shipped table by its own name"},
      {{"--state", "Annular,0.25,1,2,3,4", "--table", "Stadium", "--radius", "0"},
       [](auto& o) { return o.table == 1 && o.radius == 0.0; },
       "later --table and --radius replace those of --state"},
      {{"--bounces", "0"}, [](auto& o) { return o.bounces == 0; }, "zero bounces"},
      {{"--bounces", "18446744073709551615"},
       [](auto& o) { return o.bounces == UINT64_MAX; },
       "largest bounce count"},
      {{"--states", "-"}, [](auto& o) { return o.statesPath == "-"; }, "states from stdin"},
      {{"--states", "a.csv"}, [](auto& o) { return o.statesPath == "a.csv"; }, "states file"},
      {{"--stats"}, [](auto& o) { return o.stats && !o.lyapunov && !o.birkhoff; }, "stats"},
      {{"--lyapunov", "--stats"}, [](auto& o) { return o.stats && o.lyapunov; }, "lyapunov"},
      {{"--lyapunov", "--help"}, [](auto& o) { return o.help; }, "help before the check"},
      {{"--birkhoff"}, [](auto& o) { return o.birkhoff && !o.stats; }, "boundary coordinates"},
      {{"--birkhoff", "--stats", "--help"}, [](auto& o) { return o.help; }, "help before check"},
      {{"--jobs", "1"}, [](auto& o) { return o.jobs == 1; }, "one job"},
      {{"--jobs", "1024"}, [](auto& o) { return o.jobs == 1024; }, "most jobs"},
      {{"--bounces", "3", "--bounces", "5"}, [](auto& o) { return o.bounces == 5; }, "last wins"},
      {{"--stats", "--table", "Annular", "--radius", "0.05", "--bounces", "7", "--jobs", "2"},
       [](auto& o) {
         return o.stats && o.table == 3 && o.radius == 0.05 && o.bounces == 7 && o.jobs == 2;
       },
       "all together"},
      {{"--help"}, [](auto& o) { return o.help; }, "help"},
      {{"--bounces", "4", "--help", "--no-such-option"},
       [](auto& o) { return o.help && o.bounces == 4; },
       "help stops the parsing"},
      {{"--table-file", "a b.json"},
       [](auto& o) { return o.tableFile == "a b.json" && o.table == 0; },
       "table file"},
      {{"--table-file", "a.json", "--table-file", "b.json"},
       [](auto& o) { return o.tableFile == "b.json"; },
       "the last table file"},
      {{"--table", "sinai-hole"}, [](auto& o) { return o.table == 13; }, "shipped table"},
      {{"--jobs", "3", "--list-tables", "--no-such-option"},
       [](auto& o) { return o.listTables && !o.help && o.jobs == 3; },
       "the table list stops the parsing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Rejection(c.args), "");
    EXPECT_TRUE(c.holds(Parse(c.args)));
  }
}

TEST(OrbitArguments, RejectedCommandLinesNameTheBadArgument) {
  struct Case {
    std::vector<std::string_view> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--tables", "Sinai"}, "unknown option '--tables' (see --help)"},
      {{"-h"}, "unknown option '-h' (see --help)"},
      {{"--table=Sinai"}, "unknown option '--table=Sinai' (see --help)"},
      {{"Sinai"}, "unexpected argument 'Sinai' (see --help)"},
      {{"-"}, "unexpected argument '-' (see --help)"},
      {{"--table"}, "--table needs a value (see --help)"},
      {{"--bounces", "5", "--jobs"}, "--jobs needs a value (see --help)"},
      {{"--table", "sinai"},
       "--table: unknown table 'sinai' (one of Sinai, Stadium, RoundRect, Annular, Triangle, "
       "Petaloid, NoHoles, circle, ellipse, stadium, lemon, mushroom, square-hole, sinai-hole, "
       "lorentz-square-infinite, lorentz-square-finite, lorentz-triangular, diffusive-channel)"},
      {{"--table", "mushroom.json"},
       "--table: unknown table 'mushroom.json' (one of Sinai, Stadium, RoundRect, Annular, "
       "Triangle, Petaloid, NoHoles, circle, ellipse, stadium, lemon, mushroom, square-hole, "
       "sinai-hole, lorentz-square-infinite, lorentz-square-finite, lorentz-triangular, "
       "diffusive-channel)"},
      {{"--table-file"}, "--table-file needs a value (see --help)"},
      {{"--table", "Sinai", "--table-file", "t.json"},
       "--table and --table-file cannot be used together"},
      {{"--table-file", "t.json", "--table", "mushroom"},
       "--table and --table-file cannot be used together"},
      {{"--radius", "abc"}, "--radius: 'abc' is not a decimal number"},
      {{"--radius", "0x1p-3"}, "--radius: '0x1p-3' is not a decimal number"},
      {{"--radius", "inf"}, "--radius: 'inf' is not a decimal number"},
      {{"--radius", "1e400"}, "--radius: '1e400' is out of the range of a double"},
      {{"--state", "1,2,3"},
       "--state: expected 4 comma-separated numbers X,Y,VX,VY, found 3 fields"},
      {{"--state", "1,2,nan,4"}, "--state: field 3 'nan' is not a decimal number"},
      {{"--state", "1,2,3,-1e999"}, "--state: field 4 '-1e999' is out of the range of a double"},
      {{"--state", "sinai,0,1,2,3,4"},
       "--state: unknown table 'sinai' (one of Sinai, Stadium, RoundRect, Annular, Triangle, "
       "Petaloid, NoHoles, circle, ellipse, stadium, lemon, mushroom, square-hole, sinai-hole, "
       "lorentz-square-infinite, lorentz-square-finite, lorentz-triangular, diffusive-channel)"},
      {{"--state", "Stadium,0,1,2,3,4", "--table-file", "t.json"},
       "--state TABLE,R,X,Y,VX,VY names its table; it cannot be used with --table-file"},
      {{"--table-file", "t.json", "--state", "Circle (radius 1),0,0,0,1,0"},
       "--state TABLE,R,X,Y,VX,VY names its table; it cannot be used with --table-file"},
      {{"--state", "Sinai,0,1,2,x,4"}, "--state: not a state: field 5 'x' is not a decimal number"},
      {{"--bounces", "-1"}, "--bounces: '-1' is not a non-negative integer"},
      {{"--bounces", "2.5"}, "--bounces: '2.5' is not a non-negative integer"},
      {{"--bounces", "1e3"}, "--bounces: '1e3' is not a non-negative integer"},
      {{"--bounces", ""}, "--bounces: '' is not a non-negative integer"},
      {{"--bounces", "18446744073709551616"},
       "--bounces: '18446744073709551616' is more than 18446744073709551615"},
      {{"--jobs", "0"}, "--jobs: '0' is not a positive integer"},
      {{"--jobs", "two"}, "--jobs: 'two' is not a positive integer"},
      {{"--jobs", "1025"}, "--jobs: '1025' is more than 1024"},
      {{"--state", "1,2,3,4", "--states", "f"}, "--state and --states cannot be used together"},
      {{"--states", "f", "--state", "1,2,3,4"}, "--state and --states cannot be used together"},
      {{"--birkhoff", "--stats"}, "--birkhoff cannot be used with --stats"},
      {{"--stats", "--jobs", "2", "--birkhoff"}, "--birkhoff cannot be used with --stats"},
      {{"--lyapunov"}, "--lyapunov needs --stats"},
      {{"--lyapunov", "--jobs", "2"}, "--lyapunov needs --stats"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rejection(c.args), c.message);
  }
}

// The states read from `text`, or the message of the UsageError.
struct ReadOutcome {
  std::vector<ParticleState> states;
  std::string error;
};

ReadOutcome ReadText(const std::string& text) {
  // fmemopen refuses an empty buffer.
  std::FILE* in =
      text.empty() ? std::tmpfile() : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ReadOutcome outcome;
  try {
    outcome.states = orbit::ReadStates(in, "states.csv");
  } catch (const orbit::UsageError& error) {
    outcome.error = error.what();
  }
  std::fclose(in);
  return outcome;
}

TEST(OrbitStatesFile, OneStatePerLineInOrderSkippingBlankLines) {
  const ReadOutcome outcome =
      ReadText("0.5,0.5,0.1,0.05\n\n  \t\n-0.5, 0.25 ,1e-05,-2\r\n\r\n0,0,0,0");
  EXPECT_EQ(outcome.error, "");
  const std::vector<ParticleState> expected = {
      {0.5, 0.5, 0.1, 0.05}, {-0.5, 0.25, 1e-05, -2}, {0, 0, 0, 0}};
  EXPECT_EQ(outcome.states, expected);
}

TEST(OrbitStatesFile, EmptyFileHasNoOrbits) {
  for (const std::string text : {"", "\n\n", " \r\n"}) {
    const ReadOutcome outcome = ReadText(text);
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.states.empty());
  }
}

TEST(OrbitStatesFile, ABadLineIsNamedByItsNumber) {
  const std::pair<std::string, std::string> cases[] = {
      {"1,2,3\n", "states.csv:1: expected 4 comma-separated numbers x,y,vx,vy, found 3 fields"},
      {"1,2,3,4\n\n1,2,3,4,5\n",
       "states.csv:3: expected 4 comma-separated numbers x,y,vx,vy, found 5 fields"},
      {"1,2,3,4\n1,2,inf,4\n1,2,3\n", "states.csv:2: field 3 'inf' is not a decimal number"},
      {"1,2,3,4\n1,2,3,1e-999", "states.csv:2: field 4 '1e-999' is out of the range of a double"},
      {"1;2;3;4\n", "states.csv:1: expected 4 comma-separated numbers x,y,vx,vy, found 1 field"},
  };
  for (const auto& [text, message] : cases) {
    const ReadOutcome outcome = ReadText(text);
    EXPECT_EQ(outcome.error, message) << text;
  }
}

// A line is at most kMaxStatesLineBytes, its end not counted; the first longer one is named,
// however long it is.
TEST(OrbitStatesFile, ALineBeyondTheLimitIsNamedWithTheLimit) {
  const std::string state = "0.5,0.5,0.1,0.05";
  const std::string longest = state + std::string(orbit::kMaxStatesLineBytes - state.size(), ' ');
  const ReadOutcome atLimit = ReadText(longest + "\n" + longest);
  EXPECT_EQ(atLimit.error, "");
  EXPECT_EQ(atLimit.states.size(), 2u);
  const std::string tooLong =
      ": the line is longer than 4096 bytes, the most that a line of states may hold";
  EXPECT_EQ(ReadText(state + "\n\n" + longest + " \n" + state + "\n").error,
            "states.csv:3" + tooLong);
  EXPECT_EQ(ReadText(state + "\n" + std::string(1 << 20, 'x')).error, "states.csv:2" + tooLong);
  EXPECT_EQ(ReadText(std::string(5000, ' ')).error, "states.csv:1" + tooLong);
}

// A message that held the NUL itself would end there, short of what it says.
TEST(OrbitStatesFile, ANulByteIsShownEscapedAndTheMessageGoesOnAfterIt) {
  using namespace std::string_literals;
  EXPECT_EQ(ReadText("1,2,3,4\n1,2,3\0junk,4\n"s).error,
            "states.csv:2: field 3 '3\\x00junk' is not a decimal number");
  EXPECT_EQ(ReadText("1,2,\0,4\n"s).error, "states.csv:1: field 3 '\\x00' is not a decimal number");
}

TEST(OrbitStatesFile, AUtf16FileIsToldAsSuch) {
  const std::string text = "0.5,0.5,0.1,0.05\n1,2,3,4\n";
  for (const bool little : {true, false}) {
    for (const bool mark : {true, false}) {
      std::string utf16 = mark ? (little ? "\xff\xfe" : "\xfe\xff") : "";
      for (const char c : text) {
        utf16 += little ? std::string{c, '\0'} : std::string{'\0', c};
      }
      EXPECT_EQ(ReadText(utf16).error, "states.csv:1: the file is UTF-16 text (" +
                                           std::string(little ? "UTF-16LE" : "UTF-16BE") +
                                           "), which the program does not read: save it as UTF-8")
          << little << mark;
    }
  }
}

// A stream that gives its text, then fails with `error`, as a disk or the memory does.
struct FailingSource {
  std::string text;
  int error;
  std::size_t at = 0;
};
ssize_t ReadFailing(void* cookie, char* out, std::size_t size) {
  auto& source = *static_cast<FailingSource*>(cookie);
  if (source.at == source.text.size()) {
    errno = source.error;
    return -1;
  }
  const std::size_t n = std::min(size, source.text.size() - source.at);
  std::memcpy(out, source.text.data() + source.at, n);
  source.at += n;
  return static_cast<ssize_t>(n);
}

// The states read before the failure are no file's states: the run would leave out the rest.
TEST(OrbitStatesFile, AReadThatFailsIsAnErrorNeverTheEndOfTheFile) {
  for (const int error : {EIO, ENOMEM}) {
    FailingSource source{"1,2,3,4\n5,6,7,8\n0.1,0.2", error};
    std::FILE* in = fopencookie(&source, "r", {ReadFailing, nullptr, nullptr, nullptr});
    ASSERT_NE(in, nullptr);
    std::string message;
    try {
      orbit::ReadStates(in, "states.csv");
    } catch (const orbit::UsageError& e) {
      message = e.what();
    }
    std::fclose(in);
    EXPECT_EQ(message, "--states: cannot read 'states.csv' after line 2: " +
                           std::string(std::strerror(error)));
  }
}

TEST(OrbitHelp, MentionsEveryOptionAndBothHeaders) {
  const std::string_view help = orbit::HelpText();
  for (const char* word :
       {"--table", "--table-file", "--list-tables", "--radius", "--state ", "--states", "--bounces",
        "--stats", "--birkhoff", "--lyapunov", "--jobs", "--help", "orbit,bounce,wall,t,x,y,vx,vy",
        "s,sin_phi", "orbit,bounces,mean_free_path,mean_abs_sin,escaped", "hole_bounce,hole_time",
        "lyapunov_per_bounce,lyapunov_per_length"}) {
    EXPECT_NE(help.find(word), std::string_view::npos) << word;
  }
  for (const char* name : TableNames) {
    EXPECT_NE(help.find(name), std::string_view::npos) << name;
  }
}

}  // namespace
