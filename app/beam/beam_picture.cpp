#include "app/beam/beam_picture.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

#include "app/errors/guarded.h"
#include "app/picture/canvas.h"
#include "app/picture/frame.h"

namespace {

// The half side of a particle's square, in logical pixels.
constexpr double kPlaceHalf = 1.5;

// What of the paths drawn before fades at each frame: white laid over them at this opacity, so
// that after a couple of seconds only a faint trace of a path is left and the picture shows
// where the beam is going rather than everywhere it has been.
constexpr int kFadeAlpha = 12;

bool Drawable(const QPointF& p) {
  return std::abs(p.x()) <= Canvas::kSafeRange && std::abs(p.y()) <= Canvas::kSafeRange;
}

// Draws the pieces of the paths straight into the picture, one pen a particle.
class ChordPainter : public BeamPathSink {
 public:
  ChordPainter(QImage& picture, const ViewTransform& view, std::span<const QPen> pens)
      : painter_(&picture), view_(view), pens_(pens) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.fillRect(QRectF(QPointF(0, 0), picture.deviceIndependentSize()),
                      QColor(255, 255, 255, kFadeAlpha));
  }

  void Piece(std::int32_t particle, const Vector2& from, const Vector2& to) override {
    if (particle != particle_) {
      painter_.setPen(pens_[static_cast<std::size_t>(particle)]);
      particle_ = particle;
    }
    const Vector2 a = MappedPoint(from.x, from.y, view_);
    const Vector2 b = MappedPoint(to.x, to.y, view_);
    const QPointF p(a.x, a.y);
    const QPointF q(b.x, b.y);
    // A particle that has left the table is soon far off the picture: its path is not drawn.
    if (Drawable(p) && Drawable(q)) {
      painter_.drawLine(p, q);
    }
  }

 private:
  QPainter painter_;
  const ViewTransform& view_;
  std::span<const QPen> pens_;
  std::int32_t particle_ = -1;
};

}  // namespace

QColor BeamColour(std::int32_t index, std::int32_t count) {
  const double f = count > 1 ? static_cast<double>(index) / (count - 1) : 0.0;
  return QColor::fromHsvF(static_cast<float>(0.8 * f), 0.9f, 0.85f);
}

BeamPicture::BeamPicture(QWidget* parent) : TImage(parent) {
  view_.image = this;
  setMinimumSize(200, 200);
}

void BeamPicture::Restart(std::span<const Wall> walls, const Beam& beam) {
  walls_.assign(walls.begin(), walls.end());
  beam_ = &beam;
  const std::int32_t count = beam.Settings().count;
  pens_.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    pens_.emplace_back(BeamColour(i, count), 0);
  }
  places_.assign(static_cast<std::size_t>(count), QPointF());
  NewPicture();
  PlaceParticles(beam);
}

void BeamPicture::NewPicture() {
  // Drawn at device resolution, as the main window's picture, in logical coordinates.
  const qreal ratio = devicePixelRatioF();
  QImage fresh(size() * ratio, QImage::Format_RGB32);
  fresh.setDevicePixelRatio(ratio);
  fresh.fill(Qt::white);
  AssignPicture(fresh);
  tableView_.FitView();
  Canvas canvas(Picture());
  tableView_.DrawTable(canvas, walls_);
  update();
}

void BeamPicture::PlaceParticles(const Beam& beam) {
  const auto count = static_cast<std::int32_t>(places_.size());
  for (std::int32_t i = 0; i < count; ++i) {
    const ParticleState s = beam.StateOf(i);
    const Vector2 p = MappedPoint(s.x, s.y, view_);
    places_[static_cast<std::size_t>(i)] = QPointF(p.x, p.y);
  }
}

void BeamPicture::Advance(Beam& beam, double dt) {
  struct Repaint {
    BeamPicture& picture;
    ~Repaint() { picture.update(); }
  } repaint{*this};
  {
    ChordPainter chords(Picture(), view_, pens_);
    beam.Advance(dt, &chords);
  }
  // The table stays black over the paths that end on its walls.
  Canvas canvas(Picture());
  tableView_.DrawTable(canvas, walls_);
  PlaceParticles(beam);
}

void BeamPicture::paintEvent(QPaintEvent* event) {
  TImage::paintEvent(event);
  QPainter painter(this);
  const auto count = static_cast<std::int32_t>(places_.size());
  for (std::int32_t i = 0; i < count; ++i) {
    const QPointF& p = places_[static_cast<std::size_t>(i)];
    if (Drawable(p)) {
      painter.fillRect(
          QRectF(p.x() - kPlaceHalf, p.y() - kPlaceHalf, 2 * kPlaceHalf, 2 * kPlaceHalf),
          pens_[static_cast<std::size_t>(i)].color());
    }
  }
}

void BeamPicture::resizeEvent(QResizeEvent* event) {
  TImage::resizeEvent(event);
  RunGuarded([this] {
    NewPicture();
    if (beam_) {
      PlaceParticles(*beam_);
    }
  });
}
