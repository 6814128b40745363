#include "app/picture/frame.h"

#include "app/picture/canvas.h"
#include "model/geometry/wall_path.h"
#include "runtime/checked_math.h"

using checked::Finite;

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

ArcParameters ArcOf(const WallPiece& piece, const ViewTransform& view) {
  const Vector2 c = MappedPoint(piece.centre.x, piece.centre.y, view);
  const Vector2 r = MappedVector(piece.rx, piece.ry, view);
  // Each integer is truncated on its own.
  return {
      Canvas::Pixel(Finite(c.x - r.x)),
      Canvas::Pixel(Finite(c.y - r.y)),
      Canvas::Pixel(Finite(2 * r.x)),
      Canvas::Pixel(Finite(2 * r.y)),
      Canvas::Pixel(Finite(piece.startDegrees * 16)),
      Canvas::Pixel(Finite(piece.spanDegrees * 16)),
  };
}

ArcParameters ArcOf(const Wall& wall, const ViewTransform& view) {
  return ArcOf(WallPieceOf(wall), view);
}

void DrawWall(Canvas& canvas, const ViewTransform& view, const Wall& wall) {
  const WallPiece piece = WallPieceOf(wall);
  switch (piece.kind) {
    case WallPieceKind::Line: {
      const Vector2 p = MappedPoint(piece.start.x, piece.start.y, view);
      const Vector2 q = MappedPoint(piece.end.x, piece.end.y, view);
      canvas.MoveTo(p.x, p.y);
      canvas.LineTo(q.x, q.y);
      break;
    }
    case WallPieceKind::Ellipse: {
      const Vector2 c = MappedPoint(piece.centre.x, piece.centre.y, view);
      const Vector2 r = MappedVector(piece.rx, piece.ry, view);
      // r.y is negative under the frame's map: the first y is the lower edge on the screen.
      canvas.Ellipse(Finite(c.x - r.x), Finite(c.y - r.y), Finite(c.x + r.x), Finite(c.y + r.y));
      break;
    }
    case WallPieceKind::Arc: {
      const ArcParameters a = ArcOf(piece, view);
      canvas.Arc(a.x, a.y, a.w, a.h, a.start, a.span);
      break;
    }
    case WallPieceKind::None:
      break;
  }
}
