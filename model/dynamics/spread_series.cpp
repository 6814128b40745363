#include "model/dynamics/spread_series.h"

#include <algorithm>
#include <cmath>

SpreadSeries::SpreadSeries(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 2)) {
  // The kept samples and the provisional latest one.
  samples_.reserve(capacity_ + 1);
}

void SpreadSeries::Clear() {
  samples_.clear();
  stride_ = 1;
  offered_ = 0;
  provisional_ = false;
}

void SpreadSeries::Add(double time, double spread) {
  if (provisional_) {
    samples_.pop_back();
    provisional_ = false;
  }
  const bool kept = offered_ % stride_ == 0;
  ++offered_;
  if (kept && samples_.size() == capacity_) {
    // Every other one goes, the first stays; the pace halves.
    std::size_t to = 0;
    for (std::size_t from = 0; from < samples_.size(); from += 2) {
      samples_[to++] = samples_[from];
    }
    samples_.resize(to);
    stride_ *= 2;
  }
  samples_.push_back({time, spread});
  provisional_ = !kept;
}

std::span<const SpreadSample> GrowthPhase(std::span<const SpreadSample> samples, double ceiling) {
  const auto end = std::find_if(samples.begin(), samples.end(),
                                [ceiling](const SpreadSample& s) { return s.spread >= ceiling; });
  // A beam of a single point has no spread at first: it starts where it has one.
  const auto begin =
      std::find_if(samples.begin(), end, [](const SpreadSample& s) { return s.spread > 0.0; });
  return {begin, end};
}

std::optional<LogLine> LineOverGrowth(std::span<const SpreadSample> samples, double slope,
                                      double ceiling) {
  double times = 0.0;
  double logs = 0.0;
  std::size_t count = 0;
  for (const SpreadSample& s : GrowthPhase(samples, ceiling)) {
    if (s.spread > 0.0) {
      times += s.time;
      logs += std::log(s.spread);
      ++count;
    }
  }
  if (count == 0) {
    return std::nullopt;
  }
  const double n = static_cast<double>(count);
  return LogLine{slope, logs / n - slope * (times / n)};
}

std::optional<LogLine> LineFromStart(std::span<const SpreadSample> samples, double slope) {
  for (const SpreadSample& s : samples) {
    if (s.spread > 0.0) {
      return LogLine{slope, std::log(s.spread) - slope * s.time};
    }
  }
  return std::nullopt;
}

std::optional<LogLine> FitGrowth(std::span<const SpreadSample> samples, double ceiling) {
  double sumT = 0.0;
  double sumY = 0.0;
  std::size_t count = 0;
  const std::span<const SpreadSample> phase = GrowthPhase(samples, ceiling);
  for (const SpreadSample& s : phase) {
    if (s.spread > 0.0) {
      sumT += s.time;
      sumY += std::log(s.spread);
      ++count;
    }
  }
  if (count < 2) {
    return std::nullopt;
  }
  const double n = static_cast<double>(count);
  const double meanT = sumT / n;
  const double meanY = sumY / n;
  double stt = 0.0;
  double sty = 0.0;
  for (const SpreadSample& s : phase) {
    if (s.spread > 0.0) {
      const double dt = s.time - meanT;
      stt += dt * dt;
      sty += dt * (std::log(s.spread) - meanY);
    }
  }
  if (!(stt > 0.0)) {
    return std::nullopt;
  }
  const double slope = sty / stt;
  return LogLine{slope, meanY - slope * meanT};
}
