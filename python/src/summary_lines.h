#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/src/record_layout.h"
#include "tools/orbit/orbit_kernels.h"
#include "tools/orbit/orbit_run.h"

// The summaries of a run of tarvel-orbit (RunOrbits with --stats) taken as records: each summary
// line read back into its record, every real in the round-trip form that gives the very double
// the tool computed, and each fault line into the fault of its orbit. The run's lanes, threads and
// batches are then exactly the tool's.
namespace tarvel_python {

// A fault that ended one of the orbits.
struct FaultOfOrbit {
  std::uint64_t orbit;
  orbit::OrbitFault fault;
};

class SummaryLines : public orbit::OutputSink {
 public:
  // Records of `layout` for `count` orbits (the run's, numbered from 0), written at `records`
  // in orbit order. The header line is not expected: the run leaves it out.
  SummaryLines(const RecordLayout& layout, std::byte* records, std::size_t count);

  // Between lines the sink also runs the pending signal handlers (CheckSignals).
  void Write(std::string_view text) override;
  void Fault(std::string_view line) override;

  // The records read, which must be all of them once the run is over.
  std::size_t Read() const { return read_; }
  std::vector<FaultOfOrbit>& Faults() { return faults_; }

 private:
  void ReadLine(std::string_view line);

  const RecordLayout& layout_;
  std::byte* records_;
  std::size_t count_;
  std::size_t read_ = 0;
  std::string partial_;  // the start of a line that the next text ends
  std::vector<FaultOfOrbit> faults_;
};

}  // namespace tarvel_python
