#include "block_runner.h"

#include <array>
#include <coroutine>
#include <cstdint>
#include <new>

#include "device_thread.h"
#include "fault_injection.h"

namespace runtime_detail {

thread_local constinit std::coroutine_handle<>* runningThreadParkingSlot = nullptr;

namespace {

std::uint64_t framesRefused = 0;

// Plain data, never destroyed, so that a launch made from an exit routine still runs.
struct BlockRunner {
  cudaEntryThunk entry = nullptr;
  const void* record = nullptr;
  dim3* threadIndex = nullptr;
  dim3* blockIndex = nullptr;
  std::uint32_t threadCount = 0;
  bool diverged = false;
  std::array<dim3, kMaxThreadsPerBlock> threadIndexOf{};
  // The block being run: who waits at the barrier.
  std::array<std::coroutine_handle<>, kMaxThreadsPerBlock> parked{};

  void publishThread(std::uint32_t k) {
    *threadIndex = threadIndexOf[k];
    runningThreadParkingSlot = &parked[k];
  }

  // Each pass runs every thread that has not ended, in index order, up to its next barrier or
  // its end, then the threads waiting at the barrier go on. A pass after which some threads wait
  // and others have ended (or never started) means the barrier was reached unequally.
  void runBlock(dim3 block) {
    *blockIndex = block;
    std::uint32_t waiting = 0;
    for (std::uint32_t k = 0; k < threadCount; ++k) {
      publishThread(k);
      entry(record);
      waiting += parked[k] ? 1 : 0;
    }
    while (waiting != 0) {
      if (waiting != threadCount) diverged = true;
      waiting = 0;
      for (std::uint32_t k = 0; k < threadCount; ++k) {
        // Not const: some C++ libraries' resume() is not a const member.
        std::coroutine_handle<> thread = parked[k];
        if (!thread) continue;
        parked[k] = nullptr;
        publishThread(k);
        thread.resume();
        waiting += parked[k] ? 1 : 0;
      }
    }
    runningThreadParkingSlot = nullptr;
  }
};

// Launches come from one host thread at a time, and run their threads on it alone.
BlockRunner runner;

}  // namespace

cudaError_t runThreadByThread(const Registration& kernel, const void* record, dim3 gridSize,
                              dim3 blockSize) {
  const std::uint64_t framesRefusedBefore = framesRefused;
  const runtime_testing::RegisteredFunction& f = kernel.function;
  runner = {f.deviceFunction, record, f.threadIndex, f.blockIndex,
            blockSize.x * blockSize.y * blockSize.z};
  for (std::uint32_t k = 0; k < runner.threadCount; ++k) {
    runner.threadIndexOf[k] =
        dim3(k % blockSize.x, k / blockSize.x % blockSize.y, k / (blockSize.x * blockSize.y));
  }
  *f.blockSize = blockSize;
  *f.gridSize = gridSize;
  *f.warpSize = 32;
  for (std::uint32_t z = 0; z < gridSize.z; ++z) {
    for (std::uint32_t y = 0; y < gridSize.y; ++y) {
      for (std::uint32_t x = 0; x < gridSize.x; ++x) runner.runBlock(dim3(x, y, z));
    }
  }
  if (framesRefused != framesRefusedBefore) return cudaErrorMemoryAllocation;
  return runner.diverged ? cudaErrorLaunchFailure : cudaSuccess;
}

void* takeThreadFrame(std::size_t bytes) noexcept {
  void* frame = nullptr;
  if (takeInjectedFault(runtime_testing::RuntimeCall::ThreadFrame) == cudaSuccess) {
    frame = ::operator new(bytes, std::nothrow);
  }
  if (frame == nullptr) ++framesRefused;
  return frame;
}

void giveThreadFrame(void* frame, std::size_t) noexcept { ::operator delete(frame); }

}  // namespace runtime_detail
