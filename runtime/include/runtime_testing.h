// What tests may ask of the runtime layer beyond the runtime interface itself: make a chosen
// call fail, look at the registration and allocation tables, watch launches go by, run them
// thread by thread, and see how they ran.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cuda_runtime.h"

namespace runtime_testing {

enum class RuntimeCall {
  SetDevice,
  Malloc,
  Free,
  Memcpy,
  ConfigureCall,
  SetupArgument,
  Launch,
  RegisterFatBinary,
  RegisterFunction,
  UnregisterFatBinary,
  // Host memory for the frame of a kernel thread that waits at barriers, one per thread.
  ThreadFrame,
};

// Makes the nth call of `call` from now on (1 = the next one) fail with `status`, doing
// nothing else; `repeat` consecutive calls fail from there. Faults stay armed until they
// have fired or clearFaults() runs.
void injectFault(RuntimeCall call, int nth, cudaError_t status, int repeat = 1);
void clearFaults();

struct RegisteredFunction {
  void** module;
  const void* hostFunction;
  cudaEntryThunk deviceFunction;
  std::string deviceName;
  int threadLimit;
  dim3* threadIndex;
  dim3* blockIndex;
  dim3* blockSize;
  dim3* gridSize;
  int* warpSize;
};
// Live registrations, in the order they were made.
std::vector<RegisteredFunction> registeredFunctions();

struct DeviceAllocation {
  std::uintptr_t address;
  std::size_t size;
};
// Live device allocations, in the order they were made.
std::vector<DeviceAllocation> liveAllocations();

struct LaunchObservation {
  const void* hostFunction;
  std::string deviceName;
  dim3 gridSize;
  dim3 blockSize;
  std::vector<unsigned char> record;  // the bytes set up for this launch
};
// Called for every launch that is about to run; pass an empty function to stop watching.
void setLaunchObserver(std::function<void(const LaunchObservation&)> observer);

// Off: every launch runs thread by thread, the measure of every fast form. On by default.
void useFastForms(bool on);

// Launches that a fast form ran since the start, on the launching thread or shared.
std::uint64_t fastFormLaunches();
// Launches shared among worker threads since the start.
std::uint64_t sharedLaunches();
// Launches the launch graph started while another was running, since the start.
std::uint64_t launchesBesideOthers();

// Cuts every launch with neighbour lines into rows of `lines` lines, however little work they
// hold, so that small test launches are shared too; 0 goes back to rows sized by the work.
void setTileLines(std::uint32_t lines);

}  // namespace runtime_testing
