#include "app/beam/spread_plot.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "runtime/numbers.h"

namespace {

// Room for the labels around the axes, in logical pixels.
constexpr double kLeft = 64;
constexpr double kRight = 16;
constexpr double kTop = 46;
constexpr double kBottom = 40;

const double kLn10 = std::numbers::ln10;

// The smallest of 1, 2 and 5 times a power of ten that is at least `value`.
double NiceCeil(double value) {
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= value) {
      return step * power;
    }
  }
  return 10 * power;
}

QString Text(double value) {
  return QString::fromStdString(numbers::FormatEditReal(value));
}

// A few significant digits, with the edits' decimal separator.
QString Short(double value, int digits = 3) {
  return QString::number(value, 'g', digits)
      .replace('.', QString::fromStdString(numbers::DecimalSeparator()));
}

// The time of the first sample with a spread, where the predicted line starts.
double StartTime(std::span<const SpreadSample> samples) {
  for (const SpreadSample& s : samples) {
    if (s.spread > 0.0) {
      return s.time;
    }
  }
  return 0.0;
}

}  // namespace

const QColor SpreadPlot::kCurveColour(20, 80, 200);
const QColor SpreadPlot::kLineColour(220, 20, 20);

SpreadPlot::SpreadPlot(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(260, 200);
}

void SpreadPlot::SetData(const SpreadSeries* series, std::optional<PredictedGrowth> growth) {
  series_ = series;
  growth_ = growth;
  update();
}

std::optional<LogLine> SpreadPlot::Line() const {
  if (!series_ || !growth_) {
    return std::nullopt;
  }
  return LineFromStart(series_->Samples(), growth_->rate);
}

QRectF SpreadPlot::PlotArea() const {
  return QRectF(kLeft, kTop, std::max(1.0, width() - kLeft - kRight),
                std::max(1.0, height() - kTop - kBottom));
}

SpreadPlot::Scales SpreadPlot::CurrentScales() const {
  Scales scales{1.0, -14 * kLn10, 0.0};
  if (!series_ || series_->Samples().empty()) {
    return scales;
  }
  double low = INFINITY;
  double high = -INFINITY;
  for (const SpreadSample& s : series_->Samples()) {
    if (s.spread > 0.0) {
      low = std::min(low, s.spread);
      high = std::max(high, s.spread);
    }
  }
  const double last = series_->Samples().back().time;
  scales.timeEnd = last > 0.0 ? NiceCeil(last) : 1.0;
  if (low <= high) {
    // Whole decades around the samples, at least two of them.
    const double lowDecade = std::floor(std::log10(low));
    const double highDecade = std::max(std::ceil(std::log10(high)), lowDecade + 2);
    scales.logLow = lowDecade * kLn10;
    scales.logHigh = highDecade * kLn10;
  }
  return scales;
}

QPointF SpreadPlot::ToPixel(double time, double logSpread) const {
  const Scales s = CurrentScales();
  const QRectF area = PlotArea();
  return {area.left() + area.width() * time / s.timeEnd,
          area.bottom() - area.height() * (logSpread - s.logLow) / (s.logHigh - s.logLow)};
}

void SpreadPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const Scales scales = CurrentScales();
  const QRectF area = PlotArea();
  const QFontMetricsF metrics(font());

  // Decades of spread and steps of time, with their grid lines.
  painter.setPen(QColor(225, 225, 225));
  const int firstDecade = static_cast<int>(std::lround(scales.logLow / kLn10));
  const int lastDecade = static_cast<int>(std::lround(scales.logHigh / kLn10));
  const int decadeStep = std::max(1, (lastDecade - firstDecade + 7) / 8);
  for (int d = firstDecade; d <= lastDecade; d += decadeStep) {
    const double y = ToPixel(0, d * kLn10).y();
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  }
  const double timeStep = NiceCeil(scales.timeEnd / 6);
  for (double t = timeStep; t < scales.timeEnd * (1 + 1e-9); t += timeStep) {
    const double x = ToPixel(t, 0).x();
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  painter.setPen(Qt::black);
  for (int d = firstDecade; d <= lastDecade; d += decadeStep) {
    const double y = ToPixel(0, d * kLn10).y();
    const QString label = Text(std::pow(10.0, d));
    painter.drawText(QRectF(0, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter, label);
  }
  for (double t = 0; t < scales.timeEnd * (1 + 1e-9); t += timeStep) {
    const double x = ToPixel(t, 0).x();
    painter.drawText(QRectF(x - 40, area.bottom() + 4, 80, 16), Qt::AlignHCenter | Qt::AlignTop,
                     Text(t));
  }
  painter.drawText(QRectF(area.left(), height() - 18, area.width(), 16), Qt::AlignHCenter, "time");
  painter.drawRect(area);

  painter.save();
  painter.setClipRect(area);
  // The spread, broken where it is 0.
  if (series_) {
    QPainterPath curve;
    bool drawing = false;
    for (const SpreadSample& s : series_->Samples()) {
      if (!(s.spread > 0.0)) {
        drawing = false;
        continue;
      }
      const QPointF p = ToPixel(s.time, std::log(s.spread));
      if (drawing) {
        curve.lineTo(p);
      } else {
        curve.moveTo(p);
        drawing = true;
      }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kCurveColour, 1.5));
    painter.drawPath(curve);
  }
  // The predicted growth from the beam's first spread, its error bar dashed beside it.
  if (const std::optional<LogLine> line = Line()) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double pivot = StartTime(series_->Samples());
    if (growth_->error) {
      QPen dashed(kLineColour.lighter(150), 1, Qt::DashLine);
      painter.setPen(dashed);
      for (double rate : {growth_->rate - *growth_->error, growth_->rate + *growth_->error}) {
        const double at = line->At(pivot);
        painter.drawLine(ToPixel(0, at - rate * pivot),
                         ToPixel(scales.timeEnd, at + rate * (scales.timeEnd - pivot)));
      }
    }
    painter.setPen(QPen(kLineColour, 2));
    painter.drawLine(ToPixel(0, line->At(0)), ToPixel(scales.timeEnd, line->At(scales.timeEnd)));
  }
  painter.restore();

  // What is shown, above the axes: the curve, and in the line's colour the line.
  painter.setPen(Qt::black);
  const QRectF title(area.left(), 4, area.width(), 18);
  painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, "spread (log scale) against time");
  QString legend = "no exponent to compare";
  if (growth_) {
    legend = "growth at the exponent: " + Short(growth_->rate);
    if (growth_->error) {
      legend += QString::fromUtf8(" \u00b1 ") + Short(*growth_->error, 2);
    }
    legend += " per unit of time";
    painter.setPen(kLineColour);
  }
  painter.drawText(title.translated(0, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(legend, Qt::ElideRight, area.width()));
}
