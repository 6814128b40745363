#include "app/editor/problem_places.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace editor {
namespace {

bool Contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

ProblemKind KindOf(const TableProblem& problem) {
  const std::string_view m = problem.message;
  if (problem.wall < 0 && !Contains(m, "loop")) {
    return ProblemKind::kTable;
  }
  if (Contains(m, "do not meet")) {
    return ProblemKind::kGap;
  }
  if (Contains(m, "where no other wall starts or ends")) {
    return ProblemKind::kLooseEnd;
  }
  if (Contains(m, "a joint joins two walls")) {
    return ProblemKind::kCrowdedJoint;
  }
  if (Contains(m, "faces away")) {
    return ProblemKind::kFacesAway;
  }
  if (Contains(m, "lies outside the loop")) {
    return ProblemKind::kLoopOutside;
  }
  if (Contains(m, " crosses wall ") || Contains(m, " touches wall ") ||
      Contains(m, " runs along wall ")) {
    return ProblemKind::kCrossing;
  }
  return ProblemKind::kWall;
}

// The number that starts `text` at `at`, moving `at` past it.
std::optional<double> NumberAt(std::string_view text, std::size_t& at) {
  double value = 0.0;
  const char* begin = text.data() + at;
  const std::from_chars_result r = std::from_chars(begin, text.data() + text.size(), value);
  if (r.ec != std::errc()) {
    return std::nullopt;
  }
  at = static_cast<std::size_t>(r.ptr - text.data());
  return value;
}

// Every "(x, y)" of the line.
std::vector<Point2> PointsOf(std::string_view text) {
  std::vector<Point2> points;
  for (std::size_t open = text.find('('); open != std::string_view::npos;
       open = text.find('(', open + 1)) {
    std::size_t at = open + 1;
    const std::optional<double> x = NumberAt(text, at);
    if (!x || text.substr(at, 2) != ", ") {
      continue;
    }
    at += 2;
    const std::optional<double> y = NumberAt(text, at);
    if (y && at < text.size() && text[at] == ')') {
      points.push_back({*x, *y});
    }
  }
  return points;
}

// Every wall named: "wall 3", and the list after "walls" ("walls 1, 2 and 4").
std::vector<int> WallsOf(std::string_view text) {
  std::vector<int> walls;
  auto take = [&](std::size_t& at) {
    int value = 0;
    const std::from_chars_result r =
        std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (r.ec != std::errc()) {
      return false;
    }
    at = static_cast<std::size_t>(r.ptr - text.data());
    if (std::find(walls.begin(), walls.end(), value) == walls.end()) {
      walls.push_back(value);
    }
    return true;
  };
  for (std::size_t word = text.find("wall"); word != std::string_view::npos;
       word = text.find("wall", word + 1)) {
    if (word > 0 && text[word - 1] != ' ') {
      continue;
    }
    if (text.substr(word, 5) == "wall ") {
      std::size_t at = word + 5;
      take(at);
    } else if (text.substr(word, 6) == "walls ") {
      std::size_t at = word + 6;
      while (take(at)) {
        if (text.substr(at, 2) == ", ") {
          at += 2;
        } else if (text.substr(at, 5) == " and ") {
          at += 5;
        } else {
          break;
        }
      }
    }
  }
  return walls;
}

}  // namespace

ProblemPlace PlaceOf(const TableProblem& problem) {
  ProblemPlace place;
  place.kind = KindOf(problem);
  place.points = PointsOf(problem.message);
  if (problem.wall >= 0) {
    place.walls.push_back(problem.wall);
  }
  for (int wall : WallsOf(problem.message)) {
    if (std::find(place.walls.begin(), place.walls.end(), wall) == place.walls.end()) {
      place.walls.push_back(wall);
    }
  }
  return place;
}

std::vector<int> LoopThrough(std::span<const Wall> walls, int wall) {
  std::vector<BoundaryLoop> loops;
  if (CheckEachWall(walls).empty() && FindLoops(walls, TableSize(walls), loops).empty()) {
    for (const BoundaryLoop& loop : loops) {
      if (std::any_of(loop.begin(), loop.end(),
                      [wall](const LoopStep& s) { return s.wall == wall; })) {
        std::vector<int> through;
        for (const LoopStep& s : loop) {
          through.push_back(s.wall);
        }
        return through;
      }
    }
  }
  return {wall};
}

}  // namespace editor
