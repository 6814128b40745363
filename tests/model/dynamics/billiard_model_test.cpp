#include "model/dynamics/billiard_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "model/geometry/wall.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"

namespace {

TEST(DragTarget, CodesAreMinusOneOneAndTwo) {
  EXPECT_EQ(DragNothing, -1);
  EXPECT_EQ(DragPosition, 1);
  EXPECT_EQ(DragVelocity, 2);
}

TEST(BilliardModel, ConstructionDefaults) {
  const BilliardModel model;
  EXPECT_EQ(model.radius, 0.0);
  EXPECT_EQ(model.wallCount, 5);
  // The Sinai walls themselves, in the catalogue, not a copy of them.
  EXPECT_EQ(model.walls, TableCatalogue[0].walls);
  EXPECT_EQ(model.walls[4].kind, Ellipse);
  EXPECT_EQ(model.initial, (ParticleState{0.5, 0.5, 0.1, 0.05}));
  EXPECT_EQ(model.current, (ParticleState{0, 0, 0, 0}));
  EXPECT_EQ(model.next, (ParticleState{0, 0, 0, 0}));
  EXPECT_EQ(model.screenPosition.x, 0.0);
  EXPECT_EQ(model.screenPosition.y, 0.0);
  EXPECT_EQ(model.screenHandle.x, 0.0);
  EXPECT_EQ(model.screenHandle.y, 0.0);
  EXPECT_EQ(model.dragTarget, DragNothing);
}

TEST(ParticleState, CopiesAllFourValuesInOrder) {
  ParticleState a{1.5, -2.25, 3e-300, -4e300};
  const ParticleState b = a;
  EXPECT_EQ(b.x, 1.5);
  EXPECT_EQ(b.y, -2.25);
  EXPECT_EQ(b.vx, 3e-300);
  EXPECT_EQ(b.vy, -4e300);
  a.vy = 0;
  EXPECT_NE(a, b);
}

// ---- Choosing a table ---------------------------------------------------------------------

struct Choice {
  const char* name;
  int index;
  int entry;  // the catalogue entry it selects
  std::int32_t wallCount;
};

void PrintTo(const Choice& c, std::ostream* os) {
  *os << c.index << " -> " << c.entry;
}

const Choice kChoices[] = {
    {"NoItemSelected", -1, 0, 5}, {"Sinai", 0, 0, 5},          {"Stadium", 1, 1, 4},
    {"RoundRect", 2, 2, 8},       {"Annular", 3, 3, 2},        {"Triangle", 4, 4, 3},
    {"Petaloid", 5, 5, 3},        {"NoHoles", 6, 6, 12},       {"OnePastTheLast", 7, 6, 12},
    {"Smallest", INT_MIN, 0, 5},  {"Largest", INT_MAX, 6, 12},
};

// A model away from its defaults everywhere but the walls.
BilliardModel Moved() {
  BilliardModel model;
  model.radius = 0.125;
  model.initial = {0.25, -0.5, 0.75, -1};
  model.current = {-0.3, 0.4, 5, -6};
  model.next = {0.9, -0.9, -7, 8};
  model.screenPosition.Set(12, 34);
  model.screenHandle.Set(56, 78);
  model.dragTarget = DragVelocity;
  return model;
}

class SelectTableTest : public ::testing::TestWithParam<Choice> {};

TEST_P(SelectTableTest, TakesTheClampedEntry) {
  BilliardModel model;
  model.SelectTable(GetParam().index);
  EXPECT_EQ(model.wallCount, GetParam().wallCount);
  EXPECT_EQ(model.wallCount, TableCatalogue[GetParam().entry].wallCount);
  EXPECT_EQ(model.walls, TableCatalogue[GetParam().entry].walls);
}

TEST_P(SelectTableTest, KeepsTheTableInStepWithTheWalls) {
  BilliardModel model;
  EXPECT_EQ(model.table, &BuiltinTable(0));
  model.SelectTable(GetParam().entry == 3 ? 4 : 3);
  model.SelectTable(GetParam().index);
  EXPECT_EQ(model.table, &BuiltinTable(GetParam().entry));
  ASSERT_EQ(model.table->Walls().size(), static_cast<std::size_t>(model.wallCount));
  for (int i = 0; i < model.wallCount; ++i) {
    const Wall& a = model.table->Walls()[i];
    const Wall& b = model.walls[i];
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.side, b.side);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(a.geometry[k], b.geometry[k]);
    }
    EXPECT_EQ(a.startAngle, b.startAngle);
    EXPECT_EQ(a.endAngle, b.endAngle);
  }
}

TEST_P(SelectTableTest, ChangesNothingButTheWalls) {
  // From a table other than the chosen one, so that the walls do change.
  BilliardModel model = Moved();
  model.SelectTable(GetParam().entry == 3 ? 4 : 3);
  const BilliardModel before = model;
  model.SelectTable(GetParam().index);
  EXPECT_EQ(model.radius, before.radius);
  EXPECT_EQ(model.initial, before.initial);
  EXPECT_EQ(model.current, before.current);
  EXPECT_EQ(model.next, before.next);
  EXPECT_EQ(model.screenPosition.x, before.screenPosition.x);
  EXPECT_EQ(model.screenPosition.y, before.screenPosition.y);
  EXPECT_EQ(model.screenHandle.x, before.screenHandle.x);
  EXPECT_EQ(model.screenHandle.y, before.screenHandle.y);
  EXPECT_EQ(model.dragTarget, before.dragTarget);
  EXPECT_EQ(model.walls, TableCatalogue[GetParam().entry].walls);
}

INSTANTIATE_TEST_SUITE_P(Indices, SelectTableTest, ::testing::ValuesIn(kChoices),
                         [](const auto& generated) { return std::string(generated.param.name); });

}  // namespace
