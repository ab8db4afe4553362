// The host threads that help a launching thread run fast-form launches with neighbour lines,
// started on the first launch that wants them. A launch is offered to them and begun at once by
// the launching thread; every thread takes the next ready tile (tile_board.h) until none is
// left. So a worker that is still waking, or whose core another program holds, joins late or
// not at all, and nobody waits for it longer than the tile it holds.
#pragma once

#include <chrono>
#include <cstdint>

#include "launch_runner.h"
#include "tile_board.h"

namespace runtime_detail {

struct PoolLaunchReport {
  bool ran = false;          // false: no worker could be started; nothing ran
  std::uint64_t busyNs = 0;  // time spent running tiles, all threads together
};

// Runs the fast form of `job` cut as `shape` on the calling thread and on up to `threads - 1`
// workers. A thread that finds no ready tile spins for `patience`, then sleeps.
PoolLaunchReport runOnPool(const LaunchJob& job, const TileShape& shape, unsigned threads,
                           std::chrono::nanoseconds patience);

// Wakes sleeping workers, without waiting for them.
void wakePool();

}  // namespace runtime_detail
