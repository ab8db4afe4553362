#include "step_settings.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "cuda_runtime.h"
#include "fluid_state.h"
#include "instruction_sets.h"

namespace {

// Off until asked: a caller that sets the runtime's workers itself keeps them.
std::atomic<bool> followDefault{false};
std::atomic<bool> besideDrawing{false};

// On two cores a second worker pays once a step's launches hold a quarter of a million cells:
// headless sessions with flow ran 1.3 to 1.5 times as fast on two workers at N = 510 and 1022.
// At N = 126 and 254 a second worker gained at most a tenth on one processor and lost as much on
// another: moving the fields between the cores' caches costs about what the second core gives.
constexpr int kLeastGridForSecondOfTwoCores = 510;

}  // namespace

unsigned defaultStepWorkers(int N) {
  // Asked once: the library may read a system file for it, and every step asks for the default.
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (cores <= 2 && N < kLeastGridForSecondOfTwoCores) return 1;
  const unsigned drawing = besideDrawing.load(std::memory_order_relaxed) ? 1 : 0;
  return std::clamp(cores - drawing, 1u, kMostStepWorkers);
}

bool setStepWorkers(unsigned count) {
  if (!runtime_parallel::setWorkers(count)) return false;
  followDefault.store(false, std::memory_order_relaxed);
  return true;
}

unsigned stepWorkers() {
  return followDefault.load(std::memory_order_relaxed) ? defaultStepWorkers(fluid.N)
                                                       : runtime_parallel::workers();
}

std::string stepInstructionSet() { return laneInstructionSet(); }

void useDefaultStepWorkers() {
  followDefault.store(true, std::memory_order_relaxed);
  applyDefaultStepWorkers();
}

void applyDefaultStepWorkers() {
  if (!followDefault.load(std::memory_order_relaxed)) return;
  const unsigned workers = defaultStepWorkers(fluid.N);
  if (runtime_parallel::workers() != workers) runtime_parallel::setWorkers(workers);
}

void setStepsBesideDrawing(bool beside) {
  besideDrawing.store(beside, std::memory_order_relaxed);
}

void chooseStartDevice() { (void)cudaSetDevice(2); }
