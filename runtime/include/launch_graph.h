// Launches side by side, as a device's streams would run them. With the graph on, a fast-form
// launch whose memory is known may start before the launches before it have finished: once
// every earlier launch that writes what it reads, or reads or writes what it writes, has. Every
// launch still sees the device as if the launches ran one after another, so results do not
// change. What a launch reads and writes the runtime learns from its argument record (the
// device buffers its pointer slots name) and from its kernel's registration (which of those
// slots it writes through). A launch of a kernel without that registration, one whose pointer
// slot names memory the runtime did not allocate, one run thread by thread, a refused launch, a
// copy, a free and a registration wait for every launch before them and hold back every one
// after: their faults come in the order of the calls.
#pragma once

#include <cstdint>

#include "cuda_runtime.h"

namespace runtime_graph {

// Argument slots are 4 bytes wide (a device address fits one); slot k is record byte 4k.
inline constexpr unsigned kMostPointerSlots = 64;

// Bit k set: slot k holds a device pointer the kernel reads through (pointerSlots) or writes
// through (writtenSlots, a subset of pointerSlots).
struct MemoryAccess {
  std::uint64_t pointerSlots = 0;
  std::uint64_t writtenSlots = 0;
};

// Registers what the kernel registered under `hostFunction` touches. Returns
// cudaErrorInvalidDeviceFunction if there is no such kernel, and cudaErrorInvalidValue for
// written slots that are not pointer slots.
cudaError_t registerMemoryAccess(const void* hostFunction, MemoryAccess access);

// Off by default: on the two-core machines it was measured on, quiet, steps and headless
// sessions ran slower with it than with every launch shared in tiles (docs/performance.md). With one worker every launch runs in the plain
// order, on the launching thread. Turning it off waits for the launches in flight.
void useLaunchGraph(bool on);
bool launchGraphOn();

// Waits for every launch in flight, helping to run them.
void finishLaunches();

}  // namespace runtime_graph
