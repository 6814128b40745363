#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <cstdint>

#include "model/wall.h"

class QTimer;

// The particle's live state in the control panel, where the edits (refreshed only when the
// animation stops, on Reset and by dragging) may lag behind: bounces since the orbit began, the
// time elapsed, the position and velocity with every digit, and a warning when the particle is
// outside the table. The values are taken at once; the widget repaints at most every
// kRepaintMs, so that a fast animation does not spend its ticks on text.
class LiveReadout : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRepaintMs = 30;
  static constexpr int kRowPitch = 13;
  static constexpr int kRows = 7;  // six values and the warning
  static constexpr int kNameWidth = 52;

  explicit LiveReadout(QWidget* parent = nullptr);

  void Show(std::int64_t bounces, double elapsed, const ParticleState& state, bool inside);

  // What the rows say: "bounces", "time", "x", "y", "vx", "vy" and the value of each.
  QStringList Names() const;
  QStringList Values() const;
  // The warning row; empty while the particle is inside.
  QString Warning() const;
  // Every row in full, with a word on what the readout is.
  QString ToolTipText() const;

  // A real with every digit (the shortest text that reads back to it), with the edits' decimal
  // separator and exponent letter.
  static QString FullText(double value);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ScheduleRepaint();

  std::int64_t bounces_ = 0;
  double elapsed_ = 0.0;
  ParticleState state_{0, 0, 0, 0};
  bool inside_ = true;
  QElapsedTimer sincePaint_;
  QTimer* repaint_ = nullptr;
};
