#include "app/live_readout.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <string>

#include "runtime/numbers.h"
#include "runtime/round_trip_text.h"

LiveReadout::LiveReadout(QWidget* parent) : QWidget(parent) {
  setObjectName("LiveReadout_SBM");
  repaint_ = new QTimer(this);
  repaint_->setSingleShot(true);
  connect(repaint_, &QTimer::timeout, this, [this] { update(); });
}

void LiveReadout::Show(std::int64_t bounces, double elapsed, const ParticleState& state,
                       bool inside) {
  if (bounces == bounces_ && elapsed == elapsed_ && state == state_ && inside == inside_) {
    return;
  }
  bounces_ = bounces;
  elapsed_ = elapsed;
  state_ = state;
  inside_ = inside;
  ScheduleRepaint();
}

void LiveReadout::ScheduleRepaint() {
  if (repaint_->isActive()) {
    return;
  }
  const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : kRepaintMs;
  if (since >= kRepaintMs) {
    update();
  } else {
    repaint_->start(static_cast<int>(kRepaintMs - since));
  }
}

QString LiveReadout::FullText(double value) {
  std::string text = numbers::FormatRoundTripReal(value);
  std::string exponent;
  if (const auto e = text.find('e'); e != std::string::npos) {
    exponent = "E" + std::to_string(std::stoi(text.substr(e + 1)));
    text.erase(e);
  }
  if (const auto point = text.find('.'); point != std::string::npos) {
    text.replace(point, 1, numbers::DecimalSeparator());
  }
  return QString::fromStdString(text + exponent);
}

QString LiveReadout::ToolTipText() const {
  // Every digit, also of a value too long for its row.
  QStringList lines;
  const QStringList names = Names();
  const QStringList values = Values();
  for (int row = 0; row < names.size(); ++row) {
    lines << names[row] + " " + values[row];
  }
  if (!inside_) {
    lines << "The particle's centre is outside the table: drag it back, type a position or Reset.";
  }
  lines << "The particle as it is now; the edits show it when the animation stops.";
  return lines.join('\n');
}

bool LiveReadout::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ToolTipText(), this);
    return true;
  }
  return QWidget::event(event);
}

QStringList LiveReadout::Names() const {
  return {"bounces", "time", "x", "y", "vx", "vy"};
}

QStringList LiveReadout::Values() const {
  return {QString::number(bounces_), FullText(elapsed_),  FullText(state_.x),
          FullText(state_.y),        FullText(state_.vx), FullText(state_.vy)};
}

QString LiveReadout::Warning() const {
  return inside_ ? QString() : QString("outside the table");
}

void LiveReadout::paintEvent(QPaintEvent*) {
  sincePaint_.restart();
  QPainter painter(this);
  // Values in a narrower face, so that all 17 digits of one fit its row.
  QFont narrow = font();
  narrow.setStretch(QFont::SemiCondensed);
  const QFontMetrics metrics(narrow);
  const QStringList names = Names();
  const QStringList values = Values();
  const int valueWidth = width() - kNameWidth;
  painter.setPen(palette().color(QPalette::WindowText));
  for (int row = 0; row < names.size(); ++row) {
    const QRect line(0, row * kRowPitch, width(), kRowPitch);
    painter.setFont(font());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, names[row]);
    painter.setFont(narrow);
    painter.drawText(line.adjusted(kNameWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(values[row], Qt::ElideRight, valueWidth));
  }
  if (!inside_) {
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(QColor(200, 0, 0));
    painter.drawText(QRect(0, names.size() * kRowPitch, width(), kRowPitch),
                     Qt::AlignLeft | Qt::AlignVCenter, Warning());
  }
}
