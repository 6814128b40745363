#pragma once

#include <QImage>
#include <QSize>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "model/dynamics/billiard_model.h"
#include "model/geometry/vector2.h"

class Simulation;
class TableView;
class TImage;

// The picture of the orbit in use at a bounce a little before the current one, so that steps
// back (and Go To) near it draw only the chords since rather than all of a long orbit. Chords
// are black over white whatever their order, and the history of an orbit is its start's, so the
// picture is valid for as long as the start, the table, the radius and the picture's geometry
// stay.
class OrbitCheckpoint {
 public:
  // Chords drawn from the checkpoint at most; a new one is made half this far back.
  static constexpr std::size_t kSpan = 4096;

  // The picture redrawn from the history: the chords of the orbit in use that it holds, as the
  // ticks drew them.
  void Redraw(TImage& picture, const TableView& view, BilliardModel& model,
              const Simulation& simulation);
  // The same from the picture kept, when it is near enough: false, changing nothing, otherwise.
  bool RedrawFromKept(TImage& picture, const TableView& view, BilliardModel& model,
                      const Simulation& simulation);
  // Where a redraw of `chords` chords keeps its picture.
  static std::size_t KeptAt(std::size_t chords) { return chords - kSpan / 2; }
  // The picture as it is now is kept: it holds the first `drawn` chords of the orbit in use,
  // which leave the screen points where `model` has them.
  void Keep(const TImage& picture, const TableView& view, const BilliardModel& model,
            const Simulation& simulation, std::size_t drawn);

 private:
  struct Key {
    QSize size;
    qreal ratio = 0;
    const Wall* walls = nullptr;
    std::int32_t wallCount = 0;
    std::uint64_t radius = 0;
    std::uint64_t start[4] = {0, 0, 0, 0};
    // The window shown: a zoom or a pan draws every chord elsewhere.
    double world[4] = {0, 0, 0, 0};
    friend bool operator==(const Key& a, const Key& b) {
      return a.size == b.size && a.ratio == b.ratio && a.walls == b.walls &&
             std::equal(std::begin(a.world), std::end(a.world), std::begin(b.world)) &&
             a.wallCount == b.wallCount && a.radius == b.radius &&
             std::equal(std::begin(a.start), std::end(a.start), std::begin(b.start));
    }
  };
  static Key KeyOf(const TImage& picture, const TableView& view, const BilliardModel& model,
                   const Simulation& simulation);

  Key key_;  // of the checkpoint; the empty key matches no window with a picture
  QImage checkpoint_;
  std::size_t drawn_ = 0;  // chords of the orbit in the checkpoint
  Vector2 position_;
  Vector2 handle_;
};
