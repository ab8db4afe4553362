// The launch graph: launches in flight in the order they were made, each with its own copy of
// its record and the buffers it reads and writes. Whoever is free takes the oldest launch that
// no unfinished earlier one conflicts with: the graph's lanes (workers - 1 host threads) and a
// launching thread that waits for them.
#include "launch_graph.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "device_memory.h"
#include "launch_graph_runner.h"
#include "parallel_launch.h"
#include "runtime_testing.h"

namespace runtime_detail {

namespace {

using runtime_graph::kMostPointerSlots;

std::atomic<bool> graphOn{false};
std::atomic<std::uint64_t> besideOthersCount{0};

// A step makes fifteen launches; more in flight than this only delays the launching thread's
// own share of the work.
constexpr std::size_t kMostInFlight = 64;

struct GraphLaunch {
  LaunchJob job{};
  std::array<unsigned char, kArgumentRecordCapacity> record{};
  // Buffers by their address; a buffer both read and written is in `writes` only.
  std::array<std::uintptr_t, kMostPointerSlots> reads{};
  std::array<std::uintptr_t, kMostPointerSlots> writes{};
  unsigned readCount = 0;
  unsigned writeCount = 0;
  bool started = false;
};

bool touches(const std::uintptr_t* buffers, unsigned count, std::uintptr_t buffer) {
  return std::find(buffers, buffers + count, buffer) != buffers + count;
}

// Whether `later` must wait for `earlier`: one writes what the other reads or writes.
bool conflicts(const GraphLaunch& earlier, const GraphLaunch& later) {
  for (unsigned k = 0; k < later.writeCount; ++k) {
    const std::uintptr_t buffer = later.writes[k];
    if (touches(earlier.writes.data(), earlier.writeCount, buffer) ||
        touches(earlier.reads.data(), earlier.readCount, buffer)) {
      return true;
    }
  }
  for (unsigned k = 0; k < later.readCount; ++k) {
    if (touches(earlier.writes.data(), earlier.writeCount, later.reads[k])) return true;
  }
  return false;
}

// Fills in the buffers of `launch` from its record; false if a pointer slot names memory the
// runtime did not allocate (or lies beyond the record).
bool learnBuffers(GraphLaunch& launch, std::size_t recordBytes) {
  const runtime_graph::MemoryAccess access = launch.job.kernel->memoryAccess;
  launch.readCount = launch.writeCount = 0;
  for (unsigned slot = 0; slot < kMostPointerSlots; ++slot) {
    const std::uint64_t bit = std::uint64_t{1} << slot;
    if ((access.pointerSlots & bit) == 0) continue;
    if ((slot + 1) * 4 > recordBytes) return false;
    std::uint32_t address;
    std::memcpy(&address, launch.record.data() + slot * 4, sizeof address);
    const std::uintptr_t buffer = bufferHolding(address);
    if (buffer == 0) return false;
    if ((access.writtenSlots & bit) != 0) {
      if (!touches(launch.writes.data(), launch.writeCount, buffer)) {
        launch.writes[launch.writeCount++] = buffer;
      }
    } else if (!touches(launch.reads.data(), launch.readCount, buffer)) {
      launch.reads[launch.readCount++] = buffer;
    }
  }
  // A buffer read through one slot and written through another counts as written.
  const auto end = std::remove_if(
      launch.reads.begin(), launch.reads.begin() + launch.readCount,
      [&](std::uintptr_t b) { return touches(launch.writes.data(), launch.writeCount, b); });
  launch.readCount = static_cast<unsigned>(end - launch.reads.begin());
  return true;
}

class LaunchGraph {
 public:
  // Copies the launch in, or returns false when it is full.
  bool add(const LaunchJob& job, std::size_t recordBytes);
  // Runs launches until none is in flight.
  void finish();
  void growLanes(unsigned lanes);

 private:
  // The oldest launch that may start, or null. Under the lock.
  GraphLaunch* ready(const GraphLaunch* affine) const;
  bool runOne(std::unique_lock<std::mutex>& lock, const GraphLaunch*& last);
  void serve(unsigned number);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<GraphLaunch*> inFlight_;  // in launch order
  std::vector<std::unique_ptr<GraphLaunch>> spare_;
  unsigned running_ = 0;
  // The launch that may share itself in tiles on the worker pool, which serves one at a time
  // and measures the kernel's cost, which a launch beside others would skew.
  const GraphLaunch* sharing_ = nullptr;
  unsigned lanes_ = 0;
  bool laneStartFailed_ = false;
};

GraphLaunch* LaunchGraph::ready(const GraphLaunch* affine) const {
  GraphLaunch* first = nullptr;
  for (std::size_t k = 0; k < inFlight_.size(); ++k) {
    GraphLaunch* candidate = inFlight_[k];
    if (candidate->started) continue;
    const bool free = std::none_of(inFlight_.begin(), inFlight_.begin() + k,
                                   [&](const GraphLaunch* e) { return conflicts(*e, *candidate); });
    if (!free) continue;
    // A thread keeps to launches that follow its last one: their buffers are in its caches.
    if (affine == nullptr || conflicts(*affine, *candidate)) return candidate;
    if (first == nullptr) first = candidate;
  }
  return first;
}

bool LaunchGraph::add(const LaunchJob& job, std::size_t recordBytes) {
  std::unique_ptr<GraphLaunch> launch;
  {
    const std::lock_guard lock(mutex_);
    if (inFlight_.size() >= kMostInFlight) return false;
    if (!spare_.empty()) {
      launch = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!launch) launch = std::make_unique<GraphLaunch>();
  launch->job = job;
  std::memcpy(launch->record.data(), job.record, kArgumentRecordCapacity);
  launch->job.record = launch->record.data();
  launch->started = false;
  if (!learnBuffers(*launch, recordBytes)) {
    const std::lock_guard lock(mutex_);
    spare_.push_back(std::move(launch));
    return false;
  }
  {
    const std::lock_guard lock(mutex_);
    inFlight_.push_back(launch.release());
  }
  changed_.notify_all();
  return true;
}

// Takes the oldest launch that may start and runs it, or returns false if none may. Takes the
// lock held and holds it again on return.
bool LaunchGraph::runOne(std::unique_lock<std::mutex>& lock, const GraphLaunch*& last) {
  GraphLaunch* launch = ready(last);
  if (launch == nullptr) return false;
  launch->started = true;
  last = launch;
  // Alone in flight, a launch may be shared in tiles; beside others it keeps to one thread.
  const bool share = sharing_ == nullptr && running_ == 0 && ready(nullptr) == nullptr;
  if (share) sharing_ = launch;
  if (running_ > 0) besideOthersCount.fetch_add(1, std::memory_order_relaxed);
  ++running_;
  lock.unlock();
  if (share) {
    runByFastForm(launch->job);
  } else {
    runFastFormAlone(launch->job);
  }
  lock.lock();
  --running_;
  if (share) sharing_ = nullptr;
  inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), launch));
  spare_.emplace_back(launch);
  changed_.notify_all();
  return true;
}

void LaunchGraph::finish() {
  std::unique_lock lock(mutex_);
  const GraphLaunch* last = nullptr;
  while (!inFlight_.empty()) {
    if (!runOne(lock, last)) changed_.wait(lock);
  }
}

void LaunchGraph::serve(unsigned number) {
  std::unique_lock lock(mutex_);
  const GraphLaunch* last = nullptr;
  for (;;) {
    // A lane beyond the workers asked for now takes nothing.
    if (number < runtime_parallel::workers() && runOne(lock, last)) continue;
    last = nullptr;
    changed_.wait(lock);
  }
}

void LaunchGraph::growLanes(unsigned lanes) {
  const std::lock_guard lock(mutex_);
  while (lanes_ < lanes && !laneStartFailed_) {
    try {
      // Never destroyed, like the graph: lanes serve until the process ends.
      std::thread([this, number = lanes_ + 1] { serve(number); }).detach();
      ++lanes_;
    } catch (const std::system_error&) {
      laneStartFailed_ = true;  // the launching thread still runs every launch
    }
  }
}

// Lanes do not survive fork(): a child starts a graph of its own.
LaunchGraph* graph = nullptr;

LaunchGraph& theGraph() {
  if (graph == nullptr) {
    static const bool forkHandled =
        pthread_atfork(&runtime_graph::finishLaunches, nullptr, [] { graph = nullptr; }) == 0;
    (void)forkHandled;
    graph = new LaunchGraph;  // never destroyed: its lanes serve until the process ends
  }
  return *graph;
}

}  // namespace

bool offerToGraph(const LaunchJob& job, std::size_t recordBytes) {
  const unsigned workers = runtime_parallel::workers();
  if (!graphOn.load(std::memory_order_relaxed) || workers < 2) return false;
  if (!job.kernel->memoryAccessKnown || !runsByFastForm(job)) return false;
  LaunchGraph& g = theGraph();
  g.growLanes(workers - 1);
  return g.add(job, recordBytes);
}

}  // namespace runtime_detail

namespace runtime_graph {

void useLaunchGraph(bool on) {
  runtime_detail::graphOn.store(on, std::memory_order_relaxed);
  if (!on) finishLaunches();
}

bool launchGraphOn() { return runtime_detail::graphOn.load(std::memory_order_relaxed); }

void finishLaunches() {
  if (runtime_detail::graph != nullptr) runtime_detail::graph->finish();
}

}  // namespace runtime_graph

namespace runtime_testing {

std::uint64_t launchesBesideOthers() {
  return runtime_detail::besideOthersCount.load(std::memory_order_relaxed);
}

}  // namespace runtime_testing
