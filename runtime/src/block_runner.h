// Runs a launch thread by thread on the calling host thread, in the reference order
// (cuda_runtime.h): a kernel without a barrier runs as one plain call per thread.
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
inline bool launchInProgress() { return runningThreadParkingSlot != nullptr; }

}  // namespace runtime_detail
