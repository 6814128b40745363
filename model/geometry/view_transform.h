#pragma once

#include "model/geometry/vector2.h"

// The image that frames are drawn on. Defined by the window; the model only refers to it.
class TImage;

// The affine world-to-screen map: screen x = xx*x + xy*y + xt, screen y = yx*x + yy*y + yt.
// Each frame rebuilds it with Identity(), SetScreen(), SetWorld(); none of them resets the map
// on its own, they compose with what is there.
struct ViewTransform {
  double xx = 1.0;
  double xy = 0.0;
  double xt = 0.0;
  double yx = 0.0;
  double yy = 1.0;
  double yt = 0.0;
  Vector2 screenRect[2];  // corners as the caller passed them, not normalised
  Vector2 worldRect[2];
  TImage* image = nullptr;  // not owned

  void Identity();
  // Acts on the point before the existing map: p now goes where p + (tx, ty) went.
  void Translate(double tx, double ty);
  // Scales the rows of the linear part; the constant terms stay.
  void Scale(double sx, double sy);
  void SetScreen(double x1, double y1, double x2, double y2);
  // Fits the world rectangle onto the stored screen rectangle, corner to corner; a world span of
  // exactly 0 on an axis gives that axis the scale 1.
  void SetWorld(double x1, double y1, double x2, double y2);

  double Determinant() const { return xx * yy - yx * xy; }
};
