#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tools/orbit/orbit_kernels.h"
#include "tools/orbit/run_config.h"

// The CSV that tarvel-orbit writes: one row per bounce, or with --stats one summary line per
// orbit. Reals in the round-trip form, counts in decimal, '.' and ',' whatever the locale.
namespace orbit {

// The header line of the rows or, with config.stats, of the summaries, with the columns that
// config's flags add; line end included.
std::string CsvHeader(const RunConfig& config);

// Text for standard output in a buffer of its own.
struct CsvText {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;

  std::string_view View() const { return {bytes.get(), size}; }
};

// The rows of the bounces, one line each, with the columns that config's flags add.
CsvText FormatBounceRows(std::span<const BounceRow> rows, const RunConfig& config);

// The most characters that AppendSummaryLine writes.
extern const std::size_t kMaxSummaryLineChars;

// The summary line of an orbit, with the columns that config's flags add, line end included, at
// `out`; returns the end.
char* AppendSummaryLine(char* out, std::uint64_t orbit, const OrbitSummary& summary,
                        const RunConfig& config);

}  // namespace orbit
