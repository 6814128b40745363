#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

#include "model/dynamics/escape_statistics.h"

// One plot of an escape ensemble, drawn with QPainter into an image that paintEvent shows: the
// histogram of the escape times on linear axes, or the survival probability P(t) on log-log axes
// (where a power law is a straight line) or on semi-log axes (where an exponential is). The fit
// range is shaded, and the fits are drawn over it through P at the range's start.
class SurvivalPlot : public QWidget {
 public:
  enum class Axes { kHistogram, kLogLog, kSemiLog };

  explicit SurvivalPlot(Axes axes, QWidget* parent = nullptr);

  struct Fits {
    double from = 0.0;
    double to = 0.0;
    std::optional<Fit> rate;   // of P ~ exp(-rate t)
    std::optional<Fit> slope;  // of P ~ t^slope
  };
  // Draws the ensemble, or an empty frame without one.
  void Show(std::shared_ptr<const EscapeEnsemble> ensemble, const Fits& fits);

  Axes Kind() const { return axes_; }
  const QImage& Picture() const { return picture_; }

  static constexpr int kBins = 40;
  static constexpr QRgb kPointColour = 0xff1030a0;
  static constexpr QRgb kRateColour = 0xffd02020;
  static constexpr QRgb kSlopeColour = 0xff10a040;

  QSize sizeHint() const override { return {260, 220}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Draw();

  Axes axes_;
  std::shared_ptr<const EscapeEnsemble> ensemble_;
  Fits fits_;
  QImage picture_;
};
