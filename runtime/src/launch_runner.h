// Runs one launch on the host, with the results of the reference order: by its kernel's fast
// form when the form accepts it, else thread by thread on the launching thread (block_runner.h).
// A fast form with neighbour lines whose blocks are whole is cut into tiles (tile_board.h) that
// the launching thread and the workers run side by side (worker_pool.h), unless it holds too
// little work to be worth handing to another core.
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
  // Nonzero when the caller declared that the launch's threads form lines of this many threads
  // and read what other threads of the launch write only at their neighbours in the line and
  // at their own places in the lines before and after.
  std::uint32_t threadsPerLine;
};

// Returns the thread-by-thread runner's status, or cudaSuccess for a fast form.
cudaError_t runLaunch(const LaunchJob& job);

}  // namespace runtime_detail
