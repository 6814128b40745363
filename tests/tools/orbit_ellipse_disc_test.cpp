// tarvel-orbit with a disc on a table file's ellipse that is no circle: the centre after a bounce
// lies at the disc's radius from the wall, measured by a brute-force minimisation of the distance
// (tests/support/ellipse_distance.h), the reproduction of a disc that once overlapped the wall.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ellipse_distance.h"
#include "runtime/round_trip_text.h"
#include "tests/tools/tool_process.h"

namespace {

using tool_process::Lines;
using tool_process::Outcome;
using tool_process::Scratch;

// A table file of one ellipse, semi-axes 1 along x and 2 along y, written for each test into a
// scratch folder of its own (made first, as the members are in order).
class OrbitEllipseDisc : public testing::Test {
 protected:
  Scratch scratch;
  const std::string table = scratch.Write("ellipse-1x2.json", R"({
  "format": "tarvel-table",
  "version": 1,
  "name": "Ellipse 1 x 2",
  "walls": [{"kind": "ellipse", "side": 1, "centre": [0, 0], "radii": [1, 2]}]
})");
  const Wall wall{Ellipse, +1, {0, 0, 1, 2}, 0, 0};
};

// The field at `column` of a CSV line, read back with every digit.
double Field(const std::string& line, int column) {
  std::size_t from = 0;
  for (int k = 0; k < column; ++k) {
    from = line.find(',', from) + 1;
  }
  const std::size_t to = line.find(',', from);
  double value = 0;
  EXPECT_EQ(numbers::ParseRoundTripReal(line.substr(from, to - from), value),
            numbers::ParseStatus::kOk)
      << line;
  return value;
}

// Radius 0.9 from the centre nearly up the major axis: the disc, too large for that axis's end
// (whose radius of curvature is 0.5), stops where it touches the ellipse at two points; every
// bounce leaves its centre 0.9 from the wall.
TEST_F(OrbitEllipseDisc, EachBounceLeavesTheCentreAtTheRadiusFromTheWall) {
  const Outcome outcome = tool_process::Run({TARVEL_ORBIT_EXE, "--table-file", table, "--radius",
                                             "0.9", "--state", "0,0,0.01,1", "--bounces", "20"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> lines = Lines(outcome.out);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "orbit,bounce,wall,t,x,y,vx,vy");
  for (std::size_t n = 1; n < lines.size(); ++n) {
    EXPECT_EQ(lines[n].substr(0, lines[n].find(',', 2) + 1), "0," + std::to_string(n) + ",")
        << lines[n];
    const double x = Field(lines[n], 4);
    const double y = Field(lines[n], 5);
    EXPECT_NEAR(ellipse_distance::ToWall(wall, x, y).distance, 0.9, 1e-12) << lines[n];
  }
  // The first bounce, on the path x = 0.01 y, short of the axis's end at 2 - 0.9.
  EXPECT_LT(Field(lines[1], 5), 0.76);
}

}  // namespace
