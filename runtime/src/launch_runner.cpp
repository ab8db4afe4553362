#include "launch_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "block_runner.h"
#include "launch_graph.h"
#include "parallel_launch.h"
#include "runtime_testing.h"
#include "tile_board.h"
#include "worker_pool.h"

namespace runtime_detail {

namespace {

std::atomic<bool> fastFormsOn{true};
std::atomic<std::uint64_t> fastFormLaunchCount{0};
std::atomic<std::uint64_t> sharedLaunchCount{0};
std::atomic<unsigned> requestedWorkers{0};  // 0: the default
std::atomic<std::uint32_t> forcedTileLines{0};
// Whether the last launch that could be shared was: if not, waking workers takes cores for nothing.
std::atomic<bool> lastLaunchShared{true};

// Handing a tile to another core costs some caches' warmth: a tile should hold microseconds of
// work. Rows beyond a few dozen add hand-offs, not balance.
constexpr double kLeastTileNs = 10'000;
constexpr std::uint32_t kMostRows = 32;
// A kernel whose shared launch took longer than one thread alone takes (another program holds a
// core) runs alone for a while, then is shared again to see whether that pays now; each time
// it does not, twice as long.
constexpr unsigned kLaunchesAlone = 32;
constexpr unsigned kMostLaunchesAlone = 512;

// What the kernel's fast form costs on one thread for `blocks` blocks: the least seen lately,
// since a thread that loses its core makes some launches longer.
void remember(Registration& kernel, std::uint64_t blocks, double ns) {
  const bool known = kernel.measuredBlocks == blocks && kernel.fastFormNs > 0;
  kernel.fastFormNs = known ? std::min(kernel.fastFormNs * 1.02, ns) : ns;
  kernel.measuredBlocks = blocks;
}

// Rows of tiles for a launch in `columns` columns; fewer than 2 when it is not worth sharing,
// and for a kernel's first launch on a grid, which measures it.
std::uint32_t rowsFor(Registration& kernel, std::uint64_t blocks, std::uint32_t lines,
                      std::uint32_t columns) {
  if (const std::uint32_t forced = forcedTileLines.load(std::memory_order_relaxed)) {
    return std::max((lines + forced - 1) / forced, 2u);
  }
  if (kernel.measuredBlocks != blocks) {
    // Another grid: what sharing cost on the last one says nothing of this one.
    kernel.launchesAlone = kernel.lastTimeAlone = 0;
    return 0;
  }
  if (kernel.launchesAlone > 0) {
    --kernel.launchesAlone;
    return 0;
  }
  const double tiles = kernel.fastFormNs / kLeastTileNs;
  return static_cast<std::uint32_t>(
      std::min({tiles / columns, double{kMostRows}, static_cast<double>(lines)}));
}

// The whole launch as one rectangle of blocks: in its `rowLines` declared lines (or
// diagonals), or as one line.
runtime_fast::BlockRect wholeLaunch(std::uint64_t blocks, std::uint64_t blocksPerLine,
                                    std::uint64_t rowLines) {
  if (blocksPerLine == 0 || blocks % blocksPerLine != 0) {
    const auto perLine = static_cast<std::uint32_t>(blocks);
    return {0, 1, 0, perLine, perLine};
  }
  const auto perLine = static_cast<std::uint32_t>(blocksPerLine);
  return {0, rowLines, 0, perLine, perLine};
}

// Columns enough for each thread's share to be two, so that a thread blocked in its own can
// work in another's; no narrower than the form asks.
std::uint32_t columnsFor(const runtime_fast::FastForm& form, std::uint64_t blocksPerLine,
                         unsigned threads) {
  const std::uint64_t columns = std::min<std::uint64_t>(
      {blocksPerLine, kMostTileColumns, std::max(4u, 2 * threads),
       std::max<std::uint64_t>(2, blocksPerLine / std::max(form.leastBlocksAcross, 1u))});
  return static_cast<std::uint32_t>(columns);
}

// How a launch's blocks fall into its declared lines.
struct LaunchLines {
  std::uint64_t blocks;
  std::uint64_t blocksPerLine;  // 0: no neighbour lines, or lines that cut blocks
  std::uint64_t rowLines;       // what rows of tiles cut: the lines, or the block grid's diagonals
};

LaunchLines linesOf(const LaunchJob& job) {
  const std::uint64_t blocks = std::uint64_t{job.gridSize.x} * job.gridSize.y * job.gridSize.z;
  const std::uint64_t threadsPerBlock =
      std::uint64_t{job.blockSize.x} * job.blockSize.y * job.blockSize.z;
  const std::uint64_t blocksPerLine =
      job.threadsPerLine % threadsPerBlock == 0 ? job.threadsPerLine / threadsPerBlock : 0;
  const std::uint64_t lines = blocksPerLine > 0 ? (blocks + blocksPerLine - 1) / blocksPerLine : 0;
  const std::uint64_t rowLines =
      job.kernel->fastForm.rowsOfDiagonals && lines > 0 ? lines + blocksPerLine - 1 : lines;
  return {blocks, blocksPerLine, rowLines};
}

void runFastForm(const LaunchJob& job) {
  Registration& kernel = *job.kernel;
  const auto [blocks, blocksPerLine, rowLines] = linesOf(job);
  // No more threads than blocks in a line: tiles are cut from lines.
  const auto threads = static_cast<unsigned>(
      std::min<std::uint64_t>(runtime_parallel::workers(), blocksPerLine));
  const bool shareable = threads >= 2 && rowLines <= std::numeric_limits<std::uint32_t>::max();
  const std::uint32_t columns = shareable ? columnsFor(kernel.fastForm, blocksPerLine, threads) : 0;
  const std::uint32_t rows =
      shareable ? rowsFor(kernel, blocks, static_cast<std::uint32_t>(rowLines), columns) : 0;
  if (shareable) lastLaunchShared.store(rows >= 2, std::memory_order_relaxed);
  std::optional<std::uint64_t> busyNs;
  const auto start = std::chrono::steady_clock::now();
  if (rows >= 2) {
    const TileShape shape =
        shapeTiles(static_cast<std::uint32_t>(rowLines), static_cast<std::uint32_t>(blocksPerLine),
                   columns, static_cast<std::uint32_t>((rowLines + rows - 1) / rows));
    // A thread kept waiting much longer than a tile takes waits for a thread that has lost its
    // core, and rather gives its own core away.
    const double tileNs = kernel.measuredBlocks == blocks
                              ? kernel.fastFormNs / (shape.rows * shape.columns)
                              : 0;
    const auto patience = std::chrono::nanoseconds(
        static_cast<std::int64_t>(std::clamp(3 * tileNs, 20'000.0, 500'000.0)));
    busyNs = runOnPool(job, shape, threads, patience);
  }
  // Not shared: too small, no neighbour lines, one worker, or none could be started.
  if (!busyNs) kernel.fastForm.run(job.record, wholeLaunch(blocks, blocksPerLine, rowLines));
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  if (busyNs) {
    sharedLaunchCount.fetch_add(1, std::memory_order_relaxed);
    const bool lost = kernel.measuredBlocks == blocks && took.count() > kernel.fastFormNs;
    kernel.launchesAlone =
        lost ? std::clamp(2 * kernel.lastTimeAlone, kLaunchesAlone, kMostLaunchesAlone) : 0;
    kernel.lastTimeAlone = kernel.launchesAlone;
  }
  if (shareable) remember(kernel, blocks, busyNs ? static_cast<double>(*busyNs) : took.count());
}

}  // namespace

bool runsByFastForm(const LaunchJob& job) {
  const runtime_fast::FastForm& form = job.kernel->fastForm;
  return form.run != nullptr && fastFormsOn.load(std::memory_order_relaxed) &&
         form.accepts(job.record, job.gridSize, job.blockSize, job.threadsPerLine);
}

void runFastFormAlone(const LaunchJob& job) {
  fastFormLaunchCount.fetch_add(1, std::memory_order_relaxed);
  const auto [blocks, blocksPerLine, rowLines] = linesOf(job);
  job.kernel->fastForm.run(job.record, wholeLaunch(blocks, blocksPerLine, rowLines));
}

void runByFastForm(const LaunchJob& job) {
  fastFormLaunchCount.fetch_add(1, std::memory_order_relaxed);
  runFastForm(job);
}

cudaError_t runLaunch(const LaunchJob& job) {
  if (!runsByFastForm(job)) {
    return runThreadByThread(*job.kernel, job.record, job.gridSize, job.blockSize);
  }
  runByFastForm(job);
  return cudaSuccess;
}

}  // namespace runtime_detail

namespace runtime_testing {

void useFastForms(bool on) {
  // Launches in flight were taken for their fast forms.
  runtime_graph::finishLaunches();
  runtime_detail::fastFormsOn.store(on, std::memory_order_relaxed);
}

std::uint64_t fastFormLaunches() {
  return runtime_detail::fastFormLaunchCount.load(std::memory_order_relaxed);
}

std::uint64_t sharedLaunches() {
  return runtime_detail::sharedLaunchCount.load(std::memory_order_relaxed);
}

void setTileLines(std::uint32_t lines) {
  runtime_detail::forcedTileLines.store(lines, std::memory_order_relaxed);
}

}  // namespace runtime_testing

namespace runtime_parallel {

unsigned defaultWorkers() {
  // On two cores the step took 1.2 times as long with two workers as with one at N = 510, and
  // 0.84 to 1.3 times at N = 1022, whichever launches were shared: the fields' moves between
  // the two cores' caches cost more than the second core gives.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 2 ? 1 : std::min(cores, kMaxWorkers);
}

bool setWorkers(unsigned count) {
  if (count < 1 || count > kMaxWorkers) return false;
  runtime_detail::requestedWorkers.store(count, std::memory_order_relaxed);
  return true;
}

unsigned workers() {
  const unsigned requested = runtime_detail::requestedWorkers.load(std::memory_order_relaxed);
  return requested != 0 ? requested : defaultWorkers();
}

void wakeWorkers() {
  if (runtime_detail::lastLaunchShared.load(std::memory_order_relaxed)) {
    runtime_detail::wakePool();
  }
}

}  // namespace runtime_parallel
