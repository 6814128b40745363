#include "model/dynamics/fault_causes.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsConic(const Wall& w) {
  return w.kind == Ellipse || w.kind == ArcCCW || w.kind == ArcCW;
}

// The counter-clockwise sweep of an arc in degrees.
double Sweep(const Wall& w) {
  const double from = w.kind == ArcCW ? w.endAngle : w.startAngle;
  const double to = w.kind == ArcCW ? w.startAngle : w.endAngle;
  return from > to ? to + 360.0 - from : to - from;
}

void Add(std::vector<FaultCause>& causes, FaultCause cause) {
  const bool told = std::any_of(causes.begin(), causes.end(),
                                [&cause](const FaultCause& c) { return c.why == cause.why; });
  if (!told) {
    causes.push_back(std::move(cause));
  }
}

// A disc's radius that leaves it no room at a curved wall: the search shifts the wall by the
// radius towards the particle's side, which shrinks one of its radii to nothing.
void RoomAtCurvedWalls(std::span<const Wall> walls, double radius,
                       const std::function<std::string(double)>& number,
                       std::vector<FaultCause>& causes) {
  for (const Wall& w : walls) {
    const double shiftedX = w.geometry[2] - w.side * radius;
    const double shiftedY = w.geometry[3] - w.side * radius;
    if (!IsConic(w) || (shiftedX != 0.0 && shiftedY != 0.0)) {
      continue;
    }
    const double wallRadius = shiftedX == 0.0 ? w.geometry[2] : w.geometry[3];
    if (w.side < 0) {
      Add(causes,
          {FaultCause::Kind::kObstacleToPoint,
           "The negative radius " + number(radius) + " shrinks the round obstacle of radius " +
               number(wallRadius) + " to a point, and the search divides by what is left of it.",
           wallRadius,
           {}});
    } else if (w.kind != Ellipse && Sweep(w) <= 90.0) {
      Add(causes, {FaultCause::Kind::kCornerWithoutRoom,
                   "The radius " + number(radius) +
                       " is also the radius of the table's rounded corners, so a rounded corner "
                       "has no room for the disc: its centre would have to turn on a single "
                       "point, and the search divides by the room left.",
                   wallRadius,
                   {}});
    } else {
      Add(causes, {FaultCause::Kind::kCurveWithoutRoom,
                   "The radius " + number(radius) +
                       " is also the radius of a curved wall of the table, which leaves the disc "
                       "no room there: its centre would have to stay on the wall's centre, and "
                       "the search divides by the room left.",
                   wallRadius,
                   {}});
    }
  }
}

}  // namespace

std::vector<FaultCause> FaultCauses(MathFault fault, FaultWork work, std::span<const Wall> walls,
                                    double radius, const ParticleState& state,
                                    const std::function<std::string(double)>& number) {
  std::vector<FaultCause> causes;
  const bool search = work == FaultWork::kSearch;
  const bool curved = std::any_of(walls.begin(), walls.end(), IsConic);
  if (search && state.vx == 0.0 && state.vy == 0.0 && curved) {
    Add(causes, {FaultCause::Kind::kAtRest,
                 "The velocity is zero: the particle does not move, and the search for its next "
                 "bounce off a curved wall divides by its speed.",
                 0.0,
                 {}});
  }
  if (search && radius != 0.0) {
    RoomAtCurvedWalls(walls, radius, number, causes);
  }
  if (fault == MathFault::kOverflow) {
    // Squares and products of the numbers overflow beyond about 1.3E154; the screen map
    // multiplies by the pixels per world unit.
    const double limit = search ? 1e150 : 1e300;
    const struct {
      const char* name;
      double value;
    } values[] = {{"radius", radius},
                  {"position x", state.x},
                  {"position y", state.y},
                  {"velocity x", state.vx},
                  {"velocity y", state.vy}};
    for (const auto& [name, value] : values) {
      if (std::abs(value) > limit) {
        Add(causes, {FaultCause::Kind::kTooLarge,
                     std::string("The ") + name + " " + number(value) + " is too large: " +
                         (search ? "the search's arithmetic with it" : "its place on the screen") +
                         " goes beyond the largest number that the program holds.",
                     0.0, name});
      }
    }
  }
  return causes;
}
