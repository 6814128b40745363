#include "app/files/map_csv.h"

#include <QByteArray>

#include "app/files/atomic_file.h"
#include "model/dynamics/ensemble.h"
#include "runtime/round_trip_text.h"

namespace map_csv {
namespace {

void AppendReal(std::string& out, double value) {
  char buffer[numbers::kMaxRoundTripRealChars];
  out.append(buffer, numbers::AppendRoundTripReal(buffer, value));
}

}  // namespace

void AppendRow(std::string& out, std::uint64_t orbit, std::uint64_t bounce, const Bounce& b,
               const std::optional<BoundaryPoint>& point) {
  out += std::to_string(orbit);
  out += ',';
  out += std::to_string(bounce);
  out += ',';
  out += std::to_string(b.wall);
  for (double value : {b.time, b.state.x, b.state.y, b.state.vx, b.state.vy}) {
    out += ',';
    AppendReal(out, value);
  }
  out += ',';
  if (point) {
    AppendReal(out, point->s);
  }
  out += ',';
  if (point) {
    AppendReal(out, point->sinPhi);
  }
  out += '\n';
}

std::string OrbitRows(const Simulation& simulation, const BoundaryMap& map, double radius) {
  std::string out(kHeader);
  if (!simulation.MatchesModel()) {
    return out;
  }
  const auto end = static_cast<std::size_t>(simulation.BackSteps());
  for (std::size_t k = simulation.OrbitBegin(); k < end; ++k) {
    const BounceRecord record = simulation.RecordAt(k);
    AppendRow(out, 0, static_cast<std::uint64_t>(record.index) + 1, record.bounce,
              map.Of(radius, record.bounce));
  }
  return out;
}

std::string EnsembleRows(const Table& table, double radius, std::span<const ParticleState> starts,
                         std::uint64_t bounces) {
  const BoundaryMap map(table);
  std::string out(kHeader);
  for (std::size_t orbit = 0; orbit < starts.size(); ++orbit) {
    std::uint64_t bounce = 0;
    TraceEnsembleOrbit(table, map, radius, starts[orbit], bounces, nullptr,
                       [&](const ParticleState&, const Bounce& b, const BoundaryPoint& p) {
                         AppendRow(out, orbit, ++bounce, b, p);
                       });
  }
  return out;
}

void WriteCsv(const QString& path, const std::string& text) {
  WriteFileAtomically(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace map_csv
