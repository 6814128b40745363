#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "model/geometry/wall_curve.h"

namespace wall_curve {

// Upright boxes (walls' extents, or points as boxes of no size) held for the questions that the
// checks of a table ask of all its walls at once: which boxes come within a margin of a box, and
// which point lies nearest to a point. A tree of boxes, each node's box holding its children's,
// split at the median along the longer side of the node's box: built in n log n, a question
// costs about log n plus the boxes that answer it.
class BoxTree {
 public:
  explicit BoxTree(std::vector<Box> boxes);

  // Calls visit(index) for every box that comes within `margin` of `query` on both axes, by the
  // test that the checks of crossings use: not (a.maxX + margin < b.minX or
  // b.maxX + margin < a.minX, or the same in y). The order is the tree's; sort when it matters.
  template <class Visit>
  void ForOverlapping(const Box& query, double margin, Visit&& visit) const;

  // The index of the box nearest to p by distance(index), among those for which distance gives a
  // value (not nullopt); of equal distances the lowest index, as a scan in index order finds
  // first. distance must never be less than the distance from p to the box (the tree skips
  // nodes farther away than the best so far); std::hypot of the differences is.
  template <class Distance>
  std::optional<int> Nearest(Point p, Distance&& distance) const;

 private:
  struct Node {
    Box box;
    int first;  // a leaf's boxes: order_[first .. first + count)
    int count;
    int left;  // a node's children, or -1 for a leaf
    int right;
  };
  static bool Apart(const Box& a, const Box& b, double margin) {
    return a.maxX + margin < b.minX || b.maxX + margin < a.minX || a.maxY + margin < b.minY ||
           b.maxY + margin < a.minY;
  }
  // The distance from p to the box, rounded down a little, so that it never exceeds the
  // distance from p to any point of the box as std::hypot rounds it.
  static double LowerDistance(Point p, const Box& box) {
    const double dx = std::fmax(0.0, std::fmax(box.minX - p.x, p.x - box.maxX));
    const double dy = std::fmax(0.0, std::fmax(box.minY - p.y, p.y - box.maxY));
    return std::hypot(dx, dy) * (1.0 - 4.0 * std::numeric_limits<double>::epsilon());
  }
  int Build(int first, int count);

  std::vector<Box> boxes_;
  std::vector<int> order_;
  std::vector<Node> nodes_;
};

template <class Visit>
void BoxTree::ForOverlapping(const Box& query, double margin, Visit&& visit) const {
  if (nodes_.empty()) {
    return;
  }
  int stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[stack[--top]];
    if (Apart(query, node.box, margin)) {
      continue;
    }
    if (node.left < 0) {
      for (int k = node.first; k < node.first + node.count; ++k) {
        if (!Apart(query, boxes_[order_[k]], margin)) {
          visit(order_[k]);
        }
      }
    } else {
      stack[top++] = node.left;
      stack[top++] = node.right;
    }
  }
}

template <class Distance>
std::optional<int> BoxTree::Nearest(Point p, Distance&& distance) const {
  std::optional<int> best;
  double bestDistance = 0.0;
  if (nodes_.empty()) {
    return best;
  }
  int stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[stack[--top]];
    if (best && LowerDistance(p, node.box) > bestDistance) {
      continue;
    }
    if (node.left < 0) {
      for (int k = node.first; k < node.first + node.count; ++k) {
        const int index = order_[k];
        const std::optional<double> d = distance(index);
        if (d && (!best || *d < bestDistance || (*d == bestDistance && index < *best))) {
          best = index;
          bestDistance = *d;
        }
      }
    } else {
      // The nearer child last, so that it is searched first.
      const bool leftNearer =
          LowerDistance(p, nodes_[node.left].box) <= LowerDistance(p, nodes_[node.right].box);
      stack[top++] = leftNearer ? node.right : node.left;
      stack[top++] = leftNearer ? node.left : node.right;
    }
  }
  return best;
}

}  // namespace wall_curve
