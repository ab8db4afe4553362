// Fast-form launches shared among worker threads, with the results of the reference order. A
// caller that knows how the threads of a launch read one another declares it; the runtime then
// runs tiles of blocks side by side where that cannot change what any thread reads. Launches
// come from one host thread at a time, but from any: the workers serve whichever launches.
#pragma once

#include <cstdint>

#include "cuda_runtime.h"

namespace runtime_parallel {

inline constexpr unsigned kMaxWorkers = 64;

// The default: one per core, at least 1 and at most kMaxWorkers; but one on a machine of two
// cores or fewer, where a second worker was measured to cost more than it gives (moving the
// fields between the two cores' caches). Tiles are cut from lines, so a launch takes no more
// workers than one of its lines has blocks.
unsigned defaultWorkers();

// How many host threads, the launching one included, may run one launch. Returns false,
// changing nothing, for a count outside 1..kMaxWorkers.
bool setWorkers(unsigned count);
unsigned workers();

// Workers idle for a fraction of a millisecond sleep, and a launch never waits for them: they
// join it as they come. A caller about to make launches may wake them first; this makes no
// system call when they are awake.
void wakeWorkers();

// Declares of the configured next launch that its threads, numbered g = block number x threads
// per block + thread number (x fastest in both), form lines of `threadsPerLine` threads, and
// that a thread reads what other threads of the launch write only beside it in its own line
// (g - 1 and g + 1) and at its own place in the lines before and after (g - threadsPerLine and
// g + threadsPerLine). Returns cudaErrorMissingConfiguration without a configured launch and
// cudaErrorInvalidValue for 0; the declaration ends with the launch it was made for.
cudaError_t declareNeighbourLines(std::uint32_t threadsPerLine);

}  // namespace runtime_parallel
