#include "model/geometry/wall_path.h"

#include <cmath>

namespace {

constexpr double kWholeTurn = 360.0;

WallPiece Curve(const Wall& wall, WallPieceKind kind) {
  const ConicShape conic = WallConic(wall);
  WallPiece piece;
  piece.kind = kind;
  piece.start = WallStart(wall);
  piece.end = WallEnd(wall);
  piece.centre = conic.centre;
  piece.rx = conic.rx;
  piece.ry = conic.ry;
  piece.startDegrees = WallStartDegrees(wall);
  return piece;
}

}  // namespace

WallPiece WallPieceOf(const Wall& wall) {
  switch (wall.kind) {
    case Segment: {
      WallPiece piece;
      piece.kind = WallPieceKind::Line;
      piece.start = WallStart(wall);
      piece.end = WallEnd(wall);
      return piece;
    }
    case Ellipse: {
      WallPiece piece = Curve(wall, WallPieceKind::Ellipse);
      piece.spanDegrees = kWholeTurn;
      return piece;
    }
    case ArcCCW:
    case ArcCW: {
      WallPiece piece = Curve(wall, WallPieceKind::Arc);
      // The turn plus a whole one, reduced: fmod is exact, so every drawing that scales the span
      // by a power of two and truncates gets what reducing in its own units would.
      const ArcTurns turns = ArcTurnsPlusWholeTurn(wall);
      piece.spanDegrees = RunsClockwise(wall) ? -std::fmod(turns.clockwise, kWholeTurn)
                                              : std::fmod(turns.counterClockwise, kWholeTurn);
      return piece;
    }
    default:
      return {};
  }
}

std::vector<TablePiece> TablePath(std::span<const Wall> walls, const std::vector<bool>& holes) {
  std::vector<TablePiece> pieces;
  pieces.reserve(walls.size());
  for (std::size_t i = 0; i < walls.size(); ++i) {
    pieces.push_back({WallPieceOf(walls[i]), i < holes.size() && holes[i]});
  }
  return pieces;
}
