#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The spread of a beam against time, for plotting its logarithm, and the line of a given slope
// that lies over its growth.

struct SpreadSample {
  double time;
  double spread;
};

// A bounded record of samples over the whole run: once full, every other sample is dropped and
// from then on only every second sample offered is kept, then every fourth, and so on, so that
// the record always spans the run at an even pace. The latest sample offered is always the last
// one held. Allocates only when made.
class SpreadSeries {
 public:
  static constexpr std::size_t kDefaultCapacity = 2048;

  // At least 2 samples kept.
  explicit SpreadSeries(std::size_t capacity = kDefaultCapacity);

  void Clear();
  // Samples come in order of time.
  void Add(double time, double spread);
  std::span<const SpreadSample> Samples() const { return samples_; }
  // One in how many samples offered is kept.
  std::uint64_t Stride() const { return stride_; }

 private:
  std::size_t capacity_;
  std::vector<SpreadSample> samples_;
  std::uint64_t stride_ = 1;
  std::uint64_t offered_ = 0;
  bool provisional_ = false;  // the last sample is only the latest, not one of those kept
};

// Where a beam's growth phase ends: a hundredth of the size of the catalogue's tables, which span
// two world units. Well below it a beam is still a narrow curve near one orbit.
inline constexpr double kSaturationSpread = 1e-2;

// ln(spread) = intercept + slope * time.
struct LogLine {
  double slope;
  double intercept;

  double At(double time) const { return intercept + slope * time; }
};

// The growth phase of a beam: its samples with a spread above 0 from the start up to the first
// that reaches `ceiling`, where a beam leaves its linear regime and saturates.
std::span<const SpreadSample> GrowthPhase(std::span<const SpreadSample> samples, double ceiling);

// The line of the given slope through the mean of (time, ln spread) over the growth phase: where
// a growth at that rate lies over the samples. None without a sample in that phase.
std::optional<LogLine> LineOverGrowth(std::span<const SpreadSample> samples, double slope,
                                      double ceiling);

// The line of the given slope from the first sample with a spread above 0: the growth that a
// beam started at that spread has at that rate. None without such a sample.
std::optional<LogLine> LineFromStart(std::span<const SpreadSample> samples, double slope);

// The least-squares line of ln spread against time over the growth phase. None with fewer than
// two distinct times.
std::optional<LogLine> FitGrowth(std::span<const SpreadSample> samples, double ceiling);
