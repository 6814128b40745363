#include "app/window/live_readout.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <string>

#include "app/picture/paced_call.h"
#include "app/picture/widgets.h"
#include "runtime/numbers.h"
#include "runtime/round_trip_text.h"

LiveReadout::LiveReadout(QWidget* parent) : QWidget(parent) {
  setObjectName("LiveReadout_SBM");
  repaint_ = new PacedCall(
      kRepaintMs, [this] { update(); }, this);
}

void LiveReadout::Show(std::int64_t bounces, double elapsed, const ParticleState& state,
                       bool inside, const std::optional<OrbitExponent::Reading>& exponent,
                       bool exponentRow) {
  if (bounces == bounces_ && elapsed == elapsed_ && state == state_ && inside == inside_ &&
      exponent == exponent_ && exponentRow == exponentRow_) {
    return;
  }
  bounces_ = bounces;
  elapsed_ = elapsed;
  state_ = state;
  inside_ = inside;
  exponent_ = exponent;
  exponentRow_ = exponentRow;
  if (!withPicture_) {
    repaint_->Ask();
  }
}

void LiveReadout::ShowCell(const std::optional<LatticeCell>& cell) {
  if (cell == cell_) {
    return;
  }
  cell_ = cell;
  if (!withPicture_) {
    repaint_->Ask();
  }
}

QString LiveReadout::CellText() const {
  return cell_ ? QString("cell (%1, %2)").arg(cell_->x).arg(cell_->y) : QString();
}

void LiveReadout::RepaintWith(TImage& picture) {
  withPicture_ = true;
  picture.RepaintAlongside(this);
}

QString LiveReadout::FullText(double value) {
  // Zero as the edits show it, whatever its sign: the state keeps the sign, the text is one.
  if (value == 0.0) {
    value = 0.0;
  }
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

QString LiveReadout::ExponentText(const std::optional<double>& value,
                                  const std::optional<double>& error, bool ended) {
  QString text;
  if (!value) {
    text = QString::fromUtf8("\u2014");
  } else if (error && *error > 0.0) {
    // Two digits of the error, and the value to the same decimal place.
    const int place = static_cast<int>(std::floor(std::log10(*error)));
    const int decimals = std::clamp(1 - place, 0, 15);
    text = QString::number(*value, 'f', decimals) + QString::fromUtf8(" \u00b1 ") +
           QString::number(*error, 'f', decimals);
  } else {
    text = QString::number(*value, 'g', 3);
  }
  text.replace('.', QString::fromStdString(numbers::DecimalSeparator()));
  return ended ? text + " ended" : text;
}

QString LiveReadout::ToolTipText() const {
  // Every digit, also of a value too long for its row.
  QStringList lines;
  const QStringList names = Names();
  const QStringList values = Values();
  for (int row = 0; row < names.size(); ++row) {
    lines << names[row] + " " + values[row];
  }
  if (exponent_) {
    const OrbitExponent::Reading& e = *exponent_;
    lines << QString::fromUtf8(
                 "λ_ℓ is the largest Lyapunov exponent of the orbit per unit of path, and λ_b per "
                 "bounce (natural logarithms), over the %1 bounces followed from bounce %2, with "
                 "one standard error of its batch means.")
                 .arg(e.bounces)
                 .arg(e.firstBounce);
    lines << QString::fromUtf8("λ_b ") + ExponentText(e.perBounce, e.perBounceError, e.ended);
    if (e.ended) {
      lines << "The estimate ended at a bounce that reached no wall or whose tangent map has no "
               "derivative (a grazing contact); it begins again with the next orbit.";
    }
  }
  if (!inside_) {
    lines << "The particle's centre is outside the table: drag it back, type a position or Reset.";
  }
  if (cell_) {
    lines << "The " + CellText() +
                 ": the copy of the table in the lattice of periodic walls where the particle is, "
                 "counted from where the orbit began.";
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
  return {"bounces", "time", "x", "y", "vx", "vy", QString::fromUtf8("λ_ℓ")};
}

QStringList LiveReadout::Values() const {
  return {QString::number(bounces_),
          FullText(elapsed_),
          FullText(state_.x),
          FullText(state_.y),
          FullText(state_.vx),
          FullText(state_.vy),
          exponent_
              ? ExponentText(exponent_->perLength, exponent_->perLengthError, exponent_->ended)
              : ExponentText(std::nullopt, std::nullopt, false)};
}

QString LiveReadout::Warning() const {
  return inside_ ? QString() : QString("outside the table");
}

void LiveReadout::DrawName(QPainter& painter, const QRect& line, const QString& name) const {
  // "a_b" is drawn with b as a subscript.
  const qsizetype mark = name.indexOf('_');
  painter.setFont(font());
  if (mark < 0) {
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, name);
    return;
  }
  const QString base = name.left(mark);
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, base);
  QFont small = font();
  small.setPixelSize(std::max(6, font().pixelSize() * 3 / 4));
  painter.setFont(small);
  const int left = QFontMetrics(font()).horizontalAdvance(base) + 1;
  painter.drawText(line.adjusted(left, 3, 0, 3), Qt::AlignLeft | Qt::AlignVCenter,
                   name.mid(mark + 1));
}

void LiveReadout::paintEvent(QPaintEvent*) {
  painted_ = state_;
  QPainter painter(this);
  // Values in a narrower face, so that all 17 digits of one fit its row.
  QFont narrow = font();
  narrow.setStretch(QFont::SemiCondensed);
  const QFontMetrics metrics(narrow);
  const QStringList names = Names();
  const QStringList values = Values();
  const int valueWidth = width() - kNameWidth;
  painter.setPen(palette().color(QPalette::WindowText));
  const int rows = exponentRow_ ? int(names.size()) : int(names.size()) - 1;
  for (int row = 0; row < rows; ++row) {
    const QRect line(0, row * kRowPitch, width(), kRowPitch);
    DrawName(painter, line, names[row]);
    painter.setFont(narrow);
    painter.drawText(line.adjusted(kNameWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(values[row], Qt::ElideRight, valueWidth));
  }
  QFont caption = font();
  caption.setItalic(true);
  painter.setFont(caption);
  painter.drawText(QRect(0, 0, width(), kRowPitch), Qt::AlignRight | Qt::AlignVCenter, Caption());
  if (!inside_) {
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(QColor(200, 0, 0));
    painter.drawText(QRect(0, kWarningRow * kRowPitch, width(), kRowPitch),
                     Qt::AlignLeft | Qt::AlignVCenter, Warning());
  } else if (cell_) {
    painter.setFont(font());
    painter.drawText(QRect(0, kWarningRow * kRowPitch, width(), kRowPitch),
                     Qt::AlignLeft | Qt::AlignVCenter, CellText());
  }
}
