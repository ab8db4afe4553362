// Runs one launch with the results of the reference order: by its kernel's fast form when the
// form accepts it, in tiles on the workers too where it has neighbour lines and work enough
// (worker_pool.h); else thread by thread (block_runner.h).
#pragma once

#include <cstdint>

#include "cuda_runtime.h"
#include "registration_table.h"

namespace runtime_detail {

struct LaunchJob {
  Registration* kernel;
  const void* record;
  dim3 gridSize;
  dim3 blockSize;
  std::uint32_t threadsPerLine;  // declared neighbour lines (parallel_launch.h), 0 if none
};

// Returns the thread-by-thread runner's status, or cudaSuccess for a fast form.
cudaError_t runLaunch(const LaunchJob& job);

// Whether `job` runs by its kernel's fast form: fast forms are on and the form accepts it.
bool runsByFastForm(const LaunchJob& job);
// Runs an accepted `job` by its fast form, in tiles on the workers where that pays.
void runByFastForm(const LaunchJob& job);
// Runs an accepted `job` by its fast form on the calling thread alone and leaves the kernel's
// measures alone: for a launch that runs beside others, which would skew them.
void runFastFormAlone(const LaunchJob& job);

}  // namespace runtime_detail
