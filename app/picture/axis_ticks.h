#pragma once

#include <QString>
#include <vector>

// The ticks of an axis over a range of values: steps of 1, 2, 2.5 or 5 times a power of ten,
// about `count` of them across, every other one labelled (those at even multiples of the step).
struct AxisTick {
  double value;
  bool labelled;
};
std::vector<AxisTick> AxisTicks(double from, double to, int count);

// A tick's label: as few digits as tell it, a true minus sign.
QString TickLabel(double value);
