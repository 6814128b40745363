#include "app/window/hole_readout.h"

#include "runtime/numbers.h"

HoleReadout::HoleReadout(QWidget* parent) : QLabel(parent) {
  setObjectName("Label_SBMHole");
  setWordWrap(true);
  // At the foot of its box, so that its usual two lines stay clear of the live readout above.
  setAlignment(Qt::AlignLeft | Qt::AlignBottom);
}

void HoleReadout::Show(const std::optional<HoleExit>& exit) {
  setText(exit ? TextOf(*exit) : QString());
}

QString HoleReadout::TextOf(const HoleExit& exit) {
  return QString("left through wall %1\nafter %2 %3 at time %4")
      .arg(exit.wall)
      .arg(exit.bounces)
      .arg(exit.bounces == 1 ? "bounce" : "bounces")
      .arg(QString::fromStdString(numbers::FormatEditReal(exit.time)));
}
