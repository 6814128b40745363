// Table files from arbitrary text, and tables from arbitrary walls.
//
// Input: the first byte picks the mode. Text: the rest is a table file's text; reading it must
// give a table or throw TableFileError with lines that each name the file, never anything else;
// a table read must validate, and write and read back to the same walls bit for bit and the same
// text. Walls: the rest draws up to 8 walls on a coarse grid (so that ends meet and walls cross
// often); validation must name only walls of the table, and walls it accepts must go through a
// file and come back the same. Anything else traps.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "model/geometry/table_validation.h"
#include "model/tables/table_file.h"

namespace {

void CheckSameTable(const TableDescription& a, const TableDescription& b, const std::string& text) {
  if (a.name != b.name || a.about != b.about || a.holes != b.holes ||
      a.walls.size() != b.walls.size())
    fuzz::Fail("round trip", text, "name, about, holes or wall count differ");
  for (std::size_t i = 0; i < a.walls.size(); ++i) {
    const Wall& x = a.walls[i];
    const Wall& y = b.walls[i];
    bool same = x.kind == y.kind && x.side == y.side &&
                fuzz::SameBits(x.startAngle, y.startAngle) &&
                fuzz::SameBits(x.endAngle, y.endAngle);
    for (int k = 0; k < 4; ++k) {
      same = same && fuzz::SameBits(x.geometry[k], y.geometry[k]);
    }
    if (!same)
      fuzz::Fail("round trip", text, "wall %zu differs", i);
  }
}

// Written, read back: the same table and the same text.
void CheckRoundTrip(const TableDescription& table, const std::string& where) {
  std::string written;
  try {
    written = WriteTableFile(table);
  } catch (const TableFileError& e) {
    fuzz::Fail("a valid table is not written", where, "%s", e.Message().c_str());
  }
  try {
    const TableDescription back = ReadTableFile("again.json", written);
    CheckSameTable(table, back, written);
    if (WriteTableFile(back) != written)
      fuzz::Fail("written anew differently", written, "%s", "");
  } catch (const TableFileError& e) {
    fuzz::Fail("a written table is not read", written, "%s", e.Message().c_str());
  }
}

void FromText(const std::string& text) {
  TableDescription table;
  try {
    table = ReadTableFile("fuzz.json", text);
  } catch (const TableFileError& e) {
    if (e.Lines().empty())
      fuzz::Fail("no lines", text, "%s", "");
    for (const std::string& line : e.Lines()) {
      if (line.rfind("fuzz.json: ", 0) != 0 || line.find('\n') != std::string::npos)
        fuzz::Fail("a line that does not name the file", text, "%s", line.c_str());
    }
    return;
  } catch (const std::exception& e) {
    fuzz::Fail("another exception", text, "%s", e.what());
  }
  if (!ValidateTable(table.walls).empty())
    fuzz::Fail("read but not valid", text, "%s", "");
  CheckRoundTrip(table, text);
}

double Grid(FuzzedDataProvider& in, int low, int high, double step) {
  return in.ConsumeIntegralInRange<int>(low, high) * step;
}

void FromWalls(FuzzedDataProvider& in) {
  TableDescription table{"Walls", "", {}, {}};
  const int count = in.ConsumeIntegralInRange<int>(0, 8);
  for (int i = 0; i < count; ++i) {
    Wall w{};
    w.kind = in.ConsumeIntegralInRange<std::int32_t>(Segment, ArcCW);
    w.side = in.ConsumeBool() ? 1 : -1;
    w.geometry[0] = Grid(in, -8, 8, 0.125);
    w.geometry[1] = Grid(in, -8, 8, 0.125);
    if (w.kind == Segment) {
      w.geometry[2] = Grid(in, -8, 8, 0.125);
      w.geometry[3] = Grid(in, -8, 8, 0.125);
    } else {
      w.geometry[2] = Grid(in, 1, 8, 0.125);
      w.geometry[3] = in.ConsumeBool() ? w.geometry[2] : Grid(in, 1, 8, 0.125);
    }
    if (w.kind == ArcCCW || w.kind == ArcCW) {
      w.startAngle = Grid(in, 0, 8, 45.0);
      w.endAngle = Grid(in, 0, 8, 45.0);
    }
    table.walls.push_back(w);
    table.holes.push_back(in.ConsumeBool());
  }
  const std::string where = "walls drawn from the input";
  const std::vector<TableProblem> problems = ValidateTable(table.walls);
  for (const TableProblem& p : problems) {
    if (p.wall < -1 || p.wall >= count || p.message.empty() ||
        p.message.find('\n') != std::string::npos)
      fuzz::Fail("a problem naming no wall of the table", where, "%d: %s", p.wall,
                 p.message.c_str());
  }
  if (problems.empty()) {
    CheckRoundTrip(table, where);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  if (data[0] % 2 == 0) {
    FromText(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  } else {
    FuzzedDataProvider in(data + 1, size - 1);
    FromWalls(in);
  }
  return 0;
}
