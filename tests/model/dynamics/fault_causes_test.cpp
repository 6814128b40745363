// The causes told of a floating-point fault, checked against the search itself: each case is one
// that the search really fails on with the fault named, and the causes are those of its table,
// radius and state.
#include "model/dynamics/fault_causes.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "model/search/bounce.h"
#include "model/tables/table_catalogue.h"
#include "runtime/round_trip_text.h"

namespace {

using Kind = FaultCause::Kind;

// Indices of the catalogue.
enum { kSinai, kStadium, kRoundRect, kAnnular };

struct CauseCase {
  const char* name;
  int table;
  double radius;
  ParticleState state;
  MathFault fault;          // that the search raises
  std::vector<Kind> kinds;  // of the causes, in order
  double wallRadius = 0.0;  // of the first cause, where it has one
};

const CauseCase kCases[] = {
    {"Sinai at rest", kSinai, 0, {0.5, 0.5, 0, 0}, MathFault::kInvalidOp, {Kind::kAtRest}},
    {"Annular's rim as the radius",
     kAnnular,
     1,
     {0, 0, 0.1, 0},
     MathFault::kZeroDivide,
     {Kind::kCurveWithoutRoom},
     1},
    {"RoundRect's corners as the radius",
     kRoundRect,
     0.3,
     {0, 0, 0.1, 0.05},
     MathFault::kZeroDivide,
     {Kind::kCornerWithoutRoom},
     0.3},
    {"Annular's obstacle shrunk to a point",
     kAnnular,
     -0.25,
     {0.6, 0, 0.1, 0.05},
     MathFault::kZeroDivide,
     {Kind::kObstacleToPoint},
     0.25},
    {"a huge velocity",
     kSinai,
     0,
     {0.5, 0.5, 1.7e308, 1.7e308},
     MathFault::kOverflow,
     {Kind::kTooLarge, Kind::kTooLarge}},
    {"a huge position", kSinai, 0, {1.7e308, 0, -0.1, 0}, MathFault::kOverflow, {Kind::kTooLarge}},
};

MathFault FaultOfSearch(const CauseCase& c) {
  const BilliardTable& t = TableCatalogue[c.table];
  try {
    NextBounce(t.walls, t.wallCount, c.radius, c.state);
  } catch (const EMathError& error) {
    return error.Fault();
  }
  ADD_FAILURE() << c.name << ": the search did not fail";
  return MathFault::kInvalidOp;
}

TEST(FaultCauses, AreThoseOfTheFaultsThatTheSearchRaises) {
  for (const CauseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(FaultOfSearch(c), c.fault);
    const BilliardTable& t = TableCatalogue[c.table];
    const std::vector<FaultCause> causes =
        FaultCauses(c.fault, FaultWork::kSearch, {t.walls, std::size_t(t.wallCount)}, c.radius,
                    c.state, numbers::FormatRoundTripReal);
    std::vector<Kind> kinds;
    for (const FaultCause& cause : causes) {
      kinds.push_back(cause.kind);
      EXPECT_TRUE(cause.why.ends_with(".")) << cause.why;
    }
    ASSERT_EQ(kinds, c.kinds);
    if (c.wallRadius != 0.0) {
      EXPECT_EQ(causes[0].wallRadius, c.wallRadius);
    }
  }
}

TEST(FaultCauses, NameTheNumbersInTheWordsGiven) {
  const BilliardTable& sinai = TableCatalogue[kSinai];
  const std::vector<FaultCause> causes = FaultCauses(
      MathFault::kOverflow, FaultWork::kSearch, {sinai.walls, std::size_t(sinai.wallCount)}, 0,
      {0.5, 0.5, -1.7e308, 0.25}, numbers::FormatRoundTripReal);
  ASSERT_EQ(causes.size(), 1u);
  EXPECT_EQ(causes[0].name, "velocity x");
  EXPECT_EQ(causes[0].why,
            "The velocity x -1.7e+308 is too large: the search's arithmetic with it goes beyond "
            "the largest number that the program holds.");
}

// Drawing is not searching: a particle at rest draws, and the screen holds larger numbers.
TEST(FaultCauses, OfTheDrawingAreOnlyNumbersTooLargeForTheScreen) {
  const BilliardTable& sinai = TableCatalogue[kSinai];
  const std::span<const Wall> walls(sinai.walls, std::size_t(sinai.wallCount));
  const auto number = [](double v) { return numbers::FormatRoundTripReal(v); };
  EXPECT_TRUE(
      FaultCauses(MathFault::kInvalidOp, FaultWork::kDrawing, walls, 0, {0.5, 0.5, 0, 0}, number)
          .empty());
  EXPECT_TRUE(
      FaultCauses(MathFault::kOverflow, FaultWork::kDrawing, walls, 0, {1e200, 0, 1, 0}, number)
          .empty());
  const std::vector<FaultCause> huge =
      FaultCauses(MathFault::kOverflow, FaultWork::kDrawing, walls, 0, {1e301, 0, 1, 0}, number);
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].name, "position x");
  // An overflow's causes are told of no other fault.
  EXPECT_TRUE(
      FaultCauses(MathFault::kZeroDivide, FaultWork::kSearch, walls, 0, {1e301, 0, 1, 0}, number)
          .empty());
}

}  // namespace
