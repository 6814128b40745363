// The corners of a table found by the tree of its ends are those that comparing every end with
// every other finds, in the same order: the search tries them in that order.
#include "model/geometry/corners.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/tables/shipped_tables.h"
#include "model/tables/table_catalogue.h"

namespace {

std::vector<Corner> Visited(const std::vector<Wall>& walls) {
  std::vector<Corner> corners;
  VisitCorners(
      walls.data(), static_cast<std::int32_t>(walls.size()),
      [](void* into, const Corner& c) { static_cast<std::vector<Corner>*>(into)->push_back(c); },
      &corners);
  return corners;
}

void ExpectSameCorners(const std::vector<Wall>& walls, const char* name) {
  const std::vector<Corner> visited = Visited(walls);
  const std::vector<Corner> found = CornersOf(walls);
  ASSERT_EQ(found.size(), visited.size()) << name;
  for (std::size_t k = 0; k < found.size(); ++k) {
    EXPECT_EQ(found[k].wall, visited[k].wall) << name << " corner " << k;
    EXPECT_EQ(found[k].x, visited[k].x) << name << " corner " << k;
    EXPECT_EQ(found[k].y, visited[k].y) << name << " corner " << k;
  }
}

TEST(Corners, TheTreeFindsWhatEveryPairFinds) {
  for (int t = 0; t < kTableCount; ++t) {
    const BilliardTable& table = TableCatalogue[t];
    ExpectSameCorners(std::vector<Wall>(table.walls, table.walls + table.wallCount), TableNames[t]);
  }
  for (std::size_t t = 0; t < ShippedTableFiles().size(); ++t) {
    ExpectSameCorners(ShippedTable(t).walls, "shipped");
  }
  // NoHoles' walls several times over, side by side, listed in an order that mixes the copies:
  // every corner of every copy, each owned by the same wall of its copy.
  const BilliardTable& noHoles = TableCatalogue[kTableCount - 1];
  std::vector<Wall> copies;
  for (int w = 0; w < noHoles.wallCount; ++w) {
    for (int copy = 0; copy < 5; ++copy) {
      Wall wall = noHoles.walls[w];
      wall.geometry[0] += 3 * copy;
      if (wall.kind == Segment) {
        wall.geometry[2] += 3 * copy;
      }
      copies.push_back(wall);
    }
  }
  ASSERT_EQ(Visited(copies).size(), 60u);
  ExpectSameCorners(copies, "copies of NoHoles");
}

}  // namespace
