#pragma once

#include <QColor>
#include <QPen>
#include <QPointF>
#include <cstdint>
#include <span>
#include <vector>

#include "app/picture/table_view.h"
#include "app/picture/widgets.h"
#include "model/dynamics/beam.h"
#include "model/geometry/view_transform.h"
#include "model/geometry/wall.h"

// The colour of particle `index` of `count`: hues from red through green and blue to violet in
// the order of the particles' offsets, so that neighbours in the beam have neighbouring colours.
// Distinct up to about a thousand particles; beyond, neighbours may share a colour.
QColor BeamColour(std::int32_t index, std::int32_t count);

// The picture of a beam: the paths of the particles, each in its own colour, drawn into the
// picture frame by frame as they are flown and fading as frames go by, and the table in black over
// them. The particles' present places are painted over the picture as small squares, without
// going into it. The picture is fitted to the widget as the main window's is (TableView); a new
// size starts it afresh.
class BeamPicture : public TImage {
  Q_OBJECT
 public:
  explicit BeamPicture(QWidget* parent = nullptr);

  // A fresh picture: white, the table, and the beam's particles where they are. The beam must
  // stay until the next restart.
  void Restart(std::span<const Wall> walls, const Beam& beam);
  // Moves the beam on by dt, drawing the pieces of the particles' paths as they come. An error of
  // the beam leaves what was drawn of the frame.
  void Advance(Beam& beam, double dt);

  const ViewTransform& View() const { return view_; }
  // Where particle i was last placed, in logical pixels.
  std::span<const QPointF> Places() const { return places_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void NewPicture();
  void PlaceParticles(const Beam& beam);

  ViewTransform view_;
  TableView tableView_{view_};
  const Beam* beam_ = nullptr;  // the beam last restarted with, owned by the window
  std::vector<Wall> walls_;
  std::vector<QPen> pens_;
  std::vector<QPointF> places_;
};
