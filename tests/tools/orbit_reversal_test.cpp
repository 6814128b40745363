// The tool's rows reversed: each state it prints, fed back with its velocity negated, meets the
// wall it left at once and then retraces the orbit's previous chord. The printed point lies a
// hair on either side of its wall; on the far side of a disc it used to fly straight through.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/round_trip_text.h"
#include "tests/tools/tool_process.h"

namespace {

using tool_process::Lines;
using tool_process::Outcome;
using tool_process::Scratch;

Outcome RunTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TARVEL_ORBIT_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return tool_process::Run(argv);
}

// One row of the output, its fields as text and the reals read back.
struct Row {
  std::vector<std::string> fields;  // orbit, bounce, wall, t, x, y, vx, vy
  double t, x, y;

  int Orbit() const { return std::stoi(fields[0]); }
  int Wall() const { return std::stoi(fields[2]); }
};

double Read(const std::string& text) {
  double value = 0.0;
  EXPECT_EQ(numbers::ParseRoundTripReal(text, value), numbers::ParseStatus::kOk) << text;
  return value;
}

// The rows after the header.
std::vector<Row> Rows(const std::string& out) {
  std::vector<Row> rows;
  const std::vector<std::string> lines = Lines(out);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    Row row;
    std::istringstream in(lines[i]);
    for (std::string field; std::getline(in, field, ',');) {
      row.fields.push_back(field);
    }
    EXPECT_EQ(row.fields.size(), 8u) << lines[i];
    if (row.fields.size() != 8) {
      return {};
    }
    row.t = Read(row.fields[3]);
    row.x = Read(row.fields[4]);
    row.y = Read(row.fields[5]);
    rows.push_back(row);
  }
  return rows;
}

// The printed real negated, digit for digit.
std::string Negated(const std::string& text) {
  return text[0] == '-' ? text.substr(1) : "-" + text;
}

TEST(OrbitReversal, TheReportedStateBouncesOffTheDiscItTouches) {
  // Printed on "Sinai"'s disc and reversed: |p| is 0.24999999999999975, inside the disc by
  // rounding, and the particle flew through it to the left side.
  const Outcome run =
      RunTool({"--table", "Sinai", "--state",
               "0.0516284252110184,0.244610927209375,-0.999845056816234,0.017602907718384797",
               "--bounces", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Row> rows = Rows(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  EXPECT_EQ(rows[0].Wall(), 4);  // the disc
  EXPECT_EQ(rows[0].fields[3], "0");
  EXPECT_EQ(rows[0].fields[4], "0.0516284252110184");
  EXPECT_EQ(rows[0].fields[5], "0.244610927209375");
  // Reflected away from the disc's centre, the origin.
  EXPECT_GT(rows[0].x * Read(rows[0].fields[6]) + rows[0].y * Read(rows[0].fields[7]), 0.0)
      << run.out;
}

// An orbit of the tool, every row's state reversed and run again for two bounces (side by side,
// in the vector lanes): the first at once off the row's wall, the second at the row before.
void ExpectRetraced(const std::string& table, const std::string& radius) {
  SCOPED_TRACE(table + " radius " + radius);
  const Outcome orbit = RunTool(
      {"--table", table, "--radius", radius, "--state", "0.1,-0.55,0.7,0.31", "--bounces", "301"});
  ASSERT_EQ(orbit.status, 0) << orbit.err;
  const std::vector<Row> rows = Rows(orbit.out);
  ASSERT_EQ(rows.size(), 301u);
  std::string states;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& f = rows[i].fields;
    states += f[4] + "," + f[5] + "," + Negated(f[6]) + "," + Negated(f[7]) + "\n";
  }
  Scratch scratch;
  const Outcome back = RunTool({"--table", table, "--radius", radius, "--states",
                                scratch.Write("reversed.csv", states), "--bounces", "2"});
  ASSERT_EQ(back.status, 0) << back.err;
  const std::vector<Row> again = Rows(back.out);
  ASSERT_EQ(again.size(), 2 * (rows.size() - 1));
  int wrong = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const Row& first = again[2 * (i - 1)];
    const Row& second = again[2 * (i - 1) + 1];
    ASSERT_EQ(first.Orbit(), static_cast<int>(i - 1));
    // At once: a printed point on the near side by rounding meets its wall a rounding later.
    const bool atOnce = first.Wall() == rows[i].Wall() && first.t <= 1e-12;
    const bool retraced = second.Wall() == rows[i - 1].Wall() &&
                          std::hypot(second.x - rows[i - 1].x, second.y - rows[i - 1].y) <= 1e-9;
    if (!atOnce || !retraced) {
      ADD_FAILURE() << "row " << i + 1 << " reversed, at " << rows[i].fields[4] << ","
                    << rows[i].fields[5] << " off wall " << rows[i].Wall() << " meets wall "
                    << first.Wall() << " at t " << first.t << ", then wall " << second.Wall()
                    << " (the orbit had " << rows[i - 1].Wall() << ")";
      if (++wrong == 5) {
        return;
      }
    }
  }
}

TEST(OrbitReversal, EveryRowReversedRetracesTheOrbit) {
  // The tables where the fault showed: a disc inside a box, a disc inside a circle, an ellipse;
  // and a disc of radius 0.05 on the first two.
  ExpectRetraced("Sinai", "0");
  ExpectRetraced("Annular", "0");
  ExpectRetraced("ellipse", "0");
  ExpectRetraced("Sinai", "0.05");
  ExpectRetraced("Annular", "0.05");
}

}  // namespace
