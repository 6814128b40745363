#include "python/src/summary_lines.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "python/src/interrupts.h"
#include "runtime/round_trip_text.h"

namespace tarvel_python {
namespace {

[[noreturn]] void Unreadable(std::string_view what, std::string_view line) {
  throw std::logic_error("the module cannot read " + std::string(what) + " of tarvel-orbit: '" +
                         std::string(line) + "'");
}

// `text`, a decimal integer of `line`, which is `what`.
template <typename Integer>
Integer IntegerOf(std::string_view text, std::string_view what, std::string_view line) {
  Integer value{};
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size()) {
    Unreadable(what, line);
  }
  return value;
}

// One field's text at `at`; an empty one, which the tool leaves for a value it has not, as the
// kind's missing value.
void Store(const Field& field, std::string_view text, std::byte* at, std::string_view line) {
  switch (field.kind) {
    case FieldKind::kCount: {
      const auto value = IntegerOf<std::uint64_t>(text, "the summary", line);
      std::memcpy(at, &value, sizeof value);
      return;
    }
    case FieldKind::kInteger: {
      const auto value =
          text.empty() ? std::int64_t{-1} : IntegerOf<std::int64_t>(text, "the summary", line);
      std::memcpy(at, &value, sizeof value);
      return;
    }
    case FieldKind::kReal: {
      double value = std::numeric_limits<double>::quiet_NaN();
      if (!text.empty() && numbers::ParseRoundTripReal(text, value) != numbers::ParseStatus::kOk) {
        Unreadable("the summary", line);
      }
      std::memcpy(at, &value, sizeof value);
      return;
    }
    case FieldKind::kFlag: {
      if (text != "0" && text != "1") {
        Unreadable("the summary", line);
      }
      const bool value = text == "1";
      std::memcpy(at, &value, sizeof value);
      return;
    }
  }
}

}  // namespace

SummaryLines::SummaryLines(const RecordLayout& layout, std::byte* records, std::size_t count)
    : layout_(layout), records_(records), count_(count) {}

void SummaryLines::Write(std::string_view text) {
  CheckSignals();
  for (;;) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(text);
      return;
    }
    if (partial_.empty()) {
      ReadLine(text.substr(0, end));
    } else {
      partial_.append(text.substr(0, end));
      ReadLine(partial_);
      partial_.clear();
    }
    text.remove_prefix(end + 1);
  }
}

void SummaryLines::ReadLine(std::string_view line) {
  if (read_ == count_) {
    Unreadable("more summaries than orbits", line);
  }
  std::byte* record = records_ + read_ * layout_.itemSize;
  std::string_view rest = line;
  for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
    const std::size_t comma = rest.find(',');
    if ((comma == std::string_view::npos) != (i + 1 == layout_.fields.size())) {
      Unreadable("the summary", line);
    }
    const Field& field = layout_.fields[i];
    Store(field, rest.substr(0, comma), record + field.offset, line);
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
  }
  ++read_;
}

void SummaryLines::Fault(std::string_view line) {
  // "orbit 3, bounce 7: message (English). Why: ...", as orbit::FaultLine writes it.
  constexpr std::string_view kOrbit = "orbit ";
  constexpr std::string_view kBounce = ", bounce ";
  constexpr std::string_view kMessage = ": ";
  const std::size_t bounceAt = line.find(kBounce);
  const std::size_t messageAt = line.find(kMessage, bounceAt);
  if (!line.starts_with(kOrbit) || bounceAt == std::string_view::npos ||
      messageAt == std::string_view::npos) {
    Unreadable("the error line", line);
  }
  FaultOfOrbit fault;
  fault.orbit = IntegerOf<std::uint64_t>(line.substr(kOrbit.size(), bounceAt - kOrbit.size()),
                                         "the error line", line);
  const std::size_t bounceStart = bounceAt + kBounce.size();
  fault.fault.bounce = IntegerOf<std::uint64_t>(line.substr(bounceStart, messageAt - bounceStart),
                                                "the error line", line);
  // The program's message, without the English and the causes that follow it in parentheses.
  std::string_view message = line.substr(messageAt + kMessage.size());
  message = message.substr(0, message.find(" ("));
  fault.fault.message = std::string(message);
  faults_.push_back(std::move(fault));
}

}  // namespace tarvel_python
