#pragma once

#include <optional>
#include <span>
#include <vector>

#include "model/geometry/wall.h"
#include "model/geometry/wall_geometry.h"
#include "model/tables/table.h"
#include "model/tables/table_file.h"

// The edits of the table editor, each a function from a table to the next, so that the editor's
// history holds plain values and Undo gives back exactly the table it had. A table here is what a
// table file holds (TableDescription): its name, its "about", its walls and one hole flag a wall.
// None of them checks that the walls form a table; the editor's validation does that after each.
namespace editor {

// Whether two tables are the same to the bit: names, "about", every number of every wall (a -0
// is not a 0) and the hole flags.
bool SameTable(const TableDescription& a, const TableDescription& b);
bool SameWall(const Wall& a, const Wall& b);

// An empty table called `name`, for File > New Table.
TableDescription EmptyTable(std::string name);

// New walls. A segment's side +1 keeps the particle on its left, so that a loop drawn
// counter-clockwise holds the table; a circle's or an ellipse's side +1 keeps it inside.
Wall SegmentWall(Point2 from, Point2 to);
Wall CircleWall(Point2 centre, double radius, int side);
Wall EllipseWall(Point2 centre, double rx, double ry, int side);

// The circular arc that runs from `first` through `through` to `last`, side +1 (the particle on
// the circle's inside). Angles at a multiple of 90 degrees come out exactly, so that an arc
// between grid points on the circle's axes ends exactly on them. An arc that passes angle 0 and
// reaches past 180 on one side of it, which the search cannot see whole, comes as two arcs split
// at angle 0. Nothing when the three points lie on a line or two of them coincide.
std::optional<std::vector<Wall>> ArcThroughPoints(Point2 first, Point2 through, Point2 last);

// The angle of `p` about `centre`, in degrees within [0, 360); exact on the axes.
double AngleDegrees(Point2 centre, Point2 p);

// Walls added at the end of the table, none a hole. The segment ends of other walls that lie
// exactly where a new arc's ends were asked for (its `asked` ends, as ArcThroughPoints took
// them) move onto the arc's own ends, so that the joint is exact to the bit.
void AddWalls(TableDescription& table, std::span<const Wall> walls);
void AddArc(TableDescription& table, std::span<const Wall> arcs, Point2 askedFirst,
            Point2 askedLast);

// One end of a wall.
struct EndOfWall {
  int wall;
  WallEndpoint end;
  friend bool operator==(const EndOfWall&, const EndOfWall&) = default;
};

// The ends of segments and arcs that lie within `tolerance` of `p`.
std::vector<EndOfWall> EndsNear(const TableDescription& table, Point2 p, double tolerance);
Point2 EndPoint(const Wall& wall, WallEndpoint end);

// Moves the given ends to `to`: a segment's end goes there; a circular arc is fitted anew through
// its other end, its middle and `to`. Throws Exception, changing nothing, for an end of an arc of
// an ellipse (its numbers are typed instead) or an arc that would come out straight.
void MoveEnds(TableDescription& table, std::span<const EndOfWall> ends, Point2 to);

// The wall moved by `delta`, alone: the walls it met stay where they are.
void TranslateWall(TableDescription& table, int wall, Point2 delta);

// The walls turned counter-clockwise by `degrees` about `pivot`. A quarter turn moves each point
// by swapping and negating its offset from the pivot, and adds the turn to an arc's angles, so
// that four of them give back the walls to the bit where the offsets are exact; any other turn
// rounds by cosines. A circle's centre turns; an ellipse, whose axes stay upright, turns only by
// quarter turns (its radii swap), and anything else throws Exception, changing nothing. An arc
// that the search would no longer see whole is split at angle 0, its second piece added at the
// end of the table with the same hole flag.
void RotateWalls(TableDescription& table, std::span<const int> walls, Point2 pivot, double degrees);

// The middle of the box holding the walls (those sound by themselves), about which they turn;
// none when none is sound.
std::optional<Point2> CentreOf(const TableDescription& table, std::span<const int> walls);

// The circular arc from `first` to `last` whose middle stands `bulge` off the middle of the chord
// between them: on the chord's left, looking from `first` to `last`, for a positive bulge. A bulge
// of half the chord is a half circle. Nothing when the bulge is 0 or the ends coincide. As
// ArcThroughPoints, an arc that the search cannot see whole comes in two.
std::optional<std::vector<Wall>> ArcByBulge(Point2 first, Point2 last, double bulge);
// How far `p` stands off the line from `first` to `last`, positive on its left.
double BulgeOf(Point2 first, Point2 last, Point2 p);

// The smallest upright box holding every wall that is sound by itself (CheckWall); none when no
// wall is.
std::optional<TableBounds> BoundsOf(const TableDescription& table);

// The walls of those indices removed, with their hole flags.
void DeleteWalls(TableDescription& table, std::vector<int> walls);

// The wall's side turned the other way.
void FlipSide(TableDescription& table, int wall);

// The wall made a hole, or a wall again.
void SetHole(TableDescription& table, int wall, bool hole);

// Every wall whose side the validator finds facing away from the table's inside turned the other
// way, when the walls are sound and form loops; among `only` when given. Returns how many turned.
int FaceTheInside(TableDescription& table, std::span<const int> only = {});

}  // namespace editor
