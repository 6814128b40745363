#pragma once

#include <QLabel>
#include <optional>

#include "model/dynamics/simulation.h"

// Where the particle left the table through a hole: the wall, the bounces and the time, in the
// control panel's free area. Empty while the particle is in the table.
class HoleReadout : public QLabel {
  Q_OBJECT
 public:
  explicit HoleReadout(QWidget* parent = nullptr);

  // The readout of an exit, or an empty label for none.
  void Show(const std::optional<HoleExit>& exit);

  // Its text for an exit: "left through wall 2\nafter 11 bounces at time 99.8314293541859", the
  // time as the edits show numbers.
  static QString TextOf(const HoleExit& exit);
};
