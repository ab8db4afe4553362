#include "worker_pool.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "parallel_launch.h"
#include "sleep_word.h"

namespace runtime_detail {

namespace {

using Clock = std::chrono::steady_clock;
using runtime_parallel::kMaxWorkers;

// A worker spins this long after its last launch before it sleeps: the launches of one step
// follow each other within microseconds, while between steps the core is better given back.
constexpr std::chrono::microseconds kIdlePatience{200};

// Serial numbers of pooled launches, unique in the process (and in a forked child, which
// carries on its parent's count) so that no thread mistakes one launch for another.
std::atomic<std::uint32_t> lastSerial{0};

std::uint32_t nextSerial() {
  std::uint32_t serial = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  if (serial == 0) serial = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  return serial;
}

// A thread that runs tiles: the launching thread (number 0) or a worker (1, 2, ...).
struct Participant {
  SleepWord sleep;
  unsigned number = 0;
};

class WorkerPool {
 public:
  PoolLaunchReport run(const LaunchJob& job, const TileShape& shape, unsigned threads,
                       std::chrono::nanoseconds patience);
  void wake(unsigned threads);

 private:
  void grow(unsigned workers);
  void serve(Participant& me);
  void takePart(Participant& me, std::uint32_t serial);
  void runTile(Tile tile);
  bool spinForTile(std::uint32_t serial, TileBoard::Columns columns);
  void sleepForTile(Participant& me, std::uint32_t serial);
  void wakeTileSleepers();
  unsigned startedWorkers() const { return started_.load(std::memory_order_acquire); }

  // Written once each, before `started_` counts them.
  std::array<std::unique_ptr<Participant>, kMaxWorkers> workers_{};
  std::atomic<unsigned> started_{0};
  std::vector<std::thread> threads_;
  bool startFailed_ = false;
  // Whichever host thread launches: launches come from one at a time.
  Participant launcher_;

  // The launch on offer: written by the launching thread before it offers the launch, read by
  // the threads that have claimed one of its tiles.
  const LaunchJob* job_ = nullptr;
  TileShape shape_{};
  alignas(64) std::atomic<std::uint32_t> offered_{0};  // serial of the launch on offer
  std::atomic<unsigned> threadsWanted_{0};
  std::atomic<std::int64_t> tilePatienceNs_{0};
  alignas(64) std::atomic<std::uint32_t> idleSleepers_{0};
  alignas(64) std::atomic<std::uint32_t> tileSleepers_{0};
  alignas(64) TileBoard board_;
  // Time spent running tiles of the launch in progress, by every thread.
  alignas(64) std::atomic<std::uint64_t> busyNs_{0};
};

void WorkerPool::grow(unsigned workers) {
  unsigned started = startedWorkers();
  if (started == 0) threads_.reserve(kMaxWorkers);
  while (started < std::min(workers, kMaxWorkers - 1) && !startFailed_) {
    Participant* worker = new (std::nothrow) Participant;
    try {
      if (worker == nullptr) throw std::bad_alloc();
      worker->number = started + 1;
      workers_[started].reset(worker);
      threads_.emplace_back([this, worker] { serve(*worker); });
    } catch (const std::exception&) {
      // A machine out of threads or memory still runs every launch, with fewer workers.
      workers_[started].reset();
      startFailed_ = true;
      break;
    }
    started_.store(++started, std::memory_order_release);
  }
}

void WorkerPool::serve(Participant& me) {
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t serial = 0;
    const auto offered = [&] {
      serial = offered_.load(std::memory_order_acquire);
      return serial != seen;
    };
    // A worker the last launch did not want sleeps at once.
    const bool wanted = me.number < threadsWanted_.load(std::memory_order_relaxed);
    if (!spinUntil(offered, wanted ? kIdlePatience : std::chrono::microseconds{0})) {
      sleepUntil(me.sleep, kSleepsForLaunch, idleSleepers_, offered);
    }
    seen = serial;
    if (me.number < threadsWanted_.load(std::memory_order_relaxed)) takePart(me, serial);
  }
}

void WorkerPool::runTile(Tile tile) {
  const Clock::time_point start = Clock::now();
  job_->kernel->fastForm.run(job_->record, rectOf(shape_, tile));
  const auto busy = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
  busyNs_.fetch_add(static_cast<std::uint64_t>(busy.count()), std::memory_order_relaxed);
}

bool WorkerPool::spinForTile(std::uint32_t serial, TileBoard::Columns columns) {
  const std::chrono::nanoseconds patience(tilePatienceNs_.load(std::memory_order_relaxed));
  return spinUntil([&] { return board_.readyOrNoneLeft(serial, columns); }, patience);
}

void WorkerPool::sleepForTile(Participant& me, std::uint32_t serial) {
  sleepUntil(me.sleep, kSleepsForTile, tileSleepers_,
             [&] { return board_.readyOrNoneLeft(serial, {}); });
}

// A thread keeps to the columns of its share while their tiles come in time, and takes tiles
// of any column when its own are done or have kept it waiting longer than a tile takes (their
// way is blocked by a thread that has lost its core).
void WorkerPool::takePart(Participant& me, std::uint32_t serial) {
  const TileBoard::Columns mine =
      board_.shareOf(serial, me.number, threadsWanted_.load(std::memory_order_relaxed));
  const TileBoard::Columns all{};
  for (;;) {
    Tile tile;
    TileBoard::Look look = board_.claim(serial, mine, tile);
    if (look == TileBoard::Look::NotReady && spinForTile(serial, mine)) continue;
    if (look != TileBoard::Look::Ready) look = board_.claim(serial, all, tile);
    switch (look) {
      case TileBoard::Look::Ready:
        runTile(tile);
        board_.finish(serial, tile);
        if (anybodySleeps(tileSleepers_)) wakeTileSleepers();
        break;
      case TileBoard::Look::NotReady:
        if (!spinForTile(serial, all)) sleepForTile(me, serial);
        break;
      case TileBoard::Look::NoneLeft:
        return;
    }
  }
}

void WorkerPool::wakeTileSleepers() {
  wakeIfSleeping(launcher_.sleep, kSleepsForTile);
  const unsigned started = startedWorkers();
  for (unsigned k = 0; k < started; ++k) wakeIfSleeping(workers_[k]->sleep, kSleepsForTile);
}

void WorkerPool::wake(unsigned threads) {
  if (!anybodySleeps(idleSleepers_)) return;
  const unsigned workers = std::min(threads > 0 ? threads - 1 : 0, startedWorkers());
  for (unsigned k = 0; k < workers; ++k) wakeIfSleeping(workers_[k]->sleep, kSleepsForLaunch);
}

PoolLaunchReport WorkerPool::run(const LaunchJob& job, const TileShape& shape, unsigned threads,
                                 std::chrono::nanoseconds patience) {
  grow(threads - 1);
  const unsigned helpers = std::min(threads - 1, startedWorkers());
  if (helpers == 0) return {};

  const std::uint32_t serial = nextSerial();
  job_ = &job;
  shape_ = shape;
  threadsWanted_.store(helpers + 1, std::memory_order_relaxed);
  tilePatienceNs_.store(patience.count(), std::memory_order_relaxed);
  board_.open(serial, shape.columns, shape.rows);
  offered_.store(serial, std::memory_order_release);
  wake(helpers + 1);

  takePart(launcher_, serial);
  const auto finished = [&] { return board_.allFinished(serial); };
  if (!spinUntil(finished, patience)) {
    sleepUntil(launcher_.sleep, kSleepsForTile, tileSleepers_, finished);
  }
  return {true, busyNs_.exchange(0, std::memory_order_relaxed)};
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

PoolLaunchReport runOnPool(const LaunchJob& job, const TileShape& shape, unsigned threads,
                           std::chrono::nanoseconds patience) {
  return thePool().run(job, shape, threads, patience);
}

void wakePool(unsigned threads) {
  if (pool != nullptr) pool->wake(threads);
}

}  // namespace runtime_detail
