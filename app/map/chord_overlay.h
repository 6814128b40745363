#pragma once

#include <QImage>
#include <optional>
#include <span>

#include "app/picture/widgets.h"
#include "model/geometry/view_transform.h"

// A chord of an orbit, from one bounce's point to the next, in world units.
struct Chord {
  double x0, y0, x1, y1;
};

// Chords highlighted over the picture of the table, never drawn into it: one picked out (the
// hovered dot's) and a whole selection. The selection is drawn once into an image of its own,
// so that each repaint of the picture costs one copy of its dirty part whatever the number of
// chords. World points go to the screen under the picture's view as the last frame fitted it.
// Added to the image on construction, removed on destruction.
class ChordOverlay : public TImage::Overlay {
 public:
  ChordOverlay(TImage& image, const ViewTransform& view);
  ~ChordOverlay();
  ChordOverlay(const ChordOverlay&) = delete;
  ChordOverlay& operator=(const ChordOverlay&) = delete;

  // Each repaints the picture.
  void SetPicked(std::optional<Chord> chord);
  void SetSelection(std::span<const Chord> chords);
  void Clear();

  const std::optional<Chord>& Picked() const { return picked_; }
  bool HasSelection() const { return !selection_.isNull(); }

  void PaintOver(QPainter& painter, const QRect& dirty) const override;

  static const QColor kPickedColour;
  static const QColor kSelectionColour;

 private:
  TImage& image_;
  const ViewTransform& view_;
  std::optional<Chord> picked_;
  QImage selection_;  // transparent but for the selected chords; null without a selection
};
