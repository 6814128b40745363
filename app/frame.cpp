#include "app/frame.h"

#include "app/picture/canvas.h"
#include "model/geometry/wall_geometry.h"
#include "runtime/checked_math.h"

using checked::Finite;

namespace {

// A full turn in the sixteenths of a degree that arcs are drawn in.
constexpr int kFullTurn = 5760;

}  // namespace

Vector2 MappedPoint(double x, double y, const ViewTransform& view) {
  Vector2 v;
  v.Set(x, y);
  v.MapPoint(view);
  return v;
}

Vector2 MappedVector(double x, double y, const ViewTransform& view) {
  Vector2 v;
  v.Set(x, y);
  v.MapVector(view);
  return v;
}

ArcParameters ArcOf(const Wall& wall, const ViewTransform& view) {
  const ConicShape conic = WallConic(wall);
  const Vector2 c = MappedPoint(conic.centre.x, conic.centre.y, view);
  const Vector2 r = MappedVector(conic.rx, conic.ry, view);
  // Each integer is truncated on its own; the span's product is truncated before the remainder,
  // which takes the sign of the dividend.
  const ArcTurns turns = ArcTurnsPlusWholeTurn(wall);
  const int ccwSpan = Canvas::Pixel(Finite(turns.counterClockwise * 16));
  const int cwSpan = Canvas::Pixel(Finite(turns.clockwise * 16));
  return {
      Canvas::Pixel(Finite(c.x - r.x)),
      Canvas::Pixel(Finite(c.y - r.y)),
      Canvas::Pixel(Finite(2 * r.x)),
      Canvas::Pixel(Finite(2 * r.y)),
      Canvas::Pixel(Finite(WallStartDegrees(wall) * 16)),
      RunsClockwise(wall) ? -(cwSpan % kFullTurn) : ccwSpan % kFullTurn,
  };
}

void DrawWall(Canvas& canvas, const ViewTransform& view, const Wall& wall) {
  const double* g = wall.geometry;
  switch (wall.kind) {
    case Segment: {
      const Vector2 p = MappedPoint(g[0], g[1], view);
      const Vector2 q = MappedPoint(g[2], g[3], view);
      canvas.MoveTo(p.x, p.y);
      canvas.LineTo(q.x, q.y);
      break;
    }
    case Ellipse: {
      const Vector2 c = MappedPoint(g[0], g[1], view);
      const Vector2 r = MappedVector(g[2], g[3], view);
      // r.y is negative under the frame's map: the first y is the lower edge on the screen.
      canvas.Ellipse(Finite(c.x - r.x), Finite(c.y - r.y), Finite(c.x + r.x), Finite(c.y + r.y));
      break;
    }
    case ArcCCW:
    case ArcCW: {
      const ArcParameters a = ArcOf(wall, view);
      canvas.Arc(a.x, a.y, a.w, a.h, a.start, a.span);
      break;
    }
    default:
      break;
  }
}
