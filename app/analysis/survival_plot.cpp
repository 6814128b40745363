#include "app/analysis/survival_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// A linear or a logarithmic axis from `low` to `high` onto pixels `from` to `to`.
struct Axis {
  double low;
  double high;
  bool log;
  double from;
  double to;

  double At(double value) const {
    const double v = log ? std::log10(value) : value;
    return from + (v - low) / (high - low) * (to - from);
  }
  bool Holds(double value) const { return !log || value > 0.0; }
};

// A decade as 10 with its exponent raised; a linear tick as a plain number.
QString TickText(double value, bool log) {
  if (!log) {
    return QString::number(value, 'g', 6);
  }
  static constexpr char16_t kDigits[] =
      u"\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079";
  const long exponent = std::lround(value);
  QString text = "10";
  if (exponent < 0) {
    text += QChar(0x207B);
  }
  for (QChar digit : QString::number(std::labs(exponent))) {
    text += QChar(kDigits[digit.digitValue()]);
  }
  return text;
}

// Ticks: every decade on a log axis; on a linear one, some three to six at a round step (1, 2 or 5
// times a power of ten).
std::vector<double> Ticks(const Axis& axis) {
  std::vector<double> ticks;
  if (axis.log) {
    for (double d = std::ceil(axis.low); d <= axis.high + 1e-9; d += 1.0) {
      ticks.push_back(d);
    }
    return ticks;
  }
  const double range = axis.high - axis.low;
  if (!(range > 0.0)) {
    return {axis.low};
  }
  const double unit = std::pow(10.0, std::floor(std::log10(range / 4)));
  double step = unit;
  for (double factor : {2.0, 5.0, 10.0}) {
    if (range / step <= 6.0) {
      break;
    }
    step = unit * factor;
  }
  for (double t = std::ceil(axis.low / step) * step; t <= axis.high + step * 1e-9; t += step) {
    ticks.push_back(t);
  }
  return ticks;
}

// The fraction of the orbits still in the table at time t (censored ones count as there).
double SurvivalAt(const EscapeEnsemble& ensemble, double t) {
  const auto there =
      std::count_if(ensemble.samples.begin(), ensemble.samples.end(),
                    [t](const EscapeSample& s) { return !s.escaped || s.time >= t; });
  return static_cast<double>(there) / static_cast<double>(ensemble.samples.size());
}

double SmallestEscape(const EscapeEnsemble& ensemble) {
  double least = ensemble.maxTime;
  for (const EscapeSample& s : ensemble.samples) {
    if (s.escaped && s.time > 0.0) {
      least = std::min(least, s.time);
    }
  }
  return std::min(least, ensemble.maxTime / 10.0);
}

}  // namespace

SurvivalPlot::SurvivalPlot(Axes axes, QWidget* parent) : QWidget(parent), axes_(axes) {
  setMinimumSize(200, 160);
}

void SurvivalPlot::Show(std::shared_ptr<const EscapeEnsemble> ensemble, const Fits& fits) {
  ensemble_ = std::move(ensemble);
  fits_ = fits;
  Draw();
  update();
}

void SurvivalPlot::resizeEvent(QResizeEvent*) {
  Draw();
}

void SurvivalPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

void SurvivalPlot::Draw() {
  picture_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  picture_.fill(Qt::white);
  QPainter painter(&picture_);
  const QFontMetrics metrics = painter.fontMetrics();
  const char* titles[] = {"Escape times (histogram)", "P(t), log-log", "P(t), semi-log"};
  painter.drawText(QRect(0, 0, width(), metrics.height() + 4), Qt::AlignCenter,
                   titles[static_cast<int>(axes_)]);
  const bool ready = ensemble_ && !ensemble_->samples.empty() && ensemble_->maxTime > 0.0;
  const double maxTime = ready ? ensemble_->maxTime : 1.0;

  // The bins and the values drawn.
  std::vector<SurvivalBin> bins;
  if (ready) {
    const std::vector<double> edges = axes_ == Axes::kLogLog
                                          ? LogEdges(SmallestEscape(*ensemble_), maxTime, kBins)
                                          : LinearEdges(0.0, maxTime, kBins);
    bins = Survival(*ensemble_, edges);
  }
  Axis x{0.0, maxTime, false, 0.0, 1.0};
  Axis y{0.0, 1.0, false, 1.0, 0.0};
  if (axes_ == Axes::kHistogram) {
    std::int64_t most = 1;
    for (const SurvivalBin& b : bins) {
      most = std::max(most, b.escaped);
    }
    y.high = static_cast<double>(most);
  } else {
    double least = 1.0;
    for (const SurvivalBin& b : bins) {
      if (b.survival > 0.0) {
        least = std::min(least, b.survival);
      }
    }
    y = {std::floor(std::log10(least)) - (least >= 1.0 ? 1.0 : 0.0), 0.0, true, 1.0, 0.0};
    if (axes_ == Axes::kLogLog && !bins.empty()) {
      x = {std::floor(std::log10(bins.front().from)), std::ceil(std::log10(maxTime)), true, 0.0,
           1.0};
    }
  }
  // Room on the left for the widest label of the vertical axis, on the right for half of one of
  // the horizontal axis.
  int labelWidth = 0;
  for (double t : Ticks(y)) {
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(TickText(t, y.log)));
  }
  const int rightRoom = metrics.horizontalAdvance(TickText(Ticks(x).back(), x.log)) / 2 + 4;
  const QRect area(labelWidth + 10, metrics.height() + 6, width() - labelWidth - 10 - rightRoom,
                   height() - 3 * metrics.height() - 10);
  if (area.width() < 20 || area.height() < 20) {
    return;
  }
  x.from = area.left();
  x.to = area.right();
  y.from = area.bottom();
  y.to = area.top();

  // The fit range, shaded.
  if (ready && axes_ != Axes::kHistogram && fits_.to > fits_.from && x.Holds(fits_.from)) {
    const double left = std::clamp(x.At(fits_.from), x.from, x.to);
    const double right = std::clamp(x.At(fits_.to), x.from, x.to);
    painter.fillRect(QRectF(left, area.top(), right - left, area.height()), QColor(235, 235, 235));
  }

  // The axes and their ticks.
  painter.setPen(Qt::black);
  painter.drawRect(area);
  for (double t : Ticks(x)) {
    const double px = x.from + (t - x.low) / (x.high - x.low) * (x.to - x.from);
    painter.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + 4));
    painter.drawText(QRectF(px - 40, area.bottom() + 4, 80, metrics.height()), Qt::AlignCenter,
                     TickText(t, x.log));
  }
  for (double t : Ticks(y)) {
    const double py = y.from + (t - y.low) / (y.high - y.low) * (y.to - y.from);
    painter.drawLine(QPointF(area.left() - 4, py), QPointF(area.left(), py));
    painter.drawText(QRectF(0, py - metrics.height() / 2.0, area.left() - 6, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, TickText(t, y.log));
  }
  painter.drawText(
      QRect(area.left(), height() - metrics.height() - 2, area.width(), metrics.height()),
      Qt::AlignCenter, "t");
  if (!ready) {
    return;
  }

  painter.setClipRect(area);
  painter.setRenderHint(QPainter::Antialiasing);
  if (axes_ == Axes::kHistogram) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(kPointColour));
    for (const SurvivalBin& b : bins) {
      const QRectF bar(QPointF(x.At(b.from), y.At(static_cast<double>(b.escaped))),
                       QPointF(x.At(b.to), y.At(0.0)));
      painter.drawRect(bar);
    }
    return;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgb(kPointColour));
  for (const SurvivalBin& b : bins) {
    if (b.survival > 0.0) {
      painter.drawEllipse(QPointF(x.At(b.to), y.At(b.survival)), 2.5, 2.5);
    }
  }
  // The fits, through P at the start of the range.
  const double start = fits_.from > 0.0 || axes_ == Axes::kSemiLog ? fits_.from : 0.0;
  const double p0 = SurvivalAt(*ensemble_, start);
  const auto curve = [&](QRgb colour, const std::function<double(double)>& p) {
    QPainterPath path;
    const int steps = 64;
    for (int i = 0; i <= steps; ++i) {
      const double t = x.log ? fits_.from * std::pow(fits_.to / fits_.from, double(i) / steps)
                             : fits_.from + (fits_.to - fits_.from) * i / steps;
      const QPointF at(x.At(t), y.At(std::max(p(t), 1e-300)));
      i == 0 ? path.moveTo(at) : path.lineTo(at);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgb(colour), 2.0));
    painter.drawPath(path);
  };
  if (!(fits_.to > fits_.from) || p0 <= 0.0) {
    return;
  }
  if (axes_ == Axes::kSemiLog && fits_.rate) {
    const double rate = fits_.rate->value;
    curve(kRateColour, [&](double t) { return p0 * std::exp(-rate * (t - start)); });
  }
  if (axes_ == Axes::kLogLog && fits_.slope && fits_.from > 0.0) {
    const double slope = fits_.slope->value;
    curve(kSlopeColour, [&](double t) { return p0 * std::pow(t / fits_.from, slope); });
  }
}
