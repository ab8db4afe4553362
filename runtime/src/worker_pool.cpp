#include "worker_pool.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "event_count.h"
#include "parallel_launch.h"

namespace runtime_detail {

namespace {

using runtime_parallel::kMaxWorkers;

// A worker spins this long after its last launch before it sleeps: the launches of one step
// follow each other within microseconds, while between steps the core is better given back.
constexpr std::chrono::microseconds kIdlePatience{200};

// Serial numbers of shared launches, unique in the process (and in a forked child, which
// carries on its parent's count): no thread mistakes one launch for another.
std::atomic<std::uint32_t> lastSerial{0};

std::uint32_t nextSerial() {
  std::uint32_t serial = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  if (serial == 0) serial = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  return serial;
}

// Threads that run tiles have numbers: the launching thread 0, the workers 1, 2, ...
class WorkerPool {
 public:
  std::optional<std::uint64_t> run(const LaunchJob& job, const TileShape& shape,
                                   unsigned threads, std::chrono::nanoseconds patience);
  void wake() { offers_.notify(); }

 private:
  void grow(unsigned workers);
  void serve(unsigned number);
  void takePart(unsigned number, std::uint32_t serial);

  unsigned started_ = 0;  // the launching thread's alone
  bool startFailed_ = false;

  // The launch on offer: written by the launching thread before it offers the launch, read by
  // the threads that have claimed one of its tiles.
  const LaunchJob* job_ = nullptr;
  TileShape shape_{};
  alignas(64) std::atomic<std::uint32_t> offered_{0};  // serial of the launch on offer
  std::atomic<unsigned> threadsWanted_{0};
  std::atomic<std::int64_t> tilePatienceNs_{0};
  EventCount offers_;          // idle workers wait for a launch
  EventCount tilesFinished_;   // threads in a launch wait for a ready tile, or for the last one
  alignas(64) TileBoard board_;
  // Time spent running tiles of the launch in progress, by every thread.
  alignas(64) std::atomic<std::uint64_t> busyNs_{0};
};

void WorkerPool::grow(unsigned workers) {
  while (started_ < std::min(workers, kMaxWorkers - 1) && !startFailed_) {
    try {
      // The pool is never destroyed: its threads serve until the process ends.
      std::thread([this, number = started_ + 1] { serve(number); }).detach();
      ++started_;
    } catch (const std::system_error&) {
      // A machine out of threads still runs every launch, with fewer workers.
      startFailed_ = true;
    }
  }
}

void WorkerPool::serve(unsigned number) {
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t serial = 0;
    const auto offered = [&] {
      serial = offered_.load(std::memory_order_acquire);
      return serial != seen;
    };
    // A worker the last launch did not want sleeps at once.
    const bool wanted = number < threadsWanted_.load(std::memory_order_relaxed);
    offers_.waitUntil(offered, wanted ? kIdlePatience : std::chrono::microseconds{0});
    seen = serial;
    if (number < threadsWanted_.load(std::memory_order_relaxed)) takePart(number, serial);
  }
}

// A thread keeps to the columns of its share while their tiles come in time, and takes tiles
// of any column when its own are done or have kept it waiting longer than a tile takes (their
// way is blocked by a thread that has lost its core).
void WorkerPool::takePart(unsigned number, std::uint32_t serial) {
  const TileBoard::Columns mine =
      board_.shareOf(serial, number, threadsWanted_.load(std::memory_order_relaxed));
  const TileBoard::Columns all{};
  const std::chrono::nanoseconds patience(tilePatienceNs_.load(std::memory_order_relaxed));
  const auto readyAmong = [&](TileBoard::Columns columns) {
    return [this, serial, columns] { return board_.readyOrNoneLeft(serial, columns); };
  };
  for (;;) {
    Tile tile;
    TileBoard::Look look = board_.claim(serial, mine, tile);
    if (look == TileBoard::Look::NotReady && spinUntil(readyAmong(mine), patience)) continue;
    if (look != TileBoard::Look::Ready) look = board_.claim(serial, all, tile);
    if (look == TileBoard::Look::NoneLeft) return;
    if (look == TileBoard::Look::NotReady) {
      tilesFinished_.waitUntil(readyAmong(all), patience);
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    job_->kernel->fastForm.run(job_->record, rectOf(shape_, tile));
    const std::chrono::nanoseconds busy = std::chrono::steady_clock::now() - start;
    busyNs_.fetch_add(static_cast<std::uint64_t>(busy.count()), std::memory_order_relaxed);
    board_.finish(serial, tile);
    tilesFinished_.notify();
  }
}

std::optional<std::uint64_t> WorkerPool::run(const LaunchJob& job, const TileShape& shape,
                                             unsigned threads, std::chrono::nanoseconds patience) {
  grow(threads - 1);
  const unsigned helpers = std::min(threads - 1, started_);
  if (helpers == 0) return std::nullopt;
  const std::uint32_t serial = nextSerial();
  job_ = &job;
  shape_ = shape;
  threadsWanted_.store(helpers + 1, std::memory_order_relaxed);
  tilePatienceNs_.store(patience.count(), std::memory_order_relaxed);
  board_.open(serial, shape.columns, shape.rows);
  offered_.store(serial, std::memory_order_release);
  offers_.notify();
  takePart(0, serial);
  tilesFinished_.waitUntil([&] { return board_.allFinished(serial); }, patience);
  return busyNs_.exchange(0, std::memory_order_relaxed);
}

// The pool's threads do not survive fork(): a child process starts a pool of its own.
WorkerPool* pool = nullptr;

WorkerPool& thePool() {
  if (pool == nullptr) {
    static const bool forkHandled = pthread_atfork(nullptr, nullptr, [] { pool = nullptr; }) == 0;
    (void)forkHandled;
    pool = new WorkerPool;  // never destroyed: its threads serve until the process ends
  }
  return *pool;
}

}  // namespace

std::optional<std::uint64_t> runOnPool(const LaunchJob& job, const TileShape& shape,
                                       unsigned threads, std::chrono::nanoseconds patience) {
  return thePool().run(job, shape, threads, patience);
}

void wakePool() {
  if (pool != nullptr) pool->wake();
}

}  // namespace runtime_detail
