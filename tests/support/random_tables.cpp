#include "random_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "escape_watch.h"
#include "model/geometry/wall_geometry.h"

namespace random_tables {

std::uint64_t Random::Next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

double Random::Uniform(double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * 0x1p-53);
}

double Random::LogUniform(double lo, double hi) {
  return std::exp(Uniform(std::log(lo), std::log(hi)));
}

int Random::Below(int n) {
  return static_cast<int>(Next() % static_cast<std::uint64_t>(n));
}

const char* FeatureName(int bit) {
  static constexpr const char* kNames[kFeatureCount] = {
      "convex",  "star",  "ellipse",   "many-sides", "rounded", "bulged", "flat-arc", "short-side",
      "in-line", "acute", "obstacles", "shuffled",   "far",     "tiny",   "huge"};
  return bit >= 0 && bit < kFeatureCount ? kNames[bit] : "?";
}

std::string FeatureList(unsigned features) {
  std::string list;
  for (int bit = 0; bit < kFeatureCount; ++bit) {
    if (features & (1u << bit)) {
      list += (list.empty() ? "" : "+") + std::string(FeatureName(bit));
    }
  }
  return list;
}

namespace {

using escape_watch::Point;
constexpr double kPi = std::numbers::pi;

Point Minus(Point a, Point b) {
  return {a.x - b.x, a.y - b.y};
}
Point Plus(Point a, Point b) {
  return {a.x + b.x, a.y + b.y};
}
Point Times(Point a, double s) {
  return {a.x * s, a.y * s};
}
double Dot(Point a, Point b) {
  return a.x * b.x + a.y * b.y;
}
double Cross(Point a, Point b) {
  return a.x * b.y - a.y * b.x;
}
double Norm(Point a) {
  return std::hypot(a.x, a.y);
}
Point Unit(Point a) {
  return Times(a, 1.0 / Norm(a));
}
// Turned a quarter counter-clockwise: the left of a direction.
Point Left(Point a) {
  return {-a.y, a.x};
}

// The direction of p in degrees, within 0..360 as a table file takes it.
double Degrees(Point p) {
  double d = std::atan2(p.y, p.x) * 180.0 / kPi + 0.0;  // + 0.0: no negative zero
  if (d < 0.0) {
    d += 360.0;
  }
  return d >= 360.0 ? 0.0 : d;
}

Wall SegmentWall(Point from, Point to, int side) {
  return {Segment, side, {from.x, from.y, to.x, to.y}, 0.0, 0.0};
}

Wall ArcWall(Point centre, double radius, Point from, Point to, bool clockwise) {
  // Counter-clockwise, the table lies inside the circle; clockwise, outside (its left either way).
  return {clockwise ? ArcCW : ArcCCW,
          clockwise ? -1 : 1,
          {centre.x, centre.y, radius, radius},
          Degrees(Minus(from, centre)),
          Degrees(Minus(to, centre))};
}

// A loop of walls in order, each running from the last one's end, in the frame of unit size.
using Loop = std::vector<Wall>;

// n corners counter-clockwise on an ellipse of semi-axes 1 and q turned by phi, at random angles
// at least 1e-6 radians apart: a convex polygon.
std::vector<Point> ConvexPolygon(Random& random, int n) {
  const double q = random.Uniform(0.3, 1.0);
  const double phi = random.Uniform(0.0, 2.0 * kPi);
  std::vector<double> angles;
  while (true) {
    angles.clear();
    for (int i = 0; i < n; ++i) {
      angles.push_back(random.Uniform(0.0, 2.0 * kPi));
    }
    std::sort(angles.begin(), angles.end());
    bool apart = angles.front() + 2.0 * kPi - angles.back() > 1e-6;
    for (int i = 1; i < n; ++i) {
      apart = apart && angles[i] - angles[i - 1] > 1e-6;
    }
    // A polygon must hold its centre (no gap of half a turn) to be of use.
    bool round = angles.front() + 2.0 * kPi - angles.back() < 0.9 * kPi;
    for (int i = 1; i < n; ++i) {
      round = round && angles[i] - angles[i - 1] < 0.9 * kPi;
    }
    if (apart && round) {
      break;
    }
  }
  std::vector<Point> corners;
  for (const double a : angles) {
    const Point p{std::cos(a), q * std::sin(a)};
    corners.push_back(
        {p.x * std::cos(phi) - p.y * std::sin(phi), p.x * std::sin(phi) + p.y * std::cos(phi)});
  }
  return corners;
}

// n corners counter-clockwise round the origin, one in each of n equal sectors, at distances
// between `inner` and 1: star-shaped about the origin (no sector is wider than half a turn for
// n >= 5).
std::vector<Point> StarPolygon(Random& random, int n, double inner) {
  std::vector<Point> corners;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * kPi * (i + random.Uniform(0.05, 0.95)) / n;
    const double r = random.Uniform(inner, 1.0);
    corners.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return corners;
}

// A corner inserted a tiny share of the way along side i (1e-7 to 1e-3 of it), a little off its
// line: a very short side next to a long one.
void AddShortSide(Random& random, std::vector<Point>& corners) {
  const int n = static_cast<int>(corners.size());
  const int i = random.Below(n);
  const Point a = corners[i];
  const Point b = corners[(i + 1) % n];
  const double share = random.LogUniform(1e-7, 1e-3);
  const Point d = Minus(b, a);
  const Point at =
      Plus(Plus(a, Times(d, share)), Times(Left(d), share * random.Uniform(-0.5, 0.5)));
  corners.insert(corners.begin() + i + 1, at);
}

// A corner inserted at the middle of side i, off its line by 1e-9 to 1e-5 of its length either
// way: two neighbours nearly in line.
void AddNearlyInLine(Random& random, std::vector<Point>& corners) {
  const int n = static_cast<int>(corners.size());
  const int i = random.Below(n);
  const Point a = corners[i];
  const Point b = corners[(i + 1) % n];
  const double off = random.LogUniform(1e-9, 1e-5) * (random.Chance(0.5) ? 1.0 : -1.0);
  const Point at = Plus(Times(Plus(a, b), 0.5), Times(Left(Minus(b, a)), off));
  corners.insert(corners.begin() + i + 1, at);
}

// A spike out of side i (or a notch into the table), as narrow as a tenth of a degree at its
// tip.
void AddSpike(Random& random, std::vector<Point>& corners) {
  const int n = static_cast<int>(corners.size());
  const int i = random.Below(n);
  const Point a = corners[i];
  const Point b = corners[(i + 1) % n];
  const Point d = Minus(b, a);
  const double length = Norm(d);
  const Point along = Unit(d);
  const Point out = Times(Left(along), -1.0);  // the table lies on the left of each side
  const double half = length * random.LogUniform(1e-3, 0.05);
  const double height =
      random.Chance(0.7) ? length * random.Uniform(0.3, 1.2) : -length * random.Uniform(0.1, 0.4);
  const Point middle = Times(Plus(a, b), 0.5);
  const Point spike[] = {Minus(middle, Times(along, half)), Plus(middle, Times(out, height)),
                         Plus(middle, Times(along, half))};
  corners.insert(corners.begin() + i + 1, std::begin(spike), std::end(spike));
}

// The polygon's loop of walls, with a share of its corners rounded by arcs tangent to both sides
// (counter-clockwise at a convex corner, clockwise at a reflex one) and a share of what is left
// of its sides bulged out or in by circular arcs.
Loop RoundAndBulge(Random& random, const std::vector<Point>& corners, double roundShare,
                   double bulgeShare, unsigned& features) {
  const int n = static_cast<int>(corners.size());
  struct Fillet {
    bool made = false;
    Point centre, from, to;
    double radius = 0.0;
    bool clockwise = false;
  };
  std::vector<Fillet> fillets(n);
  for (int i = 0; i < n; ++i) {
    if (!random.Chance(roundShare)) {
      continue;
    }
    const Point v = corners[i];
    const Point before = corners[(i + n - 1) % n];
    const Point after = corners[(i + 1) % n];
    const Point a = Unit(Minus(before, v));
    const Point b = Unit(Minus(after, v));
    const double angle = std::acos(std::clamp(Dot(a, b), -1.0, 1.0));
    // Nearly in line, an arc tangent to both sides would be huge and of no length.
    if (angle < 1e-4 || angle > kPi - 1e-3) {
      continue;
    }
    // Back from the corner along each side by at most 0.45 of the shorter side, so that the
    // arcs at both ends of a side leave some of it.
    const double most = 0.45 * std::min(Norm(Minus(before, v)), Norm(Minus(after, v)));
    const double back = most * random.LogUniform(1e-3, 1.0);
    Fillet& f = fillets[i];
    f.radius = back * std::tan(angle / 2.0);
    if (!(f.radius > 1e-7)) {
      continue;
    }
    f.made = true;
    f.centre = Plus(v, Times(Unit(Plus(a, b)), f.radius / std::sin(angle / 2.0)));
    f.from = Plus(v, Times(a, back));
    f.to = Plus(v, Times(b, back));
    f.clockwise = Cross(Minus(v, before), Minus(after, v)) < 0.0;  // a reflex corner
    features |= kRounded;
  }
  Loop loop;
  for (int i = 0; i < n; ++i) {
    const Fillet& here = fillets[i];
    const Fillet& next = fillets[(i + 1) % n];
    if (here.made) {
      loop.push_back(ArcWall(here.centre, here.radius, here.from, here.to, here.clockwise));
    }
    const Point p = here.made ? here.to : corners[i];
    const Point q = next.made ? next.from : corners[(i + 1) % n];
    if (!random.Chance(bulgeShare)) {
      loop.push_back(SegmentWall(p, q, 1));
      continue;
    }
    // The circle through p and q with sagitta h: radius (L^2 / 4 + h^2) / (2 h), its centre on
    // the side opposite the bulge, R - h from the middle of the chord.
    const double length = Norm(Minus(q, p));
    const bool outward = random.Chance(0.6);
    const double share = outward ? random.LogUniform(1e-6, 0.15) : random.LogUniform(1e-6, 0.08);
    const double h = share * length;
    const double radius = (length * length / 4.0 + h * h) / (2.0 * h);
    const Point left = Left(Times(Minus(q, p), 1.0 / length));
    const Point middle = Times(Plus(p, q), 0.5);
    // Out of the table is to the right of p -> q: the centre then lies to the left.
    const Point centre = Plus(middle, Times(left, outward ? radius - h : h - radius));
    loop.push_back(ArcWall(centre, radius, p, q, !outward));
    features |= kBulged;
    if (share < 1e-4) {
      features |= kFlatArc;
    }
  }
  return loop;
}

Loop PolygonLoop(const std::vector<Point>& corners, int side) {
  Loop loop;
  const int n = static_cast<int>(corners.size());
  for (int i = 0; i < n; ++i) {
    loop.push_back(SegmentWall(corners[i], corners[(i + 1) % n], side));
  }
  return loop;
}

// One to three obstacles, each clear of every wall so far and of the others by a margin:
// circles, ellipses and small convex polygons (run counter-clockwise with the table on their
// right, side -1).
void AddObstacles(Random& random, std::vector<Loop>& loops) {
  std::vector<Wall> walls;
  for (const Loop& loop : loops) {
    walls.insert(walls.end(), loop.begin(), loop.end());
  }
  const escape_watch::TableWatch outer(walls, 0.0);
  const escape_watch::Box box = outer.Bounds();
  struct Placed {
    Point centre;
    double reach;
  };
  std::vector<Placed> placed;
  const int count = 1 + random.Below(3);
  for (int k = 0; k < count; ++k) {
    const double reach = random.Uniform(0.04, 0.22);
    for (int attempt = 0; attempt < 60; ++attempt) {
      const Point c{random.Uniform(box.minX, box.maxX), random.Uniform(box.minY, box.maxY)};
      const double margin = 0.02 + 0.1 * reach;
      bool clear =
          outer.Locate(c) == escape_watch::Where::kInside && outer.ToBoundary(c) > reach + margin;
      for (const Placed& p : placed) {
        clear = clear && Norm(Minus(c, p.centre)) > reach + p.reach + margin;
      }
      if (!clear) {
        continue;
      }
      const double shape = random.Uniform();
      if (shape < 0.45) {
        loops.push_back({{Ellipse, -1, {c.x, c.y, reach, reach}, 0.0, 0.0}});
      } else if (shape < 0.75) {
        const double other = reach * random.Uniform(0.25, 1.0);
        const bool wide = random.Chance(0.5);
        loops.push_back(
            {{Ellipse, -1, {c.x, c.y, wide ? reach : other, wide ? other : reach}, 0.0, 0.0}});
      } else {
        std::vector<Point> corners = ConvexPolygon(random, 3 + random.Below(5));
        for (Point& p : corners) {
          p = Plus(c, Times(p, reach));
        }
        loops.push_back(PolygonLoop(corners, -1));
      }
      placed.push_back({c, reach});
      break;
    }
  }
}

// The loops scaled by `scale` about the origin and moved by `offset`, as walls: each segment's
// ends are set to the ends of the arcs next to it as the model works them out.
std::vector<Wall> Placed(const std::vector<Loop>& loops, double scale, Point offset) {
  std::vector<Wall> walls;
  auto place = [&](double x, double y) {
    return Point2{offset.x + scale * x, offset.y + scale * y};
  };
  for (const Loop& loop : loops) {
    std::vector<Wall> out = loop;
    for (Wall& w : out) {
      if (w.kind != Segment) {
        const Point2 c = place(w.geometry[0], w.geometry[1]);
        w.geometry[0] = c.x;
        w.geometry[1] = c.y;
        w.geometry[2] *= scale;
        w.geometry[3] *= scale;
      }
    }
    const std::size_t n = out.size();
    for (std::size_t k = 0; k < n; ++k) {
      Wall& w = out[k];
      if (w.kind != Segment) {
        continue;
      }
      const Wall& before = out[(k + n - 1) % n];
      const Wall& after = out[(k + 1) % n];
      const Point2 from = before.kind == Segment ? place(loop[k].geometry[0], loop[k].geometry[1])
                                                 : WallEnd(before);
      const Point2 to = after.kind == Segment ? place(loop[k].geometry[2], loop[k].geometry[3])
                                              : WallStart(after);
      w.geometry[0] = from.x;
      w.geometry[1] = from.y;
      w.geometry[2] = to.x;
      w.geometry[3] = to.y;
    }
    walls.insert(walls.end(), out.begin(), out.end());
  }
  return walls;
}

// The same wall run the other way round.
Wall Reversed(Wall w) {
  if (w.kind == Segment) {
    std::swap(w.geometry[0], w.geometry[2]);
    std::swap(w.geometry[1], w.geometry[3]);
    w.side = -w.side;
  } else if (w.kind == ArcCCW || w.kind == ArcCW) {
    w.kind = w.kind == ArcCCW ? ArcCW : ArcCCW;
    std::swap(w.startAngle, w.endAngle);
  }
  return w;
}

}  // namespace

GeneratedTable Generate(std::uint64_t seed, std::uint64_t index) {
  Random mixer(seed);
  Random random(mixer.Next() ^ (index * 0xd1342543de82ef95ull + 0x632be59bd9b4e019ull));
  GeneratedTable g;
  unsigned& features = g.features;
  std::vector<Loop> loops;
  const double base = random.Uniform();
  if (base < 0.12) {
    const double q = random.Chance(0.2) ? 1.0 : random.Uniform(0.35, 1.0);
    loops.push_back({{Ellipse, 1, {0.0, 0.0, 1.0, q}, 0.0, 0.0}});
    features |= kEllipseTable;
  } else {
    std::vector<Point> corners;
    const bool many = base > 0.88;
    if (base < 0.45 || (many && random.Chance(0.5))) {
      corners = ConvexPolygon(random, many ? 40 + random.Below(360) : 3 + random.Below(10));
      features |= kConvex;
    } else {
      corners = StarPolygon(random, many ? 40 + random.Below(360) : 5 + random.Below(12),
                            many ? 0.6 : 0.3);
      features |= kStar;
    }
    if (many) {
      features |= kManySides;
    }
    for (int k = random.Below(3); k > 0; --k) {
      const double edit = random.Uniform();
      if (edit < 0.35) {
        AddShortSide(random, corners);
        features |= kShortSide;
      } else if (edit < 0.7) {
        AddNearlyInLine(random, corners);
        features |= kNearlyInLine;
      } else {
        AddSpike(random, corners);
        features |= kAcute;
      }
    }
    const double roundShare = random.Chance(0.35) ? random.Uniform(0.3, 1.0) : 0.0;
    const double bulgeShare = random.Chance(0.3) ? random.Uniform(0.2, 0.8) : 0.0;
    loops.push_back(RoundAndBulge(random, corners, roundShare, bulgeShare, features));
  }
  if (random.Chance(features & kEllipseTable ? 0.85 : 0.3)) {
    const std::size_t before = loops.size();
    AddObstacles(random, loops);
    if (loops.size() > before) {
      features |= kObstacles;
    }
  }

  // The scale, and a place for the table away from the origin, within the +-1e6 a table must fit
  // in (the frame reaches about 1.3 from its origin at most).
  g.scale = random.Chance(0.35) ? 1.0 : random.LogUniform(1e-6, 3e5);
  Point offset{0.0, 0.0};
  if (random.Chance(0.5)) {
    const double room = 1e6 - 2.0 * g.scale;
    const double distance = std::min(room, g.scale * random.LogUniform(1.0, 1e5));
    const double a = random.Uniform(0.0, 2.0 * kPi);
    offset = {distance * std::cos(a), distance * std::sin(a)};
  }
  if (Norm(offset) > 10.0 * g.scale) {
    features |= kFar;
  }
  if (g.scale < 1e-3) {
    features |= kTiny;
  }
  if (g.scale > 1e3) {
    features |= kHuge;
  }
  std::vector<Wall> walls = Placed(loops, g.scale, offset);
  if (random.Chance(0.4)) {
    for (std::size_t i = walls.size(); i > 1; --i) {
      std::swap(walls[i - 1], walls[random.Below(static_cast<int>(i))]);
    }
    for (Wall& w : walls) {
      if (random.Chance(0.5)) {
        w = Reversed(w);
      }
    }
    features |= kShuffled;
  }
  g.description.name = "random table " + std::to_string(seed) + "/" + std::to_string(index);
  g.description.about = FeatureList(features);
  g.description.walls = std::move(walls);
  g.description.holes.assign(g.description.walls.size(), false);
  return g;
}

}  // namespace random_tables
