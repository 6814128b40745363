#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include "app/picture/widgets.h"
#include "model/dynamics/billiard_model.h"
#include "model/geometry/view_transform.h"

class Simulation;

// Where the particle is now, shown over the picture: a dot at its centre, the disc's outline at
// its true radius (a ring of fixed size round a point particle), and a short arrow from the ring
// pointing the way it moves. The picture under it keeps its own pixels: the marker is
// painted by the image's repaint only. Outside the table the ring is dashed.
class ParticleOverlay : public TImage::Overlay {
 public:
  static constexpr double kDotRadius = 2.5;  // pixels
  static constexpr double kPointRing = 7.0;  // the ring round a point particle
  static constexpr double kShaft = 8.0;      // from the ring to the arrowhead's base
  static constexpr double kArrowLength = 9.0;
  static constexpr double kArrowHalfWidth = 4.0;
  static constexpr double kLargestSprite = 512.0;  // rings beyond are drawn directly
  static QColor Colour() { return {220, 30, 30}; }

  // Moves the marker to `state` of a particle of the model's radius under the view, and returns
  // what a repaint must cover: where it was and where it is now. Raises nothing: a state whose
  // screen point is beyond any screen hides the marker.
  QRegion Place(const BilliardModel& model, const ParticleState& state, const ViewTransform& view,
                bool inside) noexcept;

  // What the marker shows of a model at the end of its orbit, as the window places it: the
  // present state, but through a hole the velocity it came with, and whether the particle is in
  // its table (else through a hole, the ring is dashed).
  struct Present {
    ParticleState state;
    bool inside;
  };
  static Present PresentOf(const BilliardModel& model, const Simulation& simulation);

  void PaintOver(QPainter& painter, const QRect& dirty) const override;
  // The marker as PaintOver shows it, drawn with vector elements onto any painter, scaled by
  // `scale` about its centre: the dot and the ring as circles, the shaft and the arrowhead as one
  // filled outline. Exports draw it over their pictures, and an SVG keeps it as elements.
  void PaintVector(QPainter& painter, double scale = 1.0) const;

  bool Shown() const { return shown_; }
  QPointF Centre() const { return centre_; }
  // The ring's radius in pixels; 0 when it is too large to draw.
  double RingRadius() const { return ring_; }
  // The direction of motion on the screen, of length 1; (0, 0) for a particle at rest.
  QPointF Direction() const { return direction_; }
  QPointF ArrowTip() const;
  bool Inside() const { return inside_; }
  // Where the last repaint put the marker's centre: what the picture shows now.
  QPointF PaintedCentre() const { return paintedCentre_; }

 private:
  QRect Bounds() const;
  // The dot and the ring, drawn once for each ring and kept, for a painter to copy.
  const QImage& Sprite(qreal devicePixelRatio) const;

  bool shown_ = false;
  QPointF centre_;
  double ring_ = 0.0;
  QPointF direction_;
  bool inside_ = true;
  mutable QImage sprite_;
  mutable double spriteRing_ = -1.0;
  mutable bool spriteInside_ = true;
  mutable QPointF paintedCentre_;
};
