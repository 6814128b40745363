#include "tools/orbit/orbit_csv.h"

#include <charconv>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/round_trip_text.h"

namespace orbit {
namespace {

// A column of the CSV: its name in the header and the value it shows of a record, which is a
// count (std::uint64_t), an integer (std::int64_t), a real (double) or a flag (bool), or one of
// these that may be missing (std::optional, an empty field). A column with `shownWith` is there
// only when that flag of the run is set.
template <typename Value>
struct Column {
  std::string_view name;
  Value value;
  bool RunConfig::*shownWith = nullptr;

  bool Shown(const RunConfig& config) const { return shownWith == nullptr || config.*shownWith; }
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The summary line's record: the orbit and what was found of it.
struct SummaryOf {
  std::uint64_t orbit;
  const OrbitSummary& summary;
};

// The columns of each kind of line, in order. A new column is one more entry here; its header
// name, its width and its writing follow from it.
constexpr std::tuple kBounceColumns{
    Column{"orbit", [](const BounceRow& r) { return r.orbit; }},
    Column{"bounce", [](const BounceRow& r) { return r.bounce; }},
    Column{"wall", [](const BounceRow& r) { return r.wall; }},
    Column{"t", [](const BounceRow& r) { return r.t; }},
    Column{"x", [](const BounceRow& r) { return r.state.x; }},
    Column{"y", [](const BounceRow& r) { return r.state.y; }},
    Column{"vx", [](const BounceRow& r) { return r.state.vx; }},
    Column{"vy", [](const BounceRow& r) { return r.state.vy; }},
    Column{
        "s",
        [](const BounceRow& r) { return r.boundary ? std::optional(r.boundary->s) : std::nullopt; },
        &RunConfig::birkhoff},
    Column{"sin_phi",
           [](const BounceRow& r) {
             return r.boundary ? std::optional(r.boundary->sinPhi) : std::nullopt;
           },
           &RunConfig::birkhoff},
};

constexpr std::tuple kSummaryColumns{
    Column{"orbit", [](const SummaryOf& s) { return s.orbit; }},
    Column{"bounces", [](const SummaryOf& s) { return s.summary.bounces; }},
    Column{"mean_free_path", [](const SummaryOf& s) { return s.summary.meanFreePath; }},
    Column{"mean_abs_sin", [](const SummaryOf& s) { return s.summary.meanAbsSin; }},
    Column{"escaped", [](const SummaryOf& s) { return s.summary.escaped; }},
    Column{"hole_bounce", [](const SummaryOf& s) { return s.summary.holeBounce; },
           &RunConfig::holes},
    Column{"hole_time", [](const SummaryOf& s) { return s.summary.holeTime; }, &RunConfig::holes},
    Column{"lyapunov_per_bounce", [](const SummaryOf& s) { return s.summary.lyapunovPerBounce; },
           &RunConfig::lyapunov},
    Column{"lyapunov_per_length", [](const SummaryOf& s) { return s.summary.lyapunovPerLength; },
           &RunConfig::lyapunov},
    Column{"cell_x", [](const SummaryOf& s) { return s.summary.cellX; }, &RunConfig::periodic},
    Column{"cell_y", [](const SummaryOf& s) { return s.summary.cellY; }, &RunConfig::periodic},
    Column{"displacement_x", [](const SummaryOf& s) { return s.summary.displacementX; },
           &RunConfig::periodic},
    Column{"displacement_y", [](const SummaryOf& s) { return s.summary.displacementY; },
           &RunConfig::periodic},
};

// Room for one value of each type.
template <typename T>
constexpr std::size_t MaxValueChars() {
  if constexpr (IsOptional<T>::value) {
    return MaxValueChars<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, bool>) {
    return 1;
  } else if constexpr (std::is_same_v<T, double>) {
    return numbers::kMaxRoundTripRealChars;
  } else {
    static_assert(
        std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int64_t>,
        "a CSV value is a count, an integer, a real or a flag, or one that may be missing");
    return 24;
  }
}

template <typename T>
char* AppendValue(char* out, T value) {
  if constexpr (IsOptional<T>::value) {
    return value ? AppendValue(out, *value) : out;
  } else if constexpr (std::is_same_v<T, bool>) {
    *out++ = value ? '1' : '0';
    return out;
  } else if constexpr (std::is_same_v<T, double>) {
    return numbers::AppendRoundTripReal(out, value);
  } else {
    return std::to_chars(out, out + MaxValueChars<T>(), value).ptr;
  }
}

// The values, their separators and the line end.
template <typename Record, typename... Values>
constexpr std::size_t MaxLineChars(const std::tuple<Column<Values>...>&) {
  return (MaxValueChars<std::invoke_result_t<const Values&, const Record&>>() + ...) +
         sizeof...(Values);
}

template <typename... Values>
std::string HeaderLine(const std::tuple<Column<Values>...>& columns, const RunConfig& config) {
  std::string line;
  const auto append = [&](const auto& column) {
    if (column.Shown(config)) {
      line += line.empty() ? "" : ",";
      line += column.name;
    }
  };
  std::apply([&](const auto&... column) { (append(column), ...); }, columns);
  return line + "\n";
}

// Every shown value followed by a comma, the last comma then turned into the line end.
template <typename Record, typename... Values>
char* AppendLine(char* out, const Record& record, const std::tuple<Column<Values>...>& columns,
                 const RunConfig& config) {
  const auto append = [&](const auto& column) {
    if (column.Shown(config)) {
      out = AppendValue(out, column.value(record));
      *out++ = ',';
    }
  };
  std::apply([&](const auto&... column) { (append(column), ...); }, columns);
  out[-1] = '\n';
  return out;
}

constexpr std::size_t kMaxBounceRowChars = MaxLineChars<BounceRow>(kBounceColumns);

}  // namespace

const std::size_t kMaxSummaryLineChars = MaxLineChars<SummaryOf>(kSummaryColumns);

std::string CsvHeader(const RunConfig& config) {
  return config.stats ? HeaderLine(kSummaryColumns, config) : HeaderLine(kBounceColumns, config);
}

CsvText FormatBounceRows(std::span<const BounceRow> rows, const RunConfig& config) {
  CsvText text;
  text.bytes = std::make_unique_for_overwrite<char[]>(rows.size() * kMaxBounceRowChars);
  char* out = text.bytes.get();
  for (const BounceRow& row : rows) {
    out = AppendLine(out, row, kBounceColumns, config);
  }
  text.size = static_cast<std::size_t>(out - text.bytes.get());
  return text;
}

char* AppendSummaryLine(char* out, std::uint64_t orbit, const OrbitSummary& summary,
                        const RunConfig& config) {
  return AppendLine(out, SummaryOf{orbit, summary}, kSummaryColumns, config);
}

}  // namespace orbit
