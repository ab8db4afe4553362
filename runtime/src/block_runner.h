// Runs a launch thread by thread on the calling host thread, in the reference order: blocks in
// turn (x fastest), and in each block threads 0, 1, ... each up to their next block barrier or
// their end, in turn, then all those waiting at the barrier continue the same way. A kernel
// without a barrier therefore runs as one plain call per thread.
#pragma once

#include "cuda_runtime.h"
#include "registration_table.h"

namespace runtime_detail {

// Runs every thread it can. Returns cudaErrorMemoryAllocation if some thread could not get a
// frame and never ran; otherwise cudaErrorLaunchFailure if the threads of some block reached
// the barrier unequally often.
cudaError_t runThreadByThread(const Registration& kernel, const void* record, dim3 gridSize,
                              dim3 blockSize);

// True while the calling host thread runs kernel threads (a launch's kernels are on its stack).
bool launchInProgress();

}  // namespace runtime_detail
