#include "app/picture/particle_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <span>

#include "app/picture/frame.h"
#include "model/dynamics/simulation.h"
#include "model/geometry/inside.h"
#include "model/geometry/wall_distance.h"

namespace {

// Screen points beyond this are off any screen; the painter is never handed them.
constexpr double kScreenLimit = 1e6;

}  // namespace

QRegion ParticleOverlay::Place(const BilliardModel& model, const ParticleState& state,
                               const ViewTransform& view, bool inside) noexcept {
  const QRect before = Bounds();
  shown_ = false;
  try {
    const Vector2 centre = MappedPoint(state.x, state.y, view);
    const Vector2 velocity = MappedVector(state.vx, state.vy, view);
    if (std::abs(centre.x) < kScreenLimit && std::abs(centre.y) < kScreenLimit) {
      shown_ = true;
      centre_ = {centre.x, centre.y};
      // As the picture draws the disc: the x radius on both axes.
      const double r =
          model.radius > 0.0 ? std::abs(MappedVector(model.radius, model.radius, view).x) : 0.0;
      ring_ = model.radius > 0.0 ? (r < kScreenLimit ? r : 0.0) : kPointRing;
      const double speed = std::hypot(velocity.x, velocity.y);
      direction_ = speed > 0.0 && std::isfinite(speed)
                       ? QPointF(velocity.x / speed, velocity.y / speed)
                       : QPointF(0.0, 0.0);
      inside_ = inside;
    }
  } catch (...) {
    shown_ = false;
  }
  return QRegion(before).united(Bounds());
}

ParticleOverlay::Present ParticleOverlay::PresentOf(const BilliardModel& model,
                                                    const Simulation& simulation) {
  Present present{model.current, true};
  if (simulation.Exit()) {
    // A particle gone through a hole is told of by the hole's readout instead.
    return present;
  }
  const ParticleState& s = model.current;
  // A bounce leaves the particle on a wall, where rounding may put it on either side: a point
  // just ahead on its path decides then.
  present.inside = InsideTable(model.walls, model.wallCount, s.x, s.y);
  const double speed = std::hypot(s.vx, s.vy);
  if (!present.inside && speed > 0.0 && std::isfinite(speed)) {
    const double ahead = 1e-9 * std::max({1.0, std::abs(s.x), std::abs(s.y)}) / speed;
    present.inside =
        InsideTable(model.walls, model.wallCount, s.x + ahead * s.vx, s.y + ahead * s.vy);
  }
  // A disc's centre must also be no nearer a wall than its radius.
  if (present.inside && model.radius > 0.0) {
    const std::span<const Wall> walls(
        model.walls, static_cast<std::size_t>(model.wallCount > 0 ? model.wallCount : 0));
    present.inside = DiscClearOfWalls(walls, {s.x, s.y}, model.radius);
  }
  return present;
}

QPointF ParticleOverlay::ArrowTip() const {
  return centre_ + direction_ * (ring_ + kShaft + kArrowLength);
}

QRect ParticleOverlay::Bounds() const {
  if (!shown_) {
    return {};
  }
  const double reach = std::max(ring_, kDotRadius) + 2.0;
  QRectF box(centre_ - QPointF(reach, reach), centre_ + QPointF(reach, reach));
  if (direction_ != QPointF(0.0, 0.0)) {
    const QPointF tip = ArrowTip();
    box = box.united(QRectF(tip - QPointF(kArrowHalfWidth + 2, kArrowHalfWidth + 2),
                            tip + QPointF(kArrowHalfWidth + 2, kArrowHalfWidth + 2)));
    const QPointF base = centre_ + direction_ * ring_;
    box = box.united(QRectF(base - QPointF(kArrowHalfWidth + 2, kArrowHalfWidth + 2),
                            base + QPointF(kArrowHalfWidth + 2, kArrowHalfWidth + 2)));
  }
  return box.toAlignedRect().adjusted(-1, -1, 1, 1);
}

const QImage& ParticleOverlay::Sprite(qreal devicePixelRatio) const {
  if (spriteRing_ == ring_ && spriteInside_ == inside_ &&
      sprite_.devicePixelRatio() == devicePixelRatio) {
    return sprite_;
  }
  // The sprite's centre is the particle's, on a half pixel when the ring needs an odd size.
  const double reach = std::max(ring_, kDotRadius) + 2.0;
  const int side = static_cast<int>(std::ceil(2.0 * reach));
  sprite_ = QImage(QSize(side, side) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  sprite_.setDevicePixelRatio(devicePixelRatio);
  sprite_.fill(Qt::transparent);
  QPainter painter(&sprite_);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(side / 2.0, side / 2.0);
  const QColor colour = Colour();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(centre, kDotRadius, kDotRadius);
  if (ring_ > 0.0) {
    QPen pen(colour, 2.0);
    if (!inside_) {
      pen.setStyle(Qt::DashLine);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ring_, ring_);
  }
  spriteRing_ = ring_;
  spriteInside_ = inside_;
  return sprite_;
}

void ParticleOverlay::PaintOver(QPainter& painter, const QRect& dirty) const {
  if (!shown_ || !dirty.intersects(Bounds())) {
    return;
  }
  paintedCentre_ = centre_;
  painter.save();
  // A ring too large for a sprite is drawn directly.
  if (ring_ <= kLargestSprite) {
    const QImage& sprite = Sprite(painter.device()->devicePixelRatioF());
    const QSizeF size = sprite.deviceIndependentSize();
    painter.drawImage(centre_ - QPointF(size.width() / 2.0, size.height() / 2.0), sprite);
  } else {
    QPen pen(Colour(), 2.0);
    if (!inside_) {
      pen.setStyle(Qt::DashLine);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre_, ring_, ring_);
  }
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = Colour();
  if (direction_ != QPointF(0.0, 0.0)) {
    const QPointF base = centre_ + direction_ * (ring_ + kShaft);
    painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(centre_ + direction_ * (ring_ + 1.0), base + direction_);
    const QPointF across(-direction_.y() * kArrowHalfWidth, direction_.x() * kArrowHalfWidth);
    const QPointF arrow[] = {ArrowTip(), base + across, base - across};
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawConvexPolygon(arrow, 3);
  }
  painter.restore();
}

void ParticleOverlay::PaintVector(QPainter& painter, double scale) const {
  if (!shown_) {
    return;
  }
  // Scaled by hand rather than by the painter's transform, so that an SVG's elements have the
  // picture's coordinates.
  const QPointF c = centre_;
  const double ring = scale * ring_;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = Colour();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(c, scale * kDotRadius, scale * kDotRadius);
  if (ring > 0.0) {
    QPen pen(colour, scale * 2.0);
    if (!inside_) {
      pen.setStyle(Qt::DashLine);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, ring, ring);
  }
  if (direction_ != QPointF(0.0, 0.0)) {
    // PaintOver's shaft (two pixels wide, from just off the ring to a pixel into the head) and
    // its head, as one outline.
    const QPointF d = direction_;
    const QPointF side = QPointF(-d.y(), d.x()) * scale;
    const QPointF start = c + d * (ring + scale);
    const QPointF base = c + d * (ring + scale * kShaft);
    QPainterPath arrow;
    arrow.moveTo(start + side);
    arrow.lineTo(base + side);
    arrow.lineTo(base + side * kArrowHalfWidth);
    arrow.lineTo(c + d * (ring + scale * (kShaft + kArrowLength)));
    arrow.lineTo(base - side * kArrowHalfWidth);
    arrow.lineTo(base - side);
    arrow.lineTo(start - side);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(arrow);
  }
  painter.restore();
}
