// tarvel-orbit: orbits of billiard tables as CSV, for batch work. See --help.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tools/orbit/orbit_diffusion.h"
#include "tools/orbit/orbit_process.h"
#include "tools/orbit/orbit_run.h"
#include "tools/orbit/ordered_pipeline.h"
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
  orbit::StandardOutput output;
  try {
    const std::uint64_t faults =
        job.options.diffusion
            ? orbit::RunDiffusion(orbit::ConfigFor(job), job.states, *job.options.diffusion, output)
            : orbit::RunOrbits(orbit::ConfigFor(job), job.states, output);
    output.Flush();
    return orbit::ExitStatus(faults);
  } catch (const orbit::WriteFailure& failure) {
    return orbit::ReportWriteFailure(failure);
  } catch (const orbit::WorkerStartFailure& failure) {
    return orbit::ReportRunFailure("--jobs " + std::to_string(job.options.jobs) + ": " +
                                   failure.what());
  } catch (const std::exception& error) {
    return orbit::ReportRunFailure(error.what());
  }
}
