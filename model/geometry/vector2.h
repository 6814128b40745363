#pragma once

#include "runtime/checked_math.h"

struct ViewTransform;

// A point or a displacement, in world units or in pixels. All operations work in place; a sum
// too large for a double raises EOverflow and leaves the vector as it was.
struct Vector2 {
  double x = 0.0;
  double y = 0.0;

  void Set(double newX, double newY) {
    x = newX;
    y = newY;
  }
  void Add(double dx, double dy) {
    const double newX = checked::Finite(x + dx);
    y = checked::Finite(y + dy);
    x = newX;
  }
  void Add(const Vector2& v) { Add(v.x, v.y); }
  void Subtract(double dx, double dy) {
    const double newX = checked::Finite(x - dx);
    y = checked::Finite(y - dy);
    x = newX;
  }
  void Subtract(const Vector2& v) { Subtract(v.x, v.y); }

  // Replace the vector by its image under the view's affine map (point) or its linear part
  // (vector), or under their inverses. An overflow raises EOverflow; the inverses of a map whose
  // determinant is 0 raise EZeroDivide (or EInvalidOp for 0/0).
  void MapPoint(const ViewTransform& view);
  void MapVector(const ViewTransform& view);
  void UnmapPoint(const ViewTransform& view);
  void UnmapVector(const ViewTransform& view);
};
