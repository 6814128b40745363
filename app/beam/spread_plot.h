#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "model/dynamics/spread_series.h"

// The growth that the Lyapunov exponent predicts for a beam: ln spread rising by `rate` per unit
// of time (lambda_l |v|), with the rate's error bar when there is one.
struct PredictedGrowth {
  double rate;
  std::optional<double> error;
};

// A plot of a beam's spread on a logarithmic scale against time, with the line of the predicted
// growth drawn over it through the middle of the beam's growth phase, and the lines of the rate
// plus and minus its error dashed beside it.
class SpreadPlot : public QWidget {
  Q_OBJECT
 public:
  static const QColor kCurveColour;
  static const QColor kLineColour;

  explicit SpreadPlot(QWidget* parent = nullptr);

  // What to plot; the series must outlive the plot or the next call.
  void SetData(const SpreadSeries* series, std::optional<PredictedGrowth> growth);
  // The predicted line from the beam's first spread, if there is one.
  std::optional<LogLine> Line() const;
  // The pixel of (time, ln spread) in the plot's present scales, and the area of the axes.
  QPointF ToPixel(double time, double logSpread) const;
  QRectF PlotArea() const;

  QSize sizeHint() const override { return {420, 360}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Scales {
    double timeEnd;
    double logLow;
    double logHigh;
  };
  Scales CurrentScales() const;

  const SpreadSeries* series_ = nullptr;
  std::optional<PredictedGrowth> growth_;
};
