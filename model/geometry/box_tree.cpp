#include "model/geometry/box_tree.h"

#include <algorithm>
#include <numeric>

namespace wall_curve {

namespace {

// So many boxes in a leaf: fewer nodes to pass, few boxes tried for nothing.
constexpr int kLeafSize = 4;

}  // namespace

BoxTree::BoxTree(std::vector<Box> boxes) : boxes_(std::move(boxes)), order_(boxes_.size()) {
  std::iota(order_.begin(), order_.end(), 0);
  if (!boxes_.empty()) {
    nodes_.reserve(2 * boxes_.size() / kLeafSize + 1);
    Build(0, static_cast<int>(boxes_.size()));
  }
}

int BoxTree::Build(int first, int count) {
  const int index = static_cast<int>(nodes_.size());
  nodes_.push_back({boxes_[order_[first]], first, count, -1, -1});
  Box all = boxes_[order_[first]];
  for (int k = first + 1; k < first + count; ++k) {
    const Box& b = boxes_[order_[k]];
    all.minX = std::min(all.minX, b.minX);
    all.minY = std::min(all.minY, b.minY);
    all.maxX = std::max(all.maxX, b.maxX);
    all.maxY = std::max(all.maxY, b.maxY);
  }
  nodes_[index].box = all;
  if (count <= kLeafSize) {
    return index;
  }
  // Halves by count, so that the tree is about log2 n deep whatever the boxes, split across the
  // axis along which their centres spread the more (tall thin boxes side by side split across x).
  auto centreX = [&](int i) { return boxes_[i].minX + 0.5 * (boxes_[i].maxX - boxes_[i].minX); };
  auto centreY = [&](int i) { return boxes_[i].minY + 0.5 * (boxes_[i].maxY - boxes_[i].minY); };
  double loX = centreX(order_[first]), hiX = loX;
  double loY = centreY(order_[first]), hiY = loY;
  for (int k = first + 1; k < first + count; ++k) {
    loX = std::min(loX, centreX(order_[k]));
    hiX = std::max(hiX, centreX(order_[k]));
    loY = std::min(loY, centreY(order_[k]));
    hiY = std::max(hiY, centreY(order_[k]));
  }
  const bool alongX = hiX - loX >= hiY - loY;
  auto centre = [&](int i) { return alongX ? centreX(i) : centreY(i); };
  const int half = count / 2;
  std::nth_element(order_.begin() + first, order_.begin() + first + half,
                   order_.begin() + first + count,
                   [&](int a, int b) { return centre(a) < centre(b); });
  const int left = Build(first, half);
  const int right = Build(first + half, count - half);
  nodes_[index].left = left;
  nodes_[index].right = right;
  return index;
}

}  // namespace wall_curve
