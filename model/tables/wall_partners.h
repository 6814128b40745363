#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/geometry/table_validation.h"
#include "model/geometry/wall.h"
#include "model/geometry/wall_geometry.h"

// Periodic walls: a segment whose partner is another segment, parallel, as long and facing the
// other way. A particle that reaches it goes on from the same relative position on the partner,
// with the same velocity, as if it had passed into the neighbouring cell of a lattice of copies
// of the table (the Lorentz gas is a Sinai table with all four sides periodic).

// No partner: a wall that reflects.
inline constexpr std::int32_t kNoPartner = -1;

// A cell of the lattice, counted along its two basis vectors.
struct LatticeCell {
  std::int64_t x = 0;
  std::int64_t y = 0;

  friend bool operator==(const LatticeCell&, const LatticeCell&) = default;
};

// The lattice that a table's periodic walls make. Crossing wall i moves the particle by
// `shift[i]` (from the point it reached to the same point of the partner) and into the cell
// `step[i]` further on; the unfolded position is the folded one plus cell.x * a + cell.y * b.
// With walls of one direction only (a channel), b is zero and every step's y is 0.
struct PeriodicLattice {
  Point2 a{0, 0};
  Point2 b{0, 0};
  std::vector<Point2> shift;      // one a wall, zero for one that is not periodic
  std::vector<LatticeCell> step;  // one a wall
};

// The problems of the partners given (one a wall, kNoPartner for none; an empty list for none at
// all), each naming both walls and why they do not match, and of periodic walls that are also
// holes or diffusive. `holes` and `diffuse` may be empty.
std::vector<TableProblem> CheckPartners(std::span<const Wall> walls,
                                        std::span<const std::int32_t> partners,
                                        const std::vector<bool>& holes = {},
                                        const std::vector<bool>& diffuse = {});

// The lattice of partners that pass CheckPartners; none when the shifts are not whole multiples
// of two of them (three directions that do not close up).
std::optional<PeriodicLattice> LatticeOf(std::span<const Wall> walls,
                                         std::span<const std::int32_t> partners);

// The unfolded position of `folded` in `cell`.
Point2 Unfolded(const PeriodicLattice& lattice, LatticeCell cell, Point2 folded);
