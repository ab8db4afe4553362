// The host threads that help a launching thread run fast-form launches in tiles. A launch is
// offered to them and begun at once by the launching thread; every thread takes the next ready
// tile (tile_board.h) until none is left. So a worker still waking, or whose core another
// program holds, joins late or not at all, and nobody waits for it longer than its tile.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "launch_runner.h"
#include "tile_board.h"

namespace runtime_detail {

// Runs the fast form of `job` cut as `shape` on the calling thread and on up to `threads - 1`
// workers; a thread that finds no ready tile spins for `patience`, then sleeps. Returns the
// time spent running tiles, all threads together, or nothing if no worker could be started.
std::optional<std::uint64_t> runOnPool(const LaunchJob& job, const TileShape& shape,
                                       unsigned threads, std::chrono::nanoseconds patience);

// Wakes sleeping workers, without waiting for them.
void wakePool();

}  // namespace runtime_detail
