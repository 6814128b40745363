/*
 * Carries points and displacements between world and screen, and builds the affine map they go
 * through. SetScreen stores the corners that SetWorld divides by the world spans, so it runs
 * first, on a map reset by Identity. The inverse is worked out from the same coefficients at each
 * call.
 */
#include "model/geometry/view_transform.h"

#include "runtime/checked_math.h"

using checked::Div;
using checked::Finite;

void Vector2::MapPoint(const ViewTransform& v) {
  // Both images are computed before Set, as each needs the old x and y.
  const double newX = Finite(v.xx * x + v.xy * y + v.xt);
  const double newY = Finite(v.yx * x + v.yy * y + v.yt);
  Set(newX, newY);
}

void Vector2::MapVector(const ViewTransform& v) {
  const double newX = Finite(v.xx * x + v.xy * y);
  const double newY = Finite(v.yx * x + v.yy * y);
  Set(newX, newY);
}

void Vector2::UnmapPoint(const ViewTransform& v) {
  const double d = Finite(v.Determinant());
  // Cramer's rule with the translation taken off in the numerator: xx = 50, xt = 50, yy = 1,
  // others 0 turn x = 100 into (100 - 50) / 50 = 1.
  const double newX = Div(Finite(v.yy * x - v.xy * y - (v.xt * v.yy - v.yt * v.xy)), d);
  const double newY = Div(Finite(v.xx * y - v.yx * x + (v.xt * v.yx - v.yt * v.xx)), d);
  Set(newX, newY);
}

void Vector2::UnmapVector(const ViewTransform& v) {
  const double d = Finite(v.Determinant());
  const double newX = Div(Finite(v.yy * x - v.xy * y), d);
  const double newY = Div(Finite(v.xx * y - v.yx * x), d);
  Set(newX, newY);
}

void ViewTransform::Identity() {
  xx = 1.0;
  xy = 0.0;
  xt = 0.0;
  yx = 0.0;
  yy = 1.0;
  yt = 0.0;
}

void ViewTransform::Translate(double tx, double ty) {
  xt = Finite(xx * tx + xy * ty + xt);
  yt = Finite(yx * tx + yy * ty + yt);
}

void ViewTransform::Scale(double sx, double sy) {
  xx = Finite(sx * xx);
  xy = Finite(sx * xy);
  yx = Finite(sy * yx);
  yy = Finite(sy * yy);
}

void ViewTransform::SetScreen(double x1, double y1, double x2, double y2) {
  screenRect[0].Set(x1, y1);
  screenRect[1].Set(x2, y2);
  Translate(x1, y1);
}

void ViewTransform::SetWorld(double x1, double y1, double x2, double y2) {
  worldRect[0].Set(x1, y1);
  worldRect[1].Set(x2, y2);
  const double spanY = Finite(y2 - y1);
  const double spanX = Finite(x2 - x1);
  const double sy = spanY == 0.0 ? 1.0 : Div(screenRect[1].y - screenRect[0].y, spanY);
  const double sx = spanX == 0.0 ? 1.0 : Div(screenRect[1].x - screenRect[0].x, spanX);
  // Scaling comes first because Translate multiplies by the scaled rows: world x from -1 to 1 on
  // screen 0 to 100 gives sx = 50, then xt = 50, so 1 lands on 100.
  Scale(sx, sy);
  Translate(-x1, -y1);
}
