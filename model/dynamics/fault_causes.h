#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/geometry/wall.h"
#include "runtime/exceptions.h"

// Why the search for a state's next bounce, or its drawing, raised a floating-point fault, as far
// as the table, the radius and the state tell: in English, for the window's explanation of the
// error and the orbit tool's error lines alike.

// What was being done when the fault was raised.
enum class FaultWork {
  kSearch,   // the search for the next bounce
  kDrawing,  // the state's place on the screen
};

struct FaultCause {
  enum class Kind {
    kAtRest,             // no velocity, in a table with a curved wall
    kObstacleToPoint,    // a negative radius as large as a round obstacle's
    kCornerWithoutRoom,  // the radius of a rounded corner (an arc of 90 degrees or less)
    kCurveWithoutRoom,   // the radius of another curved wall
    kTooLarge,           // a number of the state or the radius beyond what the work holds
  };
  Kind kind;
  std::string why;  // one sentence
  // kCornerWithoutRoom, kCurveWithoutRoom: the wall's radius that the disc's radius equals.
  double wallRadius = 0.0;
  // kTooLarge: which number, as the window names it ("velocity x").
  std::string name;
};

// The causes found, each once, in the order the window tells them; none when nothing of the
// table, radius or state explains the fault. `number` writes the reals in the sentences.
std::vector<FaultCause> FaultCauses(MathFault fault, FaultWork work, std::span<const Wall> walls,
                                    double radius, const ParticleState& state,
                                    const std::function<std::string(double)>& number);
