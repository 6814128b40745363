#include "tools/orbit/ordered_pipeline.h"

#include <string>
#include <system_error>
#include <utility>

namespace orbit {

std::thread StartWorkerThread(std::function<void()> work, unsigned started, unsigned wanted) {
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error& error) {
    throw WorkerStartFailure("cannot start worker thread " + std::to_string(started + 1) +
                             " of the " + std::to_string(wanted) +
                             " asked for: " + error.code().message());
  }
}

}  // namespace orbit
