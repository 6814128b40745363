// tarvel-orbit: orbits of billiard tables as CSV, for batch work. See --help.

#include <string_view>
#include <vector>

#include "tools/orbit/orbit_process.h"
#ifdef TARVEL_ORBIT_MPI
#include "tools/orbit/orbit_mpi.h"
#endif

int main(int argc, char** argv) {
#ifdef TARVEL_ORBIT_MPI
  if (orbit::LaunchedAsRank()) {
    return orbit::RunAsRank(argc, argv);
  }
#endif
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  orbit::Job job;
  if (const std::optional<int> status = orbit::LoadJob(args, job)) {
    return *status;
  }
  return orbit::RunJob(job);
}
