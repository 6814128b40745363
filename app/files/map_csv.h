#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/dynamics/boundary_map.h"
#include "model/dynamics/simulation.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"

// The boundary map's points as numbers: the rows of tarvel-orbit --birkhoff, with its columns and
// its digits (every real in the shortest form that reads back to the same double, '.' in every
// locale), so that a file exported from the window and the tool's output can be compared byte for
// byte.
namespace map_csv {

inline constexpr std::string_view kHeader = "orbit,bounce,wall,t,x,y,vx,vy,s,sin_phi\n";

// One row: the orbit (from 0), the bounce (from 1), the wall, the flight's time, the state after
// the bounce, and its boundary point (both fields empty without one).
void AppendRow(std::string& out, std::uint64_t orbit, std::uint64_t bounce, const Bounce& b,
               const std::optional<BoundaryPoint>& point);

// The bounces of the simulation's orbit in use that its history holds, as orbit 0, each numbered
// by its place in the orbit.
std::string OrbitRows(const Simulation& simulation, const BoundaryMap& map, double radius);

// The orbits of an ensemble, in the order of their starts: each traced again from its start as
// its dots were (TraceEnsembleOrbit), so that every real has all its digits.
std::string EnsembleRows(const Table& table, double radius, std::span<const ParticleState> starts,
                         std::uint64_t bounces);

// Writes the text atomically; throws Exception naming the file when it cannot.
void WriteCsv(const QString& path, const std::string& text);

}  // namespace map_csv
