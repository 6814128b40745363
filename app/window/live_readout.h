#pragma once

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "model/dynamics/orbit_exponent.h"
#include "model/geometry/wall.h"
#include "model/tables/wall_partners.h"

class QPainter;
class PacedCall;
class TImage;

// The particle's live state in the control panel, where the edits (refreshed only when the
// animation stops, on Reset and by dragging) may lag behind: bounces since the orbit began, the
// time elapsed, the position and velocity with every digit, the orbit's running Lyapunov exponent
// per unit of path with its error bar, and a warning when the particle is outside the table. The
// values are taken at once; the widget repaints at most every kRepaintMs, so that a fast animation
// does not spend its ticks on text, or, once it repaints with the picture, whenever the picture
// does (TImage::RepaintAlongside).
class LiveReadout : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRepaintMs = 30;
  static constexpr int kRowPitch = 12;
  static constexpr int kRows = 8;  // seven values and the warning
  static constexpr int kWarningRow = kRows - 1;
  static constexpr int kNameWidth = 52;

  explicit LiveReadout(QWidget* parent = nullptr);

  // With `exponentRow` false the exponent's row is left blank, for the hole's readout below to
  // use; the tooltip still tells the exponent.
  void Show(std::int64_t bounces, double elapsed, const ParticleState& state, bool inside,
            const std::optional<OrbitExponent::Reading>& exponent = std::nullopt,
            bool exponentRow = true);

  // The lattice cell of a table with periodic walls (model/tables/wall_partners.h), shown in the
  // warning's row while the particle is inside; none for any other table, whose readout is as
  // it was.
  void ShowCell(const std::optional<LatticeCell>& cell);
  // "cell (3, -2)"; empty without a cell.
  QString CellText() const;

  // Painted at the right of its first row, so that the rows read as the present state beside
  // the edits, which hold the start.
  static QString Caption() { return "now"; }

  // From now on repainted with `picture` only, at its pace, so that the two show one state.
  void RepaintWith(TImage& picture);
  // The state of the last repaint: what the readout shows now.
  const ParticleState& PaintedState() const { return painted_; }

  // What the rows say: "bounces", "time", "x", "y", "vx", "vy", "λ_ℓ" and the value of each.
  QStringList Names() const;
  QStringList Values() const;
  // The warning row; empty while the particle is inside.
  QString Warning() const;
  // Every row in full, with a word on what the readout is.
  QString ToolTipText() const;

  // A real with every digit (the shortest text that reads back to it), with the edits' decimal
  // separator and exponent letter.
  static QString FullText(double value);
  // An exponent as its error bar allows: "0.6931 ± 0.0042", the error to two digits and the value
  // to the same place; a value alone to three digits while it has no error yet; "ended" added
  // once the estimate has ended; a dash while there is no value.
  static QString ExponentText(const std::optional<double>& value,
                              const std::optional<double>& error, bool ended);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawName(QPainter& painter, const QRect& line, const QString& name) const;

  std::int64_t bounces_ = 0;
  double elapsed_ = 0.0;
  ParticleState state_{0, 0, 0, 0};
  bool inside_ = true;
  std::optional<OrbitExponent::Reading> exponent_;
  bool exponentRow_ = true;
  std::optional<LatticeCell> cell_;
  PacedCall* repaint_ = nullptr;
  bool withPicture_ = false;
  ParticleState painted_{0, 0, 0, 0};
};
