/*
 * Holds the walls of the built-in tables as constants, with the catalogue that points to them and
 * the names that go with it. The side of a wall tells where the interior lies: for a segment, +1
 * is to the left going from start to end and -1 to the right; for an arc or ellipse, +1 is within
 * the curve and -1 outside. Changing the direction of a segment therefore means changing its side
 * as well.
 */
#include "model/tables/table_catalogue.h"

namespace {

// Every table lies inside the square from (-1, -1) to (1, 1); neighbouring walls of a boundary
// meet exactly at their shared end points. One wall a line: kind, side, geometry, start, end.
// clang-format off
constexpr Wall kSinai[] = {
    {Segment, -1, {-1, -1, -1, 1},             0,   0},
    {Segment, -1, {-1, 1, 1, 1},               0,   0},
    {Segment, -1, {1, 1, 1, -1},               0,   0},
    {Segment, -1, {1, -1, -1, -1},             0,   0},
    {Ellipse, -1, {0, 0, 0.25, 0.25},          0,   0},  // the central obstacle
};

// The arcs run clockwise: the left one from (-0.25, -0.75) at 270 degrees to (-0.25, 0.75) at 90,
// where the top segment starts.
constexpr Wall kStadium[] = {
    {ArcCW,   +1, {-0.25, 0, 0.75, 0.75},    270,  90},  // left half, through 180
    {Segment, -1, {-0.25, 0.75, 0.25, 0.75},   0,   0},
    {ArcCW,   +1, {0.25, 0, 0.75, 0.75},      90, 270},  // right half, through 0
    {Segment, -1, {0.25, -0.75, -0.25, -0.75}, 0,   0},
};

constexpr Wall kRoundRect[] = {
    {Segment, +1, {1, -0.7, 1, 0.7},           0,   0},
    {ArcCCW,  +1, {0.7, 0.7, 0.3, 0.3},        0,  90},
    {Segment, +1, {0.7, 1, -0.7, 1},           0,   0},
    {ArcCCW,  +1, {-0.7, 0.7, 0.3, 0.3},      90, 180},
    {Segment, +1, {-1, 0.7, -1, -0.7},         0,   0},
    {ArcCCW,  +1, {-0.7, -0.7, 0.3, 0.3},    180, 270},
    {Segment, +1, {-0.7, -1, 0.7, -1},         0,   0},
    {ArcCCW,  +1, {0.7, -0.7, 0.3, 0.3},     270, 360},
};

// Two whole ellipses share no end points, so each is a boundary of its own.
constexpr Wall kAnnular[] = {
    {Ellipse, +1, {0, 0, 1, 1},                0,   0},
    {Ellipse, -1, {0, 0.3, 0.25, 0.25},        0,   0},  // the off-centre obstacle
};

// Wall 1 runs up the left edge, with the interior on its right, hence its -1 beside the +1 of the
// others.
constexpr Wall kTriangle[] = {
    {Segment, +1, {-1, -1, 1, -1},             0,   0},
    {Segment, -1, {-1, -1, 0.4, 1},            0,   0},
    {Segment, +1, {1, -1, 0.4, 1},             0,   0},
};

// Three quarters of the unit circle, from (1, 0) over the top to (0, -1), closed by two segments
// that meet in the corner (1, -1).
constexpr Wall kPetaloid[] = {
    {Segment, +1, {1, -1, 1, 0},               0,   0},
    {ArcCCW,  +1, {0, 0, 1, 1},                0, 270},
    {Segment, +1, {0, -1, 1, -1},              0,   0},
};

// The square from (-0.8, -0.8) to (0.8, 0.8) with outward bulges of radius 0.2.
constexpr Wall kNoHoles[] = {
    {Segment, +1, {0.8, -0.6, 0.8, 0.6},       0,   0},
    {ArcCCW,  +1, {0.8, 0.8, 0.2, 0.2},      270, 180},
    {Segment, +1, {0.6, 0.8, 0.2, 0.8},        0,   0},
    {ArcCCW,  +1, {0, 0.8, 0.2, 0.2},          0, 180},
    {Segment, +1, {-0.2, 0.8, -0.6, 0.8},      0,   0},
    {ArcCCW,  +1, {-0.8, 0.8, 0.2, 0.2},       0, 270},
    {Segment, +1, {-0.8, 0.6, -0.8, -0.6},     0,   0},
    {ArcCCW,  +1, {-0.8, -0.8, 0.2, 0.2},     90, 360},
    {Segment, +1, {-0.6, -0.8, -0.2, -0.8},    0,   0},
    {ArcCCW,  +1, {0, -0.8, 0.2, 0.2},       180, 360},
    {Segment, +1, {0.2, -0.8, 0.6, -0.8},      0,   0},
    {ArcCCW,  +1, {0.8, -0.8, 0.2, 0.2},     180,  90},
};

// clang-format on

template <std::size_t N>
constexpr BilliardTable Table(const Wall (&walls)[N]) {
  // The count comes from the array itself, so adding a wall needs no other change. The pointer
  // stays valid because the arrays last as long as the program.
  return {static_cast<std::int32_t>(N), walls};
}

}  // namespace

// The position is the index BuiltinTable takes, and must match TableNames.
const std::array<BilliardTable, kTableCount> TableCatalogue = {
    Table(kSinai),    Table(kStadium),  Table(kRoundRect), Table(kAnnular),
    Table(kTriangle), Table(kPetaloid), Table(kNoHoles),
};

// These also serve as the keys TableChoiceKey returns, so renaming one changes what a command line
// must give.
const std::array<const char*, kTableCount> TableNames = {
    "Sinai", "Stadium", "RoundRect", "Annular", "Triangle", "Petaloid", "NoHoles",
};
