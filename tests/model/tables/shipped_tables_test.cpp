// The table files that come with the program: what they are, and a physical check of each.
#include "model/tables/shipped_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/dynamics/transport.h"
#include "model/search/bounce.h"
#include "model/tables/table_choice.h"

namespace {

using std::numbers::pi;

// Each shipped table in closed form, from its name alone: the area and the perimeter of the
// region, obstacles and holes included but periodic walls left out (nothing reflects there), and
// the holes it states.
struct ShippedShape {
  const char* file;
  double area;
  double perimeter;
  std::vector<bool> holes;
};

std::vector<ShippedShape> Shapes() {
  const std::vector<bool> none1(1, false);
  return {
      {"circle.json", pi, 2 * pi, none1},
      // The perimeter of an ellipse with semi-axes a > b is 4 a E(e), e^2 = 1 - b^2 / a^2.
      {"ellipse.json", pi * 0.6, 4 * std::comp_ellint_2(0.8), none1},
      {"stadium.json", 1.2 * 0.8 + pi * 0.4 * 0.4, 2 * 1.2 + 2 * pi * 0.4,
       std::vector<bool>(4, false)},
      // Two circular segments of 120 degrees: each 2 (pi / 3 - sin(120 deg) / 2) for radius 1.
      {"lemon.json", 2 * pi / 3 - std::sqrt(3.0) / 2, 2 * (2 * pi / 3),
       std::vector<bool>(2, false)},
      // Half disc of radius 1 over a 0.5 by 1 stem: the cap's underside loses the stem's width.
      {"mushroom.json", pi / 2 + 0.5, pi + (2 - 0.5) + 2 * 1 + 0.5, std::vector<bool>(6, false)},
      {"square-hole.json", 4, 8, {false, false, true, false, false, false}},
      {"sinai-hole.json",
       4 - pi * 0.3 * 0.3,
       8 + 2 * pi * 0.3,
       {false, false, false, true, false, false, false}},
      {"lorentz-square-infinite.json", 1 - pi * 0.4 * 0.4, 2 * pi * 0.4,
       std::vector<bool>(5, false)},
      // Four quarter discs of radius 0.2 at the corners make one disc.
      {"lorentz-square-finite.json", 1 - pi * (0.4 * 0.4 + 0.2 * 0.2), 2 * pi * (0.4 + 0.2),
       std::vector<bool>(9, false)},
      // The hexagon round a disc, its opposite sides 1.1 apart: (sqrt(3) / 2) 1.1^2.
      {"lorentz-triangular.json", std::sqrt(3.0) / 2 * 1.1 * 1.1 - pi * 0.5 * 0.5, pi,
       std::vector<bool>(7, false)},
      // Its periodic ends reflect nothing: the perimeter is the two long walls.
      {"diffusive-channel.json", 1, 4, std::vector<bool>(4, false)},
  };
}

const ShippedShape* ShapeOf(std::string_view file) {
  static const std::vector<ShippedShape> shapes = Shapes();
  for (const ShippedShape& s : shapes) {
    if (file == s.file) {
      return &s;
    }
  }
  return nullptr;
}

TEST(ShippedTables, AllElevenAreReadAsTheyAreWritten) {
  const std::span<const ShippedTableFile> files = ShippedTableFiles();
  ASSERT_EQ(files.size(), 11u);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(std::string(files[i].fileName));
    const TableDescription t = ShippedTable(i);  // throws when not a valid table
    // The name states the shape and its parameters; the about says more.
    EXPECT_NE(t.name.find('('), std::string::npos);
    EXPECT_FALSE(t.about.empty());
    EXPECT_TRUE(names.insert(files[i].fileName).second);
    const ShippedShape* shape = ShapeOf(files[i].fileName);
    ASSERT_NE(shape, nullptr) << "no closed form for this table below";
    EXPECT_EQ(t.holes, shape->holes);
    // Written in the layout the program writes, so that a table saved again is the same file.
    EXPECT_EQ(WriteTableFile(t), files[i].text);
    // The compiled-in text is the file's own, byte for byte.
    std::ifstream in(std::string(TARVEL_SHIPPED_TABLES) + "/" + std::string(files[i].fileName),
                     std::ios::binary);
    std::stringstream onDisk;
    onDisk << in.rdbuf();
    EXPECT_EQ(onDisk.str(), files[i].text);
  }
}

// ---- Mean free path ---------------------------------------------------------------------------
//
// Santalo's formula: over the invariant measure of the billiard map (uniform in arc length along
// the boundary, directions with density cos(phi) / 2 about the inward normal), the mean length
// of a chord is pi * area / perimeter, for every table. The measure is invariant, so the second,
// third, ... chords of orbits started from it have that mean too, whether or not the table is
// ergodic: a single long orbit would do only for ergodic tables, not for the circle, the ellipse,
// the square or the regular part of the mushroom. A wrong wall, a missed wall or a wrong
// reflection moves the mean away. The starts come from a Halton sequence, so the figure is the
// same on every run; holes are searched as the walls they are. Periodic walls reflect nothing:
// the chords run across them from one true bounce to the next (NextTrueBounce), and the starts
// lie on the walls that reflect. A diffusive wall keeps the measure, for its angles follow the
// same cosine law.

double Halton(std::uint64_t index, std::uint64_t base) {
  double f = 1.0;
  double r = 0.0;
  for (; index > 0; index /= base) {
    f /= static_cast<double>(base);
    r += f * static_cast<double>(index % base);
  }
  return r;
}

// A wall as a piece of boundary to sample by arc length: a segment, or a conic over the
// counter-clockwise angles from `from` through `sweep` (radians).
struct Piece {
  const Wall* wall;
  double from = 0.0;
  double sweep = 0.0;
  double length = 0.0;
};

double Speed(const Wall& w, double t) {
  return std::hypot(w.geometry[2] * std::sin(t), w.geometry[3] * std::cos(t));
}

Piece PieceOf(const Wall& w) {
  Piece p{&w};
  const double* g = w.geometry;
  if (w.kind == Segment) {
    p.length = std::hypot(g[2] - g[0], g[3] - g[1]);
    return p;
  }
  double from = w.kind == ArcCW ? w.endAngle : w.startAngle;
  double to = w.kind == ArcCW ? w.startAngle : w.endAngle;
  if (w.kind == Ellipse) {
    from = 0.0;
    to = 360.0;
  }
  const double sweep = to > from ? to - from : to - from + 360.0;
  p.from = from * pi / 180.0;
  p.sweep = sweep * pi / 180.0;
  // The midpoint rule, converging fast for a smooth integrand.
  constexpr int kSteps = 4096;
  for (int k = 0; k < kSteps; ++k) {
    p.length += Speed(w, p.from + p.sweep * (k + 0.5) / kSteps);
  }
  p.length *= p.sweep / kSteps;
  return p;
}

// Every wall within the window's +-1.1, sampled along its length.
TEST(ShippedTables, FitTheViewWindow) {
  for (std::size_t i = 0; i < ShippedTableFiles().size(); ++i) {
    for (const Wall& w : ShippedTable(i).walls) {
      const Piece p = PieceOf(w);
      const double* g = w.geometry;
      double reach = 0.0;
      for (int k = 0; k <= 1000; ++k) {
        const double u = k / 1000.0;
        const double t = p.from + u * p.sweep;
        const double x = w.kind == Segment ? g[0] + u * (g[2] - g[0]) : g[0] + g[2] * std::cos(t);
        const double y = w.kind == Segment ? g[1] + u * (g[3] - g[1]) : g[1] + g[3] * std::sin(t);
        reach = std::fmax(reach, std::fmax(std::fabs(x), std::fabs(y)));
      }
      EXPECT_LE(reach, 1.1) << ShippedTableFiles()[i].fileName;
    }
  }
}

class ShippedMeanFreePath : public testing::TestWithParam<std::size_t> {};

TEST_P(ShippedMeanFreePath, IsPiTimesAreaOverPerimeter) {
  const ShippedTableFile& file = ShippedTableFiles()[GetParam()];
  const ShippedShape* shape = ShapeOf(file.fileName);
  ASSERT_NE(shape, nullptr);
  const TableDescription table = ShippedTable(GetParam());
  const Table built = TableOf(table);
  std::vector<Piece> pieces;
  double perimeter = 0.0;
  for (std::size_t i = 0; i < table.walls.size(); ++i) {
    if (!built.IsPeriodic(static_cast<std::int32_t>(i))) {
      pieces.push_back(PieceOf(table.walls[i]));
      perimeter += pieces.back().length;
    }
  }
  RandomSource random(GetParam());
  LatticeCell cell;
  // The walls' own length is the closed form's perimeter: a first check of the file.
  EXPECT_NEAR(perimeter, shape->perimeter, 1e-9 * shape->perimeter);

  // After a diffusive bounce the chords' lengths have an infinite variance (a path leaving at
  // angle phi runs 1 / cos(phi) long), whose mean converges too slowly over random draws: there
  // only the first chord, from the sequence's own angles, counts, over ten times the starts.
  const bool diffuse = built.HasDiffuseWalls();
  const int kStarts = diffuse ? 100000 : 10000;
  const int kChords = diffuse ? 1 : 5;
  double weights = 0.0;
  double lengths = 0.0;
  for (std::uint64_t k = 1; k <= static_cast<std::uint64_t>(kStarts); ++k) {
    // Where along the boundary, by arc length.
    double along = Halton(k, 2) * perimeter;
    std::size_t i = 0;
    while (i + 1 < pieces.size() && along >= pieces[i].length) {
      along -= pieces[i++].length;
    }
    const Piece& p = pieces[i];
    const Wall& w = *p.wall;
    const double* g = w.geometry;
    double x, y, nx, ny;
    // An ellipse's points are taken evenly by angle and weighted by its speed there.
    double weight = 1.0;
    if (w.kind == Segment) {
      const double u = along / p.length;
      x = g[0] + u * (g[2] - g[0]);
      y = g[1] + u * (g[3] - g[1]);
      nx = -w.side * (g[3] - g[1]) / p.length;
      ny = w.side * (g[2] - g[0]) / p.length;
    } else {
      const double t = p.from + p.sweep * (along / p.length);
      x = g[0] + g[2] * std::cos(t);
      y = g[1] + g[3] * std::sin(t);
      const double gx = std::cos(t) / g[2];
      const double gy = std::sin(t) / g[3];
      nx = -w.side * gx / std::hypot(gx, gy);
      ny = -w.side * gy / std::hypot(gx, gy);
      weight = Speed(w, t) * p.sweep / p.length;
    }
    // sin(phi) uniform in -1..1 gives the density cos(phi) / 2.
    const double phi = std::asin(2.0 * Halton(k, 3) - 1.0);
    ParticleState state{x, y, std::cos(phi) * nx - std::sin(phi) * ny,
                        std::cos(phi) * ny + std::sin(phi) * nx};
    for (int c = 0; c < kChords; ++c) {
      const Bounce b = NextTrueBounce(built, 0.0, state, cell, &random);
      ASSERT_GE(b.wall, 0) << "escaped from start " << k << " at chord " << c;
      weights += weight;
      lengths += weight * b.time * std::hypot(state.vx, state.vy);
      state = b.state;
    }
  }
  const double expected = pi * shape->area / shape->perimeter;
  // 50000 chords: the figure lies within 0.25 % on every table, here and over ten other
  // stretches of the sequence; 0.6 % leaves room, while a stem 10 % too narrow (0.45) moves the
  // mushroom's by 2.4 %.
  EXPECT_NEAR(lengths / weights, expected, 0.006 * expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, ShippedMeanFreePath,
                         testing::Range<std::size_t>(0, ShippedTableFiles().size()),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                           std::string name(ShippedTableFiles()[param.param].fileName);
                           name = name.substr(0, name.find('.'));
                           for (char& c : name) {
                             c = c == '-' ? '_' : c;
                           }
                           return name;
                         });

}  // namespace
