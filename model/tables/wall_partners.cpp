#include "model/tables/wall_partners.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// How far from parallel, from the same length or from a whole multiple partners may be,
// relative to their size: the rounding of coordinates typed with 16 digits, with room to spare.
constexpr double kMatch = 1e-9;

std::string Number(double value) {
  char text[40];
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
  return std::string(text, r.ptr);
}

std::string Name(std::size_t wall) {
  return "wall " + std::to_string(wall);
}

double Length(Point2 p) {
  return std::hypot(p.x, p.y);
}

bool Flag(const std::vector<bool>& flags, std::size_t i) {
  return i < flags.size() && flags[i];
}

// Why wall i and its partner k, both segments, do not match; empty when they do.
std::string Mismatch(const Wall& wi, const Wall& wk) {
  const Point2 di = SegmentDirection(wi);
  const Point2 dk = SegmentDirection(wk);
  const double li = Length(di);
  const double lk = Length(dk);
  if (std::fabs(li - lk) > kMatch * std::max(li, lk)) {
    return "they are not of the same length (" + Number(li) + " and " + Number(lk) + ")";
  }
  const Point2 ni = SegmentNormal(wi);
  const Point2 nk = SegmentNormal(wk);
  const double cross = ni.x * nk.y - ni.y * nk.x;
  const double dot = ni.x * nk.x + ni.y * nk.y;
  if (std::fabs(cross) > kMatch * li * lk) {
    return "they are not parallel";
  }
  if (dot > 0.0) {
    return "they face the same way";
  }
  // The partner's point for the start of wall i is the end of k: the gap between their lines.
  const Point2 shift{wk.geometry[2] - wi.geometry[0], wk.geometry[3] - wi.geometry[1]};
  const double gap = std::fabs(shift.x * ni.x + shift.y * ni.y) / li;
  if (gap <= kMatch * li) {
    return "they lie on one line";
  }
  return {};
}

}  // namespace

std::vector<TableProblem> CheckPartners(std::span<const Wall> walls,
                                        std::span<const std::int32_t> partners,
                                        const std::vector<bool>& holes,
                                        const std::vector<bool>& diffuse) {
  std::vector<TableProblem> problems;
  if (partners.empty()) {
    return problems;
  }
  const auto add = [&problems](std::size_t wall, const std::string& why) {
    problems.push_back({static_cast<int>(wall), Name(wall) + ": " + why});
  };
  if (partners.size() != walls.size()) {
    problems.push_back({-1, std::to_string(partners.size()) + " periodic partners for " +
                                std::to_string(walls.size()) + " walls"});
    return problems;
  }
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const std::int32_t k = partners[i];
    if (k == kNoPartner) {
      continue;
    }
    if (k < 0 || static_cast<std::size_t>(k) >= walls.size()) {
      add(i, "its periodic partner is wall " + std::to_string(k) +
                 ", but the table has walls 0 to " + std::to_string(walls.size() - 1));
      continue;
    }
    const std::size_t kk = static_cast<std::size_t>(k);
    if (kk == i) {
      add(i, "it is named as its own periodic partner");
      continue;
    }
    const std::string pair = "and its periodic partner " + Name(kk);
    const bool mutual = partners[kk] == static_cast<std::int32_t>(i);
    if (walls[i].kind != Segment || walls[kk].kind != Segment) {
      if (mutual && kk < i) {
        continue;  // told by the lower of the two
      }
      add(i, std::string("it ") + pair + " must both be segments, but " +
                 (walls[i].kind != Segment ? "it" : Name(kk)) + " is not");
      continue;
    }
    if (!mutual) {
      add(i, "its periodic partner is " + Name(kk) + ", but " + Name(kk) +
                 (partners[kk] == kNoPartner ? " has none"
                                             : " has wall " + std::to_string(partners[kk])));
      continue;
    }
    if (Flag(holes, i)) {
      add(i, "it is a hole and periodic (to " + Name(kk) + "): a wall is one or the other");
    }
    if (Flag(diffuse, i)) {
      add(i, "it reflects diffusely and is periodic (to " + Name(kk) +
                 "): a periodic wall does not reflect");
    }
    // Each pair's shape is told once, by its lower wall.
    if (i < kk) {
      if (const std::string why = Mismatch(walls[i], walls[kk]); !why.empty()) {
        add(i, "it " + pair + " do not match: " + why);
      }
    }
  }
  if (problems.empty() && !LatticeOf(walls, partners)) {
    problems.push_back({-1,
                        "the periodic walls' shifts make no lattice: they are not whole multiples "
                        "of two of them"});
  }
  return problems;
}

std::optional<PeriodicLattice> LatticeOf(std::span<const Wall> walls,
                                         std::span<const std::int32_t> partners) {
  PeriodicLattice lattice;
  lattice.shift.assign(walls.size(), Point2{0, 0});
  lattice.step.assign(walls.size(), LatticeCell{});
  if (partners.size() != walls.size()) {
    return lattice;
  }
  // Crossing wall i takes its start to the partner's end. Into the next cell is the other way.
  std::vector<Point2> ahead;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    if (partners[i] == kNoPartner) {
      continue;
    }
    const double* gi = walls[i].geometry;
    const double* gk = walls[static_cast<std::size_t>(partners[i])].geometry;
    lattice.shift[i] = {gk[2] - gi[0], gk[3] - gi[1]};
    ahead.push_back({-lattice.shift[i].x, -lattice.shift[i].y});
  }
  if (ahead.empty()) {
    return lattice;
  }
  // The basis: the step furthest to the right (then up), and of those across it the one furthest
  // up (then right), so that a square's cells count along +x and +y.
  const auto before = [](Point2 p, Point2 q, bool xFirst) {
    return xFirst ? (p.x < q.x || (p.x == q.x && p.y < q.y))
                  : (p.y < q.y || (p.y == q.y && p.x < q.x));
  };
  Point2 a = ahead[0];
  for (Point2 p : ahead) {
    if (before(a, p, true)) {
      a = p;
    }
  }
  const double size = Length(a);
  std::optional<Point2> b;
  for (Point2 p : ahead) {
    const double cross = a.x * p.y - a.y * p.x;
    if (std::fabs(cross) > kMatch * size * Length(p) && (!b || before(*b, p, false))) {
      b = p;
    }
  }
  lattice.a = a;
  lattice.b = b.value_or(Point2{0, 0});
  // Each step in the basis, by Cramer's rule; a whole number up to rounding, or no lattice.
  const double det = b ? a.x * b->y - a.y * b->x : 0.0;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    if (partners[i] == kNoPartner) {
      continue;
    }
    const Point2 p{-lattice.shift[i].x, -lattice.shift[i].y};
    double u = 0.0;
    double v = 0.0;
    if (b) {
      u = (p.x * b->y - p.y * b->x) / det;
      v = (a.x * p.y - a.y * p.x) / det;
    } else {
      u = (p.x * a.x + p.y * a.y) / (size * size);
      if (std::fabs(a.x * p.y - a.y * p.x) > kMatch * size * Length(p)) {
        return std::nullopt;
      }
    }
    const double ru = std::round(u);
    const double rv = std::round(v);
    if (std::fabs(u - ru) > kMatch * 1e3 || std::fabs(v - rv) > kMatch * 1e3 ||
        (ru == 0.0 && rv == 0.0)) {
      return std::nullopt;
    }
    lattice.step[i] = {static_cast<std::int64_t>(ru), static_cast<std::int64_t>(rv)};
  }
  return lattice;
}

Point2 Unfolded(const PeriodicLattice& lattice, LatticeCell cell, Point2 folded) {
  const double cx = static_cast<double>(cell.x);
  const double cy = static_cast<double>(cell.y);
  return {folded.x + cx * lattice.a.x + cy * lattice.b.x,
          folded.y + cx * lattice.a.y + cy * lattice.b.y};
}
